#!/usr/bin/env bash
# A/B timing of one benchmark program: builds it at an older commit (in a
# temporary worktree, removed afterwards) beside the current tree's, then runs
# the two alternately under mpirun, each rank bound to a core of its own, and
# prints every pair's medians and their ratio (current / old), with the load.
# Alternating in one run is what makes the two comparable on a shared machine.
#
# Usage: scripts/bench-ab.sh [options] OLD_COMMIT
#   -b NAME    benchmark program (default bench_linalg_matvec)
#   -n LIST    rank counts, e.g. "1 4" (default "1 4")
#   -r N       alternating rounds (default 5); the order flips every round
#   -R N       repetitions per run, whose median is taken (default 3)
#   -f REGEX   benchmark filter of both sides (default ^BM_MatVecMPI/, the product at 10^6);
#              for bench_linalg_petsc, which is no Google Benchmark program, its
#              second argument instead: "products" leaves out the solves, "all"
#              keeps them; its rows are ours and the peer's time of each product
#              and solve and their ratio
#   -F REGEX   filter of the current side, where its names differ; rows are
#              then paired in the order they appear
#   -B DIR     build directory of the current tree (default build)
#   -N COMMIT  time this commit as the new side instead of the current tree
#              (a bisect pair), built as the old one is
#   -k DIR     keep the old commit's build in DIR (and the new commit's in
#              DIR/new) and reuse them next time
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
source "$root/scripts/env.sh"
bench=bench_linalg_matvec ranks="1 4" rounds=5 reps=3 filter='^BM_MatVecMPI/' newFilter="" build=$root/build keep=""
newCommit=""
while getopts "b:n:r:R:f:F:B:N:k:" opt; do
  case $opt in
    b) bench=$OPTARG ;; n) ranks=$OPTARG ;; r) rounds=$OPTARG ;; R) reps=$OPTARG ;;
    f) filter=$OPTARG ;; F) newFilter=$OPTARG ;; B) build=$OPTARG ;; k) keep=$OPTARG ;;
    N) newCommit=$(git -C "$root" rev-parse --verify "$OPTARG^{commit}") ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n '2,20p' "$0" >&2; exit 2; }
old=$(git -C "$root" rev-parse --verify "$1^{commit}")
newFilter=${newFilter:-$filter}

work=${keep:-$(mktemp -d)}
mkdir -p "$work"
cleanup() {
  if [ -z "$keep" ]; then
    git -C "$root" worktree remove --force "$work/src" 2>/dev/null || true
    git -C "$root" worktree remove --force "$work/new/src" 2>/dev/null || true
    rm -rf "$work"
  fi
}
trap cleanup EXIT
# Builds $bench of commit $2 under directory $1 (worktree in $1/src).
buildAt() {
  local dir=$1 commit=$2
  mkdir -p "$dir"
  if [ ! -d "$dir/src" ] || [ "$(git -C "$dir/src" rev-parse HEAD 2>/dev/null)" != "$commit" ]; then
    git -C "$root" worktree remove --force "$dir/src" 2>/dev/null || rm -rf "$dir/src"
    git -C "$root" worktree prune
    git -C "$root" worktree add --detach "$dir/src" "$commit" >/dev/null
  fi
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir/build" -j "$JOBS" --target "$bench" >/dev/null
}
echo "== building $bench at ${old:0:7} and at ${newCommit:-the current tree in $build} (JOBS=$JOBS)"
buildAt "$work" "$old"
oldBin=$work/build/bench/$bench
if [ -n "$newCommit" ]; then
  buildAt "$work/new" "$newCommit"
  newBin=$work/new/build/bench/$bench
  newName=${newCommit:0:7}
else
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$JOBS" --target "$bench" >/dev/null
  newBin=$build/bench/$bench
  newName="$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- . || echo ' with uncommitted changes')"
fi

# env.sh leaves ranks unbound for the tests, which share the cores.
unset OMPI_MCA_hwloc_base_binding_policy
bind=(--bind-to core --map-by core)

