#!/usr/bin/env bash
# The surface model's set-up (fill, inverse, K = F C^-1) of a sphere of many
# elements, through the program on RANKS ranks bound to cores: a one-step
# surface-only run of the sphere example on a mesh of
# scripts/surface-sphere-mesh.py (LEVEL 4: 5,120 elements; f25: 12,500).
# With several programs they run in turn, ROUNDS times, so that each round
# compares them under the same load; every line carries the load average.
# Prints per run: wall seconds, the logged fill and inverse times (the
# product K = F C^-1 and the rest are wall minus both), the largest resident
# memory of any rank (the control rank's), and the chassis potential.
# Usage: scripts/bench-surface-setup.sh LEVEL RANKS ROUNDS PROGRAM...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
level=$1 ranks=$2 rounds=$3
shift 3
work=${TD_BENCH_WORK:-$(mktemp -d)}
case_dir=$work/case
rm -rf "$case_dir" && mkdir -p "$case_dir" && cp -r "$root/examples/surface-sphere/." "$case_dir/"
python3 "$root/scripts/surface-sphere-mesh.py" "$case_dir" "$level" 1.0 Aluminium
printf 'First Step 1e-5\nLargest Step 1e-5\nNumber Steps 1\nEnd Time 1e-5\n' >"$case_dir/timeSteps.dat"
elements=$(($(wc -l <"$case_dir/mesh.dat") - 3))
unset OMPI_MCA_hwloc_base_binding_policy
echo "== set-up of $elements elements on $ranks rank(s), $rounds round(s)"
for ((r = 1; r <= rounds; ++r)); do
  k=0
  for program in "$@"; do
    k=$((k + 1))
    dir=$work/run_$k
    rm -rf "$dir" && cp -r "$case_dir" "$dir"
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    start=$(date +%s.%N)
    (cd "$dir" && mpirun --bind-to core --map-by core -np "$ranks" /usr/bin/time -a -o maxrss.txt -f "maxrss %M" "$program" \
       >stdout.txt 2>stderr.txt) || { echo "program $k failed"; tail -5 "$dir/stderr.txt"; exit 1; }
    end=$(date +%s.%N)
    fill=$(awk '/^Time to build matrix/ { t = $5 } END { print t }' "$dir/durava.out")
    invert=$(awk '/^Time to invert matrix/ { t = $5 } END { print t }' "$dir/durava.out")
    rss=$(awk '/^maxrss/ { if ($2 > m) m = $2 } END { printf "%.2f", m / 1048576 }' "$dir/maxrss.txt")
    phi=$(tail -1 "$dir/simple_plot.dat" | awk '{ print $4 }')
    printf 'round %d program %d: wall %.1f s, fill %s s, inverse %s s, max RSS %s GiB, mean potential %s; load %s\n' \
      "$r" "$k" "$(echo "$end - $start" | bc)" "$fill" "$invert" "$rss" "$phi" "$load"
  done
done
