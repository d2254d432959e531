#!/usr/bin/env bash
# Instruction counts of the field-step, assembly and Krylov benchmarks at an
# older commit beside the current tree's, under valgrind's callgrind on one
# rank: the instructions (Ir) executed inside each counted function per call
# (a fixed-iteration benchmark is called once, its iterations inside) and
# their ratio (current / old). Counts do not depend on the
# machine's load, so the pairs compare where timings on a shared machine
# cannot; they do not see cache misses or stalls. Needs valgrind.
#
# Usage: scripts/bench-callgrind-ab.sh [options] OLD_COMMIT
#   -B DIR   build directory of the current tree (default build)
#   -k DIR   keep the old commit's build in DIR and reuse it next time
#   -e N     cube edge of the field-step benchmark (default 20)
#   -s SET   field (default): field step, assembly, Krylov; plasma: the
#            particle refresh, push + deposit and the fluid sources
#            (the fluid bench's TD_FLUID_CUBES is 30: its default mesh does
#            not fit in memory under callgrind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
source "$root/scripts/env.sh"
build=$root/build keep="" edge=20 set=field cubes=30
while getopts "B:k:e:s:" opt; do
  case $opt in
    B) build=$OPTARG ;; k) keep=$OPTARG ;; e) edge=$OPTARG ;; s) set=$OPTARG ;;
    *) sed -n '2,18p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n '2,18p' "$0" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "bench-callgrind-ab: valgrind is not installed" >&2; exit 1; }
old=$(git -C "$root" rev-parse --verify "$1^{commit}")

# program | benchmark filter | function whose instructions are counted |
# optional function inside it that is not (a shared fixture's first build:
# callgrind's toggles nest). The old assembly benchmark sizes its own
# iteration count, so its kernel, called once per iteration, is counted
# rather than the benchmark with its first build.
case $set in
  field) pairs=(
    "bench_field_step|^BM_Step/|*BM_Step*"
    "bench_field_step|^BM_AssemblyLoop/|*BM_AssemblyLoop*"
    "bench_fem_assembly|^BM_PotentialAssembly/|*AddPotentialTerms*"
    "bench_linalg_krylov|^BM_Solve/gmres:0/l_or_restart:2/|*BM_Solve*"
  ) ;;
  plasma) pairs=(
    "bench_plasma|^BM_Refresh$|*SimpleReFresh*"
    "bench_plasma_mover|^BM_PushDeposit$|*BM_PushDeposit*|*Shared*"
    "bench_fluid_step|^BM_FluidSources/|*BM_FluidSources*"
  ) ;;
  *) echo "bench-callgrind-ab: unknown set $set" >&2; exit 2 ;;
esac
programs=$(printf '%s\n' "${pairs[@]}" | cut -d'|' -f1 | sort -u | tr '\n' ' ')

work=${keep:-$(mktemp -d)}
mkdir -p "$work" "$work/run"
work=$(cd "$work" && pwd)
mkdir -p "$build" && build=$(cd "$build" && pwd)
cleanup() {
  if [ -z "$keep" ]; then
    git -C "$root" worktree remove --force "$work/src" 2>/dev/null || true
    rm -rf "$work"
  fi
}
trap cleanup EXIT
if [ ! -d "$work/src" ] || [ "$(git -C "$work/src" rev-parse HEAD 2>/dev/null)" != "$old" ]; then
  git -C "$root" worktree remove --force "$work/src" 2>/dev/null || rm -rf "$work/src"
  git -C "$root" worktree prune
  git -C "$root" worktree add --detach "$work/src" "$old" >/dev/null
fi
echo "== building $programs at ${old:0:7} and in $build (JOBS=$JOBS)"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_BUILD_TESTS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$work/build" -j "$JOBS" --target $programs >/dev/null
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$JOBS" --target $programs >/dev/null
newName="$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- . || echo ' with uncommitted changes')"

# Prints "Ir calls" of one benchmark of program $1 (filter $2): the
# instructions inside the counted function $3 and how often it was called (a
# benchmark that sizes its own count runs trial rounds first); the output file
# goes to $4. The programs run in a scratch folder, where the field step
# leaves its result files.
count() {
  local bin=$1 flt=$2 fn=$3 out=$4 skip=${5:-} ir calls
  local toggles=(--toggle-collect="$fn")
  [ -n "$skip" ] && toggles+=(--toggle-collect="$skip")
  cd "$work/run"
  FIELD_BENCH_EDGE=$edge TD_FLUID_CUBES=$cubes mpirun -np 1 valgrind --tool=callgrind --callgrind-out-file="$out" \
    "${toggles[@]}" "$bin" --benchmark_filter="$flt" --benchmark_color=false >/dev/null 2>&1 ||
    { echo "bench-callgrind-ab: $bin $flt failed under callgrind" >&2; exit 1; }
  ir=$(awk '/^summary:/ { print $2; exit }' "$out")
  # Names are compressed: "(id) name" the first time, "(id)" after.
  calls=$(awk -v f="${fn//\*/}" '
    /^c?fn=\([0-9]+\) / { id = $0; sub(/^c?fn=/, "", id); sub(/ .*/, "", id); if (index($0, f)) want[id] = 1 }
    /^cfn=/ { id = $0; sub(/^cfn=/, "", id); sub(/ .*/, "", id); arc = (id in want); next }
    /^calls=/ && arc { split($1, c, "="); n += c[2] }
    { arc = 0 }
    END { print n + 0 }' "$out")
  [ -n "$ir" ] && [ "$calls" -gt 0 ] || { echo "bench-callgrind-ab: no count of $fn in $out" >&2; exit 1; }
  echo "$ir $calls"
}

echo "== callgrind ($set), one rank, FIELD_BENCH_EDGE=$edge: old ${old:0:7} against $newName; load $(uptime | sed 's/.*load average: //')"
for p in "${pairs[@]}"; do
  IFS='|' read -r prog flt fn skip <<<"$p"
  o=$(count "$work/build/bench/$prog" "$flt" "$fn" "$work/callgrind.old" "$skip")
  read -r irOld cOld <<<"$o"
  o=$(count "$build/bench/$prog" "$flt" "$fn" "$work/callgrind.new" "$skip")
  read -r irNew cNew <<<"$o"
  awk -v n="$prog ${flt#^} ($fn)" -v a="$irOld" -v ca="$cOld" -v b="$irNew" -v cb="$cNew" \
    'BEGIN { printf "%s Ir per call old %.6g (%d calls) new %.6g (%d calls) new/old %.4f\n", n, a / ca, ca, b / cb, cb, (b / cb) / (a / ca) }'
done
echo "== done; load: $(uptime | sed 's/.*load average: //')"
