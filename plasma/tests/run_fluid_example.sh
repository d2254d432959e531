#!/usr/bin/env bash
# The bundled fluid case through the program under mpirun: a slab of singly
# charged ions (1e-14 kg/m^3 of 5.1e-26 kg ions) between grounded plates
# L = 0.1 m apart, the upper body heated by 1e11 K/s.
# - The potential peaks at rho L^2 / (8 eps0) = 4.435 V within 0.5 % at every
#   step (the field takes the fluid charge once, not again at every step).
# - The heated body's interior node reaches T0 + S t, the other stays at T0.
# - The ions at z = 3L/4 gain e E dt / m per step in E = rho (z - L/2) / eps0
#   after the first step (the first one runs before any field solve).
# - On RANKS ranks the result files hold the numbers of one rank: each
#   printed number to its printed digit, and components of a vector
#   quantity within 1e-9 of that quantity's largest value (the partition
#   moves the rounding noise of the components that should be 0).
# usage: run_fluid_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
source "$(dirname "$0")/fluid_example_run.sh" "$@"
run_ranks

# The peak potential of every step (third column of the field plot).
awk 'BEGIN { e = 1.602176634e-19; eps0 = 8.8541878128e-12; rho = 1e-14 / 5.1e-26 * e; want = rho * 0.01 / (8 * eps0) }
  { d = $3 - want; if (d < 0) d = -d; if (d > 5e-3 * want) { printf "step at %s s: peak %s V, rho L^2/(8 eps0) = %.5f V\n", $1, $3, want; bad = 1 } }
  END { if (NR != 4) { print "the field plot has " NR " steps, expected 4"; bad = 1 } exit bad }' "$here/simple_plot_fem.dat" || fail=1

# The fluid frames: T at the centre node of each body, Vz at z = 3L/4.
awk 'BEGIN { e = 1.602176634e-19; eps0 = 8.8541878128e-12; m = 5.1e-26; rho = 1e-14 / m * e
             dv = e * rho * 0.025 / eps0 * 1e-7 / m }
  function off(got, want, tol) { d = got - want; if (d < 0) d = -d; return d > tol * (want < 0 ? -want : want) }
  /^Current time/ { t = $3; ++frames }
  NF == 11 && $1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 {
    if ($4 == 0.025 && off($5, 1e6, 1e-5)) { printf "t = %s: T of the unheated body %s K, expected 1e6\n", t, $5; bad = 1 }
    if ($4 == 0.075) {
      if (off($5, 1e6 + 1e11 * t, 1e-4)) { printf "t = %s: T of the heated body %s K, expected %g\n", t, $5, 1e6 + 1e11 * t; bad = 1 }
      steps = t / 1e-7 - 1
      if (steps > 0.5 && off($11, steps * dv, 0.01)) { printf "t = %s: Vz %s m/s, expected %g\n", t, $11, steps * dv; bad = 1 }
      ++seen
    }
  }
  END { if (frames != 2 || seen != 2) { print "expected 2 fluid frames with the centre node, found " frames " and " seen; bad = 1 } exit bad }' \
  "$here/fluid0DURAVA_results.dat" || fail=1

if [ "$ranks" -ne 1 ]; then
  for f in simple_plot_fem.dat simple_plot_fluid.dat simple_plot_density.dat; do
    cmp -s "$work/np1/$f" "$here/$f" || { echo "$f differs from the one-rank run"; fail=1; }
  done
  for f in fluid0DURAVA_results.dat vuzUVORIZ_results.dat; do
    bash "$(dirname "$0")/same_fluid_numbers.sh" "$work/np1/$f" "$here/$f" || { echo "$f differs from the one-rank run"; fail=1; }
  done
