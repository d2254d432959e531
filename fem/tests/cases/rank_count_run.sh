#!/usr/bin/env bash
# Runs the program on one case at several rank counts and checks that one
# node column of a text result file is the same on all of them, byte for
# byte: the field times and, per node, its number and the column's value.
# usage: rank_count_run.sh RUN_PROGRAM MPIEXEC PROGRAM CASE_DIR WORK_DIR FILE COLUMN RANKS...
set -u
run=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 file=$6 column=$7
shift 7
first=""
for ranks in "$@"; do
  bash "$run" "$mpiexec" "$program" "$case_dir" "$work/np$ranks" "$ranks" 0 || exit 1
  awk -v name="$column" '
    /^Node / { col = 0; for (i = 1; i <= NF; ++i) if ($i == name) col = i }
    /^Current time/ { print }
    /^[0-9]+ / && col { print $1, $col }' "$work/np$ranks/$file" >"$work/column.np$ranks"
  if ! grep -q . "$work/column.np$ranks"; then echo "$file on $ranks ranks has no column $column"; exit 1; fi
  if [ -z "$first" ]; then
    first=$ranks
  elif ! cmp "$work/column.np$first" "$work/column.np$ranks"; then
    echo "$column on $ranks ranks differs from $column on $first:"
    diff "$work/column.np$first" "$work/column.np$ranks" | head -20
    exit 1
  fi
done
