#!/usr/bin/env bash
# Checks the project's library graph at two levels.
#
# CMake level (cmake --graphviz, on a scratch configuration of the source
# tree): no cycle among the libraries, and the root-object assembly td_root
# above every subsystem library, with no library below it depending on it.
#
# Link level, on the built objects of a build tree (argument 1, default
# build/): every symbol that a library leaves undefined must come from the
# library itself, from a library it declares (directly or through those), or
# from the system libraries the built programs load.
#
# View level (this project): the field kernels, the sources behind each
# fem/ header that declares work over a FieldDomain or BoundaryValues view
# (bindings aside), and the solve cycle (fem/SolveCycle.cpp), which reaches
# the root only through the binding's calls, are compiled without the root
# object's header and the mesh record (ninja -t deps of the build tree), so a
# kernel reads only what its views hand it.
#
# Argument 2 names another source tree (default: this project) for the
# checker's own test; the td_root layering applies to this project only. This is what linking each
# library alone as a shared object with -Wl,--no-undefined against its
# declared dependencies would find, without building everything a second time
# as position-independent code: a call or a global reached upwards, which a
# static link hides as long as some program links both sides, fails here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
source_tree=$(cd "${2:-$root}" && pwd)
layers=0
[ "$source_tree" = "$root" ] && layers=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake -S "$source_tree" -B "$out/build" -G Ninja --no-warn-unused-cli -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF -DTD_WITH_CUDA=OFF \
  --graphviz="$out/g.dot" >/dev/null
# Library-to-library edges only: executables link with dotted edges.
awk '/->/ && !/dotted/ && match($0, /\/\/ [^ ]+ -> [^ ]+/) {
       split(substr($0, RSTART + 3, RLENGTH - 3), p, " -> ")
       if (p[1] ~ /^(td_|mpi_wrapper)/ && p[2] ~ /^(td_|mpi_wrapper)/) print p[1], p[2]
     }' "$out/g.dot" | sort -u >"$out/edges"
awk '/\[ label = "/ && match($0, /label = "[^"]+"/) {
       n = substr($0, RSTART + 9, RLENGTH - 10)
       if (n ~ /^(td_|mpi_wrapper)/) print n
     }' "$out/g.dot" | sort -u >"$out/libraries"

status=0
awk -v layers="$layers" '
  FILENAME ~ /edges$/ { adj[$1] = adj[$1] " " $2; node[$1]; node[$2]; next }
  function visit(n,   i, k, m) {
    if (state[n] == 1) { print "library cycle through " n; bad = 1; return }
    if (state[n] == 2) return
    state[n] = 1
    k = split(adj[n], m, " ")
    for (i = 1; i <= k; i++) visit(m[i])
    state[n] = 2
  }
  function reach(from, to,   seen) {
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
    if (!layers) { if (!bad) print "library graph: no cycle"; exit bad }
    split("td_core td_mesh td_fem td_transport td_surface td_plasma td_circuit td_driver", subs, " ")
    for (i in subs) {
      if (!reach("td_root", subs[i])) { print "td_root does not link " subs[i]; bad = 1 }
      if (reach(subs[i], "td_root")) { print subs[i] " depends on td_root"; bad = 1 }
    }
    if (!bad) print "library graph: no cycle, td_root above every subsystem library"
    exit bad
  }' "$out/edges" || status=1

# ---- link level ----
if [ ! -f "$build/build.ninja" ]; then
  echo "no build tree at $build: build the project first, or name the build tree" >&2
  exit 1
fi
ninja -C "$build" -t targets all >"$out/targets"
missing=0
: >"$out/defined"
: >"$out/undefined"
while read -r lib; do
  # The objects that the build graph puts into the library, whatever its kind.
  grep -E "CMakeFiles/$lib\.dir/.*\.o: " "$out/targets" | sed "s|: .*||; s|^|$build/|" >"$out/objects" || true
  [ -s "$out/objects" ] || continue  # an interface library: nothing of its own
  while read -r o; do
    [ -f "$o" ] || { echo "not built: $o" >&2; missing=1; }
  done <"$out/objects"
  [ "$missing" -eq 0 ] || continue
  xargs nm -g --defined-only <"$out/objects" | awk -v l="$lib" 'NF == 3 { print l, $3 }' >>"$out/defined"
  xargs nm -u <"$out/objects" | awk -v l="$lib" '$1 == "U" { print l, $2 }' >>"$out/undefined"
done <"$out/libraries"
if [ "$missing" -ne 0 ]; then
  echo "the link check needs every library built in $build" >&2
  exit 1
