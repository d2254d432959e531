#!/usr/bin/env bash
# The huge-page hint of the large geometry tables on 1 and 4 ranks, the rank
# counts alternating over the rounds (the hint and its absence alternate
# within each run), each rank bound to a core, the load before every run.
# Usage: scripts/bench-large-tables.sh [ROUNDS] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
source "$root/scripts/env.sh"
rounds=${1:-2}
build=${2:-$root/build}
bench=$build/bench/bench_large_tables
[ -x "$bench" ] || { echo "no $bench: build the target bench_large_tables first" >&2; exit 1; }
for ((r = 1; r <= rounds; ++r)); do
  for n in 1 4; do
    echo "== round $r, $n rank(s); load: $(cut -d' ' -f1-3 /proc/loadavg)"
    mpirun --bind-to core -np "$n" "$bench" --benchmark_counters_tabular=true 2>&1 |
      sed 's/\x1b\[[0-9;]*m//g' | grep -E "^(Benchmark|BM_)"
  done
done
