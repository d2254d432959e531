#!/usr/bin/env bash
# Steady sheath models whose ions are a fluid species, under mpirun: the
# sphere of examples/pic-sphere at -2 V in particle electrons (1 eV, 1e10
# m^-3) beside fluid hydrogen ions (116 K = 0.01 eV, 1.67e-17 kg/m^3 =
# 1e10 m^-3), a steady model on every sphere face. A steady model's Debye
# length is 1/sqrt(1/le^2 + 1/li^2) with l = 7.43 m sqrt(T/eV) / sqrt(n cm^3),
# so the cold fluid ions set it: li = 7.43 mm, the electrons taking it at
# most 0.5 % below (le = 74.3 mm). Checked after the first step at every
# sheath node: 0.985 li < Debye length < 1.0001 li (particle ions of 1 eV
# would give 52.5 mm). The same case with kinetic models on their own
# species returns their ion exits to the fluid, keeping its mass.
# usage: run_pic_sheath_fluid.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
dir=$work/np$ranks
rm -rf "$dir"
mkdir -p "$dir"
cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$dir"/
printf '%s\n' "Particle Environments 1 1 1" "Env 1 10000 0 0 0" "Density" "density 1e10" "temperature 1" \
  "species 1 0 1 1" >"$dir/environmentsP.dat"
sed -i 's/fluid FALSE/fluid TRUE/' "$dir/globalSim.dat"
sed -i 's/^Intervals = .*/Intervals = 2/; s/^Output = .*/Output = 1/' "$dir/durava.call"
printf '%s\n' "PIC Sheath Model 1 = 20 0" "FluidComps = 1" "1 Fluid_Body = b 1 1 1 1 1 0" "1 Fluid_Body = b 1 1 1 1 1 0" \
  "1 Fluid_Particle_Mass = 1.67e-27" "1 Fluid_Particle_Durava = 1" "InitTemp 1 = 116.045" "InitDens 1 = 1.67e-17" \
  "InitVx 1 = 0" "InitVy 1 = 0" "InitVz 1 = 0" "1 Fluid Material x y 1e-5 1e-6" "1 Fluid Material x y 1e-5 1e-6" \
  "1 Temperature x y 116.045" "1 Temperature x y Null" "1 Density x y Null" "1 Density x y Null" \
  "FluidInter = 2" "FluidStep = 1e-7" "FluidOut = 1" >>"$dir/durava.call"
# Kinetic models on their own species beside fluid ions hand their ion
# exits to the fluid: each step's log line gives the ion mass returned (the
# exits' N m, summed over the ranks) and the fluid's mass gained by it (the
# density change times the fluid's node control volume, over the owned
# nodes), which must agree to rounding; some ions must leave in the run.
kinetic=$work/kinetic_np$ranks
rm -rf "$kinetic"
cp -r "$dir" "$kinetic"
sed -i 's/^PIC Sheath Model 1 = 20 0$/PIC Sheath Model 1 = 20 400/' "$kinetic/durava.call"
printf '%s\n' "h 1 2 3" "Env 2 0" "Plain" "density 1e10" "temperature 1" "species 1 0 1 1" "Plain" "density 1e10" \
  "temperature 1" "species 2 0 1 1" >"$kinetic/environmentsS.dat"
(cd "$kinetic" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1) ||
  { echo "the kinetic case ends with $? on $ranks ranks"; tail -20 "$kinetic/run.log"; exit 1; }
grep -q '^Sheath models: 48 (48 kinetic)' "$kinetic/durava.out" || { echo "not one kinetic model per sphere face"; exit 1; }
awk '/^Sheath Ions to Fluid: / { ++steps; m = $(NF - 1); g = $NF; total += m
    d = g - m; if (d < 0) d = -d
    if (!(m >= 0) || d > 1e-12 * m) { print "step " steps ": returned " m " kg, the fluid gained " g " kg"; bad = 1 } }
  END { printf "%d steps, %g kg of ions returned to the fluid\n", steps, total; exit bad || steps != 2 || !(total > 0) }' \
  "$kinetic/durava.out" || { echo "the fluid does not gain the returned ion mass"; exit 1; }
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1) ||
  { echo "the case ends with $? on $ranks ranks"; tail -20 "$dir/run.log"; exit 1; }
grep -q '^Sheath models: 48 (0 kinetic)' "$dir/durava.out" || { echo "not one steady model per sphere face"; exit 1; }
# Column 12 (debye0) of the first frame's sheath nodes (those not 0).
awk '/^Current time/ { ++f; next } f == 1 && $1 ~ /^[0-9]+$/ && $12 + 0 != 0 {
    ++n; if (!($12 > 0.985 * 7.43e-3 && $12 < 1.0001 * 7.43e-3)) { print "node " $1 ": Debye length " $12 " m"; bad = 1 } }
  END { printf "%d sheath nodes\n", n; exit bad || n < 10 }' "$dir/sheathSURFACE_results.dat" ||
  { echo "the steady models do not take the fluid ions"; exit 1; }
echo "steady sheath with fluid ions on $ranks ranks: passed"
