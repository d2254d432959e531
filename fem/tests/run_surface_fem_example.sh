#!/usr/bin/env bash
# The bundled case of surface charging carried by the field solver under
# mpirun: a floating aluminium plate, half of it under a polyimide film, in a
# hydrogen plasma of density n and temperature T, 1 m below a grounded
# electrode. Its surface currents are the thermal proton current, raised by
# (1 - V / T), less the thermal electron current, reduced by exp(V / T):
# J(V) = Ji ((1 - V / T) - sqrt(mp / me) exp(V / T)), Ji = e n sqrt(e T / (2 pi mp)).
# - Bare (every element aluminium) and stepped by 10 us, the plate charges as
#   C dV/dt = J(V) with the parallel-plate C = eps0 / (1 m - coating): within
#   3 % of that curve over its first millisecond, and then floats where
#   J(V) = 0, to 1e-5.
# - As bundled, the film's edge meets the plate's conducting coating: plate
#   and film float within 1e-4 (relative, 2.5e-4 V) of the root of J(V) = 0,
#   and the run writes "simple_plot.dat" and "tarrowSURF_results.dat" on
#   RANKS ranks as on one (every number to 1e-6 of its size), and the same
#   node potentials to 1e-5 V.
# usage: run_surface_fem_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0
n=$(awk '$1 == "Density" { print $2; exit }' "$case_dir/environments.dat")
T=$(awk '$1 == "Temperature" { print $2; exit }' "$case_dir/environments.dat")
coating=$(awk '$1 == "Thickness" { print $2; exit }' "$case_dir/materials_defined.dat")
constants='e = 1.602176634e-19; mp = 1.6726219e-27; me = 9.10938356e-31; eps0 = 8.8541878128e-12
  r = sqrt(mp / me); Ji = e * n * sqrt(e * T / (2 * 3.14159265358979 * mp))
  lo = -20; hi = 0
  for (i = 0; i < 200; ++i) { m = (lo + hi) / 2; if (r * exp(m) - (1 - m) > 0) hi = m; else lo = m }
  V = T * (lo + hi) / 2'

run() {  # run DIR N [bare]
  rm -rf "$1" && mkdir -p "$1" && cp -r "$case_dir/." "$1/"
  if [ "${3:-}" = bare ]; then
    sed -i 's/^Kapton /Aluminium /' "$1/elements_materials.dat"
    # 10 us steps through the charging, then the bundled ones; a plate body
    # that conducts enough to be one potential within a step.
    sed -i 's/^Intervals = .*/Intervals = 100 100/; s/^Sizes = .*/Sizes = 1e-5 1e-3/; s/^Output = .*/Output = 10 10/
            s/^Material 1 = 1.0 [^ ]*/Material 1 = 1.0 1e-6/' "$1/durava.call"
    printf 'First Step 1e-5\nLargest Step 1e-5\nNumber Steps 100\nEnd Time 1e-3\nSolver: 0 1e-6 0 2\n' >"$1/timeSteps.dat"
  fi
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >stdout.txt 2>stderr.txt)
  local rc=$?
  if [ "$rc" -ne 0 ]; then echo "$1 on $2 ranks: exit code $rc"; tail -20 "$1/durava.out"; fail=1; fi
  for line in "Surface Charging FEM" "Surface Charging Exiting Correctly" "FEM Solver Exiting Correctly"; do
    grep -q "$line" "$1/durava.out" || { echo "$1: no line \"$line\""; fail=1; }
  done
}
near() {  # near LABEL TOLERANCE VALUE...: each value within TOLERANCE (relative) of the floating potential
  local label=$1 tol=$2
  shift 2
  awk -v n="$n" -v T="$T" -v tol="$tol" -v label="$label" -v values="$*" "BEGIN { $constants"'
    k = split(values, f, " ")
    bad = k == 0
    for (i = 1; i <= k; ++i) { d = f[i] - V; if (d < 0) d = -d; if (d > tol * (V < 0 ? -V : V)) bad = 1 }
    if (bad) printf "%s: %s, the floating potential is %.6f V\n", label, values, V
    exit bad
  }' || fail=1
}
last_frame() {  # the element potentials, or with "chassis" the chassis column, of the last frame
  awk -v col="$([ "${2:-}" = chassis ] && echo 10 || echo 2)" '/^Current time/ { out = "" }
    $1 == "Aluminium" || $1 == "Kapton" { out = out " " $col } END { print out }' "$1/tarrowSURF_results.dat"
}
potentials() {  # the node potentials of every frame of the field results
  awk '/^Current time/ { print } /^[0-9]+ / { print $1, $5 }' "$1/vuzUVORIZ_results.dat"
}

