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
# - RANKS ranks log the same hits as one (their charge to rounding: the hits
#   are joined in rank order) and the same surface potentials.
# usage: run_pic_charging_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS [ONE_RANK_DIR]
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 one=${6:-}
fail=0

run() {  # DIR RANKS
  rm -rf "$1"
  mkdir -p "$1"
  cp "$case_dir"/*.dat "$case_dir"/durava.* "$1"/
  rm -f "$1/durava.out"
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
    exit bad || steps != 50 || !(hits < 0)
  }' "$log" || { echo "the hits do not balance the plasma"; fail=1; }

# Surface charge by Gauss against the hits so far, at every surface output.
awk -v dt=1e-7 -v least=5 -f "$(dirname "$0")/surface_charge_by_gauss.awk" \
  "$dir/nodes.dat" "$dir/mesh.dat" "$log" "$dir/tarrowSURF_results.dat" || { echo "the surface charge is not the hits"; fail=1; }

# The field takes the surface potential one step later.
paste -d' ' <(head -n -1 "$dir/simple_plot.dat") <(tail -n +2 "$dir/simple_plot_fem.dat") | awk '
  { ++n; if ($2 != $6) { print "field step " n + 1 ": lowest node " $6 " V, surface " $2 " V"; bad = 1 } }
  END { exit bad || n < 49 }' || { echo "the field does not take the surface potential"; fail=1; }
awk 'NR == 1 && !($2 < 0) { print "the body did not charge negative: " $0; exit 1 }' "$dir/simple_plot.dat" || fail=1

if [ "$ranks" -gt 1 ]; then
  if [ -z "$one" ] || [ ! -s "$one/durava.out" ] || [ "$one/durava.out" -ot "$program" ]; then
    one=$work/np1
    run "$one" 1
  fi
  # The same hits, joined in rank order: their sums differ by rounding only.
  paste -d' ' <(grep "^PIC surface hits: " "$one/durava.out") <(grep "^PIC surface hits: " "$log") | awk '
    { ++n; d = $6 - $13; if (d < 0) d = -d; s = ($6 < 0 ? -$6 : $6)
      if ($4 != $11 || d > 1e-12 * s) { print "step " n ": 1 rank " $4 " hits, " $6 " C; '"$ranks"' ranks " $11 ", " $13; bad = 1 } }
    END { exit bad || n != 50 }' || { echo "the hits differ on 1 and $ranks ranks"; fail=1; }
  paste -d' ' "$one/simple_plot.dat" "$dir/simple_plot.dat" | awk '
    { ++n; d = $2 - $6; if (d < 0) d = -d; if ($1 != $5 || d > 1e-5) { print "surface step " n ": " $0; bad = 1 } }
    END { exit bad || n != 50 }' || { echo "the surface potentials differ on 1 and $ranks ranks"; fail=1; }
fi
[ "$fail" -eq 0 ] && echo "pic-charging on $ranks ranks: passed"
exit "$fail"
