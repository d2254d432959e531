#!/usr/bin/env bash
# The bundled RC circuit case on RANKS ranks: it must end with code 0 and the
# engine shut down; the plate's probe at every field time t must be within
# 2e-4 V of 1 - exp(-t / RC) (RC = 1 ms), every node of the plate (z = 1 mm)
# must hold that potential and every node the field -V / d (d = 1 mm); the
# coupling log must open with the golden lines.
# usage: run_rc_example.sh RUN_PROGRAM MPIEXEC PROGRAM CASE WORK RANKS GOLDEN
set -u
run=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 ranks=$6 golden=$7
fail=0
bash "$run" "$mpiexec" "$program" "$case_dir" "$work" "$ranks" 0 "Circuit engine shut down" "=0 Error in" || fail=1
cd "$work" || exit 1
if ! head -n "$(wc -l <"$golden")" simple_plot_circuit.dat | diff "$golden" -; then
  echo "simple_plot_circuit.dat does not open with the golden lines above"; fail=1
fi
awk -v rc=1e-3 -v d=1e-3 '
  FNR == 1 { file++ }
  file == 1 && /^Time:/ { t = $2 }
  file == 1 && /^Output/ {
    key = sprintf("%.6e", t); probe[key] = $3 + 0
    want = 1 - exp(-t / rc)
    if ((probe[key] - want)^2 > 4e-8) { printf "t = %s: probe %s, analytic %.6f\n", t, $3, want; bad++ }
  }
  file == 2 && /^Current time:/ {
    key = sprintf("%.6e", $3 + 0)
    if (!(key in probe)) { printf "no probe for the field at t = %s\n", $3; bad++ }
    v = probe[key]; frames++
  }
  file == 2 && $1 ~ /^[0-9]+$/ && NF >= 8 {
    z = $4 + 0; phi = $5 + 0; ez = $8 + 0
    if (z > 0.999e-3 && (phi - v)^2 > (1e-5 * v + 1e-9)^2) { printf "t = %s: plate node %s at %g V, probe %g V\n", key, $1, phi, v; bad++ }
    if ((ez + v / d)^2 > (1e-4 * v / d + 1e-6)^2) { printf "t = %s: node %s field %g V/m, -V/d = %g\n", key, $1, ez, -v / d; bad++ }
  }
  END {
    if (!frames) { print "no field frames"; bad++ }
    exit bad > 0
  }' simple_plot_circuit.dat vuzUVORIZ_results.dat || fail=1
exit $fail