bare=$work/bare$ranks
run "$bare" "$ranks" bare
# The first step starts the currents from zero: the curve starts at its end.
awk -v n="$n" -v T="$T" -v d="$coating" "BEGIN { $constants"'; C = eps0 / (1 - d); W = 0; t = 1e-5; h = 1e-8 }
  $1 < 1e-4 - 1e-12 || $1 > 1e-3 + 1e-12 { next }
  {
    while (t < $1 - h / 2) {
      f = Ji * ((1 - W / T) - r * exp(W / T)) / C; U = W + h / 2 * f
      W += h * Ji * ((1 - U / T) - r * exp(U / T)) / C; t += h
    }
    d = $4 - W; if (d < 0) d = -d; ++k
    if (d > 0.03 * (W < 0 ? -W : W)) { printf "bare plate at %g s: %g V, the charging curve %g V\n", $1, $4, W; bad = 1 }
  }
  END { exit bad || k < 90 }' "$bare/simple_plot.dat" || { echo "the bare plate does not charge as C dV/dt = J(V)"; fail=1; }
near "bare plate, the plate nodes of the last field frame" 1e-5 \
  "$(awk '/^Current time/ { out = "" } /^[0-9]+ / && $4 == 0 { out = out " " $5 } END { print out }' "$bare/vuzUVORIZ_results.dat")"

run "$work/np$ranks" "$ranks"
steps=$(awk '$1 == "Intervals" { print $3; exit }' "$case_dir/durava.call")
[ "$(wc -l <"$work/np$ranks/simple_plot.dat")" -eq "$steps" ] || { echo "simple_plot.dat has not one line a step"; fail=1; }
near "filmed plate, element and chassis potentials" 1e-4 "$(last_frame "$work/np$ranks") $(last_frame "$work/np$ranks" chassis)"
if [ "$ranks" -gt 1 ]; then
  run "$work/np1" 1
  # The field solves reach their tolerance along other sums on other rank
  # counts, so a value printed to seven digits can turn over in its last one
  # (-2.492293 against -2.492292 V): the files must have the same lines and
  # words, and every number must agree to 1e-6 of its size.
  for f in simple_plot.dat tarrowSURF_results.dat; do
    paste -d'\n' "$work/np1/$f" "$work/np$ranks/$f" | awk '
      NR % 2 { a = $0; next }
      {
        n = split(a, x, " "); m = split($0, y, " ")
        if (n != m) bad = 1
        for (i = 1; i <= n && !bad; ++i) {
          if (x[i] == y[i]) continue
          if (x[i] !~ /^[-+0-9.eE]+$/ || y[i] !~ /^[-+0-9.eE]+$/) { bad = 1; break }
          d = x[i] - y[i]; s = x[i] < 0 ? -x[i] : x[i]
          if (d < 0) d = -d
          if (d > 1e-6 * s) bad = 1
        }
      }
      END { exit bad || NR % 2 }' &&
      [ "$(wc -l <"$work/np1/$f")" -eq "$(wc -l <"$work/np$ranks/$f")" ] ||
      { echo "$f differs between 1 and $ranks ranks"; fail=1; }
  done
  # The node potentials agree to the last digit but one.
  paste -d' ' <(potentials "$work/np1") <(potentials "$work/np$ranks") | awk '
    $1 == "Current" { if ($3 != $6) bad = 1; next }
    { d = $2 - $4; if (d < 0) d = -d; if ($1 != $3 || d > 1e-5) bad = 1; ++k }
    END { exit bad || k == 0 }' || { echo "the node potentials differ between 1 and $ranks ranks"; fail=1; }
fi
exit $fail
