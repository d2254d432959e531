#!/usr/bin/env bash
# The sheath example under mpirun: the sphere case with a kinetic sheath
# model on every sphere face, 20 steps. Every step the totals from the element
# moments equal those from the particles (the particles the models return
# included); the set-up builds one model per sphere face whatever the rank
# count; the sheath step runs each step; the sheath result file holds the
# models' values at the sphere's nodes; and the particle number at the end
# is that of the one-rank run within 3 % (the models draw from each rank's
# engine, so the runs agree statistically, not draw by draw). Without an
# electron species the same case stops at set-up with code 1, naming its line.
# A case with a scattering rate file is checked against the collisionless
# run of the same rank count instead: its ions lose 1 eV per sub-step in the
# models whenever they have 1 eV (the file's sigma N v dt exceeds one there),
# so they cross the sheath with 1-2 eV rather than gaining its few volts of
# drop, and their wall momentum flux, summed over the frames and the sphere's
# nodes, is about 0.6 of the collisionless run's (the speed ratio of 1.5 eV
# to 4 eV): 0.31 to 0.40 on 1 to 4 ranks, asserted below 0.75.
# usage: run_pic_sheath_example.sh MPIEXEC PROGRAM CASE_DIR MESH_DIR WORK_DIR RANKS [ONE_RANK_DIR [COLLISIONLESS_DIR]]
set -u
mpiexec=$1 program=$2 case_dir=$3 mesh_dir=$4 work=$5 ranks=$6 one=${7:-} plain=${8:-}
fail=0
rates=$case_dir/durava.scattering.rates

run() {  # DIR RANKS
  rm -rf "$1"
  mkdir -p "$1"
  cp "$mesh_dir"/durava.pts "$mesh_dir"/durava.elmt "$mesh_dir"/durava.bnd "$1"/
  cp "$case_dir"/durava.call "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
  [ -f "$rates" ] && cp "$rates" "$1"/
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1)
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "the case ends with $rc on $2 ranks"; tail -20 "$1/run.log"; fail=1; }
}

final() { awk '/^By Particles: / { n = $7 } END { print n }' "$1"; }

run "$work/np$ranks" "$ranks"
log=$work/np$ranks/durava.out
awk '
  /^By Elements: / { en = $7; eq = $8; next }
  /^By Particles: / {
    ++steps
    if ($7 != en || $8 != eq) { print "step " steps ": by elements " en " " eq ", by particles " $7 " " $8; bad = 1 }
  }
  /^Sheath Processing: / { ++sheath; if (!($3 > 0)) bad = 1 }
  /^Sheath models: / { models = $3; kinetic = $4 }
  END {
    printf "%d steps, %d sheath lines, %s sheath models %s\n", steps, sheath, models, kinetic
    exit bad || steps != 20 || sheath != 20 || models != 48 || kinetic != "(48"
  }' "$log" || { echo "the sheath run does not hold"; fail=1; }

# The sheath results: in every frame the sphere's 26 nodes, and only they,
# carry a plasma potential and a wall momentum flux from their models (in
# the frames after the first, a step may bring no particle to a node's faces:
# 20 of the 26 then).
awk '/^Current time/ { ++f }
  NF == 15 && $1 ~ /^[0-9]+$/ { for (i = 5; i <= 15; ++i) if ($i != $i + 0 || $i ~ /nan|inf/) bad = 1
    if ($5 != 0) ++plasma[f]; if ($6 != 0 || $7 != 0 || $8 != 0 || $9 != 0 || $10 != 0 || $11 != 0) ++momentum[f] }
  END { if (f < 1) bad = 1
        for (k = 1; k <= f; ++k) if (plasma[k] != 26 || momentum[k] > 26 || momentum[k] < (k == 1 ? 26 : 20)) { printf "sheath frame %d: %d nodes with a plasma potential, %d with a momentum flux, expected 26 (20 after frame 1)\n", k, plasma[k], momentum[k]; bad = 1 }
        exit bad }' "$work/np$ranks/sheathSURFACE_results.dat" || { echo "the sheath results do not hold"; fail=1; }

if [ "$ranks" -ne 1 ]; then
  if [ -z "$one" ] || [ ! -f "$one/durava.out" ]; then one=$work/np1; run "$one" 1; fi
  a=$(final "$one/durava.out") b=$(final "$log")
  awk -v a="$a" -v b="$b" 'BEGIN { d = (b - a) / a; if (d < 0) d = -d; printf "final number: 1 rank %s, this run %s\n", a, b; exit !(d < 0.03) }' ||
    { echo "the particle number departs from the one-rank run"; fail=1; }
fi
if [ -f "$rates" ]; then
  grep -q '^Sheath models colliding by the scattering file: 48$' "$log" || { echo "the models do not collide"; fail=1; }
  flux() {  # FILE -> the ions' wall momentum flux summed over the frames and nodes
    awk 'NF == 15 && $1 ~ /^[0-9]+$/ { i += sqrt($9 * $9 + $10 * $10 + $11 * $11) } END { print i }' "$1"
  }
  if [ -z "$plain" ] || [ ! -f "$plain/sheathSURFACE_results.dat" ]; then
    echo "no collisionless run to compare with in '$plain'"; fail=1
  else
    i0=$(flux "$plain/sheathSURFACE_results.dat") i1=$(flux "$work/np$ranks/sheathSURFACE_results.dat")
    awk -v i0="$i0" -v i1="$i1" 'BEGIN {
      printf "ion wall momentum flux with / without collisions: %g / %g = %.3f\n", i1, i0, i1 / i0
      exit !(i0 > 0 && i1 / i0 < 0.75) }' || { echo "the collisions do not slow the ions as expected"; fail=1; }
  fi
  exit $fail
fi
# Without an electron species the set-up stops on every rank, naming the line.
bad=$work/no-electrons-np$ranks
rm -rf "$bad" && mkdir -p "$bad"
cp "$mesh_dir"/durava.pts "$mesh_dir"/durava.elmt "$mesh_dir"/durava.bnd "$case_dir"/durava.call "$case_dir"/globalSim.dat "$bad"/
printf 'Particle Environments 1 1 1\nEnv 1 10000 1e5 0 0\nDensity\ndensity 1e10\ntemperature 1\nspecies 2 0 1 1\n' >"$bad"/environmentsP.dat
(cd "$bad" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
rc=$?
[ "$rc" -eq 1 ] || { echo "without electrons the run ends with $rc, not 1"; fail=1; }
grep -q '^Error in durava.call line [0-9]* ("PIC Sheath Model 1 = 20 400") (PIC Sheath Model): the sheath model needs an electron species' \
  "$bad"/durava.out || { echo "without electrons the log does not name the sheath line"; fail=1; }
grep -q "^Updating PIC for Iteration" "$bad"/durava.out && { echo "without electrons a step ran"; fail=1; }
exit $fail
