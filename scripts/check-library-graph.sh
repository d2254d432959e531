#!/usr/bin/env bash
# Checks the project's library graph at four levels.
#
# CMake level (cmake --graphviz, on a scratch configuration of the source
# tree): no cycle among the libraries, and the root-object assembly td_root
# above every subsystem library, with no library below it depending on it;
# the root object's declaration td_root_object above every subsystem's
# kernel library and below its binding library (td_fem_binding, ...).
#
# Link level, on the built objects of a build tree (argument 1, default
# build/): every symbol that a library leaves undefined must come from the
# library itself, from a library it declares (directly or through those), or
# from the system libraries the built programs load.
#
# Include level, on the recorded dependencies of the same build tree (ninja
# -t deps): every file of the source tree that a library's objects read lies
# in that library or in one it declares (below; scripts/lib/include-map.sh
# says which library a header belongs to).
#
# View level (this project): the field kernels, the sources behind each
# fem/ header that declares work over a FieldDomain or BoundaryValues view
# (bindings aside), the particle kernels (plasma/, its binding aside), and
# the solve cycle (fem/SolveCycle.cpp), which reaches
# the root only through the binding's calls, are compiled without the root
# object's header and the mesh record (ninja -t deps of the build tree), so a
# kernel reads only what its views hand it. The mesh and core kernels, every
# source of td_mesh and td_core (their bindings are td_mesh_binding and
# td_core_binding), are compiled without the root object's header; those
# behind a mesh/ header that takes explicit inputs (one that includes no
# record: mesh/MeshRecord.h, mesh/GeometryRecord.h, root/ReadNew.h), unless
# the source itself names the record, without the mesh record either.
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
source "$root/scripts/lib/include-map.sh"
library_graph "$source_tree" "$out"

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
      # Every kernel library below the root object, every binding library above.
      if (reach(subs[i], "td_root_object")) { print subs[i] " depends on td_root_object"; bad = 1 }
      b = subs[i] "_binding"
      if (b in node && !reach(b, "td_root_object")) { print b " does not build on td_root_object"; bad = 1 }
    }
    if (!bad) print "library graph: no cycle, td_root above every subsystem library, td_root_object above every kernel and below every binding library"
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

# ---- include level ----
# Every file of the source tree that a library's objects read (ninja -t deps)
# lies in that library or in one it declares, directly or through those: a
# lower library never reads a higher one's header, not even for inline code
# or data the link level cannot see. For this project the known upward
# includes still to be removed are listed, one "file header" a line, in
# scripts/upward-includes.txt; what such a header includes in turn is
# excused with it. A new upward include fails, naming the including file and
# line, the header and both libraries.
include_map "$build" "$source_tree" "$out/libraries" "$out"
: >"$out/excused"
if [ "$layers" -eq 1 ] && [ -f "$root/scripts/upward-includes.txt" ]; then
  grep -vE '^[[:space:]]*(#|$)' "$root/scripts/upward-includes.txt" >"$out/excused" || true
fi
awk '
  # By name: an empty file (no excused include) has no first line to count.
  FILENAME == ARGV[1] { adj[$1] = adj[$1] " " $2; next }
  FILENAME == ARGV[2] { owner[$1] = $2; next }
  FILENAME == ARGV[3] { inc[$1] = inc[$1] " " $3; at[$1, $3] = $2; next }
  FILENAME == ARGV[4] { excuse[$1] = excuse[$1] " " $2; listed[$1, $2]; next }
  function closure(l, n,   i, k, m) {
    if ((l, n) in below) return
    below[l, n]
    k = split(adj[n], m, " ")
    for (i = 1; i <= k; i++) closure(l, m[i])
  }
  function cover(o, h,   i, k, m) {
    if ((o, h) in covered) return
    covered[o, h]
    k = split(inc[h], m, " ")
    for (i = 1; i <= k; i++) cover(o, m[i])
  }
  # The reads, "library object file", grouped by object.
  {
    lib = $1; o = $2; f = $3
    if (!(lib in done)) { done[lib]; closure(lib, lib) }
    reads[o] = reads[o] " " f; libof[o] = lib
  }
  END {
    for (o in reads) {
      k = split(reads[o], fs, " ")
      for (i = 1; i <= k; i++) {
        n = split(excuse[fs[i]], ex, " ")
        for (j = 1; j <= n; j++) if (index(inc[fs[i]] " ", " " ex[j] " ")) { used[fs[i], ex[j]]; cover(o, ex[j]) }
      }
      lib = libof[o]
      for (i = 1; i <= k; i++) {
        h = fs[i]; hl = owner[h]
        if (hl == "" || hl == lib || ((lib, hl) in below) || ((o, h) in covered)) continue
        # Name the file among those the object reads that includes the header.
        by = ""
        for (j = 1; j <= k && by == ""; j++) if ((fs[j], h) in at) by = fs[j] ":" at[fs[j], h]
        if (by == "") by = fs[1]
        print "  " by " includes " h " (" hl "), which " lib " does not declare"
      }
    }
    for (e in listed) if (!(e in used)) {
      split(e, p, SUBSEP)
      print "  no longer included, drop from scripts/upward-includes.txt: " p[1] " " p[2] >"/dev/stderr"
    }
  }' "$out/edges" "$out/owner" "$out/includes" "$out/excused" "$out/reads" | sort -u >"$out/upward"
