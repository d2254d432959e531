# The surface charge by Gauss's law against what the particles brought, at
# every surface output: sum of eps0 E_n A over "tarrowSURF_results.dat"
# (areas from "nodes.dat" and "mesh.dat") against the surface hits so far
# ("PIC surface hits" of durava.out) plus the charge of the secondary
# electrons the plasma model emitted for them ("PIC secondary emission",
# logged at the start of the step after the impacts). The surface model
# takes its yields from the same impacts, so the two agree when both give
# yield(E) w per impact. An output after the last emitted step is not
# checked when secondaries were emitted (their line would follow).
# usage: awk -v dt=STEP -v least=OUTPUTS -f surface_charge_by_gauss.awk nodes.dat mesh.dat durava.out tarrowSURF_results.dat
FILENAME ~ /nodes.dat$/ { if (FNR > 2) { x[$1] = $2; y[$1] = $3; z[$1] = $4 }; next }
FILENAME ~ /mesh.dat$/ {
  if (FNR > 3) {
    a = $7; b = $8; c = $9
    ux = x[b] - x[a]; uy = y[b] - y[a]; uz = z[b] - z[a]
    vx = x[c] - x[a]; vy = y[c] - y[a]; vz = z[c] - z[a]
    cx = uy * vz - uz * vy; cy = uz * vx - ux * vz; cz = ux * vy - uy * vx
    area[++m] = 0.5 * sqrt(cx * cx + cy * cy + cz * cz)
  }
  next
}
FILENAME ~ /durava.out$/ {
  if ($0 ~ /^PIC surface hits: /) { hit[++s] = $6 }
  else if ($0 ~ /^PIC secondary emission: /) { sey[s] += $7 + 0; anysey = 1 }
  next
}
/^Current time: / { if (e) check(); t = $3; e = 0; q = 0; next }
/^Quantities on the Elements:/ { on = 1; next }
on && NF >= 3 && $2 ~ /^-?[0-9]/ { q += 8.8541878128e-12 * $3 * area[++e] }
function check(   k, j, sum, d) {
  k = int(t / dt + 0.5)
  if (anysey && k >= s) return
  ++blocks; sum = 0
  for (j = 1; j <= k; ++j) sum += hit[j] + 1.602176634e-19 * sey[j]
  d = q - sum; if (d < 0) d = -d
  if (e != m || d > 1e-5 * (sum < 0 ? -sum : sum)) {
    printf "at %g s (step %d): %d of %d elements hold %.7g C, the particles brought %.7g C\n", t, k, e, m, q, sum; bad = 1
  }
}
END {
  if (e) check()
  printf "%d surface outputs balanced against the hits\n", blocks
  exit bad || blocks < least
}
