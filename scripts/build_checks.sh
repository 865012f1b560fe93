#!/usr/bin/env bash
# Checks of the build itself, on a fresh build tree of the library alone
# (build-checks/):
#   - a second configure of the unchanged tree recompiles at most one
#     library source (the build stamp), and the library holds no absolute
#     path of the source or build tree;
# and of scripts/demo.sh (on build/): run from another folder, it takes a
# matrix file's path from there.
# Run by scripts/test.sh; takes the packages scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
dir=build-checks
multiarch=$(gcc -print-multiarch)

fail() {
  echo "build check failed: $*" >&2
  exit 1
}

rm -rf "$dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DRYNSOLVE_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" >/dev/null
cmake --build "$dir" -j "$jobs" --target rynsolve >/dev/null

# A configure one second later (a new build time) must not recompile the
# library's other sources.
sleep 1
cmake -S . -B "$dir" >/dev/null
rebuilt=$(cmake --build "$dir" -j "$jobs" --target rynsolve |
  grep -E 'Building CXX object CMakeFiles/rynsolve_(objects|stamp)\.dir/' || true)
count=$(printf '%s' "$rebuilt" | grep -c . || true)
echo "library sources recompiled after a second configure: $count"
[ "$count" -le 1 ] || fail "a second configure recompiled $count library sources:"$'\n'"$rebuilt"

library="$dir/librynsolve.so"
if strings -a "$library" | grep -F -e "$PWD" -e "$(cd "$dir" && pwd)"; then
  fail "$library holds an absolute path of the build machine"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '2 0\n0 2\n' >"$work/m.txt"
(cd "$work" && "$root/scripts/demo.sh" m.txt) >"$work/demo.txt" ||
  fail "scripts/demo.sh m.txt, run from another folder: $(cat "$work/demo.txt")"
grep -q 'input A (2 x 2)' "$work/demo.txt" || fail "scripts/demo.sh did not read m.txt"
echo "build checks: ok"
