#!/usr/bin/env bash
# Runs a case as it stands and again with every input file rewritten to CR-LF
# and to lone-CR line ends: each run must end with code 0 and write the same
# results as the first (a CR line end once read a mesh or table as one line).
# usage: run_line_ends.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
rm -rf "$work"
fail=0
for ends in lf crlf cr; do
  dir="$work/$ends"
  mkdir -p "$dir"
  cp -r "$case_dir/." "$dir/"
  for f in "$dir"/*; do
    case "$ends" in
      crlf) sed -i 's/$/\r/' "$f" ;;
      cr) tr '\n' '\r' <"$f" >"$f.cr" && mv "$f.cr" "$f" ;;
    esac
  done
  (cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >stdout.txt 2>stderr.txt)
  rc=$?
  [ "$rc" -eq 0 ] || { echo "$ends: exit code $rc"; tail -20 "$dir/stdout.txt"; fail=1; }
  if [ "$ends" != lf ]; then
    for r in vuzUVORIZ_results.dat simple_plot_fem.dat simple_plot_ez.dat; do
      cmp -s "$work/lf/$r" "$dir/$r" || { echo "$ends: $r differs from the LF run's"; fail=1; }
    done
  fi
done
exit $fail
