#!/usr/bin/env bash
# Runs the surface-model benchmarks, each rank bound to its own core, and
# prints the machine's load beside every run (the figures are only comparable
# within one run): the spectrum averages against plain loops of their yield
# laws, the ray tests, the wake factors of 10^4 nodes on 1 and 4 ranks, and
# the surface results (text of 10^4 elements, one HDF5 frame of 10^5), each
# beside a plain write of the same bytes.
# Usage: scripts/bench-surface.sh [build dir] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
source "$root/scripts/env.sh"
build=${1:-$root/build}
reps=${2:-5}
unset OMPI_MCA_hwloc_base_binding_policy
bind=(--bind-to core --map-by core)
echo "== 1 rank; load: $(uptime)"
out=$(mpirun "${bind[@]}" -np 1 "$build/bench/bench_surface" --benchmark_repetitions="$reps" \
        --benchmark_report_aggregates_only=true | sed 's/\x1b\[[0-9;]*m//g')
echo "$out"
# Median CPU time of each average over the median of its yield-law loop
# (CPU time: on a shared machine a bound core can still be time-shared).
awk '/_median/ && /^BM_(Average|YieldLoop)\// {
       split($1, n, "/"); sub("_median", "", n[2]); t[n[1] "/" n[2]] = $4; label[n[2]] = $NF
     }
     END { for (k = 0; k <= 5; k++)
             if (("BM_Average/" k) in t)
               printf "%-24s average / yield loop = %.2f\n", label[k], t["BM_Average/" k] / t["BM_YieldLoop/" k] }' <<<"$out"
for n in 1 4; do
  echo "== wake, $n rank(s); load: $(uptime)"
  mpirun "${bind[@]}" -np "$n" "$build/bench/bench_surface_wake" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true
done
echo "== surface text results, one core; load: $(uptime)"
taskset -c 0 "$build/bench/bench_surface_text" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true
echo "== surface HDF5 results, one core; load: $(uptime)"
taskset -c 0 "$build/bench/bench_surface_h5" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true
echo "== done; load: $(uptime)"
