#!/usr/bin/env bash
# Builds and runs every test: a normal build, then the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the tests labelled
# `threaded` under ThreadSanitizer.  Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

run_build() {  # dir, ctest label ("" for every test), cmake args...
  local dir=$1 label=$2
  shift 2
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  if [ -n "$label" ]; then
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure -L "^$label\$"
  else
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  fi
}

echo "== normal build (benchmarks built too, not run)"
run_build build "" -DCMAKE_BUILD_TYPE=Release -DRYNSOLVE_BUILD_BENCH=ON
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build build-asan "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYNSOLVE_SANITIZE=ON
# Tests that start threads carry the CTest label `threaded`
# (tests/CMakeLists.txt; the normal build fails a test that starts a thread
# without it).
echo "== ThreadSanitizer (tests labelled threaded)"
TSAN_OPTIONS=halt_on_error=1 \
  run_build build-tsan threaded -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYNSOLVE_TSAN=ON
echo "== build checks (scripts/build_checks.sh)"
scripts/build_checks.sh
