#!/usr/bin/env bash
# Shared by scripts/check-library-graph.sh and scripts/include-drawing.sh:
# the declared library graph (library_graph, at the end), and which library
# each source file and header of a source tree belongs to and what each
# object of a library reads, from the recorded dependencies of a built tree
# (ninja -t deps).
#
#   include_map BUILD_DIR SOURCE_TREE LIBRARIES OUT_DIR
#
# LIBRARIES holds one library name a line. Writes, with paths relative to
# SOURCE_TREE:
#   OUT_DIR/reads    "library object file" for every file of the source tree
#                    that an object of a library reads (its source first)
#   OUT_DIR/owner    "file library" for every such file
#   OUT_DIR/includes "file line included-file" for the quoted includes of
#                    those files that name a file of the source tree (from
#                    the tree's root or beside the including file)
# A source belongs to the library whose object compiles it. A header belongs
# to the header-only library that names it (td_library HEADERS, listed in
# OUT_DIR/headers by library_graph); else to the library of the source beside
# it with the same name; else to the
# library most of its folder's sources belong to; else to the library named
# after its folder (a header-only library); else as its parent folder.
include_map() {
  local build=$1 tree=$2 libraries=$3 out=$4
  ninja -C "$build" -t deps | awk -v build="$build" -v tree="$tree" -v libs="$libraries" '
    function norm(p,   n, i, k, part, st) {
      if (substr(p, 1, 1) != "/") p = build "/" p
      n = split(p, part, "/"); k = 0
      for (i = 1; i <= n; i++) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] == "..") { if (k > 0) k--; continue }
        st[++k] = part[i]
      }
      p = ""
      for (i = 1; i <= k; i++) p = p "/" st[i]
      return p
    }
    BEGIN { while ((getline l < libs) > 0) known[l] }
    /^[^ ].*: #deps/ {
      obj = $1; sub(/:$/, "", obj); lib = ""
      if (match(obj, /CMakeFiles\/[^\/]+\.dir\//)) {
        lib = substr(obj, RSTART + 11, RLENGTH - 16)
        if (!(lib in known)) lib = ""
      }
      first = 1; next
    }
    /^    / && lib != "" {
      p = norm($1)
      if (substr(p, 1, length(tree) + 1) != tree "/") { first = 0; next }
      rel = substr(p, length(tree) + 2)
      if (rel ~ /^build[^\/]*\//) { first = 0; next }  # generated in a build tree
      print lib, obj, rel
      first = 0
    }' >"$out/reads"
  # Sources: the first file an object reads. Headers: the rules above.
  awk '
    FILENAME == ARGV[1] { if (!(($2) in seenobj)) { seenobj[$2]; src[$3] = $1 } ; files[$3]; next }
    function dir(p) { return p ~ /\// ? substr(p, 1, match(p, /\/[^\/]*$/) - 1) : "" }
    function stem(p) { sub(/\.[^.\/]*$/, "", p); return p }
    function base(p) { sub(/.*\//, "", p); return p }
    FILENAME == ARGV[2] { known[$1]; next }
    FILENAME == ARGV[3] { named[$1] = $2; next }
    END {
      for (f in files) if (f in named) { print f, named[f]; delete files[f] }
      for (s in src) { bystem[stem(s)] = src[s]; d = dir(s); count[d, src[s]]++ }
      for (k in count) { split(k, q, SUBSEP); if (count[k] > best[q[1]]) { best[q[1]] = count[k]; major[q[1]] = q[2] } }
      for (f in files) {
        if (f in src) { print f, src[f]; continue }
        if (stem(f) in bystem) { print f, bystem[stem(f)]; continue }
        owner = ""
        for (d = dir(f); owner == ""; d = dir(d)) {
          if (d in major) owner = major[d]
          else if (("td_" base(d)) in known) owner = "td_" base(d)
          if (d == "") break
        }
        if (owner != "") print f, owner
      }
    }' "$out/reads" "$libraries" "$out/headers" | sort -u >"$out/owner"
  # Quoted includes, resolved from the tree root or beside the file.
  (cd "$tree" && cut -d' ' -f1 "$out/owner" | xargs awk '
    function exists(p,   l, r) { r = (getline l < p); close(p); return r >= 0 }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
      inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
      dir = FILENAME; if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
      if (exists(inc)) print FILENAME, FNR, inc
      else if (exists(dir "/" inc)) print FILENAME, FNR, (dir == "." ? "" : dir "/") inc
    }') >"$out/includes"
}

# The declared library graph of a source tree (cmake --graphviz on a scratch
# configuration): OUT_DIR/edges "library library" for each link between two
# libraries, OUT_DIR/libraries one library a line, OUT_DIR/headers "header
# library" for the headers that header-only libraries name.
#
#   library_graph SOURCE_TREE OUT_DIR
library_graph() {
  local tree=$1 out=$2
  cmake -S "$tree" -B "$out/build" -G Ninja --no-warn-unused-cli -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF \
    -DTD_WITH_CUDA=OFF --graphviz="$out/g.dot" >/dev/null
  if [ -f "$out/build/header-owners.txt" ]; then cp "$out/build/header-owners.txt" "$out/headers"; else : >"$out/headers"; fi
  # Library-to-library edges only: executables link with dotted edges.
  awk '/->/ && !/dotted/ && match($0, /\/\/ [^ ]+ -> [^ ]+/) {
         split(substr($0, RSTART + 3, RLENGTH - 3), p, " -> ")
         if (p[1] ~ /^(td_|mpi_wrapper)/ && p[2] ~ /^(td_|mpi_wrapper)/) print p[1], p[2]
       }' "$out/g.dot" | sort -u >"$out/edges"
  awk '/\[ label = "/ && match($0, /label = "[^"]+"/) {
         n = substr($0, RSTART + 9, RLENGTH - 10)
         if (n ~ /^(td_|mpi_wrapper)/) print n
       }' "$out/g.dot" | sort -u >"$out/libraries"
}
