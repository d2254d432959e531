#!/usr/bin/env bash
# examples/pic-kinetics (the meshes of examples/pic-sphere) in one of three
# forms, on 1 to 4 ranks in turn:
#   fluid: the electrons a fluid species at a uniform 11604.525 K beside
#     particle protons ("Models PIC TRUE fluid TRUE"): the set-up takes the
#     fluid's electrons, the kinetics library receives Te = 11604.525 K at
#     every solve (the stand-in's diagnostics line; the reactor's floor is
#     0.5 eV), the deposit is the closed form's and the totals agree on every
#     rank count;
#   hdf5: "HDF5 = True" and then "HDF5Parallel = True": the shared file's
#     group holds one row of k d at the surface nodes per step (h5dump), and
#     every rank's own file the same values at the same coordinates as the
#     one-rank file (same_rank_values.sh);
#   lone: a third kinetic surface of a single box face, so that its elements
#     sit on one rank: the run ends normally (the test's timeout catches a
#     hang) with that face's three nodes at k d of its own reactor's deposit.
# usage: run_pic_kinetics_forms.sh FORM MPIEXEC PROGRAM CASE_DIR MESH_DIR WORK_DIR SAME_RANK_VALUES
set -u
form=$1 mpiexec=$2 program=$3 case_dir=$4 mesh_dir=$5 work=$6 same_rank=$7
rm -rf "$work"
fail=0
steps=$(awk '/^Intervals/ { print $3 }' "$case_dir/durava.call")
dt=$(awk '/^Sizes/ { print $3 }' "$case_dir/durava.call")
# d (m) of one step: SiH4 at x = 0.5 of P = 300 K k 2e19 /m3, s0 = 0.1 onto Si.
d=$(awk -v dt="$dt" 'BEGIN { pi = atan2(0, -1); NA = 6.02214076e23; P = 300 * 1.380649e-23 * 2e19 * 10
  printf "%.16e", 0.1 * 0.5 * P / sqrt(2 * pi * (32.117 / NA) * 1.380649e-16 * 300) * 28.0855 / (2.33 * NA) * dt / 100 }')

