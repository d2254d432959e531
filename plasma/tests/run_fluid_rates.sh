#!/usr/bin/env bash
# Imported collision and reaction rates in the fluid model through the
# program under mpirun, on the 0.1 m cube of examples/fluid-rates (125 nodes,
# fluid closed on every face, negligible diffusion, so every interior node
# follows the same ordinary differential equation):
# - loss: a rate of 1e-14 m^3/s on a background of 1e18 m^-3 removes 1 % of
#   the fluid per step of 1 us: after 100 steps 0.99^100 = 0.36603 of it
#   (with the first step's rates kept it would sink to the floor);
# - production and cooling: an inelastic rate (U = 1 eV) of species 1 on the
#   background makes species 2 (m2 r dt per step, r = c0 n_b n_1) and cools
#   species 1 by (2/3) U c0 n_b x 11604.5 K dt per step;
# - drift: Ar+ (40 proton masses, Z = 1) in 10 V/m with an elastic rate
#   c0 = 1e-13 m^3/s on 1e19 m^-3 (nu = 1e6 /s) reaches Z e E / (m nu) =
#   23.95 m/s; with "Fluid_Conductivity" the nodal conductivity is
#   e^2 n / (m nu), a mobility e / (m nu) of 2.3947 m^2/(V s);
# - RANKS ranks give the numbers of one rank;
# - a malformed rate file stops every rank with code 1 naming file and line,
#   and the results of an earlier run stay as they were.
# usage: run_fluid_rates.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0

prepare() {  # prepare DIR: a copy of the case with its mesh
  rm -rf "$1" && mkdir -p "$1" && cp -rL "$case_dir/." "$1/"
}
run() {  # run DIR N: the program in DIR on N ranks; its exit code
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" </dev/null >stdout.txt 2>stderr.txt)
}
ok() {  # ok DIR N
  run "$1" "$2"
  local rc=$?
  if [ "$rc" -ne 0 ]; then echo "$1 on $2 ranks: exit code $rc"; tail -20 "$1/durava.out"; fail=1; return 1; fi
  grep -q "FEM Solver Exiting Correctly" "$1/durava.out" || { echo "$1: the field solver did not end correctly"; fail=1; }
}
# centre FILE COLUMN: "time value" of the column at the centre node (0.05,
# 0.05, 0.05) in every frame of a fluid result file.
centre() {
  awk -v col="$2" '/^Current time/ { t = $3 } NF == 11 && $1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 && $4 == 0.05 { print t, $col }' "$1"
}
# near GOT WANT TOL WHAT
near() {
  awk -v g="$1" -v w="$2" -v tol="$3" -v what="$4" 'BEGIN { d = g - w; if (d < 0) d = -d; s = w < 0 ? -w : w
    if (!(d <= tol * s)) { printf "%s: %s, expected %s within %g\n", what, g, w, tol; exit 1 } }' || fail=1
}
# same A B: two runs' fluid files hold the same numbers (same_fluid_numbers.sh).
same() {
  for f in fluid0DURAVA_results.dat fluid1DURAVA_results.dat simple_plot_fluid.dat simple_plot_density.dat; do
    [ -f "$1/$f" ] || continue
    bash "$(dirname "$0")/same_fluid_numbers.sh" "$1/$f" "$2/$f" || { echo "$2/$f differs from $1/$f"; fail=1; }
  done
}

