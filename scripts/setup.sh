#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing
# (libsuitesparse-dev only for CHOLMOD, the peer of the supernodal benchmark,
# and libopenblas0-pthread only for the threaded OpenBLAS, the peer of the
# threaded benchmarks; clang-format-14, the formatter the conventions test
# runs).
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libopenblas-serial-dev
          libblis-serial-dev binutils libsuitesparse-dev libopenblas0-pthread clang-format-14)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
