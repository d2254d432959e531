#!/usr/bin/env bash
# The bundled coupled case under mpirun: the field solver's top plate
# (boundary 2, "SurfDurava") takes the mean potential of surface group 2, a
# floating conducting sphere. Each field step solves with the surface state
# the catch-up loop reached before it, the first surface step at or after the
# step's start, so every frame of "vuzUVORIZ_results.dat" must hold that mean
# on the plate and, across the vacuum gap to the grounded base, the linear
# potential V z / d at every node. The sphere still floats where the electron
# and proton currents cancel, as in the surface-only case, and the surface
# results and the field potentials are the same bytes on RANKS ranks as on one.
# usage: run_coupled_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0
source "$(dirname "$0")/case_checks.sh"
dir=$work/np$ranks
run_case "$dir" "$ranks"
grep -q "FEM Solver Exiting Correctly" "$dir/durava.out" || { echo "no closing line of the field solver"; fail=1; }

# Group 2's elements and each surface frame's mean over them, then every field
# frame against the mean in force when it was solved.
awk '
  FNR == 1 { file++ }
  file == 1 { if ($2 == 2 && $3 < 0) member[FNR] = 1; next }
  file == 2 {
    if ($1 == "Current" && $2 == "time:") { ++k; st[k] = $3 + 0; e = -1; next }
    if ($1 == "Material") { e = 0; sum[k] = 0; cnt[k] = 0; next }
    if (e >= 0 && NF > 2 && $2 ~ /^-?[0-9]/) { ++e; if (e in member) { sum[k] += $2; cnt[k]++ } }
    next
  }
  $1 == "Current" && $2 == "time:" {
    Check()
    start = t; t = $3 + 0; frames++
    # The first step takes the starting mean: the sphere starts uncharged.
    V = 0
    if (start > 0) {
      for (j = 1; j <= k && st[j] < start * (1 - 1e-12); ++j) {}
      V = sum[j <= k ? j : k] / cnt[j <= k ? j : k]
    }
    next
  }
  $1 ~ /^[0-9]+$/ && NF >= 8 { z[$1] = $4 + 0; phi[$1] = $5 + 0; if (z[$1] > d) d = z[$1]; next }
  function Check(   n, top, want, diff) {
    if (!frames) return
    top = 0
    for (n in phi) {
      want = V * z[n] / d
      diff = phi[n] - want; if (diff < 0) diff = -diff
      if (diff > 2e-6 * (V < 0 ? -V : V) + 1e-12) {
        printf "time %g node %s z %g: potential %.7g, the gap gives %.7g (plate %.7g)\n", t, n, z[n], phi[n], want, V
        bad = 1
      }
      if (z[n] == d) top++
    }
    if (!top) { printf "time %g: no node on the plate\n", t; bad = 1 }
    if (V != 0) moved = 1
    delete phi
  }
  END {
    Check()
    if (!cnt[1]) { print "the surface results have no element of group 2"; bad = 1 }
    if (!moved) { print "the plate never took a surface potential"; bad = 1 }
    printf "%d field frames against %d surface frames; last plate potential %.7g V\n", frames, k, V
    exit bad
  }' "$dir/elements_materials.dat" "$dir/tarrowSURF_results.dat" "$dir/vuzUVORIZ_results.dat" ||
  { echo "the plate does not follow the surface group's mean"; fail=1; }

check_floating "$dir/simple_plot.dat"

# One row per output time (every step here), the last at the table's end:
# as many rows as steps, in "simple_plot.dat", in the element tables and, with
# the HDF5 results, in "/Times/SCTime"; no time twice.
steps=$(awk '/^Number Steps/ { print $3 }' "$case_dir/timeSteps.dat")
end=$(awk '/^End Time/ { print $3 }' "$case_dir/timeSteps.dat")
rows() { # FILE LABEL: the times, one a line, must be $steps rising to $end
  awk -v n="$steps" -v end="$end" -v what="$2" '
    { if (NR > 1 && $1 <= last) { printf "%s: time %s follows %s\n", what, $1, last; bad = 1 } last = $1 }
    END {
      if (NR != n) { printf "%s: %d rows for %d steps\n", what, NR, n; bad = 1 }
      if ((last - end) ^ 2 > 1e-20) { printf "%s: the last row is at %s, the table ends at %s\n", what, last, end; bad = 1 }
      exit bad }' "$1" || fail=1
}
rows "$dir/simple_plot.dat" simple_plot.dat
rows <(awk '$1 == "Current" && $2 == "time:" { print $3 }' "$dir/tarrowSURF_results.dat") tarrowSURF_results.dat
if [ "$ranks" -eq 1 ] && command -v h5dump >/dev/null; then
  h5=$work/h5
  rm -rf "$h5" && mkdir -p "$h5" && cp -r "$case_dir/." "$h5/"
  printf 'HDF5 = 0\n' >>"$h5/durava.call"
  (cd "$h5" && "$mpiexec" --oversubscribe --bind-to none -np 1 "$program" >stdout.txt 2>stderr.txt) ||
    { echo "the HDF5 run failed"; cat "$h5/stdout.txt"; fail=1; }
  rows <(h5dump -d /Times/SCTime -y -w 1 "$h5/DURAVA_results.h5" | awk '/^ *[-0-9.e+]+,?$/ { sub(",", ""); print $1 }') \
    "/Times/SCTime"
fi

potentials() { awk '/^Current time/ { print } /^[0-9]+ / && NF >= 8 { print $1, $5 }' "$1"; }
if [ "$ranks" -gt 1 ]; then
  run_case "$work/np1" 1
  for f in simple_plot.dat tarrowSURF_results.dat simple_plot_fem.dat; do
    cmp -s "$work/np1/$f" "$dir/$f" || { echo "$f differs between 1 and $ranks ranks"; fail=1; }
  done
  cmp -s <(potentials "$work/np1/vuzUVORIZ_results.dat") <(potentials "$dir/vuzUVORIZ_results.dat") ||
    { echo "the field potentials differ between 1 and $ranks ranks"; fail=1; }
fi
exit $fail