fi
# HDF5 frames instead of the text ones: two output steps, seven series of
# one row per step, "/Times" shared with the field's series; serial on RANKS
# ranks (all 125 mesh nodes, centre node 87 of body 2 at 1.03e6 K at the
# second), per rank (one file per rank, its partition nodes).
h5() {  # h5 FILE DATASET: the dataset's shape line and values
  h5dump -d "$2" "$1" 2>/dev/null
}
for mode in "HDF5 = 4" "HDF5Parallel = 4"; do
  dir=$work/h5
  rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
  echo "$mode" >>"$dir/durava.call"
  (cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" </dev/null >stdout.txt 2>stderr.txt)
  rc=$?
  [ "$rc" -eq 0 ] || { echo "\"$mode\": exit code $rc"; tail -5 "$dir/durava.out"; fail=1; continue; }
  ls "$dir" | grep -q "^fluid0DURAVA_results.dat$" && { echo "\"$mode\": a text fluid frame file was written"; fail=1; }
  if [ "$mode" = "HDF5 = 4" ]; then files=$dir/DURAVA_results.h5; else files=$(ls "$dir"/vuzUVORIZ_results*.h5); fi
  [ "$(echo "$files" | wc -w)" -eq "$([ "$mode" = "HDF5 = 4" ] && echo 1 || echo "$ranks")" ] ||
    { echo "\"$mode\": files $files"; fail=1; }
  for f in $files; do
    h5 "$f" /Times/FCTime | grep -q "(0): 1e-07, 3e-07" || { echo "$f: /Times/FCTime is not 1e-07, 3e-07"; fail=1; }
    h5 "$f" /Times/Time | grep -q "DATASPACE" || { echo "$f: the field's /Times/Time is gone"; fail=1; }
    for q in Vx Vy Vz Temperature Density MassRate HeatRate; do
      h5 "$f" /fluidDURAVA_results/Fluid0/$q | grep -qE "SIMPLE \{ \( 2, [0-9]+ \) / \( H5S_UNLIMITED, [0-9]+ \) \}" ||
        { echo "$f: /fluidDURAVA_results/Fluid0/$q is not [2, n]"; fail=1; }
    done
  done
  if [ "$mode" = "HDF5 = 4" ]; then
    f=$dir/DURAVA_results.h5
    h5 "$f" /fluidDURAVA_results/Flag | grep -q "(0): 0" || { echo "$f: no Flag 0"; fail=1; }
    h5 "$f" /fluidDURAVA_results/Fluid0/Temperature | grep -q "( 2, 125 )" || { echo "$f: not 125 columns"; fail=1; }
    h5dump -d /fluidDURAVA_results/Fluid0/Temperature -s "1,87" -c "1,1" "$f" | grep -q "(1,87): 1.03e+06" ||
      { echo "$f: node 87 is not at 1.03e6 K at the second output step"; fail=1; }
  else
    h5dump -A "$dir/vuzUVORIZ_results0.h5" >/dev/null 2>&1 || { echo "per-rank file 0 does not open"; fail=1; }
    h5 "$dir/vuzUVORIZ_results0.h5" /fluidDURAVA_results/Flag | grep -q DATASPACE && { echo "a per-rank file holds Flag"; fail=1; }
  fi
done

# ElmerPost frames ("ELMER_OUT"): the fluid file's header counts the two
# frames it holds.
dir=$work/elmer
rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
sed -i '1s/$/ ELMER_OUT/' "$dir/globalSim.dat"
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" </dev/null >stdout.txt 2>stderr.txt) ||
  { echo "ELMER_OUT: exit code $?"; fail=1; }
f=$dir/fluid0DURAVA_results.dat
declared=$(head -1 "$f" | awk '{ print $4 }') held=$(grep -c "^#time" "$f")
[ "$declared" = "$held" ] && [ "$held" -eq 2 ] || { echo "ELMER_OUT: the fluid file declares $declared frames and holds $held"; fail=1; }

# RF averaging over windows of 0.2 us: a cycle frame after steps 2 and 4, at
# the heated body's centre the window means of T0 + S t, 1.015e6 and
# 1.035e6 K.
dir=$work/averaged
rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
printf 'Fluid Cycles = True\nFluid Cycle Time = 2e-7\n' >>"$dir/durava.call"
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" </dev/null >stdout.txt 2>stderr.txt) ||
  { echo "RF averaging: exit code $?"; fail=1; }
awk 'function off(got, want) { d = got - want; if (d < 0) d = -d; return d > 1e-5 * want }
  /^Current time/ { ++frames; t = $3 + 0 }
  $1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 && $4 == 0.075 {
    ++seen; want = frames == 1 ? 1.015e6 : 1.035e6
    if (NF != 14 || off($5, want)) { printf "window %d at %s s: %d fields, mean T %s, expected 14 and %g\n", frames, t, NF, $5, want; bad = 1 } }
  END { if (frames != 2 || seen != 2) { print "RF averaging: " frames " cycle frames, expected 2"; bad = 1 } exit bad }' \
  "$dir/cycle0DURAVA_results.dat" || fail=1

# The settings with the fluid model that are not built, and RF cycles that
# could not average or end, stop the set-up on every rank naming their line,
# before any result file is written.
if [ "$ranks" -eq 2 ]; then
  while IFS='|' read -r line says; do
    dir=$work/refused
    rm -rf "$dir" && mkdir -p "$dir" && cp -r "$case_dir/." "$dir/"
    printf '%b\n' "$line" >>"$dir/durava.call"
    at=$(wc -l <"$dir/durava.call")
    (cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np 2 "$program" </dev/null >stdout.txt 2>stderr.txt)
    rc=$?
    [ "$rc" -eq 1 ] || { echo "\"$line\": exit code $rc, expected 1"; fail=1; }
    grep -qF "line $at: $says" "$dir/stdout.txt" "$dir/durava.out" 2>/dev/null ||
      { echo "\"$line\": no \"line $at: $says\""; fail=1; }
    ls "$dir" | grep -q -i "results" && { echo "\"$line\": a result file was written"; fail=1; }
  done <<'TABLE'
Fluid Cycles = True|"Fluid Cycles = True" averages over a "Fluid Cycle Time" of 0 s
Fluid Cycles = True\nFluid Cycle Time = -1e-6|"Fluid Cycles = True" averages over a "Fluid Cycle Time" of -1e-06 s
Fluid Cycles = Coupled|"Fluid Cycles = Coupled" with "Fluid_Max_Iterations" 0
Fluid_Conductivity|"Fluid_Conductivity")
TABLE
fi
exit $fail
