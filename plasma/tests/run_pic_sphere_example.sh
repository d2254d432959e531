#!/usr/bin/env bash
# The bundled particle case under mpirun: a conducting sphere in a drifting
# hydrogen plasma, 50 steps. Every step the totals from the element moments
# equal those from the particles (number and charge, to the log's four
# digits); the sphere takes particles (the number falls, the charge turns
# positive as the faster electrons arrive first) while the walls' replacement
# keeps the rest; and every step, whose particles the keyed draws of the
# deterministic run and the refresh's key order make alike, logs the same
# totals on RANKS ranks as on one.
# With MOTION (rows "time fx fy fz" split by ';') the sphere is moved at
# those times ("Mesh_Motion"): every motion runs and the checks above hold
# through it.
# usage: run_pic_sphere_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS [ONE_RANK_DIR [MOTION]]
# ONE_RANK_DIR: the 1-rank run of the same program to compare with, when it
# holds one (else the case is run on one rank here).
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 one=${6:-} motion=${7:-}
fail=0

run() {  # DIR RANKS
  rm -rf "$1"
  mkdir -p "$1"
  cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
  rm -f "$1/durava.out"
  if [ -n "$motion" ]; then
    tr ';' '\n' <<<"$motion" >"$1/motion.dat"
    echo "Mesh_Motion = motion.dat 2" >>"$1/durava.call"
  fi
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1)
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "the case ends with $rc on $2 ranks"; tail -20 "$1/run.log"; fail=1; }
}

run "$work/np$ranks" "$ranks"
log=$work/np$ranks/durava.out
awk '
  /^By Elements: / { n = split($0, w, " "); en = w[7]; eq = w[8]; next }
  /^By Particles: / {
    ++steps
    if ($7 != en || $8 != eq) { print "step " steps ": by elements " en " " eq ", by particles " $7 " " $8; bad = 1 }
    if (steps == 1) { first = $7 }
    last = $7; charge = $8
  }
  END {
    printf "%d steps; number %s -> %s, charge %s C\n", steps, first, last, charge
    exit bad || steps != 50 || !(last < first) || !(charge > 0)
  }' "$log" || { echo "the step totals do not hold"; fail=1; }
grep -q "^Updating PIC for Iteration: 1/" "$log" || { echo "no particle pass ran"; fail=1; }
if [ -n "$motion" ]; then
  moves=$(tr ';' '\n' <<<"$motion" | grep -c .)
  ran=$(grep -c "^Calling Mesh Motion Update" "$log")
  [ "$ran" -eq "$moves" ] || { echo "$ran of $moves mesh motions ran"; fail=1; }
fi
if [ "$ranks" -gt 1 ]; then
  if [ -z "$one" ] || [ ! -s "$one/durava.out" ] || [ "$one/durava.out" -ot "$program" ]; then
    one=$work/np1
    run "$one" 1
  fi
  diff <(grep "^By Particles: " "$one/durava.out") <(grep "^By Particles: " "$log") >"$work/np$ranks/differs.txt" ||
    { echo "the steps' totals differ on 1 rank (<) and $ranks (>):"; head -6 "$work/np$ranks/differs.txt"; fail=1; }
fi
exit $fail
