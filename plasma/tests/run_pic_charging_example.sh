#!/usr/bin/env bash
# The particle model's surface charging under mpirun: a conducting body whose
# faces are the surface model's elements absorbs the particles of a drifting
# hydrogen plasma for 50 steps and floats. Checked:
# - each step the charge the surface model takes from the particles ("PIC
#   surface hits") is the charge the plasma lost ("By Particles:", which
#   starts neutral), to the log's four digits;
# - at each surface output the surface charge, by Gauss's law from the
#   elements' normal fields (sum of eps0 E_n A over "tarrowSURF_results.dat",
#   areas from "nodes.dat" and "mesh.dat"), is the sum of the hits so far, to
#   the file's seven digits: every hit is counted once, none is lost;
# - the field solver takes the body's potential: the lowest node potential of
#   each step is the surface potential of the step before;
# - the surface mesh is what scripts/pic-surface-mesh.py writes from the
#   field mesh, and the surface model's capacitance of the body, its charge
#   over its potential after the first step, is the one
#   surface_mesh_capacitance.py computes from the normal fields of the same
#   48 triangles, to 1e-3 (2.634e-11 F), and within 15 % of the isolated 0.4 m
#   cube's 0.6607 4 pi eps0 a = 2.941e-11 F (the surface model leaves out the
#   grounded walls; the densities' route gives 2.863e-11 F, the centroid
#   fields at the edges the rest; with half the normals inward it was
#   1.431e-11 F);
# - RANKS ranks log the same hits as one (their charge to rounding: the hits
#   are joined in rank order) and the same surface potentials.
# With FORM "fem" the field solver carries the surface ("FEMSOLVER", ground
# body 2, vacuum body 1, two sub-layers of 1 mm coatings, which grow as body
# 3: the aluminium at 1e-6 S/m on half the faces, whose hits enter the
# ground body, a polyimide film on the others, whose hits enter the layers
# under them; 20 steps, node results every fourth): the hits balance the
# plasma as above, and at every node output the charge inside the grounded
# walls by Gauss's law (gauss_at_walls.awk; the plasma's own charge does not
# enter this field) is the sum of the hits before that step, to 1e-7 (1e-8
# is reached): the layers and the body take each hit's charge once. (The
# film's wedges at the cube's edges are warped; given the current over their
# split volume instead of the one the field integrates, they took 1.2e-5
# more.)
# FORM "hybrid" is "fem" with "PIC_Hybrid = True" and an environment of hot
# protons (5e9 m^-3 at 1 keV: no yields on either material) beside the
# particles, 6 steps, node results every step: each step the charge inside
# the walls grows by the hits of the step before plus the environment's
# current e n sqrt(kT / (2 pi m)) (1 - V / T) over the body's 0.96 m^2 and
# the step, V anywhere in the surface potentials of the step and the one
# before (a bracket of 0.1 % at a few volts).
# usage: run_pic_charging_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS [ONE_RANK_DIR] [FORM]
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 one=${6:-} form=${7:-surface}
fail=0
steps=50
layers=false
case $form in fem) steps=20 layers=true ;; hybrid) steps=6 layers=true ;; esac

