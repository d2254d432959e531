#!/usr/bin/env bash
# The sphere case split into two chassis, chassis 2 held 5 V above chassis 1,
# with one matrix for the surface and with "SharedSurfaceMatrix = False" in
# durava.call (which a surface-only run honours): both end at the same
# potentials, and the last line of "simple_plot.dat" spans both chassis
# (its lowest and highest 5 V apart).
# usage: run_sphere_modes.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0
source "$(dirname "$0")/case_checks.sh"
here=$(cd "$(dirname "$0")/../.." && pwd)
split="$work/split"
rm -rf "$split" && mkdir -p "$split" && cp -r "$case_dir/." "$split/"
python3 "$here/scripts/surface-sphere-mesh.py" "$split" 1 1.0 Aluminium 2
printf 'c\nchassis 1\n0 1e20 0\nchassis 2\n1e20 0 5\n' >"$split/chassis_defined.dat"
printf 'First Step 1e-5\nLargest Step 5e-3\nNumber Steps 60\nEnd Time 0.3\n' >"$split/timeSteps.dat"
case_dir=$split
run_case "$work/shared" "$ranks"
printf 'SharedSurfaceMatrix = False\n' >"$split/durava.call"
run_case "$work/per_chassis" "$ranks"
grep -q "Surface Charging Independent Matrices (durava.call line 1)" "$work/per_chassis/durava.out" ||
  { echo "the per-chassis run did not take the durava.call line"; fail=1; }
a=$(tail -1 "$work/shared/simple_plot.dat") b=$(tail -1 "$work/per_chassis/simple_plot.dat")
echo "shared: $a"
echo "per chassis: $b"
awk -v a="$a" -v b="$b" 'BEGIN {
  split(a, x, " "); split(b, y, " ")
  bad = 0
  for (i = 2; i <= 4; ++i) if ((x[i] - y[i]) ^ 2 > 1e-8) { print "column " i " differs"; bad = 1 }
  if (((x[3] - x[2]) - 5) ^ 2 > 1e-8) { print "the shared line does not span both chassis"; bad = 1 }
  if (((y[3] - y[2]) - 5) ^ 2 > 1e-8) { print "the per-chassis line does not span both chassis"; bad = 1 }
  exit bad }' || fail=1
exit $fail
