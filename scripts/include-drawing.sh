#!/usr/bin/env bash
# The drawing of includes between the project's libraries: one arrow from a
# library to another for each pair where a file of the first (a source of its
# objects or a header they read) includes a file of the second. The floors
# are those of the declared library graph (CMake): a library stands one floor
# above the highest library it links. An arrow runs back up when its head is
# not below its tail in the declared graph (the include check refuses such an
# include unless scripts/upward-includes.txt names it); a circle is a set of
# libraries whose includes reach each other.
#
#   scripts/include-drawing.sh [BUILD_DIR] [-v]
#
# -v lists each arrow with its count of includes and one file:line of them.
# Test, benchmark and telemetry targets are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
verbose=0
[ "${2:-}" = "-v" ] && verbose=1
source "$root/scripts/lib/include-map.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
library_graph "$root" "$out"
grep -vE '^td_(quarn|telemetry|linalg_testlayouts|mpi_gtest_main)' "$out/libraries" >"$out/product" || true
mv "$out/product" "$out/libraries"
include_map "$build" "$root" "$out/libraries" "$out"

awk -v verbose="$verbose" '
  # By name: an empty file has no first line to count.
  FILENAME == ARGV[1] { adj[$1] = adj[$1] " " $2; next }
  FILENAME == ARGV[2] { lib[$1]; next }
  FILENAME == ARGV[3] { owner[$1] = $2; next }
  FILENAME == ARGV[4] {
    a = owner[$1]; b = owner[$3]
    if (a == "" || b == "" || a == b) next
    if (!((a, b) in n)) first[a, b] = $1 ":" $2
    n[a, b]++
    next
  }
  function walk(x, y,   i, k, m) {  # is y below x (declared)?
    if ((x, y) in below) return below[x, y]
    below[x, y] = 0
    k = split(adj[x], m, " ")
    for (i = 1; i <= k; i++) if (m[i] == y || walk(m[i], y)) { below[x, y] = 1; return 1 }
    return 0
  }
  function floor_of(x,   i, k, m, f, g) {
    if (x in fl) return fl[x]
    fl[x] = 0; f = 0
    k = split(adj[x], m, " ")
    for (i = 1; i <= k; i++) if ((g = floor_of(m[i]) + 1) > f) f = g
    return fl[x] = f
  }
  # Strongly connected sets of the include arrows (Tarjan).
  function scc(v,   i, k, m, w) {
    idx[v] = low[v] = ++counter; stack[++sp] = v; on[v] = 1
    k = split(inc[v], m, " ")
    for (i = 1; i <= k; i++) {
      w = m[i]
      if (!(w in idx)) { scc(w); if (low[w] < low[v]) low[v] = low[w] }
      else if (on[w] && idx[w] < low[v]) low[v] = idx[w]
    }
    if (low[v] == idx[v]) {
      set = ""; size = 0
      do { w = stack[sp--]; on[w] = 0; set = set " " w; size++ } while (w != v)
      if (size > 1) circles[++ncircles] = set
    }
  }
  END {
    for (x in lib) { floor_of(x); if (fl[x] > top) top = fl[x] }
    arrows = 0; up = 0
    for (k in n) {
      split(k, p, SUBSEP)
      if (!(p[1] in lib) || !(p[2] in lib)) continue
      arrows++; inc[p[1]] = inc[p[1]] " " p[2]
      isup = !walk(p[1], p[2])
      if (isup) { up++; ups[up] = p[1] " -> " p[2] " (" n[k] " includes, e.g. " first[k] ")" }
      if (verbose) printf "  %s %s -> %s  %d  %s\n", isup ? "UP" : "  ", p[1], p[2], n[k], first[k]
    }
    for (x in lib) if (!(x in idx)) scc(x)
    print "floors of the declared library graph (top first):"
    for (f = top; f >= 0; f--) {
      line = ""
      for (x in lib) if (fl[x] == f) line = line " " x
      printf "  %2d:%s\n", f, line
    }
    printf "libraries %d, floors %d, include arrows %d, running back up %d, circles %d\n",
           length(lib), top + 1, arrows, up, ncircles
    for (i = 1; i <= up; i++) print "  up: " ups[i]
    for (i = 1; i <= ncircles; i++) print "  circle:" circles[i]
  }' "$out/edges" "$out/libraries" "$out/owner" "$out/includes"