run() {  # DIR RANKS
  rm -rf "$1"
  mkdir -p "$1"
  cp "$case_dir"/*.dat "$case_dir"/durava.* "$1"/
  rm -f "$1/durava.out"
  python3 "$(dirname "$0")/../../scripts/pic-surface-mesh.py" "$1" 1 Aluminium &&
    cmp -s "$1/mesh.dat" "$case_dir/mesh.dat" && cmp -s "$1/nodes.dat" "$case_dir/nodes.dat" ||
    { echo "the case's surface mesh is not the one scripts/pic-surface-mesh.py writes"; fail=1; }
  if $layers; then
    sed -i '7s/.*/Surface FEMSOLVER/; 8s/^/Ground 2 Vacuum 1 Layers 2 /' "$1/globalSim.dat"
    sed -i 's/^Thickness 0$/Thickness 1e-3/; s/^Conductivity .*/Conductivity 1e-6/; s/^Materials 1/Materials 2/' \
      "$1/materials_defined.dat"
    printf '%s\n' "Material Name Kapton" "Dielectric 3" "Thickness 1e-3" "Conductivity 0" "Z 5" "DeltaMax 0" "EMax 0.3" \
      "b1 -1" "q1 0" "b2 0" "q2 0" "ProtonYield 0" "ProtonMax 140" "Photo 0" "Resistivity 1e16" "Density 1400" \
      "Reserved 0" >>"$1/materials_defined.dat"
    sed -i '1,24s/^Aluminium/Kapton/' "$1/elements_materials.dat"
    sed -i 's/^Body 2 = .*/&\nBody 3 = 0 1/; s/^PIC_Body 2 = \(.*\)/&\nPIC_Body 3 = \1/; s/^Tolerance = .*/Tolerance = 1e-11/
            s/^Intervals = .*/Intervals = 20/; s/^Output = .*/Output = 4/' "$1/durava.call"
  fi
  if [ "$form" = hybrid ]; then
    sed -i 's/^Intervals = .*/Intervals = 6/; s/^Output = .*/Output = 1/; s/^PIC_Body 3 = .*/&\nPIC_Hybrid = True/' \
      "$1/durava.call"
    printf '%s\n' "SEY_Form 1" "Environments 1 0 0 0 00" "Protons" "Density 5e9" "Temperature 1000" \
      "Species 2 0 1 1" >"$1/environments.dat"
  fi
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1)
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "the case ends with $rc on $2 ranks"; tail -20 "$1/run.log"; fail=1; }
}

dir=$work/np$ranks
run "$dir" "$ranks"
log=$dir/durava.out
awk '
  /^By Particles: / { plasma = $8 + 0 }
  /^PIC surface hits: / {
    ++steps; hits += $6
    d = plasma + hits; scale = (plasma < 0 ? -plasma : plasma) + 1e-30
    if (d < 0) d = -d
    if (d > 1e-3 * scale) { printf "step %d: the plasma lost %g C, the surface took %g C\n", steps, plasma, -hits; bad = 1 }
  }
  END {
    printf "%d steps; the surface took %g C\n", steps, hits
    exit bad || steps != '"$steps"' || !(hits < 0)
  }' "$log" || { echo "the hits do not balance the plasma"; fail=1; }

if [ "$form" = hybrid ]; then
  # Step by step: the field of step k holds the hits of the steps before it
  # and the environment's current of every step after the first.
  awk -v wall=2 -f "$(dirname "$0")/gauss_at_walls.awk" "$dir/durava.pts" "$dir/durava.elmt" "$dir/durava.bnd" \
    "$dir/vuzUVORIZ_results.dat" | awk -v dt=1e-7 -v area=0.96 -v n=5e9 -v T=1000 '
    BEGIN { e = 1.602176634e-19; j0 = e * n * sqrt(e * T / (2 * 3.14159265358979 * 1.67262192369e-27)) }
    FILENAME ~ /durava.out$/ { if ($0 ~ /^PIC surface hits: /) hit[++s] = $6; next }
    FILENAME ~ /simple_plot.dat$/ { low[FNR] = $2; high[FNR] = $3; next }
    { k = int($1 / dt + 0.5); Q[k] = $2 }
    END {
      for (k = 2; k in Q; ++k) {
        lo = low[k] < low[k - 1] ? low[k] : low[k - 1]; hi = high[k] > high[k - 1] ? high[k] : high[k - 1]
        env = j0 * area * dt * (1 - 0.5 * (lo + hi) / T); tol = j0 * area * dt * (0.5 * (hi - lo) / T + 1e-4)
        d = Q[k] - Q[k - 1] - env - hit[k - 1]
        printf "step %d: %.7g C more inside the walls, environment %.7g C, hits %.7g C, off %.3g (bound %.3g)\n",
          k, Q[k] - Q[k - 1], env, hit[k - 1], d, tol
        if (d > tol || d < -tol) bad = 1
        ++checked; hits += hit[k - 1]; tols += tol
      }
      # The hits are well above what the bound lets through.
      exit bad || checked < 5 || !(-hits > 10 * tols)
    }' "$log" "$dir/simple_plot.dat" - || { echo "the field does not take the environment current and the hits"; fail=1; }