if [ -s "$out/upward" ]; then
  echo "include level: headers of a library that the reading library does not declare:"
  cat "$out/upward"
  status=1
else
  echo "include level: every library reads only its own headers and those of the libraries it declares" \
       "($(wc -l <"$out/excused") known upward includes listed in scripts/upward-includes.txt)"
fi

# ---- view level ----
if [ "$layers" -eq 1 ]; then
  # "source object" of every built object: the first file it reads.
  awk '!($2 in seen) { seen[$2]; print $3, $2 }' "$out/reads" >"$out/sources"
  object_of() { awk -v s="$1" '$1 == s { print $2 }' "$out/sources"; }
  # "object scope": scope "views" refuses the root and the mesh record, "root"
  # the root object's header alone.
  : >"$out/kernels"
  for h in $(grep -lE '\b(FieldDomain|BoundaryValues)\b' "$root"/fem/*.h); do
    case "$h" in *Binding.h) continue ;; esac
    o=$(object_of "fem/$(basename "${h%.h}").cpp")
    if [ -n "$o" ]; then echo "$o views" >>"$out/kernels"; fi
  done
  # The particle kernels: every plasma source but the root's binding.
  for c in "$root"/plasma/*.cpp; do
    case "$c" in *Binding.cpp) continue ;; esac
    o=$(object_of "plasma/$(basename "$c")")
    [ -n "$o" ] || { echo "view level: plasma/$(basename "$c") is not built in $build" >&2; exit 1; }
    echo "$o views" >>"$out/kernels"
  done
  for c in fem/SolveCycle.cpp; do
    o=$(object_of "$c")
    [ -n "$o" ] || { echo "view level: $c is not built in $build" >&2; exit 1; }
    echo "$o views" >>"$out/kernels"
  done
  [ -s "$out/kernels" ] || { echo "view level: no field kernel object in $build" >&2; exit 1; }
  fields=$(wc -l <"$out/kernels")
  awk '$1 == "td_mesh" || $1 == "td_core" { print $2, "root" }' "$out/reads" | sort -u >>"$out/kernels"
  for h in "$root"/mesh/*.h; do
    grep -qE '#include "(mesh/MeshRecord|mesh/GeometryRecord|root/ReadNew)\.h"' "$h" && continue
    # A source that also fills a record table (its function declared in the
    # record's header) works over the record, not over explicit inputs.
    c="${h%.h}.cpp"
    [ -f "$c" ] && grep -v '#include' "$c" | grep -qE '\b(MeshRecord|GeometryRecord)\b' && continue
    o=$(object_of "mesh/$(basename "${h%.h}").cpp")
    case "$o" in mesh/CMakeFiles/td_mesh.dir/*) echo "$o views" >>"$out/kernels" ;; esac
  done
  grep -q ' root$' "$out/kernels" || { echo "view level: no mesh or core kernel object in $build" >&2; exit 1; }
  while read -r o scope; do
    # An object without recorded dependencies proves nothing.
    ninja -C "$build" -t deps "$o" | awk -v o="$o" -v scope="$scope" '
      /^    / { n++ }
      /^    / && ($1 ~ /\/root\/ReadNew\.h$/ || (scope == "views" && $1 ~ /\/mesh\/MeshRecord\.h$/)) {
        print "  " o " includes " $1
      }
      END { if (!n) print "  " o ": no recorded dependencies (build it again)" }'
  done <"$out/kernels" | sort -u | tee "$out/viewlines"
  if [ -s "$out/viewlines" ]; then
    echo "view level: kernels that include the root object or, over views, the mesh record, or are not recorded (above)"
    status=1
  else
    echo "view level: $fields field and particle kernels include neither root/ReadNew.h nor mesh/MeshRecord.h;" \
         "$(grep -c ' root$' "$out/kernels") mesh and core kernels include no root/ReadNew.h," \
         "$(awk '$2 == "views" && $1 !~ /^fem\//' "$out/kernels" | wc -l) mesh kernels over explicit inputs" \
         "no mesh/MeshRecord.h either"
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
