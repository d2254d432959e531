#!/usr/bin/env bash
# A conducting body floating behind kinetic sheath models under mpirun: the
# body of examples/pic-charging in a hydrogen plasma at rest (Te = Ti = 1 eV),
# a model on each of its 48 faces. The particles reaching a face go into its
# model; the charge the model's wall takes is the surface model's hits, and
# the body's potential is the models' wall potential. Checked:
# - each step the surface takes hits from the models;
# - the body floats. A model's wall currents cancel at
#   V - Vp = (kTe/e) ln((ni/ne) sqrt(Ti me/(Te mi))) for the plasma beside its
#   face (Vp, ne, ni, Te, Ti of the element), -3.758 V for the unperturbed
#   plasma; beside this body the ions outnumber the electrons 3 to 8 times
#   (the volume has no space charge, so the body's field pulls the ions in
#   and pushes the electrons out, and the models' reservoirs send their
#   outgoing ions back), which raises the balance by kTe ln(ni/ne). The mean
#   body potential over the last 30 of 150 steps is asserted between -3.758 V
#   and half of it (-2.56 to -2.77 V on 1 to 4 ranks);
# - RANKS ranks float within 15 % of the one-rank run (the models draw from
#   each rank's engine, so runs agree statistically, not draw by draw).
# With "steady" the models are steady ("PIC Sheath Model 1 = 20 0"): the ions
# and the electrons above the sheath drop that reach a face are its surface's
# hits, and the body charges negative (-2.7 to -4.3 V over the run).
# usage: run_pic_sheath_floating.sh MPIEXEC PROGRAM CASE_DIR MESH_DIR WORK_DIR RANKS [ONE_RANK_DIR] [steady]
set -u
mpiexec=$1 program=$2 case_dir=$3 mesh_dir=$4 work=$5 ranks=$6 one=${7:-} mode=${8:-}
fail=0
run() {  # DIR RANKS
  rm -rf "$1"
  mkdir -p "$1"
  cp "$mesh_dir"/durava.pts "$mesh_dir"/durava.elmt "$mesh_dir"/durava.bnd "$mesh_dir"/nodes.dat "$mesh_dir"/mesh.dat \
    "$mesh_dir"/elements_materials.dat "$mesh_dir"/materials_defined.dat "$mesh_dir"/environments.dat "$1"/
  cp "$case_dir"/durava.call "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$case_dir"/timeSteps.dat "$1"/
  [ "$mode" = steady ] && sed -i 's/^PIC Sheath Model 1 = 20 400$/PIC Sheath Model 1 = 20 0/' "$1"/durava.call
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1)
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "the case ends with $rc on $2 ranks"; tail -20 "$1/run.log"; exit 1; }
}
# The mean body potential over the last 30 steps.
floating() { awk 'NR > 120 { v += $2; ++n } END { if (n != 30) exit 1; printf "%.4f\n", v / n }' "$1/simple_plot.dat"; }

dir=$work/np$ranks
run "$dir" "$ranks"
log=$dir/durava.out
if [ "$mode" = steady ]; then
  grep -q '^Sheath models: 48 (0 kinetic)' "$log" || { echo "not one steady model per body face"; fail=1; }
  awk '/^PIC surface hits: / { ++steps; hits += $4 } END { printf "%d hits in %d steps\n", hits, steps; exit !(steps == 150 && hits > 150) }' \
    "$log" || { echo "the steady faces do not charge the surface"; fail=1; }
  awk 'NR > 120 { v += $2; ++n } END { printf "body potential over the last 30 steps: %.4f V\n", v / n; exit !(n == 30 && v / n < -1.0) }' \
    "$dir/simple_plot.dat" || { echo "the body does not charge negative behind steady faces"; fail=1; }
  exit "$fail"
fi
grep -q '^Sheath models: 48 (48 kinetic)' "$log" || { echo "not one kinetic model per body face"; fail=1; }
awk '/^PIC surface hits: / { ++steps; if (!($4 > 0)) { print "step " steps " brings no hit"; bad = 1 } }
  END { exit bad || steps != 150 }' "$log" || { echo "the surface does not take the models' hits every step"; fail=1; }
v=$(floating "$dir") || { echo "fewer than 150 surface steps"; exit 1; }
awk -v v="$v" 'BEGIN { printf "body potential over the last 30 steps: %s V\n", v; exit !(v > -3.758 && v < -1.879) }' ||
  { echo "the body does not float between -3.758 V and half of it"; fail=1; }
if [ "$ranks" -gt 1 ]; then
  if [ -z "$one" ] || [ ! -s "$one/simple_plot.dat" ] || [ "$one/simple_plot.dat" -ot "$program" ]; then
    one=$work/np1
    run "$one" 1
  fi
  v1=$(floating "$one") || { echo "the one-rank run has fewer than 150 surface steps"; exit 1; }
  awk -v a="$v1" -v b="$v" 'BEGIN { d = (b - a) / a; if (d < 0) d = -d; printf "1 rank %s V, this run %s V\n", a, b; exit !(d < 0.15) }' ||
    { echo "the floating potential departs from the one-rank run"; fail=1; }
fi
[ "$fail" -eq 0 ] && echo "pic-sheath-floating on $ranks ranks: passed"
exit "$fail"
