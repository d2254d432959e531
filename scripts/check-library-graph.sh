#!/usr/bin/env bash
# Checks the project's library graph (cmake --graphviz, on a scratch
# configuration of the source tree): no cycle among the libraries, and the
# root-object assembly td_root above every subsystem library, with no library
# below it depending on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake -S "$root" -B "$out/build" -G Ninja -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF -DTD_WITH_CUDA=OFF \
  --graphviz="$out/g.dot" >/dev/null
awk '
  # Library-to-library edges only: executables link with dotted edges.
  /->/ && !/dotted/ && match($0, /\/\/ [^ ]+ -> [^ ]+/) {
    split(substr($0, RSTART + 3, RLENGTH - 3), p, " -> ")
    if (p[1] ~ /^(td_|mpi_wrapper)/ && p[2] ~ /^(td_|mpi_wrapper)/) {
      adj[p[1]] = adj[p[1]] " " p[2]; node[p[1]]; node[p[2]]
    }
  }
  function visit(n,   i, k, m) {
    if (state[n] == 1) { print "library cycle through " n; bad = 1; return }
    if (state[n] == 2) return
    state[n] = 1
    k = split(adj[n], m, " ")
    for (i = 1; i <= k; i++) visit(m[i])
    state[n] = 2
  }
  function reach(from, to,   i, k, m, seen) {
    delete seen; return walk(from, to, seen)
  }
  function walk(n, to, seen,   i, k, m) {
    if (n == to) return 1
    if (n in seen) return 0
    seen[n]
    k = split(adj[n], m, " ")
    for (i = 1; i <= k; i++) if (walk(m[i], to, seen)) return 1
    return 0
  }
  END {
    for (n in node) visit(n)
    split("td_core td_mesh td_fem td_transport td_surface td_plasma td_circuit td_driver", subs, " ")
    for (i in subs) {
      if (!reach("td_root", subs[i])) { print "td_root does not link " subs[i]; bad = 1 }
      if (reach(subs[i], "td_root")) { print subs[i] " depends on td_root"; bad = 1 }
    }
    if (!bad) print "library graph: no cycle, td_root above every subsystem library"
    exit bad
  }' "$out/g.dot"