# ---- loss ----
dir=$work/loss_np$ranks
prepare "$dir" && ok "$dir" "$ranks" && {
  frames=$(centre "$dir/fluid0DURAVA_results.dat" 6)
  [ "$(echo "$frames" | wc -l)" -eq 2 ] || { echo "loss: frames at the centre node: $frames"; fail=1; }
  near "$(echo "$frames" | sed -n 1p | cut -d' ' -f2)" 9.9e-9 1e-5 "loss: density after one step"
  near "$(echo "$frames" | sed -n 2p | cut -d' ' -f2)" "$(awk 'BEGIN { printf "%.9e", 1e-8 * 0.99 ^ 100 }')" 1e-5 \
    "loss: density after 100 steps"
  # Every node, on the plates and sides too, decays alike.
  awk '/^Current time/ { ++f } f == 2 && NF == 11 && $1 ~ /^[0-9]+$/ { d = $6 / 3.660323e-9 - 1; if (d < 0) d = -d
       if (d > 1e-5) { print "loss: node " $1 " density " $6; bad = 1 } ++n }
       END { if (n != 125) { print "loss: " n " nodes in the last frame"; bad = 1 } exit bad }' \
    "$dir/fluid0DURAVA_results.dat" || fail=1
}
if [ "$ranks" -ne 1 ]; then
  one=$work/loss_np1
  prepare "$one" && ok "$one" 1 && same "$one" "$dir"
fi

# ---- production and cooling: species 2 made from species 1, which cools ----
dir=$work/production_np$ranks
prepare "$dir"
awk '/^FluidComps/ { print "FluidComps = 2"; next }
     /^1 Fluid_Body/ { print; second[++n] = "2 Fluid_Body = b 2 2 2 2 2 0"; next }
     /^1 / { print; line = $0; sub(/^1 /, "2 ", line); second[++n] = line; next }
     /^InitTemp 1/ { print "InitTemp 1 = 1e4"; print "InitTemp 2 = 300"; next }
     /^InitDens 1/ { print; print "InitDens 2 = 1e-10"; next }
     /^InitV[xyz] 1/ { print; line = $0; sub(/ 1 =/, " 2 =", line); print line; next }
     /^Intervals/ { for (i = 1; i <= n; ++i) print second[i]; print "Intervals = 10"; next }
     /^FluidInter/ { print "FluidInter = 10"; next }
     /^FluidOut/ { print "FluidOut = 9"; next }
     { print }' "$case_dir/durava.call" >"$dir/durava.call"
printf '%s\n' "Number of Rates 1" "-" "Background species 1" "1e18" "" "Rate 1: excitation of species 1 making species 2" "" \
  "-1 1 1 -1 -1" "" "" "0 0 1 0 0 0 2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0" "" "" "1e-14" "" >"$dir/durava.ionization.rates"
ok "$dir" "$ranks" && {
  # n1 = 1e-8 / m, r = 1e-14 * 1e18 * n1; per step m r dt = 1e-10 kg/m^3 of
  # species 2 and (2/3) U 1e4 * 11604.518 dt of species 1's temperature.
  t1=$(centre "$dir/fluid0DURAVA_results.dat" 5 | sed -n 2p | cut -d' ' -f2)
  n2=$(centre "$dir/fluid1DURAVA_results.dat" 6 | sed -n 2p | cut -d' ' -f2)
  near "$t1" "$(awk 'BEGIN { printf "%.9e", 1e4 - 10 * (2 / 3) * 1e4 * 11604.518 * 1e-6 }')" 1e-5 \
    "cooling: species 1 temperature after 10 steps"
  near "$n2" 1.1e-9 1e-5 "production: species 2 density after 10 steps"
  near "$(centre "$dir/fluid1DURAVA_results.dat" 5 | sed -n 2p | cut -d' ' -f2)" 300 1e-9 \
    "production: the product's temperature"
  n1=$(centre "$dir/fluid0DURAVA_results.dat" 6 | sed -n 2p | cut -d' ' -f2)
  near "$n1" 1e-8 1e-9 "production: species 1 (count 0) keeps its density"
}
if [ "$ranks" -ne 1 ]; then
  one=$work/production_np1
  rm -rf "$one" && cp -r "$dir" "$one" && ok "$one" 1 && same "$one" "$dir"
fi

