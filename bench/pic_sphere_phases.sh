#!/usr/bin/env bash
# The particle step's phase timers of the bundled sphere case (50 steps,
# cumulative over the run) on RANKS ranks bound to cores, as the program
# logs them after its last step.
# usage: bench/pic_sphere_phases.sh PROGRAM RANKS [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1") ranks=$2 work=${3:-$(mktemp -d)}
source "$root/scripts/env.sh" >/dev/null
mkdir -p "$work"
cp "$root"/examples/pic-sphere/durava.* "$root"/examples/pic-sphere/globalSim.dat \
   "$root"/examples/pic-sphere/environmentsP.dat "$work"/
rm -f "$work/durava.out"
(cd "$work" && mpirun --bind-to core -np "$ranks" "$program" >run.log 2>&1) ||
  { echo "the case failed on $ranks ranks; see $work/run.log" >&2; exit 1; }
echo "ranks $ranks, $(grep -c '^By Particles: ' "$work/durava.out") steps"
tac "$work/durava.out" | grep -m1 -B10 "^Total PIC Time: " | tac
