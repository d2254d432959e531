#!/usr/bin/env bash
# Runs the program on copies of the example case with adaptive layers on its
# base, on 1 to 4 ranks: every run ends with code 0 and writes the same mesh
# files, byte for byte; with "StackUp" the same record. A run whose node file
# cannot be replaced ends with code 1 and leaves the mesh files as they were.
# usage: run_adaptive_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
fail=0
run() {  # dir ranks line [prepare]
  local dir=$work/$1
  mkdir -p "$dir"
  cp -r "$case_dir/." "$dir/"
  echo "$3" >>"$dir/durava.call"
  (cd "$dir" && eval "${4:-true}" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >stdout.txt 2>stderr.txt)
}
for form in "plain:AdaptMesh = True 0.00005 2 1" "deformed:AdaptMesh = True 0.00005 3 1 2|MeshDeformation = True" \
            "stackup:AdaptMesh = True StackUp 0.00005 2 1"; do
  name=${form%%:*} lines=${form#*:}
  for ranks in 1 2 3 4; do
    run "$name$ranks" "$ranks" "$(echo "$lines" | tr '|' '\n')"
    rc=$?
    [ "$rc" -eq 0 ] || { echo "$name on $ranks ranks: exit code $rc"; cat "$work/$name$ranks/durava.out"; fail=1; }
    for f in durava.pts durava.elmt; do
      cmp -s "$work/${name}1/$f" "$work/$name$ranks/$f" || { echo "$name: $f on $ranks ranks differs from 1 rank"; fail=1; }
    done
  done
  [ "$(wc -l <"$work/${name}1/durava.elmt")" -gt "$(wc -l <"$case_dir/durava.elmt")" ] || { echo "$name: no layer"; fail=1; }
done
for ranks in 2 3 4; do
  cmp -s "$work/stackup1/adaptive_stack_up_info.txt" "$work/stackup$ranks/adaptive_stack_up_info.txt" ||
    { echo "stack-up record on $ranks ranks differs"; fail=1; }
done
grep -qx "surface 1 layer 2 body number 4" "$work/stackup1/adaptive_stack_up_info.txt" || { echo "stack-up record:"; cat "$work/stackup1/adaptive_stack_up_info.txt"; fail=1; }
run broken 3 "AdaptMesh = True 0.00005 2 1" "mkdir durava.pts.partial"
rc=$?
[ "$rc" -ne 0 ] || { echo "an unwritable node file: exit code 0"; fail=1; }
grep -q "could not write durava.pts" "$work/broken/durava.out" || { echo "no message names durava.pts"; cat "$work/broken/durava.out"; fail=1; }
grep -q "Adaptive Remeshing Failed" "$work/broken/durava.out" || { echo "no stop message"; fail=1; }
for f in durava.pts durava.elmt; do
  cmp -s "$case_dir/$f" "$work/broken/$f" || { echo "broken run changed $f"; fail=1; }
done
exit $fail
