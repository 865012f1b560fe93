#!/usr/bin/env bash
# Builds the library and runs the demo host on it (rynsolve_demo --help
# says what it does).  Arguments go to the demo unchanged, so a matrix
# file's path is taken relative to the folder the script is run from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target rynsolve rynsolve_demo >/dev/null
exec "$root/build/rynsolve_demo" "$@"
