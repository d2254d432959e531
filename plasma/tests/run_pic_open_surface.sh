#!/usr/bin/env bash
# The bundled particle case with its box walls open to the protons
# ("PIC_Open_Surface 2 = 2 1.0") and a rate file whose cross-section is zero,
# so that the open faces are the only rate source: each step takes the
# one-sided Maxwellian flux n vbar / 4 A dt of the loaded 1e10 m^-3, 1 eV
# protons through the 8.64 m^2 of walls out of the plasma (the "Fluid Rates"
# mass of the log, within the sampling scatter of the wall elements'
# moments), the particle number falls by that much against the same run
# without the line, the step totals by elements and by particles still agree,
# and the first step is the same on every rank count. Without
# "Import Fluid Rates = True" the line stops every rank with code 1 naming it.
# usage: run_pic_open_surface.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0

rates() {
  printf '%s\n' "Number of Rates 1" "-" "Background species 1" "1e18" "" "Rate 1" "" "1 0.5 1 -1 -1" "" "" \
    "1 1 0 0 2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" "" "" "0 0" "100 0" "-100 -100"
}

run() {  # DIR OPEN(yes/no) RATES(yes/no) RANKS -> rc in $rc
  rm -rf "$1"
  mkdir -p "$1"
  cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
  rm -f "$1/durava.out"
  sed -i 's/^Intervals = .*/Intervals = 4/' "$1/durava.call"
  [ "$2" = yes ] && echo "PIC_Open_Surface 2 = 2 1.0" >>"$1/durava.call"
  if [ "$3" = yes ]; then
    echo "Import Fluid Rates = True" >>"$1/durava.call"
    rates >"$1/durava.scattering.rates"
  fi
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$4" "$program" >run.log 2>&1)
  rc=$?
}

run "$work/open" yes yes "$ranks"
[ "$rc" -eq 0 ] || { echo "the open case ends with $rc"; tail -20 "$work/open/run.log"; fail=1; }
run "$work/closed" no yes "$ranks"
[ "$rc" -eq 0 ] || { echo "the closed case ends with $rc"; tail -20 "$work/closed/run.log"; fail=1; }

# Step 1: the loss against n sqrt(kT / (2 pi m)) A dt (kT = 1 eV, dt = 1e-7 s).
awk -v closed="$work/closed/durava.out" '
  BEGIN {
    mp = 1.6726219e-27; kT = 1.60217662e-19; pi = 3.14159265358979
    want = 1e10 * sqrt(kT / (2 * pi * mp)) * 8.64 * 1e-7
    while ((getline l < closed) > 0) if (l ~ /^By Particles: /) { split(l, w, " "); if (!n0) n0 = w[7] }
  }
  /^By Elements: / { split($0, w, " "); en = w[7]; eq = w[8]; next }
  /^By Particles: / { ++steps; if ($7 != en || $8 != eq) { print "step " steps ": " en " " eq " by elements, " $7 " " $8 " by particles"; bad = 1 }
                      if (steps == 1) n1 = $7; next }
  /^Fluid Rates: / { ++rows; if (rows == 1) lost = -$3 / mp }
  END {
    printf "step 1: %.4g protons lost through the open walls, %.4g expected; particles %s open, %s closed\n", lost, want, n1, n0
    if (!(lost > 0.9 * want && lost < 1.1 * want)) { print "the loss is not the one-sided thermal flux"; bad = 1 }
    d = n0 - n1
    if (!(d > 0.8 * lost && d < 1.2 * lost)) { print "the particle number did not fall by the loss: " d; bad = 1 }
    exit bad || steps != 4 }' "$work/open/durava.out" || { echo "the open case fails its balance"; fail=1; }
awk '/^Fluid Rates: / { ++rows; if ($3 + 0 != 0 || $4 + 0 != 0) bad = 1 } END { exit bad || rows != 4 }' \
  "$work/closed/durava.out" || { echo "the closed case tallies a rate source"; fail=1; }

if [ "$ranks" -gt 1 ]; then
  run "$work/open1" yes yes 1
  a=$(grep -m1 "^Fluid Rates: " "$work/open1/durava.out")
  b=$(grep -m1 "^Fluid Rates: " "$work/open/durava.out")
  awk -v a="$a" -v b="$b" 'BEGIN { split(a, x, " "); split(b, y, " "); d = x[3] - y[3]; if (d < 0) d = -d
    exit !(x[3] != 0 && d <= 1e-5 * (x[3] < 0 ? -x[3] : x[3])) }' ||
    { echo "the first step differs: '$a' on 1 rank, '$b' on $ranks"; fail=1; }
fi

run "$work/bad" yes no "$ranks"
[ "$rc" -eq 1 ] || { echo "an open surface without imported rates ends with $rc, not 1"; fail=1; }
grep -q 'PIC_Open_Surface" needs "Import Fluid Rates = True" (durava.call line' "$work/bad/run.log" "$work/bad/durava.out" 2>/dev/null ||
  { echo "no message naming the line"; tail -5 "$work/bad/run.log"; fail=1; }
if grep -q "^By Particles: " "$work/bad/durava.out" 2>/dev/null; then echo "a step ran without imported rates"; fail=1; fi
exit $fail
