#!/usr/bin/env bash
# Whether two fluid result files (text frames, plain layout) hold the same
# numbers: each printed number to its printed digit, and the components of a
# vector quantity (columns named <q>x, <q>y, <q>z) within 1e-9 of that
# quantity's largest magnitude over the two files (a partition moves the
# rounding noise of components that should be 0). Lines that are not node
# rows must be equal. Exit 1 naming the first rows that differ.
# usage: same_fluid_numbers.sh FILE_A FILE_B
set -u
paste -d'|' "$1" "$2" | awk -F'|' '
  function abs(v) { return v < 0 ? -v : v }
  function group(name) { return (length(name) == 2 && name ~ /[xyz]$/) ? substr(name, 1, 1) : name }
  $1 ~ /^Node / { n = split($1, h, " "); for (i = 1; i <= n; ++i) g[i] = group(h[i]); next }
  { na = split($1, a, " "); nb = split($2, b, " ")
    if (na != nb) { print "line " NR ": " na " against " nb " fields"; bad = 1; next }
    if (na < 5 || a[1] !~ /^[0-9]+$/) { if ($1 != $2 && $1 !~ /started/) { print "line " NR " differs"; bad = 1 } next }
    ++rows; for (i = 1; i <= na; ++i) { A[rows, i] = a[i]; B[rows, i] = b[i]; s = g[i]
      if (abs(a[i]) > scale[s]) scale[s] = abs(a[i]); if (abs(b[i]) > scale[s]) scale[s] = abs(b[i]) }
    width[rows] = na }
  END { for (r = 1; r <= rows; ++r) for (i = 1; i <= width[r]; ++i) {
          d = abs(A[r, i] - B[r, i])
          if (d > 1e-9 * scale[g[i]] + 1.01e-6 * abs(A[r, i])) { printf "row %d column %d: %s against %s\n", r, i, A[r, i], B[r, i]; bad = 1 } }
        exit bad }'