elif $layers; then
  # The field of step k holds the hits of the steps before it.
  awk -v wall=2 -f "$(dirname "$0")/gauss_at_walls.awk" "$dir/durava.pts" "$dir/durava.elmt" "$dir/durava.bnd" \
    "$dir/vuzUVORIZ_results.dat" | awk -v dt=1e-7 '
    FILENAME ~ /durava.out$/ { if ($0 ~ /^PIC surface hits: /) { sum += $6; upto[++s] = sum }; next }
    { k = int($1 / dt + 0.5); q = upto[k - 1] + 0; ++frames
      d = $2 - q; if (d < 0) d = -d
      if (d > 1e-7 * (q < 0 ? -q : q) + 1e-20) { printf "at %g s (step %d): %.7g C inside the walls, the hits before it %.7g C\n", $1, k, $2, q; bad = 1 }
      if (q < 0) ++charged }
    END { printf "%d node outputs balanced against the hits\n", frames; exit bad || frames < 5 || charged < 4 }' "$log" - ||
    { echo "the field's charge is not the hits"; fail=1; }
else

# Surface charge by Gauss against the hits so far, at every surface output.
awk -v dt=1e-7 -v least=5 -f "$(dirname "$0")/surface_charge_by_gauss.awk" \
  "$dir/nodes.dat" "$dir/mesh.dat" "$log" "$dir/tarrowSURF_results.dat" || { echo "the surface charge is not the hits"; fail=1; }

# The field takes the surface potential one step later.
paste -d' ' <(head -n -1 "$dir/simple_plot.dat") <(tail -n +2 "$dir/simple_plot_fem.dat") | awk '
  { ++n; if ($2 != $6) { print "field step " n + 1 ": lowest node " $6 " V, surface " $2 " V"; bad = 1 } }
  END { exit bad || n < 49 }' || { echo "the field does not take the surface potential"; fail=1; }
fi
awk 'END { if (!($2 < 0)) { print "the body did not charge negative: " $0; exit 1 } }' "$dir/simple_plot.dat" || fail=1
if ! $layers; then
  python3 "$(dirname "$0")/surface_mesh_capacitance.py" "$dir" | awk -v bem=1 '
    FILENAME == "-" { if ($0 ~ /normal field/) bem = $NF; next }
    FILENAME ~ /durava.out$/ { if ($0 ~ /^PIC surface hits: / && !q) q = $6; next }
    FNR == 1 { c = q / $2; cube = 0.6607 * 4 * 3.14159265358979 * 8.8541878128e-12 * 0.4
      printf "capacitance %.4e F, of the mesh %.4e F, isolated cube %.4e F\n", c, bem, cube
      d = c / bem - 1; exit !(d < 1e-3 && d > -1e-3 && c > 0.85 * cube && c < 1.05 * cube) }' \
    - "$log" "$dir/simple_plot.dat" ||
    { echo "the surface model's capacitance is not the cube's"; fail=1; }
fi

if [ "$ranks" -gt 1 ]; then
  if [ -z "$one" ] || [ ! -s "$one/durava.out" ] || [ "$one/durava.out" -ot "$program" ]; then
    one=$work/np1
    run "$one" 1
  fi
  # The same hits, joined in rank order: their sums differ by rounding only.
  paste -d' ' <(grep "^PIC surface hits: " "$one/durava.out") <(grep "^PIC surface hits: " "$log") | awk '
    { ++n; d = $6 - $13; if (d < 0) d = -d; s = ($6 < 0 ? -$6 : $6)
      if ($4 != $11 || d > 1e-12 * s) { print "step " n ": 1 rank " $4 " hits, " $6 " C; '"$ranks"' ranks " $11 ", " $13; bad = 1 } }
    END { exit bad || n != '"$steps"' }' || { echo "the hits differ on 1 and $ranks ranks"; fail=1; }
  paste -d' ' "$one/simple_plot.dat" "$dir/simple_plot.dat" | awk '
    { ++n; d = $2 - $6; if (d < 0) d = -d; if ($1 != $5 || d > 1e-5) { print "surface step " n ": " $0; bad = 1 } }
    END { exit bad || n < '"$steps"' }' || { echo "the surface potentials differ on 1 and $ranks ranks"; fail=1; }
fi
[ "$fail" -eq 0 ] && echo "pic-charging ($form) on $ranks ranks: passed"
exit "$fail"
