#!/usr/bin/env bash
# The bundled particle case with a field model of its own, under mpirun:
#   source: the particles' volume charge is the potential's source in the
#     plasma body ("PIC_Source"); the drifting plasma of the sphere case, 50
#     steps. The element and particle totals (number, charge) agree every
#     step, and the first step logs the same totals on RANKS ranks as on one.
#   ecsim: the implicit model in a magnetised thermal box ("PIC_Background
#     Bz", the sphere grounded, every wall reflecting), 100 steps with the
#     diagnostic: the implicit scheme keeps kinetic + field energy, so every
#     "%-Change" of "energy_tracking.dat" stays at rounding level while the
#     field energy changes (it is coupled), and no particle is lost.
#   ecsim_scalar: the same box without a background field (the scalar
#     couplings of the explicit deposit) and a million times denser
#     (omega_pe dt about 0.1 per sub-step: a field step without the
#     couplings would lose the balance by orders of magnitude), the same
#     checks.
#   cclf: the electromagnetic leapfrog in the same box without a background
#     field, 100 steps of 1 ns with the diagnostic: the charge columns of
#     "energy_tracking.dat" (grid against particle charge, continuity, Gauss)
#     stay at rounding level of the plasma's charge, electric + magnetic +
#     kinetic energy (the log's "Leapfrog energy") within 0.1 % of the first
#     step's, and no particle is lost.
#   cclf_sphere: the leapfrog in the drifting-plasma case itself (the box
#     walls replace the particles they take, the sphere absorbs), 50 steps
#     of 1 ns: the same charge columns at rounding level.
# usage: run_pic_field_model.sh MODEL MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
model=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 ranks=$6
fail=0

setup() {  # DIR
  rm -rf "$1"
  mkdir -p "$1"
  cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
  local c=$1/durava.call
  case $model in
    source)
      sed -i 's/^Body 1 = 0 1$/Body 1 = 2 1/' "$c"
      echo "Source 2 = PIC_Source" >>"$c" ;;
    ecsim | ecsim_scalar | cclf)
      sed -i 's/^Boundary 1 = .*/Boundary 1 = 0.0/; s/^PIC_Body 1 = .*/PIC_Body 1 = Reflect 1 1 0 0/;
              s/^PIC_Body 2 = .*/PIC_Body 2 = Reflect -2 -2 0 0/; /^PIC_Loss_Surface/d; s/^Intervals = .*/Intervals = 100/' "$c"
      if [ "$model" = ecsim ]; then
        printf 'PIC_Plasma Model = ECSim Diagnostic\nPIC_Background Bz = 1e-5\n' >>"$c"
      elif [ "$model" = ecsim_scalar ]; then
        printf 'PIC_Plasma Model = ECSim Diagnostic\n' >>"$c"
        sed -i 's/^density 1e10$/density 1e16/' "$1/environmentsP.dat"
      else
        # The sub-steps follow the light limit (c dt a quarter of the shortest edge).
        sed -i 's/^Sizes = .*/Sizes = 1e-9/' "$c"
        printf 'PIC_Plasma Model = CCLF Diagnostic\n' >>"$c"
      fi
      sed -i 's/^Env 2 10000 1e5 0 0$/Env 2 10000 0 0 0/' "$1/environmentsP.dat" ;;
    cclf_sphere)
      sed -i 's/^Sizes = .*/Sizes = 1e-9/' "$c"
      printf 'PIC_Plasma Model = CCLF Diagnostic\n' >>"$c" ;;
    *) echo "unknown model $model"; exit 2 ;;
  esac
}

run() {  # DIR RANKS
  setup "$1"
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1)
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "the case ends with $rc on $2 ranks"; tail -20 "$1/run.log"; fail=1; }
}

