#!/usr/bin/env bash
# Per-rank HDF5 result files against one reference file, node by node: every
# dataset of FILE whose rows run over its "/Mesh/Nodes" (extent [rows, n])
# is matched to the reference's dataset of the same name through the nodes'
# coordinates, and each of its values must equal the reference's at the same
# coordinates and row to 1e-9 of the reference dataset's largest value (a sum
# over the ranks adds in another order). NaN matches only NaN. A FILE with
# no such dataset, or a dataset the reference lacks, fails.
# usage: same_rank_values.sh REFERENCE.h5 FILE.h5...
set -u
ref=$1
shift
fail=0

values() {  # FILE DATASET: one value a line, in storage order
  h5dump -d "$2" -y -w 0 "$1" | sed -n '/DATA {/,/^ *}/p' | sed '1d;$d' | tr -s ', ' '\n\n' | grep -v '^$'
}
# FILE DATASET: "x y z row value" per value (coordinates to 9 digits)
keyed() {
  local n
  n=$(h5ls "$1/Mesh/Nodes" | sed -n 's/.*{\([0-9]*\), 3}.*/\1/p')
  awk -v n="$n" 'NR == FNR { c[int((FNR - 1) / 3)] = c[int((FNR - 1) / 3)] sprintf("%.9e ", $1); next }
                 { i = FNR - 1; print c[i % n] int(i / n), $1 }' <(values "$1" /Mesh/Nodes) <(values "$1" "$2")
}
# FILE: the node datasets (extent [rows, n] with n the node count)
node_sets() {
  local n
  n=$(h5ls "$1/Mesh/Nodes" | sed -n 's/.*{\([0-9]*\), 3}.*/\1/p')
  h5ls -r "$1" | awk -v n="$n" '$2 == "Dataset" && $1 != "/Mesh/Nodes" && $0 ~ ", " n "}" { print $1 }'
}

for f in "$@"; do
  sets=$(node_sets "$f")
  [ -n "$sets" ] || { echo "$f: no node dataset"; fail=1; continue; }
  for d in $sets; do
    h5ls "$ref$d" >/dev/null 2>&1 || { echo "$f: $d is not in $ref"; fail=1; continue; }
    awk -v f="$f" -v d="$d" '
      function abs(x) { return x < 0 ? -x : x }
      function isnan(x) { return x ~ /nan/ }
      NR == FNR { k = $1 " " $2 " " $3 " " $4; v[k] = $5; if (!isnan($5) && abs($5) > m) m = abs($5); next }
      { k = $1 " " $2 " " $3 " " $4; ++n
        if (!(k in v)) { print f ": " d ": node " $1 " " $2 " " $3 " row " $4 ": not in the reference"; bad = 1; next }
        if (isnan($5) || isnan(v[k])) { if (isnan($5) != isnan(v[k])) { print f ": " d ": " k ": " $5 ", reference " v[k]; bad = 1 } }
        else if (abs(v[k] - $5) > 1e-9 * m) { print f ": " d ": " k ": " $5 ", reference " v[k]; bad = 1 } }
      END { if (n == 0) { print f ": " d ": no values"; bad = 1 } exit bad }' <(keyed "$ref" "$d") <(keyed "$f" "$d") || fail=1
  done
done
exit $fail
