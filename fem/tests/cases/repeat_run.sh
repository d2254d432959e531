#!/usr/bin/env bash
# Runs the program twice on the same case and rank count and checks that the
# two runs wrote the same result file, byte for byte.
# usage: repeat_run.sh RUN_PROGRAM MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS FILE [CHECK...]
# (CHECKs as RUN_PROGRAM takes them, applied to each run).
set -u
run=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 ranks=$6 file=$7
shift 7
for pass in first second; do
  bash "$run" "$mpiexec" "$program" "$case_dir" "$work/$pass" "$ranks" 0 "$@" || exit 1
done
if ! cmp "$work/first/$file" "$work/second/$file"; then
  echo "the two runs wrote different $file"
  exit 1
fi
