#!/usr/bin/env bash
# The FEMSOLVER form of examples/pic-charging (as its test builds it) with
# the aluminium coating at CONDUCTIVITY S/m and "Tolerance = TOLERANCE", 6
# steps on RANKS ranks (1 unless given); prints the exit code, the log is
# DIR/durava.out.
# usage: fem-coating-conductivity.sh PROGRAM DIR CONDUCTIVITY TOLERANCE [RANKS]
set -u
prog=$1 d=$2 sig=$3 tol=$4 ranks=${5:-1}
case_dir=$(dirname "$0")/../examples/pic-charging
rm -rf "$d"; mkdir -p "$d"; cp "$case_dir"/*.dat "$case_dir"/durava.* "$d"/
sed -i '7s/.*/Surface FEMSOLVER/; 8s/^/Ground 2 Vacuum 1 Layers 2 /' "$d/globalSim.dat"
sed -i "s/^Thickness 0\$/Thickness 1e-3/; s/^Conductivity .*/Conductivity $sig/; s/^Materials 1/Materials 2/" "$d/materials_defined.dat"
printf '%s\n' "Material Name Kapton" "Dielectric 3" "Thickness 1e-3" "Conductivity 0" "Z 5" "DeltaMax 0" "EMax 0.3" \
  "b1 -1" "q1 0" "b2 0" "q2 0" "ProtonYield 0" "ProtonMax 140" "Photo 0" "Resistivity 1e16" "Density 1400" \
  "Reserved 0" >>"$d/materials_defined.dat"
sed -i '1,24s/^Aluminium/Kapton/' "$d/elements_materials.dat"
sed -i "s/^Body 2 = .*/&\nBody 3 = 0 1/; s/^PIC_Body 2 = \(.*\)/&\nPIC_Body 3 = \1/; s/^Tolerance = .*/Tolerance = $tol/
        s/^Intervals = .*/Intervals = 6/; s/^Output = .*/Output = 4/" "$d/durava.call"
(cd "$d" && mpiexec --oversubscribe --bind-to none -np "$ranks" "$prog" >run.log 2>&1); echo "rc $?"
