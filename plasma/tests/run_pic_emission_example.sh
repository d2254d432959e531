#!/usr/bin/env bash
# examples/pic-emission under mpirun (the meshes of examples/pic-sphere):
# every step's emission line has exactly the thermionic cap times the
# sphere's faces (the Richardson count of each face is far above the cap),
# the run ends with 0, and the element and particle numbers agree.
# usage: run_pic_emission_example.sh MPIEXEC PROGRAM CASE_DIR MESH_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 mesh_dir=$4 work=$5 ranks=$6
rm -rf "$work"
mkdir -p "$work"
cp "$case_dir"/durava.call "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$case_dir"/materials_defined.dat "$work"/
cp "$mesh_dir"/durava.pts "$mesh_dir"/durava.elmt "$mesh_dir"/durava.bnd "$work"/
(cd "$work" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
rc=$?
[ "$rc" -eq 0 ] || { echo "the case ends with $rc on $ranks ranks"; tail -20 "$work/run.log"; exit 1; }
faces=$(awk '$2 == 1' "$work/durava.bnd" | wc -l)
cap=$(awk '/^PIC_Thermionic_Threshold/ { print $3 }' "$work/durava.call")
awk -v want=$((faces * cap)) '
  function abs(x) { return x < 0 ? -x : x }
  /^PIC emission / { ++n; if (abs($8 - want) > 1e-9 * want) { print "step " n ": thermionic " $8 ", want " want; bad = 1 } }
  /^By Elements: / { en = $7; next }
  /^By Particles: / { ++s; if (abs($7 - en) > 2e-3 * abs($7)) { print "step " s ": numbers " en " and " $7; bad = 1 } }
  END {
    if (n != 50) { print n " emission lines, want 50"; bad = 1 }
    if (s != 50) { print s " steps, want 50"; bad = 1 }
    if (!bad) print "thermionic " want " electrons per step over " n " steps; numbers agree"
    exit bad
  }' "$work/durava.out"