prepare() {  # DIR
  mkdir -p "$1"
  cp "$case_dir"/* "$1"/
  rm -f "$1"/README.md
  cp "$mesh_dir"/durava.pts "$mesh_dir"/durava.elmt "$mesh_dir"/durava.bnd "$1"/
}
run() {  # DIR RANKS
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1)
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "$1: the case ends with $rc on $2 ranks"; tail -20 "$1/run.log"; exit 1; }
  grep -q "^No Errors Encountered" "$1/run.log" || { echo "$1: no \"No Errors Encountered\""; fail=1; }
}
# DIR: the per-step etched sums of the log, one a line
etched_sums() { awk '/^Surface chemistry totals:/ { print $6 }' "$1/durava.out"; }

if [ "$form" = fluid ]; then
  # Four steps: the fluid's iterations make each one long.
  steps=4
  for ranks in 1 2 3 4; do
    dir=$work/np$ranks
    prepare "$dir"
    sed -i "s/^Intervals = .*/Intervals = $steps/" "$dir/durava.call"
    printf '%s\n' "Particle Environments 1 1 1" "Env 1 10000 1e5 0 0" "Density" "density 1e10" "temperature 1" \
      "species 2 0 1 1" >"$dir/environmentsP.dat"
    sed -i 's/fluid FALSE/fluid TRUE/' "$dir/globalSim.dat"
    sed -i 's/^Surface PIC env 2$/Surface PIC env 1/' "$dir/durava.kinetic.bnd"
    echo "Electron Background Temp = 0.5" >>"$dir/reactor1.key"
    printf '%s\n' "FluidComps = 1" "1 Fluid_Body = b 1 1 1 1 1 0" "1 Fluid_Body = b 1 1 1 1 1 0" \
      "1 Fluid_Particle_Mass = 9.1093837e-31" "1 Fluid_Particle_Durava = -1" "InitTemp 1 = 11604.525" \
      "InitDens 1 = 9.1093837e-21" "InitVx 1 = 0" "InitVy 1 = 0" "InitVz 1 = 0" "1 Fluid Material x y 1e-5 1e-6" \
      "1 Fluid Material x y 1e-5 1e-6" "1 Temperature x y 11604.525" "1 Temperature x y 11604.525" \
      "1 Density x y Null" "1 Density x y Null" "FluidInter = 50" "FluidStep = 1e-7" "FluidOut = 25" \
      >>"$dir/durava.call"
    run "$dir" "$ranks"
    grep -q "Treating electron as fluid, component 1" "$dir/durava.out" ||
      { echo "np$ranks: the electrons are not taken from the fluid"; fail=1; }
    grep -q "Treating electron as PIC" "$dir/durava.out" && { echo "np$ranks: electrons from the particles"; fail=1; }
    # Two surfaces solved per step by rank 0's reactor 1.
    awk -v steps="$steps" -v r="$ranks" '
      { ++n; for (i = 1; i < NF; ++i) if ($i == "Te") te = $(i + 1)
        if (te != "1.160452500e+04") { printf "np%d solve %d: Te %s, want 1.160452500e+04\n", r, n, te; bad = 1 } }
      END { if (n != 2 * steps) { printf "np%d: %d solves, want %d\n", r, n, 2 * steps; bad = 1 } exit bad }' \
      "$dir/diagnostics_0_0.out" || fail=1
    etched_sums "$dir" >"$dir/etched.txt"
    grep "^Surface chemistry totals:" "$dir/durava.out" | awk '{ print $11 }' >"$dir/sinks.txt"
    [ "$ranks" -eq 1 ] || cmp -s "$work/np1/sinks.txt" "$dir/sinks.txt" ||
      awk 'function abs(x) { return x < 0 ? -x : x }
        NR == FNR { a[FNR] = $1; next } abs($1 - a[FNR]) > 1e-12 * abs(a[FNR]) { print "step " FNR ": sink " $1 ", np1 " a[FNR]; bad = 1 }
        END { exit bad }' "$work/np1/sinks.txt" "$dir/sinks.txt" || { echo "np$ranks: sinks differ from np1"; fail=1; }
  done
  nodes=$(awk '{ for (i = 6; i <= NF; ++i) n[$i] = 1 } END { print length(n) }' "$mesh_dir/durava.bnd")
  awk -v d="$d" -v nodes="$nodes" 'function abs(x) { return x < 0 ? -x : x }
    { want = FNR * d * nodes; if (abs($1 - want) > 1e-12 * want) { print FILENAME " step " FNR ": " $1 ", want " want; bad = 1 } }
    END { exit bad }' "$work"/np*/etched.txt || fail=1
  exit $fail
fi

if [ "$form" = hdf5 ]; then
  surface_nodes=$(awk '{ for (i = 6; i <= NF; ++i) n[$i] = 1 } END { print length(n) }' "$mesh_dir/durava.bnd")
  mesh_nodes=$(wc -l <"$mesh_dir/durava.pts")
  values() { h5dump -m %.17g -d "$2" -y -w 0 "$1" | sed -n '/DATA {/,/^ *}/p' | sed '1d;$d' | tr -s ', ' '\n\n' | grep -v '^$'; }
  # FILE WHAT: the rows of etched0 over every mesh node: row k (from 1)
  # holds k d at the surface nodes and 0 elsewhere.
  closed_form() {
    values "$1" /kineticSURFACE_results/etched0 | awk -v n="$mesh_nodes" -v d="$d" -v on="$surface_nodes" -v w="$2" '
      function abs(x) { return x < 0 ? -x : x }
      { row = int((NR - 1) / n) + 1; if (abs($1) < 1e-300) next
        ++hit[row]; if (abs($1 - row * d) > 1e-12 * row * d) { printf "%s row %d: %s, want %.16e\n", w, row, $1, row * d; bad = 1; exit } }
      END { if (row == 0) { print w ": no rows"; bad = 1 }
            for (k = 1; k <= row; ++k) if (hit[k] != on) { printf "%s row %d: %d nodes at k d, want %d\n", w, k, hit[k], on; bad = 1 }
            exit bad }' || fail=1
  }
  for ranks in 1 2 3 4; do
    dir=$work/shared$ranks
    prepare "$dir"
    echo "HDF5 = True" >>"$dir/durava.call"
    run "$dir" "$ranks"
    f=$dir/DURAVA_results.h5
    h5dump -H -d /kineticSURFACE_results/etched0 "$f" |
      grep -q "SIMPLE { ( $steps, $mesh_nodes ) / ( H5S_UNLIMITED, $mesh_nodes ) }" ||
      { echo "np$ranks: etched0 of $f is not $steps x $mesh_nodes"; h5dump -H "$f" | head -40; fail=1; }
    h5dump -d /kineticSURFACE_results/Flag "$f" >/dev/null 2>&1 || { echo "np$ranks: no Flag in $f"; fail=1; }
    [ -e "$dir/kineticSURFACE_results.dat" ] && { echo "np$ranks: a text file beside the HDF5 group"; fail=1; }
    closed_form "$f" "np$ranks shared"
    # The reactors' inputs are sums over the ranks: the same to rounding.
    paste <(values "$work/shared1/DURAVA_results.h5" /kineticSURFACE_results/etched0) \
      <(values "$f" /kineticSURFACE_results/etched0) | awk -v r="$ranks" 'function abs(x) { return x < 0 ? -x : x }
      abs($1 - $2) > 1e-12 * abs($1) { printf "np%d value %d: %s, np1 %s\n", r, NR, $2, $1; bad = 1; exit } END { exit bad }' ||
      fail=1

    dir=$work/ranks$ranks
    prepare "$dir"
    echo "HDF5Parallel = True" >>"$dir/durava.call"
    run "$dir" "$ranks"
    # Each file's rows run over its "/Mesh/Nodes"; its node values and
    # coordinates alone (the particles' moments depend on the rank count)
    # are compared with one rank's.
    for ((r = 0; r < ranks; ++r)); do
      f=$dir/vuzUVORIZ_results$r.h5
      n=$(h5ls "$f/Mesh/Nodes" | sed -n 's/.*{\([0-9]*\), 3}.*/\1/p')
      h5dump -H -d /kineticSURFACE_results/etched0 "$f" |
        grep -q "SIMPLE { ( $steps, $n ) / ( H5S_UNLIMITED, $n ) }" ||
        { echo "np$ranks: etched0 of $f is not $steps x $n (its /Mesh/Nodes)"; fail=1; }
      h5dump -d /kineticSURFACE_results/Flag "$f" >/dev/null 2>&1 && { echo "np$ranks: a Flag in $f"; fail=1; }
      rm -f "$dir/kinetic$r.h5"
      h5copy -p -i "$f" -o "$dir/kinetic$r.h5" -s /Mesh/Nodes -d /Mesh/Nodes &&
        h5copy -i "$f" -o "$dir/kinetic$r.h5" -s /kineticSURFACE_results -d /kineticSURFACE_results ||
        { echo "np$ranks: cannot copy the kinetic group of $f"; fail=1; }
    done
    if [ "$ranks" -gt 1 ]; then
      bash "$same_rank" "$work/ranks1/kinetic0.h5" "$dir"/kinetic[0-9]*.h5 >"$dir/same.txt" 2>&1 ||
        { echo "np$ranks: per-rank values differ from one rank's:"; head -20 "$dir/same.txt"; fail=1; }
    fi
  done
  # The one-rank file holds every mesh node.
  closed_form "$work/ranks1/vuzUVORIZ_results0.h5" "np1 own file"
  exit $fail
fi

if [ "$form" = lone ]; then
  for ranks in 1 2 3 4; do
    dir=$work/np$ranks
    prepare "$dir"
    # The first box face becomes boundary 3, a kinetic surface of its own
    # reactor, grounded as the walls are.
    awk 'NR == 1 { $2 = 3 } { print }' "$mesh_dir/durava.bnd" >"$dir/durava.bnd"
    sed -i 's/^Boundary 2 = 0.0$/Boundary 2 = 0.0\nBoundary 3 = 0.0/' "$dir/durava.call"
    sed -i 's/^PIC_Loss_Surface 2 = 2 0.0$/&\nPIC_Loss_Surface 3 = 1 0.0\nPIC_Loss_Surface 3 = 2 0.0/' "$dir/durava.call"
    sed -i 's/^Kinetic Surface 2 = Pyrolan$/&\nKinetic Surface 3 = Pyrolan/' "$dir/durava.call"
    printf '%s\n' "Reactor count 2" "reactor1.key" "reactor1.key" "" "Background Environments 1" "300 1e19" "" \
      "Surface species count 2" "Bulk species count 4" "" "Surface PIC env 2 2" "Surface fluid env -1 -1" "" \
      "Bulk PIC env -1 -1 -1 -1" "Bulk fluid env -1 -1 -1 -1" "Bulk background env 1 1 1 1" "" \
      "Surface 1" "Reactor 1" "Surface 2" "Reactor 1" "Surface 3" "Reactor 2" >"$dir/durava.kinetic.bnd"
    run "$dir" "$ranks"
    # etched1 (column 6) is reactor 2's: k d at the face's three nodes only.
    awk -v steps="$steps" -v d="$d" -v r="$ranks" 'function abs(x) { return x < 0 ? -x : x }
      FNR == NR { if (FNR == 1) for (i = 6; i <= NF; ++i) on[$i - 1] = 1; next }
      /^Current time:/ { ++block } $1 ~ /^[0-9]+$/ && NF == 6 && block == steps { want = ($1 in on) ? steps * d : 0
        if (abs($6 - want) > 1e-5 * steps * d) { printf "np%d node %d: etched1 %s, want %.6e\n", r, $1, $6, want; bad = 1 }
        ++rows }
      END { if (rows == 0) { printf "np%d: no node rows of step %d\n", r, steps; bad = 1 } exit bad }' \
      "$mesh_dir/durava.bnd" "$dir/kineticSURFACE_results.dat" || fail=1
    [ "$ranks" -eq 1 ] || cmp -s "$work/np1/kineticSURFACE_results.dat" "$dir/kineticSURFACE_results.dat" ||
      { echo "np$ranks: kineticSURFACE_results.dat differs from np1"; fail=1; }
  done
  exit $fail
fi
echo "unknown form $form"
exit 2
