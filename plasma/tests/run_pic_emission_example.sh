#!/usr/bin/env bash
# examples/pic-emission under mpirun (the meshes of examples/pic-sphere):
# every step's emission line has exactly the thermionic cap times the
# sphere's faces (the Richardson count of each face is far above the cap),
# the run ends with 0, and the element and particle numbers agree. On 2 ranks
# also the case's bad surface lines: every rank ends with 1, the message names
# the line, and no result file is written.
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
fail=0
if [ "$ranks" -eq 2 ]; then
  while IFS='|' read -r from to says; do
    dir=$work.refused
    rm -rf "$dir" && cp -r "$work" "$dir" && rm -f "$dir"/*results* "$dir"/durava.out "$dir"/run.log
    sed -i "s/^$from\$/$to/" "$dir/durava.call"
    at=$(grep -n "^$to\$" "$dir/durava.call" | cut -d: -f1)
    (cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np 2 "$program" </dev/null >stdout.txt 2>stderr.txt)
    rc=$?
    [ "$rc" -eq 1 ] || { echo "\"$to\": exit code $rc, expected 1"; fail=1; }
    grep -qF "$says" "$dir/stdout.txt" "$dir/durava.out" 2>/dev/null || { echo "\"$to\": no \"$says\""; fail=1; }
    grep -qF "line $at" "$dir/stdout.txt" "$dir/durava.out" 2>/dev/null || { echo "\"$to\": line $at not named"; fail=1; }
    ls "$dir" | grep -q -i "results" && { echo "\"$to\": a result file was written"; fail=1; }
  done <<'TABLE'
PIC_SEY_Surface 1 = 0|PIC_SEY_Surface 1 = 5|PIC_SEY_Surface material index 5 is outside the 1 materials
PIC_Thermionic_Surface 1 = 2.0 1500 0.5|PIC_Thermionic_Surface 7 = 2.0 1500 0.5|PIC_Thermionic_Surface names boundary 7, but the mesh has boundaries 1 to 2
PIC_Thermionic_Surface 1 = 2.0 1500 0.5|PIC_Thermionic_Surface 1 = 0 1500 0.5|PIC_Thermionic_Surface work function 0 eV is not positive
TABLE
fi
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
  }' "$work/durava.out" || fail=1
exit $fail
