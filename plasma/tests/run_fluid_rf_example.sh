#!/usr/bin/env bash
# The bundled coupled RF case through the program under mpirun: the heated,
# charged ion slab of examples/fluid in RF cycles of four steps of 0.1 us,
# each series of cycles ended by a jump of D = 1 us.
# - Cycle frames at the end of every cycle (0.4, 0.8 and 2.2 us): at the
#   heated body's centre the cycle means of T0 + S t over the cycle's steps,
#   the heat rate S = 1e11 K/s and the mean potential rho z (L - z) / (2 eps0)
#   (3/4 of it in the first cycle, whose first step runs before any field
#   solve); ten quantities per row.
# - Fluid frames on the jump steps only (1.8 and 3.2 us): the jump starts from
#   the last cycle's means and adds S D to T and e E D / m to Vz, within 1 %
#   of the increase (conduction and advection over the jump are the rest).
# - The first series ends after Fluid_Max_Iterations = 2 cycles (the first
#   cycle, compared with nothing, is not stable); the second after one cycle,
#   whose density distribution equals the cycle's before the jump.
# - With per-rank HDF5 the jumps' frames go to the rank files and the cycle
#   means to the same text file.
# - In the ElmerPost layout every header counts the frames its file holds.
# - One to four ranks give the same plot files and the same numbers.
# usage: run_fluid_rf_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
source "$(dirname "$0")/fluid_example_run.sh" "$@"
run_ranks

# The heated body's centre node (0.05, 0.05, 0.075) in the cycle file:
# Node x y z T n MassRate HeatRate Vx Vy Vz Potential EDensity ETemp.
awk 'BEGIN { e = 1.602176634e-19; eps0 = 8.8541878128e-12; rho = 1e-15 / 5.1e-26 * e
             phi = rho * 0.075 * 0.025 / (2 * eps0); n = split("4e-07 8e-07 2.2e-06", times, " ")
             split("1.025e6 1.065e6 0", means, " "); split("0.75 1 1", share, " ") }
  function off(got, want, tol) { d = got - want; if (d < 0) d = -d; return d > tol * (want < 0 ? -want : want) }
  /^Current time/ { ++frames; t = $3 + 0; if (off(t, times[frames] + 0, 1e-9)) { print "cycle frame " frames " at " t " s"; bad = 1 } }
  $1 ~ /^[0-9]+$/ && NF != 14 { print "a cycle row of " NF " fields, expected 14"; bad = 1; exit }
  $1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 && $4 == 0.075 {
    ++seen
    if (means[frames] > 0 && off($5, means[frames], 1e-4)) { printf "cycle %d: mean T %s K, expected %g\n", frames, $5, means[frames]; bad = 1 }
    if (off($8, 1e11, 1e-6) || $7 != 0) { printf "cycle %d: rates %s %s, expected 0 and 1e11\n", frames, $7, $8; bad = 1 }
    if (off($12, share[frames] * phi, 5e-3)) { printf "cycle %d: mean potential %s V, expected %g\n", frames, $12, share[frames] * phi; bad = 1 }
    T[frames] = $5; V[frames] = $11
  }
  END { if (frames != 3 || seen != 3) { print "expected 3 cycle frames with the centre node, found " frames " and " seen; bad = 1 }
        for (k = 1; k <= 3; ++k) print T[k], V[k] > "'"$here"'/cycle_centre.txt"
        exit bad }' "$here/cycle0DURAVA_results.dat" || fail=1

