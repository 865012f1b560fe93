#!/usr/bin/env bash
# Builds and runs every test: a normal build, then the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests
# under ThreadSanitizer.  Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

run_build() {  # dir, ctest label filter (empty for all), cmake args...
  local dir=$1 label=$2
  shift 2
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  if [ -n "$label" ]; then
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure -L "$label"
  else
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  fi
}

echo "== normal build"
run_build build "" -DCMAKE_BUILD_TYPE=Release
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build build-asan "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYNSOLVE_SANITIZE=ON
if grep -rqs --include='*.cpp' 'threaded' tests/; then
  echo "== ThreadSanitizer (threaded tests)"
  TSAN_OPTIONS=halt_on_error=1 \
    run_build build-tsan threaded -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYNSOLVE_TSAN=ON
fi
