#!/usr/bin/env bash
# How many objects a change of a header recompiles: for each header, the
# objects of the simulator libraries and of every target (tests, benchmarks)
# whose recorded dependencies include it (ninja -t deps of a built tree).
#
#   scripts/header-fanout.sh [BUILD_DIR] [HEADER ...]
#
# Headers are paths from the project root; by default every record header of
# the root object, the root object's own header and the field solver's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
if [ "$#" -eq 0 ]; then
  cd "$root"
  set -- $(git ls-files '*Record.h' | grep -v /tests/) $(git ls-files '*/ReadNew.h') fem/FemAll.h
fi
ninja -C "$build" -t deps | awk -v headers="$*" '
  BEGIN { n = split(headers, h, " ") }
  # An object of a simulator library: telemetry, test and benchmark targets aside.
  function simulator(o) {
    return o ~ /CMakeFiles\/(td_|mpi_wrapper)[^\/]*\.dir\// &&
           o !~ /CMakeFiles\/(td_quarn|td_telemetry|td_linalg_testlayouts|td_mpi_gtest_main)/
  }
  /^[^ ].*: #deps/ { obj = $1; sub(/:$/, "", obj); all++; lib = simulator(obj); libs += lib; next }
  /^    / {
    for (i = 1; i <= n; i++)
      if (substr($1, length($1) - length(h[i])) == "/" h[i] && !((obj, i) in seen)) {
        seen[obj, i]; every[i]++; if (lib) inLib[i]++
      }
  }
  END {
    printf "%-32s %16s %12s\n", "header", "simulator objs", "all objs"
    for (i = 1; i <= n; i++)
      printf "%-32s %9d of %3d %5d of %4d\n", h[i], inLib[i], libs, every[i], all
  }'
