#!/usr/bin/env bash
# Runs the linear-algebra benchmarks on 1 and 4 ranks, each rank bound to its
# own core, and prints the machine's load beside every run (the figures are
# only comparable within one run). Usage: scripts/bench-linalg.sh [build dir] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
build=${1:-$root/build}
reps=${2:-5}
# env.sh leaves ranks unbound for the tests, which share the cores; a
# benchmark binds each rank to a core of its own.
unset OMPI_MCA_hwloc_base_binding_policy
bind=(--bind-to core --map-by core)
for n in 1 4; do
  echo "== $n rank(s); load: $(uptime)"
  mpirun "${bind[@]}" -np "$n" "$build/bench/bench_linalg_matvec"
  mpirun "${bind[@]}" -np "$n" "$build/bench/bench_linalg_krylov"
  if [ -x "$build/bench/bench_linalg_petsc" ]; then
    mpirun "${bind[@]}" -np "$n" "$build/bench/bench_linalg_petsc" "$reps"
  fi
  echo "== done; load: $(uptime)"
done
