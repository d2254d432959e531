#!/usr/bin/env bash
# Runs the surface-network benchmarks, each rank bound to its own core, with
# the machine's load beside every run (the figures are only comparable within
# one run): the pair kernel against a plain loop of its logarithms and square
# roots, the inverse against reference LAPACK, the normal-field refresh
# against the triad (one core); the dense fill, inverse, product and the
# whole network of M = 4000 with the control rank's peak memory, and a step of
# M = 10^4 by phase, on 1 and 4 ranks.
# Usage: scripts/bench-surface-network.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
source "$root/scripts/env.sh"
build=${1:-$root/build}
unset OMPI_MCA_hwloc_base_binding_policy
bind=(--bind-to core --map-by core)
strip() { sed 's/\x1b\[[0-9;]*m//g'; }
echo "== kernels, 1 rank; load: $(uptime)"
# Repetitions for the short loops, medians compared (CPU time: a bound core
# can still be time-shared on a loaded machine).
out=$(mpirun "${bind[@]}" -np 1 "$build/bench/bench_surface_network" --benchmark_filter='Pair|LogSqrt|GlobalUpdate2|Triad' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true | strip)
out+=$'\n'$(mpirun "${bind[@]}" -np 1 "$build/bench/bench_surface_network" --benchmark_filter='DenseFill|Invert|Lapack' | strip)
echo "$out"
awk '/^BM_PairCoefficients_median/ { split($0, a, "ns_per_pair="); pair = a[2] + 0 }
     /^BM_DenseFill/ { split($0, a, "ns_per_pair="); fill = a[2] + 0 }
     /^BM_LogSqrtLoop_median/ { split($0, a, "ns_per_pair="); loop = a[2] + 0 }
     /^BM_MatrixInvert\/4000/ { inv = $4 } /^BM_LapackInverse\/4000/ { lap = $4 }
     /^BM_GlobalUpdate2_median/ { split($0, a, "GB/s="); g = a[2] + 0 }
     /BM_Triad_median/ { split($0, a, "GB/s="); t = a[2] + 0 }
     END { printf "pair kernel / log-sqrt loop = %.2f\n", pair / loop;
           printf "dense fill per pair (M = 4000, one rank) / log-sqrt loop = %.2f\n", fill / loop;
           printf "MatrixInvert / LAPACK dgetrf+dgetri (M = 4000, CPU) = %.2f\n", inv / lap;
           printf "GlobalUpdate2 / triad bandwidth = %.2f\n", g / t }' <<<"$out"
for n in 1 4; do
  echo "== network of M = 4000, $n rank(s); load: $(uptime)"
  mpirun "${bind[@]}" -np "$n" "$build/bench/bench_surface_assembly" | strip
done
for n in 1 4; do
  echo "== step of M = 10^4, $n rank(s); load: $(uptime)"
  mpirun "${bind[@]}" -np "$n" "$build/bench/bench_surface_step" | strip
done
echo "== done; load: $(uptime)"
