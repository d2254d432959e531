#!/usr/bin/env bash
# The bundled particle case with its flux, drag and track outputs, under
# mpirun, in one of three forms:
#   text: ElmerPost files; every header announces the frames its file holds
#     (50 steps, interval 5: 10), one drag line per drag triangle, the track
#     files of steps 10 .. 50 with at most 20 lines, the log's escaped count;
#   table: the plain layout, with the drag listing under its own names and
#     the surface model's "mesh.dat" left alone;
#   hdf5 / hdf5par: the groups in "DURAVA_results.h5" or in every rank's own
#     file, 10 rows each (h5dump), "/Times/FDTime" with 10 times.
# usage: run_pic_results_example.sh FORM MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
form=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 ranks=$6
fail=0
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
  *) echo "unknown form $form"; exit 2 ;;
esac
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
rc=$?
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
frames() { grep -c '^#time' "$1"; }
case $form in
  text)
    for f in picFLUX_results.dat picDRAG_results.dat; do
      announced=$(head -1 "$dir/$f" | awk '{ print $4 }')
      [ "$announced" = 10 ] && [ "$(frames "$dir/$f")" = 10 ] ||
        { echo "$f announces $announced frames and holds $(frames "$dir/$f")"; fail=1; }
    done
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
