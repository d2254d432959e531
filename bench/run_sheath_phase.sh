#!/usr/bin/env bash
# Phase timings of the particle step with kinetic sheath models: the sheath
# example (examples/pic-sheath on the mesh of examples/pic-sphere) with
# PARTICLES particles per model over STEPS steps, on each rank count given,
# ranks bound to cores. Prints per rank count the cumulative phase timers of
# the control rank's last step (s) and the sheath's share of the particle time.
# usage: bench/run_sheath_phase.sh PROGRAM [STEPS] [PARTICLES] [RANKS...]
#   e.g. bench/run_sheath_phase.sh build/driver/tarrow_durava 50 2000 1 4
set -u
program=$(realpath "$1") steps=${2:-50} particles=${3:-2000}
shift $(( $# < 3 ? $# : 3 ))
ranks=("$@")
[ ${#ranks[@]} -gt 0 ] || ranks=(1 4)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in "${ranks[@]}"; do
  d=$work/np$n
  mkdir -p "$d"
  cp "$root"/examples/pic-sphere/durava.{pts,elmt,bnd} "$root"/examples/pic-sheath/{durava.call,globalSim.dat,environmentsP.dat} "$d"/
  sed -i "s/^Intervals = .*/Intervals = $steps/; s/^Output = .*/Output = $steps/; s/^PIC Sheath Model 1 = 20 .*/PIC Sheath Model 1 = 20 $particles/" "$d"/durava.call
  start=$(date +%s.%N)
  (cd "$d" && mpirun --bind-to core -np "$n" "$program" >run.log 2>&1) || { echo "np$n: the run failed"; tail -5 "$d"/run.log; exit 1; }
  end=$(date +%s.%N)
  awk -v n="$n" -v steps="$steps" -v wall="$(echo "$end - $start" | bc)" '
    /^Total PIC Time: / { total = $4 }
    /^(Refresh|Particle Propagate|Reflection|Field Updates|Zadizi Interpolation|Element Update): / { k = $0; sub(/: .*/, "", k); t[k] = $NF }
    /^Sheath Processing: / { sheath = $3 }
    END {
      printf "np%d: %d steps, run %.2f s; particle time %.4f s, sheath %.4f s (%.1f %%, %.2f ms/step)", n, steps, wall, total, sheath, 100 * sheath / total, 1000 * sheath / steps
      for (k in t) printf ", %s %.4f", k, t[k]
      printf "\n"
    }' "$d"/durava.out
done
