#!/usr/bin/env bash
# The bundled particle case with its flux, drag and track outputs, under
# mpirun, in one of three forms:
#   text: ElmerPost files; every header announces the frames its file holds
#     (50 steps, interval 5: 10), flux onto the sphere, one drag line per drag triangle, the track
#     files of steps 10 .. 50 with at most 20 lines, the log's escaped count;
#   table: the plain layout, with the drag listing under its own names and
#     the surface model's "mesh.dat" left alone;
#   hdf5 / hdf5par: the groups in "DURAVA_results.h5" or in every rank's own
#     file, 10 rows each (h5dump), "/Times/FDTime" with 10 times;
#   broken: "picFLUX_results.dat" is a directory: the run stops at set-up on
#     every rank with code 1 and names it (the test's timeout catches a hang);
#   ranks: one step with flux and drag, whose particles the keyed draws make
#     alike on any rank count: the flux and drag rows of RANKS ranks equal
#     those of one rank (to 1e-9 of the largest value: the sums over the
#     ranks add in another order); every rank's own file holds, node by node
#     at the same coordinates, the values of one rank's own file in every
#     node series (same_rank_values.sh);
#   cycles: "Fluid Cycles = True" over windows of one and of five steps: the
#     cycle file announces the frames it holds (the windows), a one-step
#     window's densities and temperatures are the step's own moments, a
#     five-step window the mean of its five one-step windows; the HDF5
#     groups hold a row per window; a zero window is refused (code 1);
#   both: "Fluid Cycles = True" with the fluid model beside the particles:
#     the fluid's cycle file announces and holds its windows, carries the
#     electrons' node moments, and averages them over five-step windows.
# usage: run_pic_results_example.sh FORM MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
form=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 ranks=$6
fail=0
# FILE K: the rows of frame K; FILE: its number of frames
frame() { awk -v k="$2" '/^#time/ { ++f; next } f == k' "$1"; }
frames() { grep -c '^#time' "$1"; }
# The cycle files of the one-step and five-step runs ("step" and "five" +
# RANKS) announce and hold their 50 and 10 windows.
windows_announced() {
  local w f announced
  for w in step:50 five:10; do
    f=$work/${w%:*}$ranks/cycle0DURAVA_results.dat
    announced=$(head -1 "$f" | awk '{ print $4 }')
    [ "$announced" = "${w#*:}" ] && [ "$(frames "$f")" = "${w#*:}" ] ||
      { echo "$f announces $announced frames and holds $(frames "$f"), ${w#*:} windows"; fail=1; }
  done
}
# PIC_FRAME CYCLE_FRAME PIC_COLUMNS CYCLE_COLUMNS SCALES TOLERANCES: in the
# "step" run, the listed columns of a frame of the particle result file
# equal those of a frame of the cycle file times their scales, each to its
# relative tolerance, over 343 rows, the first column not all 0.
same_moments() {
  pick() { awk -v c="$1" -v f="${2:-}" 'BEGIN { CONVFMT = "%.9e"; n = split(c, k, " "); split(f, x, " ") }
    { l = ""; for (i = 1; i <= n; ++i) l = l (x[i] == "" ? $(k[i]) : $(k[i]) * x[i]) " "; print l }'; }
  paste -d ' ' <(frame "$work/step$ranks/picDURAVA_results.dat" "$1" | pick "$3") \
    <(frame "$work/step$ranks/cycle0DURAVA_results.dat" "$2" | pick "$4" "$5") | awk -v p="$1:$2" -v tol="$6" '
    function abs(x) { return x < 0 ? -x : x }
    BEGIN { n = split(tol, t, " ") }
    { ++rows; if ($1 != 0) ++nz
      for (i = 1; i <= n; ++i) if (abs($i - $(i + n)) > t[i] * abs($i) + 1e-300) { print "frames " p " row " NR ": " $0; bad = 1; break } }
    END { if (rows != 343 || nz == 0) { print "frames " p ": " rows " rows, " nz " with density"; bad = 1 } exit bad }' || fail=1
}
# COLUMNS NONZERO...: each five-step window is the mean of the five one-step
# windows it spans, in every one of its COLUMNS of 343 rows (to 1e-5 of the
# column's largest value); the NONZERO columns hold a value other than 0.
window_means() {
  awk -v cols="$1" -v nonzero="${*:2}" '
    function abs(x) { return x < 0 ? -x : x }
    FNR == 1 { ++file; f = 0; next }
    /^#time/ { ++f; r = 0; next }
    f == 0 { next }
    file == 1 { ++r; for (i = 1; i <= NF; ++i) { s[int((f - 1) / 5) + 1, r, i] += $i / 5; if (abs($i) > m[i]) m[i] = abs($i) } next }
    { ++r; for (i = 1; i <= NF; ++i) { a = s[f, r, i]; ++checked
        if (abs(a - $i) > 1e-5 * m[i]) { print "window " f " row " r " column " i ": " $i ", steps " a; bad = 1 } } }
    END { if (checked != 10 * 343 * cols) { print checked " values checked"; bad = 1 }
          n = split(nonzero, z, " "); for (i = 1; i <= n; ++i) if (m[z[i]] == 0) { print "column " z[i] " is 0"; bad = 1 }
          exit bad }' \
    "$work/step$ranks/cycle0DURAVA_results.dat" "$work/five$ranks/cycle0DURAVA_results.dat" || fail=1
}
if [ "$form" = ranks ]; then
  one() {  # DIR RANKS [HDF5 LINE]
    rm -rf "$1"; mkdir -p "$1"
    cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
    sed -i 's/^Intervals = .*/Intervals = 1/' "$1/durava.call"
    printf 'PIC_Flux = True 1\nPIC_Drag = True 1\n%s\n' "${3:-HDF5 = True}" >>"$1/durava.call"
    (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1) ||
      { echo "the case ends with $? on $2 ranks"; tail -20 "$1/run.log"; exit 1; }
  }
  one "$work/np1" 1
  one "$work/np$ranks" "$ranks"
  values() { h5dump -d "$2" -y -w 0 "${3:-$1/DURAVA_results.h5}" | sed -n '/DATA {/,/}/p' | tr -s ', ' '\n\n' | grep -E '^-?[0-9]'; }
  # The drag triangles come in rank blocks: their rows are matched by the
  # triangles' nodes ("/Mesh/DragElements").
  keyed() {  # DIR DATASET
    if [ "${2#/picDRAG}" != "$2" ]; then
      paste <(values "$1" /Mesh/DragElements | paste - - - - - | awk '{ print $2 "-" $3 "-" $4 }') <(values "$1" "$2") |
        sort | awk '{ print $2 }'
    else
      values "$1" "$2"
    fi
  }
  for d in /picFLUX_results/Flux0 /picFLUX_results/Flux2 /picDRAG_results/DCoeff0_x /picDRAG_results/DCoeff1_z; do
    paste <(keyed "$work/np1" "$d") <(keyed "$work/np$ranks" "$d") | awk -v d="$d" '
      function abs(x) { return x < 0 ? -x : x }
      { a[NR] = $1; b[NR] = $2; if (abs($1) > m) m = abs($1); if (abs($1) > 0) nz++ }
      END {
        for (i = 1; i <= NR; ++i) if (abs(a[i] - b[i]) > 1e-9 * m) { print d " value " i ": " a[i] " on 1 rank, " b[i]; bad = 1 }
        if (NR == 0 || nz == 0) { print d ": no values"; bad = 1 }
        exit bad
      }' || fail=1
  done
  # Every rank's own file, with a one-step RF-cycle window as well: each of
  # its node series (field, particle moments, flux, cycle means), matched by
  # the node coordinates of its "/Mesh/Nodes", equals one rank's own file.
  cycles=$'HDF5Parallel = True\nFluid Cycles = True\nFluid Cycle Time = 1e-7'
  one "$work/np1par" 1 "$cycles"
  one "$work/np${ranks}par" "$ranks" "$cycles"
  h5ls "$work/np1par/vuzUVORIZ_results0.h5/piccycleDURAVA_results/Cycle1/Density" >/dev/null ||
    { echo "no cycle means in the rank's own file"; fail=1; }
  bash "${BASH_SOURCE%/*}/same_rank_values.sh" "$work/np1par/vuzUVORIZ_results0.h5" \
    "$work/np${ranks}par"/vuzUVORIZ_results*.h5 || fail=1
  exit $fail
fi
if [ "$form" = cycles ]; then
  run() {  # DIR PERIOD [LINE]: the run's exit code
    rm -rf "$1"; mkdir -p "$1"
    cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
    # The ElmerPost text layout takes the place of the HDF5 files.
    [ -z "${3:-}" ] && sed -i '1s/$/ ELMER_OUT/' "$1/globalSim.dat"
    printf 'Fluid Cycles = True\nFluid Cycle Time = %s\n%s\n' "$2" "${3:-}" >>"$1/durava.call"
    (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
  }
  one() { run "$@" || { echo "the case ends with $? on $ranks ranks (period $2)"; tail -20 "$1/run.log"; exit 1; }; }
  # A window of no length is refused naming its line, on every rank.
  run "$work/zero$ranks" 0
  rc=$?
  [ "$rc" -eq 1 ] && grep -q 'durava.call line [0-9]*: "Fluid Cycle Time = 0".*above 0 s' "$work/zero$ranks/run.log" ||
    { echo "a zero window ends with $rc"; tail -5 "$work/zero$ranks/run.log"; fail=1; }
  # The HDF5 groups hold one row per window.
  one "$work/h5$ranks" 5e-7 "HDF5 = True"
  for d in Cycle1/Density Cycle2/Temp Potential; do
    h5dump -H -d "/piccycleDURAVA_results/$d" "$work/h5$ranks/DURAVA_results.h5" | grep -q 'SIMPLE { ( 10, 343 )' ||
      { echo "/piccycleDURAVA_results/$d: not 10 rows of 343 nodes"; fail=1; }
  done
  # Windows of one step (50 frames) and of five (10 frames).
  one "$work/step$ranks" 1e-7
  one "$work/five$ranks" 5e-7
  windows_announced
  # A one-step window is the step's own moments: the particle result file's
  # frames (steps 1 and 26) carry them, species 0 in columns 7 (density) and
  # 11 (temperature), species 1 in 12 and 16. Its temperatures use the full
  # electronvolt, the cycle file the format's 6.242e18 per joule: 1e-4.
  same_moments 1 1 "7 11 12 16" "2 3 4 5" "" "1e-6 1e-4 1e-6 1e-4"
  same_moments 2 26 "7 11 12 16" "2 3 4 5" "" "1e-6 1e-4 1e-6 1e-4"
  # A five-step window is the mean of the five one-step frames it spans,
  # every column (potential, densities, temperatures).
  window_means 5 1 2 3 4 5
  exit $fail
fi
if [ "$form" = both ]; then
  # The particle case with one fluid ion species beside it (no charge of its
  # own in the field): the fluid model's windows own the cycle files.
  run() {  # DIR PERIOD [LINE]
    rm -rf "$1"; mkdir -p "$1"
    cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
    sed -i 's/fluid FALSE/fluid TRUE/' "$1/globalSim.dat"
    [ -z "${3:-}" ] && sed -i '1s/$/ ELMER_OUT/' "$1/globalSim.dat"
    printf '%s\n' "FluidComps = 1" "1 Fluid_Body = b 1 1 1 1 1 0" "1 Fluid_Body = b 1 1 1 1 1 0" \
      "1 Fluid_Particle_Mass = 1.67e-27" "1 Fluid_Particle_Durava = 1" "InitTemp 1 = 1e4" "InitDens 1 = 1e-17" \
      "InitVx 1 = 0" "InitVy 1 = 0" "InitVz 1 = 0" "1 Fluid Material x y 1e-5 1e-6" "1 Fluid Material x y 1e-5 1e-6" \
      "1 Temperature x y 1e4" "1 Temperature x y Null" "1 Density x y Null" "1 Density x y Null" \
      "FluidInter = 50" "FluidStep = 1e-7" "FluidOut = 25" "Fluid Cycles = True" "Fluid Cycle Time = $2" "${3:-}" \
      >>"$1/durava.call"
    (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1) ||
      { echo "the case ends with $? on $ranks ranks (period $2)"; tail -20 "$1/run.log"; exit 1; }
  }
  run "$work/step$ranks" 1e-7
  run "$work/five$ranks" 5e-7
  windows_announced
  # A one-step window's electron columns (9: density, 10: temperature in J)
  # are the electrons' node moments of the particle step before the fluid
  # step: the particle result frames (steps 1 and 26) hold them in columns 7
  # and 11 (in electronvolts).
  same_moments 1 2 "7 11" "9 10" "1 6.241509074e18" "1e-6 1e-5"
  same_moments 2 27 "7 11" "9 10" "1 6.241509074e18" "1e-6 1e-5"
  # A five-step window is the mean of the five one-step windows it spans, in
  # all ten columns; the potential and the electron columns are not 0.
  window_means 10 8 9 10
  # With an HDF5 line the cycle file stays text and the particle model
  # writes no cycle group of its own.
  run "$work/h5$ranks" 5e-7 "HDF5 = True"
  [ "$(grep -c '^Current time: ' "$work/h5$ranks/cycle0DURAVA_results.dat")" = 10 ] || { echo "HDF5: not 10 cycle blocks"; fail=1; }
  h5ls "$work/h5$ranks/DURAVA_results.h5/piccycleDURAVA_results" >/dev/null 2>&1 && { echo "a particle cycle group beside the fluid's"; fail=1; }
  exit $fail
fi
dir=$work/np$ranks
rm -rf "$dir"
mkdir -p "$dir"
cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$dir"/
printf 'PIC_Flux = True 5\nPIC_Drag = True 2\nPIC_Track_Out = True 10 20\n' >>"$dir/durava.call"
case $form in
  text) sed -i '1s/$/ ELMER_OUT/' "$dir/globalSim.dat" ;;
  table) echo "a surface mesh the run must not touch" >"$dir/mesh.dat" ;;
  hdf5) echo "HDF5 = True" >>"$dir/durava.call" ;;
  hdf5par) echo "HDF5Parallel = True" >>"$dir/durava.call" ;;
  broken) mkdir "$dir/picFLUX_results.dat" ;;
  *) echo "unknown form $form"; exit 2 ;;