# ---- the production case in coupled RF cycles: cycles of four steps of
# 0.1 us, jumps of 1 us from the cycle means. The rates do not depend on the
# product, so every cycle's mean rate is the constant one (m r = 1e-4
# kg/m^3/s, written as 1e-4 / m per cm^3 and s) and a jump adds m r x 1 us to
# the mean density of the cycle before it.
dir=$work/coupled_np$ranks
rm -rf "$dir" && cp -r "$work/production_np$ranks" "$dir" && rm -f "$dir"/*results* "$dir"/simple_plot_*
sed -i -e 's/^Intervals = .*/Intervals = 4/' -e 's/^Sizes = .*/Sizes = 1e-7/' -e 's/^Output = .*/Output = 1/' \
  -e 's/^FluidInter = .*/FluidInter = 2/' -e 's/^FluidOut = .*/FluidOut = 1/' "$dir/durava.call"
printf '%s\n' "Fluid Cycles = Coupled" "Fluid_Max_Iterations = 2" >>"$dir/durava.call"
ok "$dir" "$ranks" && {
  # Cycle means at the centre: the product's mass rate, the reactant's heat rate (K/s).
  awk '$1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 && $4 == 0.05 { ++n
         d = $7 / (1e-10 / 6.6904e-26) - 1; if (d < 0) d = -d; if (d > 1e-6) { print "coupled: cycle mass rate " $7 ", expected " 1e-10 / 6.6904e-26; bad = 1 } }
       END { if (n < 2) { print "coupled: " n " cycle frames of the product"; bad = 1 } exit bad }' \
    "$dir/cycle1DURAVA_results.dat" || fail=1
  awk -v want="$(awk 'BEGIN { printf "%.9e", -(2 / 3) * 1e4 * 11604.518 }')" \
      '$1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 && $4 == 0.05 { ++n
         d = $8 / want - 1; if (d < 0) d = -d; if (d > 1e-6) { print "coupled: cycle heat rate " $8 ", expected " want; bad = 1 } }
       END { if (n < 2) { print "coupled: " n " cycle frames of the reactant"; bad = 1 } exit bad }' \
    "$dir/cycle0DURAVA_results.dat" || fail=1
  # The jump frames: the mean of the cycle before, plus m r x 1 us.
  frames=$(centre "$dir/fluid1DURAVA_results.dat" 6)
  [ "$(echo "$frames" | wc -l)" -eq 2 ] || { echo "coupled: product frames at the centre node: $frames"; fail=1; }
  means=$(awk '/^Current time/ { t = $3 } $1 ~ /^[0-9]+$/ && $2 == 0.05 && $3 == 0.05 && $4 == 0.05 { print t, $6 }' \
    "$dir/cycle1DURAVA_results.dat")
  while read -r t n; do
    before=$(awk -v t="$t" '$1 + 0 < t + 0 { m = $2 } END { print m }' <<<"$means")
    near "$n" "$(awk -v m="$before" 'BEGIN { printf "%.9e", m + 1e-10 }')" 1e-6 "coupled: product density after the jump at $t s"
  done <<<"$frames"
}
if [ "$ranks" -ne 1 ]; then
  one=$work/coupled_np1
  rm -rf "$one" && cp -r "$dir" "$one" && rm -f "$one"/*results* "$one"/simple_plot_* && ok "$one" 1 && same "$one" "$dir" &&
    { bash "$(dirname "$0")/same_fluid_numbers.sh" "$one/cycle1DURAVA_results.dat" "$dir/cycle1DURAVA_results.dat" ||
        { echo "coupled: the cycle file differs from the one-rank run"; fail=1; }; }
fi

# ---- drift under a field; the fluid conductivity ----
drift() {  # drift DIR: the drift case in DIR (its one collision process in the ionisation file)
  prepare "$1"
  rm -f "$1/durava.scattering.rates"
  sed -e 's/^Boundary 1 = 0.0/Boundary 1 = 1.0/' -e 's/^1 Fluid_Particle_Mass = .*/1 Fluid_Particle_Mass = 6.69049e-26/' \
    -e 's/^1 Fluid_Particle_Durava = 0/1 Fluid_Particle_Durava = 1/' -e 's/^Sizes = 1e-6/Sizes = 1e-7/' \
    -e 's/^FluidStep = 1e-6/FluidStep = 1e-7/' -e 's/^Output = 50/Output = 99/' "$case_dir/durava.call" >"$1/durava.call"
  printf '%s\n' "Number of Rates 1" "-" "Background species 1" "1e19" "" "Rate 1: elastic, a constant collision frequency" \
    "" "-1 0 1 -1 -1" "" "" "0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" "" "" "1e-13" "" >"$1/durava.ionization.rates"
}
dir=$work/drift_np$ranks
drift "$dir"
ok "$dir" "$ranks" && {
  vz=$(centre "$dir/fluid0DURAVA_results.dat" 11 | sed -n 2p | cut -d' ' -f2)
  near "$vz" "$(awk 'BEGIN { printf "%.9e", 1.602176634e-19 * 10 / (6.69049e-26 * 1e6) }')" 0.01 "drift: Vz at the centre"
}
if [ "$ranks" -ne 1 ]; then
  one=$work/drift_np1
  drift "$one" && ok "$one" 1 && same "$one" "$dir"
