# The charge inside the fixed walls by Gauss's law in the field solver's own
# terms: with linear tetrahedra, the free rows of eps K phi = Q sum to the
# charge the field holds, and as K's rows sum to zero that is minus the sum of
# the fixed rows, eps0 eps_r V grad(N_d) . grad(phi) over the elements at the
# wall nodes d. Prints "time charge" for every frame of the node results.
# usage: awk -v wall=B -f gauss_at_walls.awk durava.pts durava.elmt durava.bnd RESULTS
#   wall: the 1-based boundary whose nodes are fixed (a vacuum next to them).
FILENAME ~ /durava.pts$/ { X[$1] = $3; Y[$1] = $4; Z[$1] = $5; next }
FILENAME ~ /durava.elmt$/ { if ($3 == 504) { ++T; for (i = 0; i < 4; ++i) tet[T, i] = $(4 + i) } next }
FILENAME ~ /durava.bnd$/ { if ($2 == wall) for (i = 6; i <= NF; ++i) fixed[$i] = 1; next }
/^Current time: / { if (frame) report(); frame = 1; t = $3; on = 0; next }
/^Quantities on the Nodes:/ { on = 1; next }
on && $1 ~ /^[0-9]+$/ && NF >= 5 { phi[$1 + 1] = $5; next }
/^Quantities on the Elements:/ { on = 0 }
function report(   k, i, j, a, q, d, V, g, dphi) {
  q = 0
  for (k = 1; k <= T; ++k) {
    d = 0
    for (i = 0; i < 4; ++i) d += fixed[tet[k, i]]
    if (!d) continue
    V = gradients(k, g)
    for (a = 0; a < 3; ++a) { dphi[a] = 0; for (j = 0; j < 4; ++j) dphi[a] += phi[tet[k, j]] * g[j, a] }
    for (i = 0; i < 4; ++i)
      if (fixed[tet[k, i]]) q -= V * (g[i, 0] * dphi[0] + g[i, 1] * dphi[1] + g[i, 2] * dphi[2])
  }
  printf "%s %.9e\n", t, 8.8541878128e-12 * q
}
# The basis gradients of tetrahedron k into g[node, axis]; returns its volume.
function gradients(k, g,   n, e, a, b, c, det, i) {
  n = tet[k, 0]
  for (i = 1; i <= 3; ++i) {
    e[i, 0] = X[tet[k, i]] - X[n]; e[i, 1] = Y[tet[k, i]] - Y[n]; e[i, 2] = Z[tet[k, i]] - Z[n]
  }
  det = e[1, 0] * (e[2, 1] * e[3, 2] - e[2, 2] * e[3, 1]) - e[1, 1] * (e[2, 0] * e[3, 2] - e[2, 2] * e[3, 0])
  det += e[1, 2] * (e[2, 0] * e[3, 1] - e[2, 1] * e[3, 0])
  # Rows of the inverse transpose: grad N_i = (e_j x e_k) / det.
  cross(e, 2, 3, g, 1, det); cross(e, 3, 1, g, 2, det); cross(e, 1, 2, g, 3, det)
  for (a = 0; a < 3; ++a) g[0, a] = -(g[1, a] + g[2, a] + g[3, a])
  return (det < 0 ? -det : det) / 6
}
function cross(e, j, k, g, i, det) {
  g[i, 0] = (e[j, 1] * e[k, 2] - e[j, 2] * e[k, 1]) / det
  g[i, 1] = (e[j, 2] * e[k, 0] - e[j, 0] * e[k, 2]) / det
  g[i, 2] = (e[j, 0] * e[k, 1] - e[j, 1] * e[k, 0]) / det
}
END { if (frame) report() }