# The jumps: from the means of cycles 2 and 3 (rows 2 and 3 of cycle_centre).
awk 'BEGIN { e = 1.602176634e-19; eps0 = 8.8541878128e-12; m = 5.1e-26; rho = 1e-15 / m * e
             aD = e * rho * 0.025 / eps0 / m * 1e-6; SD = 1e11 * 1e-6 }
  function off(got, want, tol) { d = got - want; if (d < 0) d = -d; return d > tol }
  FNR == NR { T[FNR + 0] = $1; V[FNR + 0] = $2; next }
  /^Current time/ { ++frames; t = $3 + 0 }
  $1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 && $4 == 0.075 {
    k = frames + 1; ++seen
    if (off(t, frames == 1 ? 1.8e-6 : 3.2e-6, 1e-15)) { print "fluid frame " frames " at " t " s"; bad = 1 }
    if (off($5, T[k] + SD, 0.01 * SD)) { printf "jump %d: T %s K from the mean %s, expected +%g\n", frames, $5, T[k], SD; bad = 1 }
    if (off($11, V[k] + aD, 0.01 * aD)) { printf "jump %d: Vz %s m/s from the mean %s, expected +%g\n", frames, $11, V[k], aD; bad = 1 }
    if ($8 + 0 != 1e11) { printf "jump %d: heat rate %s, expected the mean 1e11\n", frames, $8; bad = 1 }
  }
  END { if (frames != 2 || seen != 2) { print "expected 2 fluid frames (the jumps), found " frames " and " seen; bad = 1 } exit bad }' \
  "$here/cycle_centre.txt" "$here/fluid0DURAVA_results.dat" || fail=1

# The stability tests: one after the first cycle (not stable), one after the
# cycle that follows the first jump (stable); the cycle count ends the first
# series without a test.
grep "Density Distribution Stability" "$here/durava.out" | awk '
  { ++n; m[n] = $4 + 0 }
  END { if (n != 2 || !(m[1] > 0.05) || !(m[2] < 0.05)) { print "stability lines: " n ", measures " m[1] ", " m[2]; exit 1 } }' ||
  fail=1

# Per-rank HDF5 frames: the jumps' frames go to one file per rank, the cycle
# means stay text (they have no HDF5 form) and equal the text run's.
dir=$work/h5
rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
echo "HDF5Parallel = 4" >>"$dir/durava.call"
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" </dev/null >stdout.txt 2>stderr.txt) ||
  { echo "\"HDF5Parallel = 4\": exit code $?"; fail=1; }
for ((r = 0; r < ranks; ++r)); do
  h5dump -d /Times/FCTime "$dir/vuzUVORIZ_results$r.h5" 2>/dev/null | grep -q "(0): 1.8e-06, 3.2e-06" ||
    { echo "\"HDF5Parallel = 4\": rank $r's /Times/FCTime is not 1.8e-06, 3.2e-06"; fail=1; }
done
bash "$(dirname "$0")/same_fluid_numbers.sh" "$here/cycle0DURAVA_results.dat" "$dir/cycle0DURAVA_results.dat" ||
  { echo "\"HDF5Parallel = 4\": the cycle file differs from the text run's"; fail=1; }

# ElmerPost frames ("ELMER_OUT"): each header's frame count is the number of
# frames its file holds, the cycle file's included (the run settles before
# the most cycles its header first declares).
dir=$work/elmer
rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
sed -i '1s/$/ ELMER_OUT/' "$dir/globalSim.dat"
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" </dev/null >stdout.txt 2>stderr.txt) ||
  { echo "ELMER_OUT: exit code $?"; fail=1; }
for f in fluid0DURAVA_results.dat cycle0DURAVA_results.dat; do
  declared=$(head -1 "$dir/$f" | awk '{ print $4 }') held=$(grep -c "^#time" "$dir/$f")
  [ "$declared" = "$held" ] && [ "$held" -gt 0 ] || { echo "ELMER_OUT: $f declares $declared frames and holds $held"; fail=1; }
done
[ "$(grep -c "^#time" "$dir/cycle0DURAVA_results.dat")" -eq 3 ] || { echo "ELMER_OUT: not 3 cycle frames"; fail=1; }

if [ "$ranks" -ne 1 ]; then
  for f in simple_plot_fem.dat simple_plot_fluid.dat simple_plot_density.dat; do
    cmp -s "$work/np1/$f" "$here/$f" || { echo "$f differs from the one-rank run"; fail=1; }
  done
  for f in fluid0DURAVA_results.dat cycle0DURAVA_results.dat vuzUVORIZ_results.dat; do
    bash "$(dirname "$0")/same_fluid_numbers.sh" "$work/np1/$f" "$here/$f" || { echo "$f differs from the one-rank run"; fail=1; }
  done
fi
exit $fail
