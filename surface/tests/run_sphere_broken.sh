#!/usr/bin/env bash
# Broken copies of the bundled sphere case under mpirun: each ends every rank
# with code 1 and "Surface Charging Files Quality Checks Failed", its log names
# the file and line, and no surface result file is written.
# usage: run_sphere_broken.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0
source "$(dirname "$0")/case_checks.sh"
elements=$(($(wc -l <"$case_dir/mesh.dat") - 3))
# NAME|FILE|CONTENT (printf format, \n for line ends)|TEXT THE LOG MUST HOLD
cases=(
  "chassis 0|elements_chassis.dat|1 1\n2 0\n|elements_chassis.dat line 2: a line needs a label and the element's chassis number, 1 or more"
  "chassis gap|elements_chassis.dat|$(for ((e = 1; e <= elements; ++e)); do printf '%d %d\\n' $e $((e % 2 ? 1 : 3)); done)|elements_chassis.dat: chassis 2 has no element"
  "negative resistance|chassis_defined.dat|c\nchassis 1\n-5 0\n|chassis_defined.dat line 3: resistance 1 of chassis 1 is not a number of 0 ohm or more"
  "unknown material|elements_materials.dat|Copper 0 0 0 0\n|elements_materials.dat line 1: material \"Copper\" is not defined in materials_defined.dat"
  "chassis count|elements_chassis.dat|1 2147483647\n|elements_chassis.dat: chassis 1 has no element, but chassis up to 2147483647 are named"
  "material count|materials_defined.dat|Materials 2147483647\n|materials_defined.dat line 1: the header names 2147483647 materials"
  "materials device|elements_materials.dat|@/dev/urandom|error opening elements_materials.dat: it is not a regular file"
  "chassis directory|elements_chassis.dat|@.|elements_chassis.dat is a directory, not a file"
  "environment past the count|environments.dat|SEY_Form 1\nEnvironments 1 0 0 0 00\nElectrons\nDensity 1e6\nTemperature 1\nSpecies 1 0 1 1\nProtons\nDensity 1e6\nTemperature 1\nSpecies 2 0 1 1\n|environments.dat line 7: text follows the last of the 1 environments that line 2 counts"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name file content text <<<"$c"
  dir="$work/${name// /_}"
  rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
  # "@TARGET": the file is a link to TARGET (a device, a directory).
  if [[ $content == @* ]]; then
    rm -f "$dir/$file" && ln -s "${content#@}" "$dir/$file"
  else
    printf "$content" >"$dir/$file"
  fi
  run_stopping "$name" "$dir" "$ranks"
  grep -qF "Surface Charging Files Quality Checks Failed" "$dir/stdout.txt" || { echo "$name: no verdict"; fail=1; }
  grep -qF -- "$text" "$dir/durava.out" || { echo "$name: the log does not hold: $text"; fail=1; }
  for f in tarrowSURF_results.dat simple_plot.dat; do
    [ ! -e "$dir/$f" ] || { echo "$name: $f was written"; fail=1; }
  done
done
exit $fail
