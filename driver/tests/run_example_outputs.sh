#!/usr/bin/env bash
# Runs the program on a copy of a case with one output mode added to its
# "durava.call" and checks the result files: every HDF5 file the mode calls
# for must exist and read back with h5dump.
# usage: run_example_outputs.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS MODE [BROKEN_RANK]
# MODE: text, serial ("HDF5 =") or perrank ("HDF5Parallel ="). With BROKEN_RANK
# that rank's result path is a directory: every rank must end with code 1.
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 mode=$6 broken=${7:-}
rm -rf "$work"
mkdir -p "$work"
cp -r "$case_dir/." "$work/"
cd "$work"
case "$mode" in
  serial) echo "HDF5 = 6" >>durava.call ;;
  perrank) echo "HDF5Parallel = 1" >>durava.call ;;
esac
if [ -n "$broken" ]; then mkdir -p "vuzUVORIZ_results$broken.h5"; fi
"$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >stdout.txt 2>stderr.txt
rc=$?
fail=0
show() { echo "--- stdout"; cat stdout.txt; echo "--- stderr"; cat stderr.txt; [ -f durava.out ] && { echo "--- durava.out"; cat durava.out; }; }
if [ -n "$broken" ]; then
  if [ "$rc" -ne 1 ]; then echo "exit code $rc, expected 1"; fail=1; fi
  grep -q "vuzUVORIZ_results$broken.h5" stderr.txt || { echo "no message names the broken file"; fail=1; }
  grep -qF "Result File Settings Check Failed" durava.out || { echo "no stop message in the log"; fail=1; }
  # The stop on the control rank names the other rank's cause.
  grep -q "vuzUVORIZ_results$broken.h5" durava.out || { echo "the stop in the log does not name the broken file"; fail=1; }
  [ "$fail" -ne 0 ] && show
  exit $fail
fi
if [ "$rc" -ne 0 ]; then echo "exit code $rc, expected 0"; fail=1; fi
files=()
case "$mode" in
  text) [ -f vuzUVORIZ_results.dat ] || { echo "no vuzUVORIZ_results.dat"; fail=1; }
        # The written field, not only the file: in the last frame every node
        # of the top electrode (z = 1 mm) holds the ramp's final 100 V, every
        # node of the grounded base 0 V, and no node between leaves that range.
        awk '/^Current time:/ { top = base = mid = bad = 0 }
             $1 ~ /^[0-9]+$/ && NF >= 5 {
               z = $4 + 0; v = $5 + 0
               if (z > 0.999e-3) { top++; if (v < 99.9999 || v > 100.0001) bad++ }
               else if (z < 1e-9) { base++; if (v != 0) bad++ }
               else { mid++; if (v < -1e-9 || v > 100.0001) bad++ } }
             END { if (bad || !top || !base || !mid) {
                     printf "last frame: %d top, %d base, %d inner nodes, %d off the expected potential\n", top, base, mid, bad
                     exit 1 } }' vuzUVORIZ_results.dat || fail=1
        # The layers are uniform slabs, so Ez inside the lower one is minus
        # the interface potential over its 0.5 mm; the nodal field there must
        # be it (the consistent projection overshoots to the other sign).
        awk '/^Current time:/ { n = 0; delete ez; vi = 0 }
             $1 ~ /^[0-9]+$/ && NF >= 8 {
               z = $4 + 0
               if (z > 4.99e-4 && z < 5.01e-4) vi = $5 + 0
               if (z > 2.49e-4 && z < 2.51e-4) ez[n++] = $8 + 0 }
             END { want = -vi / 5e-4; bad = 0
                   for (i = 0; i < n; i++) if (ez[i] - want > 1e-3 * -want || want - ez[i] > 1e-3 * -want) bad++
                   if (!n || bad || want >= 0) {
                     printf "lower layer: %d of %d nodes off Ez = %g V/m\n", bad, n, want
                     exit 1 } }' vuzUVORIZ_results.dat || fail=1
        [ -e DURAVA_results.h5 ] && { echo "text output made an HDF5 file"; fail=1; } ;;
  serial) files=(DURAVA_results.h5) ;;
  perrank) for ((r = 0; r < ranks; r++)); do files+=("vuzUVORIZ_results$r.h5"); done ;;
esac
for f in "${files[@]}"; do
  if ! h5dump -H "$f" >/dev/null 2>h5dump.err; then echo "h5dump cannot read $f:"; cat h5dump.err; fail=1; fi
  h5dump -H "$f" | grep -q '"/vuzUVORIZ_results"\|GROUP "vuzUVORIZ_results"' || { echo "$f lacks the field results group"; fail=1; }
done
[ "$fail" -ne 0 ] && show
exit $fail
