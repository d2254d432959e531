#!/usr/bin/env bash
# The field solver's A/B against an older commit, in one window: the field
# step and its parts on 4 ranks, the assembly builds on one core (that
# benchmark's own problem) and the BiCGStab(l) solves on 4 ranks, each pair
# run alternately by scripts/bench-ab.sh with ranks bound to cores. The older
# commit's programs are built once, in a directory kept for the three.
#
# Usage: scripts/bench-ab-field.sh [-r ROUNDS] [-R REPS] [-k DIR] [-B DIR] OLD_COMMIT
#   -r N     alternating rounds per program (default 4)
#   -R N     repetitions per run, whose median is taken (default 3)
#   -k DIR   keep the older commit's build in DIR and reuse it next time
#   -B DIR   build directory of the current tree (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
rounds=4 reps=3 keep="" build=$root/build
while getopts "r:R:k:B:" opt; do
  case $opt in
    r) rounds=$OPTARG ;; R) reps=$OPTARG ;; k) keep=$OPTARG ;; B) build=$OPTARG ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
old=$1
work=${keep:-$(mktemp -d)}
if [ -z "$keep" ]; then
  trap 'git -C "$root" worktree remove --force "$work/src" 2>/dev/null || true; rm -rf "$work"' EXIT
fi
ab() { bash "$root/scripts/bench-ab.sh" -k "$work" -B "$build" -r "$rounds" -R "$reps" "$@" "$old"; }

echo "== load at the start: $(uptime | sed 's/.*load average: //')"
# The triad of each program is the machine's own reference in the same run.
ab -b bench_field_step -n 4 -f '^BM_'
ab -b bench_fem_assembly -n 1 -f '^BM_'
ab -b bench_linalg_krylov -n 4 -f '^BM_Solve/gmres:0/'
echo "== load at the end: $(uptime | sed 's/.*load average: //')"
