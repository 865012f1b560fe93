#!/usr/bin/env bash
# Builds and runs every test: a normal build, then the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests
# under ThreadSanitizer.  Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

run_build() {  # dir, ctest name filter (empty for all), cmake args...
  local dir=$1 filter=$2
  shift 2
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  if [ -n "$filter" ]; then
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure -R "$filter"
  else
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  fi
}

echo "== normal build (benchmarks built too, not run)"
run_build build "" -DCMAKE_BUILD_TYPE=Release -DRYNSOLVE_BUILD_BENCH=ON
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build build-asan "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYNSOLVE_SANITIZE=ON
# Test suites that run several threads carry "Threaded" in their names; the
# private BLAS's kernel-set and environment tests (whose child program runs
# the operations on two threads) run there too.
if grep -rqs --include='*.cpp' 'Threaded' tests/; then
  echo "== ThreadSanitizer (threaded tests)"
  TSAN_OPTIONS=halt_on_error=1 \
    run_build build-tsan 'Threaded|PrivateBlas' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYNSOLVE_TSAN=ON
fi
