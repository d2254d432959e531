#!/usr/bin/env bash
# The particle step's phase timers of the bundled sphere case on RANKS ranks
# bound to cores, as the program logs them after its last step (cumulative
# over the run), and their share per sub-step. With CUBES the meshes are
# written anew (scripts/pic-sphere-mesh.py, CUBES^3 cubes of six tetrahedra:
# 26 gives 1.05e5 tetrahedra), the case asks for PARTICLES macro-particles
# and runs STEPS steps; without it the bundled meshes run their 50 steps.
# usage: bench/pic_sphere_phases.sh PROGRAM RANKS [WORK_DIR [CUBES [PARTICLES [STEPS]]]]
#   e.g. bench/pic_sphere_phases.sh build/tarrow_durava 4 /tmp/phases 26 1000000 2
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1") ranks=$2 work=${3:-$(mktemp -d)} cubes=${4:-} particles=${5:-1000000} steps=${6:-2}
source "$root/scripts/env.sh" >/dev/null
mkdir -p "$work"
cp "$root"/examples/pic-sphere/durava.* "$root"/examples/pic-sphere/globalSim.dat \
   "$root"/examples/pic-sphere/environmentsP.dat "$work"/
if [ -n "$cubes" ]; then
  python3 "$root/scripts/pic-sphere-mesh.py" "$work" "$cubes" 1.2 0.25
  sed -i "s/^Env 2 [0-9e.+]* /Env 2 $particles /" "$work/environmentsP.dat"
  sed -i "s/^Intervals = .*/Intervals = $steps/" "$work/durava.call"
fi
rm -f "$work/durava.out"
# env.sh leaves ranks unbound for the tests; a timing binds them.
unset OMPI_MCA_hwloc_base_binding_policy
(cd "$work" && mpirun --bind-to core --map-by core -np "$ranks" "$program" >run.log 2>&1) ||
  { echo "the case failed on $ranks ranks; see $work/run.log" >&2; exit 1; }
subSteps=$(grep -c '^Updating PIC for Iteration: ' "$work/durava.out" || true)
echo "ranks $ranks, $(grep -c '^By Particles: ' "$work/durava.out") steps, $subSteps sub-steps," \
     "$(grep -m1 '^Particle Count: ' "$work/durava.out" | cut -d' ' -f3) particles on the control rank at loading," \
     "$(wc -l <"$work/durava.elmt") tetrahedra; load $(uptime | sed 's/.*load average: //')"
tac "$work/durava.out" | grep -m1 -B10 "^Total PIC Time: " | tac |
  awk -v m="$subSteps" -F': ' 'NF == 2 && $2 + 0 == $2 { printf "%-22s %10.4f s  %10.3f ms per sub-step\n", $1 ":", $2, 1e3 * $2 / (m > 0 ? m : 1); next } { print }'