esac
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
rc=$?
if [ "$form" = broken ]; then
  [ "$rc" -eq 1 ] || { echo "the run with a broken result path ends with $rc"; tail -20 "$dir/run.log"; exit 1; }
  grep -q 'picFLUX_results.dat\" cannot be made' "$dir/run.log" "$dir/durava.out" 2>/dev/null ||
    { echo "the stop does not name the file"; tail -20 "$dir/run.log"; exit 1; }
  exit 0
fi
[ "$rc" -eq 0 ] || { echo "the case ends with $rc on $ranks ranks"; tail -20 "$dir/run.log"; exit 1; }
grep -q "Particle-in-Cell Model 'Escaped Particles': [0-9]" "$dir/durava.out" || { echo "no escaped count"; fail=1; }
for s in 10 20 30 40 50; do
  f=$dir/PIC_track_${s}_.dat
  [ -f "$f" ] || { echo "no $f"; fail=1; continue; }
  n=$(wc -l <"$f")
  [ "$n" -ge 1 ] && [ "$n" -le 20 ] || { echo "$f holds $n lines"; fail=1; }
  grep -qv '^\(e- \|proton \)' "$f" && { echo "$f: a line without its species"; fail=1; }
done
[ -f "$dir/PIC_track_5_.dat" ] && { echo "a track file off its interval"; fail=1; }
case $form in
  text)
    for f in picFLUX_results.dat picDRAG_results.dat; do
      announced=$(head -1 "$dir/$f" | awk '{ print $4 }')
      [ "$announced" = 10 ] && [ "$(frames "$dir/$f")" = 10 ] ||
        { echo "$f announces $announced frames and holds $(frames "$dir/$f")"; fail=1; }
    done
    # The sphere (a barred body) takes particles: its nodes carry flux.
    nz=$(awk '/^#time/ { t = 1; next } t { for (i = 1; i <= NF; ++i) if ($i + 0 != 0) ++n } END { print n + 0 }' \
      "$dir/picFLUX_results.dat")
    [ "$nz" -gt 0 ] || { echo "no flux onto the sphere"; fail=1; }
    m=$(head -1 "$dir/picDRAG_results.dat" | awk '{ print $1 }')
    lines=$(awk '/^#time/ { ++t; next } t == 1 { ++n } END { print n + 0 }' "$dir/picDRAG_results.dat")
    [ "$m" -gt 0 ] && [ "$lines" = "$m" ] || { echo "drag: $m triangles, $lines lines in a frame"; fail=1; } ;;
  table)
    [ "$(cat "$dir/mesh.dat")" = "a surface mesh the run must not touch" ] || { echo "mesh.dat was touched"; fail=1; }
    [ -f "$dir/nodes.dat" ] && { echo "nodes.dat was written"; fail=1; }
    [ -s "$dir/picDRAG_mesh.dat" ] && [ -s "$dir/picDRAG_nodes.dat" ] || { echo "no drag listing"; fail=1; }
    [ "$(grep -c '^Current time: ' "$dir/picFLUX_results.dat")" = 10 ] || { echo "flux: not 10 blocks"; fail=1; } ;;
  hdf5|hdf5par)
    files=$dir/DURAVA_results.h5
    [ "$form" = hdf5par ] && files=$(ls "$dir"/vuzUVORIZ_results*.h5)
    [ "$form" = hdf5par ] && [ "$(echo "$files" | wc -l)" != "$ranks" ] && { echo "not one file per rank"; fail=1; }
    for f in $files; do
      h5dump -d /Times/FDTime -H "$f" | grep -q 'SIMPLE { ( 10 ) / ( H5S_UNLIMITED ) }' || { echo "$f: FDTime"; fail=1; }
      h5dump -d /picFLUX_results/Flux0 -H "$f" | grep -q 'SIMPLE { ( 10, ' || { echo "$f: Flux0"; fail=1; }
    done
    ls "$dir"/*.dat 2>/dev/null | grep -q 'pic\(FLUX\|DRAG\)_results.dat' && { echo "a text file with HDF5"; fail=1; } ;;
esac
exit $fail
