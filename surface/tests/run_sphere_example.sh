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
run() {  # run DIR N
  rm -rf "$1" && mkdir -p "$1" && cp -r "$case_dir/." "$1/"
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >stdout.txt 2>stderr.txt)
  local rc=$?
  if [ "$rc" -ne 0 ]; then echo "$2 ranks: exit code $rc"; cat "$1/stdout.txt" "$1/stderr.txt"; fail=1; fi
  grep -q "Surface Charging Exiting Correctly" "$1/durava.out" || { echo "$2 ranks: no closing line"; fail=1; }
}
run "$work/np$ranks" "$ranks"
T=$(awk '$1 == "Temperature" { print $2; exit }' "$case_dir/environments.dat")
last=$(tail -n 1 "$work/np$ranks/simple_plot.dat")
echo "last line of simple_plot.dat: $last"
awk -v T="$T" -v line="$last" 'BEGIN {
  r = sqrt(1.6726219e-27 / 9.10938356e-31); lo = -20; hi = 0
  for (i = 0; i < 200; ++i) { m = (lo + hi) / 2; if (r * exp(m) - (1 - m) > 0) hi = m; else lo = m }
  V = T * (lo + hi) / 2
  split(line, f, " ")
  printf "floating potential %.6f V, written %.6f (low) %.6f (high)\n", V, f[2], f[3]
  bad = 0
  for (k = 2; k <= 4; ++k) { d = f[k] - V; if (d < 0) d = -d; if (d > 1e-5 * (V < 0 ? -V : V)) bad = 1 }
  exit bad
}' || { echo "the sphere did not reach its floating potential"; fail=1; }
if [ "$ranks" -gt 1 ]; then
  run "$work/np1" 1
  for f in simple_plot.dat tarrowSURF_results.dat; do
    cmp -s "$work/np1/$f" "$work/np$ranks/$f" || { echo "$f differs between 1 and $ranks ranks"; fail=1; }
  done
fi
exit $fail
