#!/usr/bin/env bash
# Checks of the build itself, on a fresh build tree of the library alone
# (build-checks/):
#   - a second configure of the unchanged tree recompiles at most one
#     library source (the build stamp), and the library holds no absolute
#     path of the source or build tree;
#   - installed into a multiarch layout (lib/<multiarch>) under a temporary
#     prefix, the minimal C host builds against it through pkg-config and
#     through find_package(rynsolve) and runs;
#   - built on an external OpenBLAS (-DBLA_VENDOR=OpenBLAS, build-checks-openblas/),
#     the installed library finds the serial OpenBLAS it was linked with,
#     whatever the system's alternatives name, and the minimal host runs on it;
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
  grep -E 'Building CXX object CMakeFiles/rynsolve_(objects|binding|stamp)\.dir/' || true)
count=$(printf '%s' "$rebuilt" | grep -c . || true)
echo "library sources recompiled after a second configure: $count"
[ "$count" -le 1 ] || fail "a second configure recompiled $count library sources:"$'\n'"$rebuilt"

library="$dir/librynsolve.so"
if strings -a "$library" | grep -F -e "$PWD" -e "$(cd "$dir" && pwd)"; then
  fail "$library holds an absolute path of the build machine"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Installs the build tree $1 under the prefix $2 and runs the minimal host
# built against it, through pkg-config and through find_package.
check_install() {
  local tree=$1 prefix=$2
  cmake --install "$tree" --prefix "$prefix" >/dev/null
  local libdir="$prefix/lib/$multiarch"
  [ -f "$libdir/librynsolve.so" ] || fail "no $libdir/librynsolve.so"
  local flags
  flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs rynsolve)
  local include_dir link_dir
  include_dir=$(realpath -m "$(PKG_CONFIG_PATH="$libdir/pkgconfig" \
    pkg-config --cflags-only-I rynsolve | sed 's/^ *-I//; s/ *$//')")
  link_dir=$(realpath -m "$(PKG_CONFIG_PATH="$libdir/pkgconfig" \
    pkg-config --libs-only-L rynsolve | sed 's/^ *-L//; s/ *$//')")
  [ "$include_dir" = "$prefix/include" ] && [ "$link_dir" = "$libdir" ] ||
    fail "pkg-config flags of $prefix: $flags"
  # shellcheck disable=SC2086  # the flags are words
  cc -std=c99 -o "$work/host_pc" "$root/host/minimal_host.c" $flags -Wl,-rpath,"$libdir" \
    -lpthread -lm
  "$work/host_pc" | grep -q 'minimal host: ok' || fail "the minimal host (pkg-config) on $prefix"

  mkdir -p "$work/consumer"
  cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(minimal_host C)
find_package(rynsolve REQUIRED)
find_package(Threads REQUIRED)
add_executable(minimal_host ${MINIMAL_HOST})
set_target_properties(minimal_host PROPERTIES C_STANDARD 99)
target_link_libraries(minimal_host PRIVATE rynsolve::rynsolve Threads::Threads m)
CMAKE
  rm -rf "$work/consumer/build"
  cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DMINIMAL_HOST="$root/host/minimal_host.c" >/dev/null
  cmake --build "$work/consumer/build" >/dev/null
  "$work/consumer/build/minimal_host" | grep -q 'minimal host: ok' ||
    fail "the minimal host (find_package) on $prefix"
}

check_install "$dir" "$work/prefix"
echo "installed into lib/$multiarch: the minimal host builds through pkg-config and find_package"

# On the serial OpenBLAS.
serial=$(PKG_CONFIG_PATH="/usr/lib/$multiarch/openblas-serial/pkgconfig" \
  pkg-config --variable=libdir openblas)
serial=${serial%/}
rm -rf build-checks-openblas
cmake -S . -B build-checks-openblas -DCMAKE_BUILD_TYPE=Release -DRYNSOLVE_BUILD_TESTS=OFF \
  -DBLA_VENDOR=OpenBLAS -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" >/dev/null
cmake --build build-checks-openblas -j "$jobs" --target rynsolve >/dev/null
check_install build-checks-openblas "$work/prefix-openblas"
bound=$(ldd "$work/prefix-openblas/lib/$multiarch/librynsolve.so" | awk '/libopenblas/ {print $3}')
[ "$(dirname "$bound")" = "$serial" ] ||
  fail "the library on OpenBLAS binds $bound, not the serial build in $serial"
echo "on OpenBLAS: bound to $bound"
printf '2 0\n0 2\n' >"$work/m.txt"
(cd "$work" && "$root/scripts/demo.sh" m.txt) >"$work/demo.txt" ||
  fail "scripts/demo.sh m.txt, run from another folder: $(cat "$work/demo.txt")"
grep -q 'input A (2 x 2)' "$work/demo.txt" || fail "scripts/demo.sh did not read m.txt"
echo "build checks: ok"
