#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with;
# with --bench also those that only the benchmark scripts use (callgrind).
# Safe to run again: apt-get skips what is already there.
#
# Boost: the code uses the compiled filesystem, locale and system libraries
# and header-only parts (math roots and quadrature, the md5 of uuid, asio,
# beast, property_tree, string algorithms), which libboost-dev carries.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libopenmpi-dev openmpi-bin
  libhdf5-dev hdf5-tools
  libboost-dev libboost-filesystem-dev libboost-locale-dev libboost-system-dev
  nlohmann-json3-dev
  libmetis-dev
  libngspice0-dev
  libxerces-c-dev
  libclhep-dev
  libopenblas-dev libopenblas-serial-dev
)
bench_packages=(
  valgrind
)
case "${1:-}" in
  "") ;;
  --bench) packages+=("${bench_packages[@]}") ;;
  *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: installed ${missing[*]}"
