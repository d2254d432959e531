#!/usr/bin/env bash
# The feedback case (both field values fed back through one circuit) on 1 to
# 4 ranks and on 2 ranks twice: every run ends with code 0 and the engine
# shut down; the coupling logs are identical; the field results are the
# same bytes over the two 2-rank runs and the same numbers, to the solver's
# rounding, over the rank counts.
# usage: run_feedback.sh RUN_CASE RUN_PROGRAM MPIEXEC PROGRAM BASE OVERLAY WORK
set -u
run_case=$1 run=$2 mpiexec=$3 program=$4 base=$5 overlay=$6 work=$7
fail=0
runs="1 2 3 4 2b"
for r in $runs; do
  bash "$run_case" "$run" "$mpiexec" "$program" "$base" "$overlay" "$work/np$r" "${r%b}" 0 \
    "Circuit engine shut down" "=0 Error in" || fail=1
done
for r in $runs; do
  cmp -s "$work/np1/simple_plot_circuit.dat" "$work/np$r/simple_plot_circuit.dat" ||
    { echo "the coupling log of np$r differs from np1's:"; diff "$work/np1/simple_plot_circuit.dat" \
        "$work/np$r/simple_plot_circuit.dat" | head -20; fail=1; }
done
cmp -s "$work/np2/vuzUVORIZ_results.dat" "$work/np2b/vuzUVORIZ_results.dat" ||
  { echo "two runs on 2 ranks wrote different field results"; fail=1; }
for r in 2 3 4; do
  paste -d '\n' "$work/np1/vuzUVORIZ_results.dat" "$work/np$r/vuzUVORIZ_results.dat" | awk -v r="$r" '
    NR % 2 == 1 { n = split($0, a); next }
    {
      m = split($0, b)
      if (m != n) { printf "np%s: line %d has %d fields, np1 %d\n", r, NR / 2, m, n; bad++; next }
      for (i = 1; i <= n; ++i) {
        if (a[i] == b[i]) continue
        x = a[i] + 0; y = b[i] + 0
        if (a[i] !~ /^-?[0-9]/ || (x - y)^2 > (1e-9 + 1e-6 * (x < 0 ? -x : x))^2) {
          if (bad++ < 5) printf "np%s: line %d field %d: %s, np1 %s\n", r, NR / 2, i, b[i], a[i]
        }
      }
    }
    END { exit bad > 0 }' || fail=1
done
exit $fail