fi
# The nodal conductivity e^2 n / (m nu) at every node and output step, n
# the node's density in the fluid frame of the same step: the mobility
# e / (m nu) = 2.3947 m^2/(V s) (v = mobility x E above).
dir=$work/conductivity_np$ranks
drift "$dir"
echo "Fluid_Conductivity" >>"$dir/durava.call"
ok "$dir" "$ranks" && {
  awk 'FNR == 1 { ++file } /^Current time/ { ++frame[file] }
       file == 1 && NF == 11 && $1 ~ /^[0-9]+$/ { n[frame[1], $1] = $6 / 6.69049e-26 }
       file == 2 && /^Node/ { for (i = 1; i <= NF; ++i) if ($i == "Sigma") col = i; next }
       file == 2 && col && $1 ~ /^[0-9]+$/ && NF >= col { ++seen
         mu = $col / (1.602176634e-19 * n[frame[2], $1]); d = mu / 2.394707e0 - 1; if (d < 0) d = -d
         if (!(d < 1e-5)) { printf "Fluid_Conductivity: frame %d node %s mobility %g, expected 2.3947\n", frame[2], $1, mu; bad = 1 } }
       END { if (seen != 250) { print "Fluid_Conductivity: " seen " node rows, expected 2 frames of 125"; bad = 1 } exit bad }' \
    "$dir/fluid0DURAVA_results.dat" "$dir/vuzUVORIZ_results.dat" || fail=1
}

# ---- a malformed rate file: every rank stops, the earlier results stay ----
# (the count line of either file; the scattering file also with a table row
# that lacks its cross-section)
while IFS='|' read -r file edit says; do
  dir=$work/malformed_np$ranks
  prepare "$dir"
  sed -i "$edit" "$dir/$file"
  echo "earlier" >"$dir/simple_plot_fem.dat"
  echo "earlier" >"$dir/fluid0DURAVA_results.dat"
  run "$dir" "$ranks"
  rc=$?
  [ "$rc" -eq 1 ] || { echo "malformed $file ($edit): exit code $rc, expected 1"; fail=1; }
  grep -q "$says" "$dir/stdout.txt" "$dir/durava.out" 2>/dev/null ||
    { echo "malformed $file ($edit): no message naming \"$says\""; tail -5 "$dir/durava.out"; fail=1; }
  for f in simple_plot_fem.dat fluid0DURAVA_results.dat; do
    [ "$(cat "$dir/$f")" = "earlier" ] || { echo "malformed $file ($edit): $f was touched"; fail=1; }
  done
done <<'TABLE'
durava.ionization.rates|s/^Number of Rates 1/Number of Rates one/|durava.ionization.rates line 1
durava.scattering.rates|s/^Number of Rates 1/Number of Rates one/|durava.scattering.rates line 1
durava.scattering.rates|s/^100 1e-19$/100/|durava.scattering.rates line 15
TABLE
exit $fail
