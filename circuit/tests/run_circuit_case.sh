#!/usr/bin/env bash
# Runs the program on a circuit case: the base case directory with the files
# of an overlay directory put over it, under driver/tests/run_program.sh,
# which takes the checks.
# usage: run_circuit_case.sh RUN_PROGRAM MPIEXEC PROGRAM BASE OVERLAY WORK RANKS EXPECTED_RC [CHECK...]
set -u
run=$1 mpiexec=$2 program=$3 base=$4 overlay=$5 work=$6 ranks=$7 expected=$8
shift 8
stage=$work.case
rm -rf "$stage"
mkdir -p "$stage"
cp -r "$base/." "$stage/"
cp -r "$overlay/." "$stage/"
# An overlay file NAME.fifo stands for a named pipe NAME (a repository holds
# no pipe).
for marker in "$stage"/*.fifo; do
  [ -e "$marker" ] || continue
  rm -f "$marker" "${marker%.fifo}" && mkfifo "${marker%.fifo}"
done
exec bash "$run" "$mpiexec" "$program" "$stage" "$work" "$ranks" "$expected" "$@"
