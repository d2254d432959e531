#!/usr/bin/env bash
# One coupled transport step (run and hand-back), the hand-back alone, the
# background-field map and the sum reference, each rank bound to its own
# core, with the machine's load beside every run (figures compare only
# within one run). Usage: scripts/bench-transport-step.sh [build dir] [cells] [primaries]
# (26 10000: 105456 tetrahedra; 55 100000: 998250 tetrahedra).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
source "$root/scripts/env.sh"
build=${1:-$root/build}
cells=${2:-26}
primaries=${3:-10000}
unset OMPI_MCA_hwloc_base_binding_policy
bind=(--bind-to core --map-by core)
for n in 1 4; do
  echo "== $n rank(s), $cells cells, $primaries primaries; load: $(uptime)"
  mpirun "${bind[@]}" -np "$n" "$build/bench/bench_transport_step" \
    --benchmark_filter="/$cells/$primaries/" | sed 's/\x1b\[[0-9;]*m//g'
done