steps=100
case $model in source | cclf_sphere) steps=50 ;; esac
run "$work/np$ranks" "$ranks"
log=$work/np$ranks/durava.out
# The element and particle sums add in different orders, so each may round
# to the other side of the log's last digit; the charge also to rounding of
# the plasma's charge scale (number x e). One macro-particle's charge is
# hundreds of the charge's last digits.
awk -v steps_wanted="$steps" '
  function abs(x) { return x < 0 ? -x : x }
  function floor(x) { return x == int(x) || x > 0 ? int(x) : int(x) - 1 }
  function digit(x) { return x == 0 ? 0 : 1.01 * 10 ^ (floor(log(abs(x)) / log(10) + 1e-12) - 4) }
  /^By Elements: / { en = $7; eq = $8; next }
  /^By Particles: / {
    ++steps
    if (abs($7 - en) > digit($7) || abs($8 - eq) > 1e-9 * ($7 * 1.602e-19) + digit($8)) {
      print "step " steps ": by elements " en " " eq ", by particles " $7 " " $8; bad = 1
    }
    if (steps == 1) first = $7
    last = $7
  }
  END {
    printf "%d steps; number %s -> %s\n", steps, first, last
    exit bad || steps != steps_wanted
  }' "$log" || { echo "the step totals do not hold"; fail=1; }
if [ "$model" = ecsim ] || [ "$model" = ecsim_scalar ]; then
  awk -v first_n="$(grep -m1 '^By Particles: ' "$log" | cut -d' ' -f7)" '
    function abs(x) { return x < 0 ? -x : x }
    NR == 1 { next }
    { ++lines; if (abs($5) > worst) worst = abs($5); if (lines == 1) f0 = $3; f = $3 }
    END {
      printf "%d lines; largest |%%-Change| %g; field energy %g -> %g eV\n", lines, worst, f0, f
      exit lines != 100 || worst > 1e-6 || !(abs(f - f0) > 0.1 * f0)
    }' "$work/np$ranks/energy_tracking.dat" || { echo "the energy balance does not hold"; fail=1; }
  a=$(grep -m1 "^By Particles: " "$log" | cut -d' ' -f7)
  b=$(grep "^By Particles: " "$log" | tail -1 | cut -d' ' -f7)
  [ "$a" = "$b" ] || { echo "particles lost in a closed box: $a -> $b"; fail=1; }
fi
if [ "$model" = cclf ] || [ "$model" = cclf_sphere ]; then
  # The plasma's charge scale: the physical particle number times e.
  scale=$(grep -m1 '^By Particles: ' "$log" | awk '{ print $7 * 1.602e-19 }')
  awk -v s="$scale" -v dt=1e-9 '
    function abs(x) { return x < 0 ? -x : x }
    NR == 1 { if ($0 != "Time Total Grid Continuity Gauss Particles %-Change") { print "header: " $0; bad = 1 }; next }
    {
      ++lines
      if (abs($3 - $6) > 1e-12 * s || $4 * dt > 1e-12 * s || $5 > 1e-12 * s / 8.8541878128e-12) {
        print "line " lines ": grid " $3 ", particles " $6 ", continuity " $4 ", Gauss " $5; bad = 1
      }
      if ($4 > c) c = $4
      if ($5 > g) g = $5
    }
    END {
      printf "%d lines; charge scale %g C; largest continuity %g C/s, Gauss %g V m\n", lines, s, c, g
      exit bad || lines != n
    }' n="$steps" "$work/np$ranks/energy_tracking.dat" || { echo "the charge checks do not hold"; fail=1; }
  grep -q "^bad check" "$work/np$ranks/run.log" && { echo "the log has bad checks"; fail=1; }
fi
if [ "$model" = cclf ]; then
  awk '
    function abs(x) { return x < 0 ? -x : x }
    /^Leapfrog energy/ {
      ++n; t = $5 + $7 + $9; f = $5 + $7
      if (n == 1) { t0 = t; f0 = f }
      if (abs(t - t0) > w) w = abs(t - t0)
    }
    END {
      printf "%d steps; field energy %g -> %g eV; largest change of the total %g %%\n", n, f0, f, 100 * w / t0
      exit n != 100 || w > 1e-3 * t0
    }' "$log" || { echo "the energy is not kept"; fail=1; }
  a=$(grep -m1 "^By Particles: " "$log" | cut -d' ' -f7)
  b=$(grep "^By Particles: " "$log" | tail -1 | cut -d' ' -f7)
  [ "$a" = "$b" ] || { echo "particles lost in a closed box: $a -> $b"; fail=1; }
fi
if [ "$ranks" -gt 1 ] && [ "$model" = source ]; then
  run "$work/np1" 1
  a=$(grep -m1 "^By Particles: " "$work/np1/durava.out")
  b=$(grep -m1 "^By Particles: " "$log")
  [ "$a" = "$b" ] || { echo "the first step differs: '$a' on 1 rank, '$b' on $ranks"; fail=1; }
fi
exit $fail