# Prints "name milliseconds" for each median row that rank 0 reports.
medians() {
  local bin=$1 np=$2 flt=$3
  if [ "$bench" = bench_linalg_petsc ]; then
    # Its figures are medians already: "product 100^3: ours 2.2 ms (...), PETSc 2.7 ms (...), ours/PETSc 0.83; ..."
    # and "GMRES(30): ours 1.2 s, ...; PETSc 1.3 s, ...". Older programs timed one
    # product, at 100^3, as "product: ours ...".
    mpirun "${bind[@]}" -np "$np" "$bin" "$reps" "$flt" 2>&1 | awk '
      function after(word,   i) { for (i = 1; i < NF; ++i) if ($i == word) return $(i + 1); return "" }
      $1 == "product" || $1 == "product:" { n = $1 == "product" ? $2 : "100^3"; sub(/:$/, "", n)
                        o = after("ours"); p = after("PETSc")
                        print "product_" n "_ours", o; print "product_" n "_PETSc", p; print "product_" n "_ours/PETSc", o / p }
      $1 ~ /^(GMRES|BiCGStab)/ && /PETSc/ { n = $1; sub(/:$/, "", n); o = after("ours") * 1e3; p = after("PETSc") * 1e3
                        print n "_ours", o; print n "_PETSc", p; print n "_ours/PETSc", o / p }'
    return
  fi
  mpirun "${bind[@]}" -np "$np" "$bin" --benchmark_filter="$flt" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_color=false 2>&1 |
    sed 's/\x1b\[[0-9;]*m//g' | awk '$1 ~ /_median$/ {
           t = $2; u = $3
           if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
           sub(/_median$/, "", $1); sub(/\/iterations:[0-9]+/, "", $1); sub(/\/real_time/, "", $1); print $1, t }'
}

# Rows of the two sides as "old-name old-ms new-name new-ms" (a ratio row of
# the peer benchmark holds ours/peer instead, printed as "x"). The peer
# benchmark's rows pair by name, as older programs print fewer of them and in
# another order; a row the old side lacks is left out. Others pair in order.
pairRows() {
  if [ "$bench" = bench_linalg_petsc ]; then
    awk 'NR == FNR { t[$1] = $2; next } $1 in t { print $1, t[$1], $1, $2 }' <(echo "$1") <(echo "$2")
  else
    paste -d' ' <(echo "$1") <(echo "$2")
  fi
}

# Median and range over the rounds of field $2 of benchmark $1's rows, labelled $3.
spread() {
  awk -v k="$1" -v f="$2" '$3 == k {print $f}' "$pairs" | sort -g |
    awk -v k="$1" -v s="$3" '{x[NR] = $1} END {
      if (NR) printf "%s: %s over %d rounds %.3f (range %.3f to %.3f)\n", k, s, NR, x[int((NR + 1) / 2)], x[1], x[NR] }'
}

echo "== last-level cache: $(lscpu | awk -F: '/L3 cache/ {gsub(/^ +/, "", $2); print $2}') (lscpu)"
pairs=$work/pairs.txt
for np in $ranks; do
  : >"$pairs"
  echo "== $np rank(s): old ${old:0:7} against $newName"
  for ((r = 1; r <= rounds; ++r)); do
    load=$(uptime | sed 's/.*load average: //')
    if ((r % 2)); then
      a=$(medians "$oldBin" "$np" "$filter"); b=$(medians "$newBin" "$np" "$newFilter")
    else
      b=$(medians "$newBin" "$np" "$newFilter"); a=$(medians "$oldBin" "$np" "$filter")
    fi
    pairRows "$a" "$b" | while read -r na ta nb tb; do
      if [ -z "${tb:-}" ] || [ -z "${ta:-}" ]; then echo "round $r: unpaired row '$na $ta $nb'"; continue; fi
      awk -v r="$r" -v na="$na" -v ta="$ta" -v nb="$nb" -v tb="$tb" -v l="$load" \
        'BEGIN { u = nb ~ /\/PETSc$/ ? "x" : "ms"
                 printf "round %d %s old %.3f %s new %.3f %s new/old %.3f%s load %s\n", r, nb, ta, u, tb, u, tb / ta,
                 na == nb ? "" : " (old: " na ")", l }' | tee -a "$pairs"
    done
  done
  # Median and range of each benchmark's ratios over the rounds; a ratio to
  # the peer is a figure of its own, so each side's is summed up too.
  for name in $(awk '{print $3}' "$pairs" | sort -u); do
    spread "$name" 11 "median new/old"
    if [[ $name == */PETSc ]]; then spread "$name" 5 "old side median"; spread "$name" 8 "new side median"; fi
  done
done
echo "== done; load: $(uptime | sed 's/.*load average: //')"
