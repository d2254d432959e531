#!/usr/bin/env bash
# Copies of the coupled case whose surface groups do not match its
# "SurfDurava" boundaries: each stops at set-up on every rank with code 1 and
# "vuzUvoriz Boundary Checks Failed", its log names the boundary or the counts,
# and no field result file is written.
# usage: run_coupled_unmatched.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0
source "$(dirname "$0")/case_checks.sh"
# NAME|AWK PROGRAM OVER elements_materials.dat|TEXT THE LOG MUST HOLD
cases=(
  "no group|{ print \$1, 0, 0, 0, 0 }|Boundary 2 has no Surface Charging correspondence"
  "another group|{ print \$1, 3, -1, 0, 0 }|Boundary 2 has no Surface Charging correspondence"
  "a group too many|{ print \$1, NR % 2 ? 2 : 5, -1, 0, 0 }|Boundary Conditions in elements_materials.dat: 2 5"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name program_awk text <<<"$c"
  dir="$work/${name// /_}"
  rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
  awk "$program_awk" "$case_dir/elements_materials.dat" >"$dir/elements_materials.dat"
  run_stopping "$name" "$dir" "$ranks"
  grep -qF "vuzUvoriz Boundary Checks Failed" "$dir/stdout.txt" || { echo "$name: no verdict"; fail=1; }
  grep -qF -- "$text" "$dir/durava.out" || { echo "$name: the log does not hold: $text"; fail=1; }
  for f in vuzUVORIZ_results.dat preDURAVA_results.dat simple_plot_fem.dat; do
    [ ! -e "$dir/$f" ] || { echo "$name: $f was written"; fail=1; }
  done
done
exit $fail
