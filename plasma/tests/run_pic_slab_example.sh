#!/usr/bin/env bash
# The plasma-oscillation case under mpirun: a cold electron slab started at
# a uniform velocity in the implicit model, whose field starts at zero. The
# field energy of "energy_tracking.dat" rises and falls twice a plasma
# period: its minima (each placed by the parabola through the step's three
# values) give 2 pi / omega_pe, omega_pe^2 = n e^2 / (eps0 m), within 2 %;
# at its maxima the field holds nearly all of the slab's kinetic energy
# (above 90 %), and "%-Change" stays at rounding level.
# usage: run_pic_slab_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
dir=$work/np$ranks
rm -rf "$dir"
mkdir -p "$dir"
cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$dir"/
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
rc=$?
[ "$rc" -eq 0 ] || { echo "the case ends with $rc on $ranks ranks"; tail -20 "$dir/run.log"; exit 1; }
n=$(sed -n 's/^density //p' "$dir/environmentsP.dat")
steps=$(sed -n 's/^Intervals = //p' "$dir/durava.call")
awk -v n="$n" -v steps="$steps" '
  function abs(x) { return x < 0 ? -x : x }
  BEGIN { pi = atan2(0, -1); T = 2 * pi * sqrt(8.8541878128e-12 * 9.1093837015e-31 / (n * 1.602176634e-19 ^ 2)) }
  NR == 1 { next }
  {
    ++k; t[k] = $1; F[k] = $3; if ($3 > top) top = $3
    if (k == 1) total = $2
    if (abs($5) > worst) worst = abs($5)
  }
  END {
    dt = t[2] - t[1]
    for (i = 2; i < k; ++i)
      if (F[i] < F[i - 1] && F[i] <= F[i + 1]) {
        c = F[i - 1] - 2 * F[i] + F[i + 1]
        at[++m] = t[i] + 0.5 * dt * (F[i - 1] - F[i + 1]) / c
      }
    period = m > 1 ? 2 * (at[m] - at[1]) / (m - 1) : 0
    printf "%d lines; %d field minima; period %.5g s against 2 pi / omega_pe = %.5g s (%+.3g %%); ", k, m, period, T,
           100 * (period / T - 1)
    printf "largest field energy %.4g of %.4g eV; largest |%%-Change| %g\n", top, total, worst
    exit k != steps || m < 8 || abs(period / T - 1) > 0.02 || top < 0.9 * total || worst > 1e-6
  }' "$dir/energy_tracking.dat" || { echo "the oscillation does not hold"; exit 1; }
