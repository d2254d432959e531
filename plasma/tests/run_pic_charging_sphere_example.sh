#!/usr/bin/env bash
# examples/pic-charging-sphere under mpirun: a floating body with secondary
# emission beside a thermionic plate in a drifting plasma refilled at the
# walls, 50 steps. Checked:
# - the plate's thermionic electrons each step are the Richardson count of
#   its area, J = A T^2 exp(-(W - dW)/kT): exactly the zero-field count at the
#   first step, then at most the Schottky lowering dW of 100 V/m above it;
# - every impact the surface model is charged with is an impact of the
#   secondary emission (one step later), and the surface charge by Gauss's
#   law is the hits plus the secondaries the plasma model emitted for them:
#   the surface model's yields and the plasma model's, each yield(E in keV) w
#   per impact, are the same electrons;
# - the conservation lines "By Elements" and "By Particles" agree every step;
# - RANKS ranks give the one rank's hits, conservation lines and surface
#   potentials (the sources' draws are keyed by element and face, not by
#   rank, so the bound is rounding).
# With FLOAT as RANKS: one rank, 300 steps, no emission from the body: the
# mean body potential of steps 51 to 300 lies between the floating
# potentials of a thin sheath and of orbit-motion-limited ions for the case's
# plasma (README), widened by three standard errors of five 50-step blocks.
# usage: run_pic_charging_sphere_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS|FLOAT [ONE_RANK_DIR]
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 one=${6:-}
fail=0

run() {  # DIR RANKS [EDIT]
  rm -rf "$1"
  bash "$case_dir/assemble.sh" "$1" || { echo "the case cannot be assembled"; exit 1; }
  [ -n "${3:-}" ] && (cd "$1" && eval "$3")
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1)
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "the case ends with $rc on $2 ranks"; tail -20 "$1/run.log"; fail=1; }
}

if [ "$ranks" = FLOAT ]; then
  dir=$work/float
  run "$dir" 1 "sed -i '/^PIC_SEY_Surface/d; s/^Intervals = 50/Intervals = 300/' durava.call
    sed -i 's/Number Steps 50/Number Steps 300/; s/End Time 5e-6/End Time 3e-5/' timeSteps.dat
    sed -i 's/^Emitter/Aluminium/' elements_materials.dat"
  thin=$(awk '/^thin sheath:/ { print $3 }' "$case_dir/README.md")
  oml=$(awk '/^orbit-motion-limited:/ { print $2 }' "$case_dir/README.md")
  awk -v thin="$thin" -v oml="$oml" '
    NR > 50 { b = int((NR - 51) / 50); s[b] += $2; c[b]++ }
    END {
      for (k = 0; k < 5; ++k) { m[k] = s[k] / c[k]; mean += m[k] / 5 }
      for (k = 0; k < 5; ++k) v += (m[k] - mean) ^ 2
      se = sqrt(v / 4 / 5)
      printf "floating potential %.3f V (standard error %.3f V); thin sheath %s V, orbit-motion-limited %s V\n", mean, se, thin, oml
      exit !(NR == 300 && thin < oml && se < 0.06 && mean >= thin - 3 * se && mean <= oml + 3 * se)
    }' "$dir/simple_plot.dat" || { echo "the body does not float between the two limits"; fail=1; }
  exit "$fail"
fi

dir=$work/np$ranks
run "$dir" "$ranks"
log=$dir/durava.out

# The plate's Richardson count: its faces' area (boundary 3 of durava.bnd),
# the work function and temperature of its case line.
awk -v dt=1e-7 '
  FILENAME ~ /durava.pts$/ { x[$1] = $3; y[$1] = $4; z[$1] = $5; next }
  FILENAME ~ /durava.bnd$/ {
    if ($2 == 3) {
      a = $6; b = $7; c = $8
      ux = x[b] - x[a]; uy = y[b] - y[a]; uz = z[b] - z[a]
      vx = x[c] - x[a]; vy = y[c] - y[a]; vz = z[c] - z[a]
      A += 0.5 * sqrt((uy * vz - uz * vy) ^ 2 + (uz * vx - ux * vz) ^ 2 + (ux * vy - uy * vx) ^ 2)
    }
    next
  }
  FILENAME ~ /durava.call$/ { if ($1 == "PIC_Thermionic_Surface") { W = $4; TK = $5 }; next }
  /^PIC emission / {
    if (!n0) {
      kT = TK / 11604.525
      n0 = 1.2e6 * TK * TK * exp(-W / kT) * A * dt / 1.602176634e-19
      top = exp(sqrt(1.602176634e-19 * 100 / (4 * 3.14159265358979 * 8.8541878128e-12)) / kT)
    }
    r = $8 / n0; ++steps
    if (steps == 1 ? (r < 0.99995 || r > 1.00005) : (r < 0.99995 || r > top + 5e-5)) {
      printf "step %d: %s thermionic electrons, %.6g times the Richardson count %.6g\n", steps, $8, r, n0; bad = 1
    }
    if (r > most) most = r
  }
  END {
    printf "thermionic: %.5g electrons per step at zero field over %g m^2, up to %.6f times with the field\n", n0, A, most
    exit bad || steps != 50 || !(n0 > 0)
  }' "$dir/durava.pts" "$dir/durava.bnd" "$dir/durava.call" "$log" || { echo "the plate does not emit the Richardson count"; fail=1; }

