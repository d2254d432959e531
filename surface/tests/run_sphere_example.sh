#!/usr/bin/env bash
# The bundled surface-only sphere case under mpirun: a conducting sphere in a
# hydrogen plasma floats where the electron and proton currents cancel,
# sqrt(mp / me) exp(V / T) = 1 - V / T (thermal currents of both species at
# the same density and temperature T), after charging along C dV/dt = I(V),
# and the run writes the same "simple_plot.dat" and "tarrowSURF_results.dat"
# on RANKS ranks as on one.
# usage: run_sphere_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0
source "$(dirname "$0")/case_checks.sh"
run_case "$work/np$ranks" "$ranks"
check_floating "$work/np$ranks/simple_plot.dat"

# The charging itself: C dV/dt = I(V) with the logged capacitance C = 4 pi
# eps0 R of the mesh's area A = 4 pi R^2, I = Ji A ((1 - V/T) - sqrt(mp/me)
# exp(V/T)), integrated here; every row of "simple_plot.dat" within 2 % of
# the floating potential of that curve. From four time constants on, where
# the charging is linear, V(t) = Vf (1 - exp(-t / tau)) with tau = C / (dI/dV)
# at Vf holds it within 2 % too.
n=$(awk '$1 == "Density" { print $2; exit }' "$case_dir/environments.dat")
T=$(awk '$1 == "Temperature" { print $2; exit }' "$case_dir/environments.dat")
C=$(awk '/^Vehicle Capacitance associated with Chassis 1:/ { print $NF; exit }' "$work/np$ranks/durava.out")
awk -v n="$n" -v T="$T" -v C="$C" 'BEGIN {
    e = 1.602176634e-19; mp = 1.6726219e-27; me = 9.10938356e-31; eps0 = 8.8541878128e-12
    r = sqrt(mp / me); Ji = e * n * sqrt(e * T / (2 * 3.14159265358979 * mp))
    lo = -20; hi = 0
    for (i = 0; i < 200; ++i) { m = (lo + hi) / 2; if (r * exp(m) - (1 - m) > 0) hi = m; else lo = m }
    Vf = T * (lo + hi) / 2
    R = C / (4 * 3.14159265358979 * eps0); k = Ji * R / eps0  # dV/dt = k ((1 - V/T) - r exp(V/T))
    tau = T / (k * (2 - Vf / T)); W = 0; t = 0; h = 1e-8
  }
  function F(V) { return k * ((1 - V / T) - r * exp(V / T)) }
  {
    while (t < $1 - h / 2) { U = W + h / 2 * F(W); W += h * F(U); t += h }
    d = ($4 - W) / Vf; if (d < 0) d = -d
    if (d > worst) { worst = d; at = $1 }
    if ($1 >= 4 * tau) { L = Vf * (1 - exp(-$1 / tau)); d = ($4 - L) / Vf; if (d < 0) d = -d; if (d > late) late = d }
    if ($1 <= tau) ++early
  }
  END {
    printf "charging time %.4g s; worst row %.2f %% of Vf off the charging curve (at %g s), %.2f %% off the linear one from 4 tau on; %d rows within the first tau\n", tau, 100 * worst, at, 100 * late, early
    exit worst > 0.02 || late > 0.02 || early < 10
  }' "$work/np$ranks/simple_plot.dat" || { echo "the sphere does not charge as C dV/dt = I(V)"; fail=1; }
if [ "$ranks" -gt 1 ]; then
  run_case "$work/np1" 1
  for f in simple_plot.dat tarrowSURF_results.dat; do
    cmp -s "$work/np1/$f" "$work/np$ranks/$f" || { echo "$f differs between 1 and $ranks ranks"; fail=1; }
  done
fi
exit $fail