fi

# What the system gives: the shared libraries the built programs and shared
# libraries load, and the compiler's own static support library.
: >"$out/system"
grep -E ': [A-Z]+_(EXECUTABLE|SHARED_LIBRARY)_LINKER__' "$out/targets" | sed "s|: .*||; s|^|$build/|" >"$out/programs"
[ -s "$out/programs" ] || { echo "no program in $build" >&2; exit 1; }
while read -r program; do
  [ -f "$program" ] || { echo "not built: $program" >&2; exit 1; }
  ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
done <"$out/programs" | sort -u | grep -v "^$build/" | while read -r so; do
  nm -D --defined-only "$so" 2>/dev/null | awk 'NF == 3 { sub(/@.*/, "", $3); print $3 }'
done >>"$out/system"
nm -g --defined-only "$(g++ -print-libgcc-file-name)" 2>/dev/null | awk 'NF == 3 { print $3 }' >>"$out/system"
# Made by the linker itself.
printf '%s\n' _GLOBAL_OFFSET_TABLE_ __dso_handle >>"$out/system"

awk '
  FNR == 1 { file++ }
  file == 1 { adj[$1] = adj[$1] " " $2; next }
  file == 2 { sys[$1]; next }
  file == 3 { defines[$2] = defines[$2] " " $1; own[$1 SUBSEP $2]; next }
  # Below: the library itself and everything it declares, directly or not.
  function closure(n,   i, k, m) {
    if ((lib SUBSEP n) in below) return
    below[lib SUBSEP n]
    k = split(adj[n], m, " ")
    for (i = 1; i <= k; i++) closure(m[i])
  }
  {
    lib = $1; s = $2
    if ((lib SUBSEP s) in own) next
    if (!(lib in done)) { done[lib]; closure(lib) }
    k = split(defines[s], by, " ")
    found = 0; names = ""
    for (i = 1; i <= k; i++) {
      if ((lib SUBSEP by[i]) in below) found = 1
      names = names (names == "" ? "" : ", ") by[i]
    }
    if (found) next
    if (k > 0) { print lib "\t" s "\tdefined in " names ", which " lib " does not link"; next }
    if (!(s in sys)) print lib "\t" s "\tdefined nowhere"
  }' "$out/edges" "$out/system" "$out/defined" "$out/undefined" | sort -u >"$out/hidden"

# ---- view level ----
if [ "$layers" -eq 1 ]; then
  : >"$out/kernels"
  for h in $(grep -lE '\b(FieldDomain|BoundaryValues)\b' "$root"/fem/*.h); do
    case "$h" in *Binding.h) continue ;; esac
    o=fem/CMakeFiles/td_fem.dir/$(basename "${h%.h}").cpp.o
    if [ -f "$build/$o" ]; then echo "$o" >>"$out/kernels"; fi
  done
  for c in SolveCycle; do
    o=fem/CMakeFiles/td_fem.dir/$c.cpp.o
    [ -f "$build/$o" ] || { echo "view level: $o is not built in $build" >&2; exit 1; }
    echo "$o" >>"$out/kernels"
  done
  [ -s "$out/kernels" ] || { echo "view level: no field kernel object in $build" >&2; exit 1; }
  while read -r o; do
    # An object without recorded dependencies proves nothing.
    ninja -C "$build" -t deps "$o" | awk -v o="$o" '
      /^    / { n++ }
      /^    / && ($1 ~ /\/root\/ReadNew\.h$/ || $1 ~ /\/mesh\/MeshRecord\.h$/) { print "  " o " includes " $1 }
      END { if (!n) print "  " o ": no recorded dependencies (build it again)" }'
  done <"$out/kernels" | tee "$out/viewlines"
  if [ -s "$out/viewlines" ]; then
    echo "view level: field kernels that include the root object or the mesh record, or are not recorded (above)"
    status=1
  else
    echo "view level: $(wc -l <"$out/kernels") field kernels include neither root/ReadNew.h nor mesh/MeshRecord.h"
  fi
fi

if [ -s "$out/hidden" ]; then
  echo "link level: symbols a library needs but does not get from what it declares:"
  # Demangled, one line per symbol, grouped by library.
  cut -f2 "$out/hidden" | c++filt >"$out/names"
  paste "$out/hidden" "$out/names" | awk -F '\t' '{ printf "  %s: %s (%s)\n", $1, $4, $3 }'
  status=1
else
  echo "link level: every library links against what it declares"
fi
exit $status
