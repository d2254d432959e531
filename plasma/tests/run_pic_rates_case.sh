#!/usr/bin/env bash
# The bundled particle case with a scattering rate file under mpirun, 8 steps:
# electrons ionise a background gas (one electron and one proton per event),
# so the case ends with more particles than without the file, and every
# step's totals from the element moments still equal those from the
# particles (the products are counted). A table row without its
# cross-section stops the run on every rank with code 1, naming the file's
# line, before any step. The continuum form ("PIC_Particle_Scatter = False")
# adds in its first step the particles of the rate integral. With more than
# one rank, the first step (whose
# collisions and products the keyed draws of the deterministic run key by
# particle) logs the same totals as on one rank.
# usage: run_pic_rates_case.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0

rates() {  # TABLE_ROW
  printf '%s\n' "Number of Rates 1" "-" "Background species 1" "1e18" "" "Rate 1" "" "1 0.5 1 -1 -1" "" "" \
    "1 1 0 0 2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" "" "" "0 2e-18" "$1" "-100 -100"
}

run() {  # DIR WITH_RATES TABLE_ROW [continuum] -> rc in $rc
  rm -rf "$1"
  mkdir -p "$1"
  cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
  rm -f "$1/durava.out"
  sed -i 's/^Intervals = .*/Intervals = 8/' "$1/durava.call"
  if [ "$2" = yes ]; then
    echo "Import Fluid Rates = True" >>"$1/durava.call"
    rates "$3" >"$1/durava.scattering.rates"
  fi
  if [ "${4:-}" = continuum ]; then
    echo "PIC_Particle_Scatter = False" >>"$1/durava.call"
    sed -i 's/^Intervals = .*/Intervals = 1/' "$1/durava.call"
  fi
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
  rc=$?
}

last_number() { grep "^By Particles: " "$1/durava.out" | tail -1 | awk '{ print $7 }'; }

run "$work/rates" yes "100 2e-18"
[ "$rc" -eq 0 ] || { echo "the case with rates ends with $rc"; tail -20 "$work/rates/run.log"; fail=1; }
awk '
  /^By Elements: / { n = split($0, w, " "); en = w[7]; eq = w[8]; next }
  /^By Particles: / { ++steps; if ($7 != en || $8 != eq) { print "step " steps ": " en " " eq " by elements, " $7 " " $8 " by particles"; bad = 1 } }
  END { exit bad || steps != 8 }' "$work/rates/durava.out" || { echo "the step totals do not hold with rates"; fail=1; }
run "$work/plain" no
[ "$rc" -eq 0 ] || { echo "the case without rates ends with $rc"; fail=1; }
with=$(last_number "$work/rates") without=$(last_number "$work/plain")
echo "particles after 8 steps: $with with the ionisation, $without without"
awk -v a="$with" -v b="$without" 'BEGIN { exit !(a + 0 > b + 0) }' || { echo "the ionisation made no particles"; fail=1; }

# The continuum form books the rate integral instead: per step
# n_g <sigma v> N_e dt events, each one electron and one proton, with
# <sigma v> = sigma sqrt(8 kT / (pi m_e)) for the constant cross-section at
# the electrons' 1 eV. Within 5 % (the elements' temperatures scatter).
run "$work/continuum" yes "100 2e-18" continuum
[ "$rc" -eq 0 ] || { echo "the continuum case ends with $rc"; tail -20 "$work/continuum/run.log"; fail=1; }
first=$(grep -m1 "^By Particles: " "$work/plain/durava.out" | awk '{ print $7 }')
added=$(grep -m1 "^By Particles: " "$work/continuum/durava.out" | awk -v n="$first" '{ print $7 - n }')
awk -v added="$added" -v n="$first" 'BEGIN {
  e = 1.602176634e-19; me = 9.1093837015e-31
  want = 2 * 1e18 * 2e-18 * sqrt(8 * e / (3.14159265358979 * me)) * (n / 2) * 1e-7
  printf "continuum: %g particles added in the first step, the rate integral gives %g\n", added, want
  d = added - want; if (d < 0) d = -d
  exit !(d <= 0.05 * want)
}' || { echo "the continuum collisions do not book the rate integral"; fail=1; }

if [ "$ranks" -gt 1 ]; then
  many=$ranks
  ranks=1
  run "$work/rates1" yes "100 2e-18"
  ranks=$many
  a=$(grep -m1 "^By Particles: " "$work/rates1/durava.out")
  b=$(grep -m1 "^By Particles: " "$work/rates/durava.out")
  [ -n "$a" ] && [ "$a" = "$b" ] || { echo "the first step differs: '$a' on 1 rank, '$b' on $ranks"; fail=1; }
fi

run "$work/bad" yes "100"
[ "$rc" -eq 1 ] || { echo "a bad rate file ends with $rc, not 1"; fail=1; }
grep -q "durava.scattering.rates line 15" "$work/bad/run.log" "$work/bad/durava.out" 2>/dev/null ||
  { echo "no message naming the file's line"; tail -5 "$work/bad/run.log"; fail=1; }
if grep -q "^By Particles: " "$work/bad/durava.out" 2>/dev/null; then echo "a step ran with a bad rate file"; fail=1; fi
exit $fail
