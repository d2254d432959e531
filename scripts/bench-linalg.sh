#!/usr/bin/env bash
# Runs the linear-algebra benchmarks on 1 and 4 ranks, each rank bound to its
# own core, and prints the machine's load beside every run (the figures are
# only comparable within one run). Usage: scripts/bench-linalg.sh [build dir] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
source "$root/scripts/env.sh"
build=${1:-$root/build}
reps=${2:-5}
# env.sh leaves ranks unbound for the tests, which share the cores; a
# benchmark binds each rank to a core of its own.
unset OMPI_MCA_hwloc_base_binding_policy
bind=(--bind-to core --map-by core)
declare -A product triad
for n in 1 4; do
  echo "== $n rank(s); load: $(uptime)"
  out=$(mpirun "${bind[@]}" -np "$n" "$build/bench/bench_linalg_matvec" --benchmark_repetitions="$reps" \
          --benchmark_report_aggregates_only=true | sed 's/\x1b\[[0-9;]*m//g')
  echo "$out"
  # Medians: the product's time in ms and the triad's total rate in GB/s.
  product[$n]=$(awk '/^BM_MatVecMPI.*_median/ {print $2}' <<<"$out")
  triad[$n]=$(awk '/^BM_Triad.*_median/ {sub("/s", "", $7); print $7}' <<<"$out")
  mpirun "${bind[@]}" -np "$n" "$build/bench/bench_linalg_krylov"
  if [ -x "$build/bench/bench_linalg_petsc" ]; then
    mpirun "${bind[@]}" -np "$n" "$build/bench/bench_linalg_petsc" "$reps"
  fi
  echo "== done; load: $(uptime)"
done
if [ -n "${product[1]}" ] && [ -n "${product[4]}" ]; then
  awk -v p1="${product[1]}" -v p4="${product[4]}" -v t1="${triad[1]}" -v t4="${triad[4]}" \
    'BEGIN { printf "1 -> 4 ranks: product %.2fx faster, triad %.2fx the bandwidth\n", p1 / p4, t4 / t1 }'
fi
