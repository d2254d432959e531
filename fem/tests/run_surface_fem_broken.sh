#!/usr/bin/env bash
# Copies of the bundled case of surface charging in the field solver whose
# run file names a ground or vacuum body the mesh does not have: every rank
# ends with code 1, the log names the run file's line, and no result file is
# written.
# usage: run_surface_fem_broken.sh RUN_PROGRAM MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
run=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 ranks=$6
fail=0
# NAME|THE PAIRS AFTER "FEMSOLVER" (line 8 of globalSim.dat)|TEXT THE LOG MUST HOLD
cases=(
  "no ground body|Ground 7 Vacuum 2 Layers 2|globalSim.dat line 8: the ground body 7 after \"FEMSOLVER\" names no body of durava.elmt"
  "no vacuum body|Ground 1 Vacuum 3 Layers 2|globalSim.dat line 8: the vacuum body 3 after \"FEMSOLVER\" names no body of durava.elmt"
  "one body for both|Ground 2 Vacuum 2 Layers 2|globalSim.dat line 8: the vacuum body 2 is also the ground body"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name pairs text <<<"$c"
  dir="$work/${name// /_}"
  rm -rf "$dir.case" && mkdir -p "$dir.case" && cp -r "$case_dir/." "$dir.case/"
  awk -v pairs="$pairs" 'NR == 8 { sub(/^Ground [0-9]+ Vacuum [0-9]+ Layers [0-9]+/, pairs) } { print }' \
    "$case_dir/globalSim.dat" >"$dir.case/globalSim.dat"
  bash "$run" "$mpiexec" "$program" "$dir.case" "$dir" "$ranks" 1 --every-rank \
    "vuzUvoriz Files Quality Checks Failed" "$text" || { echo "$name: failed"; fail=1; }
  for f in simple_plot.dat tarrowSURF_results.dat vuzUVORIZ_results.dat; do
    [ ! -e "$dir/$f" ] || { echo "$name: $f was written"; fail=1; }
  done
done
exit $fail
