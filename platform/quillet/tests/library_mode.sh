#!/usr/bin/env bash
# Configures the project with TD_QUILLET=library against a header directory
# and compiles the driver sources that call the participant, so that they are
# known to build on the documented surface alone, not on the stand-in.
# usage: library_mode.sh SOURCE_DIR WORK_DIR HEADER_ROOT
set -euo pipefail
src=$1 work=$2 root=$3
rm -rf "$work"
cmake -S "$src" -B "$work" -G Ninja -DTD_QUILLET=library -DTD_QUILLET_ROOT="$root" \
  -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF -DTD_WITH_CUDA=OFF >"$work.configure.log" 2>&1 ||
  { cat "$work.configure.log"; exit 1; }
grep -qF "Co-simulation participant header: $root/include/Quillet.h" "$work.configure.log" ||
  { echo "the configure did not take $root/include/Quillet.h"; cat "$work.configure.log"; exit 1; }
# Every object of the driver library; its dependencies need not be built.
mapfile -t objects < <(ninja -C "$work" -t targets all | sed -n 's|^\(driver/CMakeFiles/td_driver\.dir/[^:]*\.o\):.*|\1|p')
[ "${#objects[@]}" -gt 0 ] || { echo "no driver objects in $work"; exit 1; }
for o in "${objects[@]}"; do
  case "$o" in */Coupling.cpp.o) found=1 ;; esac
done
[ "${found:-0}" -eq 1 ] || { echo "the bridge is not among the driver objects"; exit 1; }
ninja -C "$work" -j "${JOBS:-2}" "${objects[@]}"