# Every hit of a step is an impact of the next step's secondary emission.
awk '
  /^PIC surface hits: / { hits[++s] = $4 }
  /^PIC secondary emission: / { if (s > 0) { ++k; if ($5 + 0 != hits[s]) { print "step " s ": " hits[s] " hits, " $5 " impacts"; bad = 1 } ; sum += $7 } }
  END { printf "%d steps of secondaries, %g electrons\n", k, sum; exit bad || k != 49 || !(sum > 0) }' "$log" ||
  { echo "the emission does not see the surface hits"; fail=1; }

awk -v dt=1e-7 -v least=4 -f "$(dirname "$0")/surface_charge_by_gauss.awk" \
  "$dir/nodes.dat" "$dir/mesh.dat" "$log" "$dir/tarrowSURF_results.dat" || { echo "the surface charge is not the particles'"; fail=1; }

# No charge is left inside the conductor: its inner nodes (in body 2, on no
# face) take the potential its surface had the step before, at every field
# output.
awk -v dt=1e-7 '
  function abs(x) { return x < 0 ? -x : x }
  FILENAME ~ /durava.elmt$/ { if ($2 == 2) for (i = 4; i <= 7; ++i) body[$i] = 1; next }
  FILENAME ~ /durava.bnd$/ { for (i = 6; i <= 8; ++i) face[$i] = 1; next }
  FILENAME ~ /simple_plot.dat$/ { V[FNR] = $2; next }
  /^Current time: / { k = int($3 / dt + 0.5); next }
  $1 ~ /^[0-9]+$/ && NF >= 5 && (($1 + 1) in body) && !(($1 + 1) in face) {
    ++n; want = k > 1 ? V[k - 1] : 0
    if (abs($5 - want) > 1e-5 + 1e-5 * abs(want)) { printf "step %d: node %d inside the body at %s V, its surface at %s V\n", k, $1 + 1, $5, want; bad = 1 }
  }
  END { exit bad || n < 2 }' "$dir/durava.elmt" "$dir/durava.bnd" "$dir/simple_plot.dat" "$dir/vuzUVORIZ_results.dat" ||
  { echo "charge is left inside the conducting body"; fail=1; }

# Number and charge of the two conservation lines.
awk '
  function abs(x) { return x < 0 ? -x : x }
  /^By Elements: / { n = $7; q = $8; next }
  /^By Particles: / {
    ++steps; if (abs($8) > big) big = abs($8)
    if (abs($7 - n) > 2e-3 * abs($7)) { print "step " steps ": numbers " n " and " $7; bad = 1 }
    dq[steps] = abs($8 - q)
  }
  END {
    for (k = 1; k <= steps; ++k) if (dq[k] > 2e-3 * big) { print "step " k ": the charges differ by " dq[k]; bad = 1 }
    exit bad || steps != 50
  }' "$log" || { echo "the conservation lines disagree"; fail=1; }

if [ "$ranks" -gt 1 ]; then
  if [ -z "$one" ] || [ ! -s "$one/durava.out" ] || [ "$one/durava.out" -ot "$program" ]; then
    one=$work/np1
    run "$one" 1
  fi
  # Hits and charges, the conservation lines' numbers, the surface potentials.
  for what in "^PIC surface hits: |4 6|1e-12" "^By Particles: |3 4 7 8|2e-4" "^By Elements: |3 4 7 8|2e-4"; do
    IFS='|' read -r pattern columns tol <<<"$what"
    paste -d'|' <(grep "$pattern" "$one/durava.out") <(grep "$pattern" "$log") | awk -F'|' -v cols="$columns" -v tol="$tol" '
      function abs(x) { return x < 0 ? -x : x }
      { ++n; split($1, a, " "); split($2, b, " "); k = split(cols, c, " ")
        for (i = 1; i <= k; ++i) { d = abs(a[c[i]] - b[c[i]]); if (d > tol * abs(a[c[i]]) + 1e-30) { print "line " n ": " $0; bad = 1; next } } }
      END { exit bad || n != 50 }' || { echo "\"$pattern\" differs on 1 and $ranks ranks"; fail=1; }
  done
  paste -d' ' "$one/simple_plot.dat" "$dir/simple_plot.dat" | awk '
    { ++n; d = $2 - $6; if (d < 0) d = -d; if ($1 != $5 || d > 1e-5) { print "surface step " n ": " $0; bad = 1 } }
    END { exit bad || n != 50 }' || { echo "the surface potentials differ on 1 and $ranks ranks"; fail=1; }
fi
[ "$fail" -eq 0 ] && echo "pic-charging-sphere on $ranks ranks: passed"
exit "$fail"
