#!/usr/bin/env bash
# Builds the library and runs the demo host on it.  Pass a file of
# whitespace-separated numbers (a square matrix, row by row) to use it
# instead of the sample matrix.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target rynsolve rynsolve_demo >/dev/null
exec build/rynsolve_demo "$@"
