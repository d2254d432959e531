#!/usr/bin/env bash
# The bundled surface-only sphere case under mpirun: a conducting sphere in a
# hydrogen plasma floats where the electron and proton currents cancel,
# sqrt(mp / me) exp(V / T) = 1 - V / T (thermal currents of both species at
# the same density and temperature T), and the run writes the same
# "simple_plot.dat" and "tarrowSURF_results.dat" on RANKS ranks as on one.
# usage: run_sphere_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0
source "$(dirname "$0")/case_checks.sh"
run_case "$work/np$ranks" "$ranks"
check_floating "$work/np$ranks/simple_plot.dat"
if [ "$ranks" -gt 1 ]; then
  run_case "$work/np1" 1
  for f in simple_plot.dat tarrowSURF_results.dat; do
    cmp -s "$work/np1/$f" "$work/np$ranks/$f" || { echo "$f differs between 1 and $ranks ranks"; fail=1; }
  done
fi
exit $fail
