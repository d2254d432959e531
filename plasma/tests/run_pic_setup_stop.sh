#!/usr/bin/env bash
# A particle case beside a fluid species whose particle set-up fails late (a
# sheath model without particle electrons, found with the face tables) stops
# every rank with code 1 naming the sheath line, and leaves every file but
# the log as an earlier run left it: the text, particle, fluid and plot
# results too, and no new one.
# usage: run_pic_setup_stop.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
src=$work/case
rm -rf "$src"
mkdir -p "$src"
cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$src"/
sed -i 's/fluid FALSE/fluid TRUE/' "$src/globalSim.dat"
printf '%s\n' "Particle Environments 1 1 1" "Env 1 10000 0 0 0" "Density" "density 1e10" "temperature 1" \
  "species 2 0 1 1" >"$src/environmentsP.dat"
printf '%s\n' "PIC Sheath Model 1 = 20 0" "FluidComps = 1" "1 Fluid_Body = b 1 1 1 1 1 0" "1 Fluid_Body = b 1 1 1 1 1 0" \
  "1 Fluid_Particle_Mass = 1.67e-27" "1 Fluid_Particle_Durava = 1" "InitTemp 1 = 116.045" "InitDens 1 = 1.67e-17" \
  "InitVx 1 = 0" "InitVy 1 = 0" "InitVz 1 = 0" "1 Fluid Material x y 1e-5 1e-6" "1 Fluid Material x y 1e-5 1e-6" \
  "1 Temperature x y 116.045" "1 Temperature x y Null" "1 Density x y Null" "1 Density x y Null" \
  "FluidInter = 2" "FluidStep = 1e-7" "FluidOut = 1" >>"$src/durava.call"
for f in picDURAVA_results.dat fluid0DURAVA_results.dat simple_plot_fluid.dat simple_plot_density.dat \
         simple_plot_pic_dens.dat simple_plot_pic_temp.dat energy_tracking.dat sheathSURFACE_results.dat; do
  echo "earlier run" >"$src/$f"
done
exec bash "${BASH_SOURCE%/*}/../../driver/tests/run_broken_case.sh" "$mpiexec" "$program" "$src" "$work/run" \
  "$ranks" 1 none - '("PIC Sheath Model 1 = 20 0") (PIC Sheath Model): the sheath model needs an electron species'
