#!/usr/bin/env bash
# The transport example with the surface patch over its top face
# (cases/flux_patch) and further overlays, after sed edits, through the
# transport's program check (exit codes, messages, the volume charge of
# "duravaSum.dat"). With SLOPE 1 the patch must charge at the rate of the
# current density the beam should leave, J = W (A) times the net charge an
# electron of E keV leaves on aluminium (1 less the backscatter of the surface
# model, no secondaries) over the patch's area: the rate of the same patch in
# a surface-only run under a triboelectric current J.
# usage: run_flux_case.sh MPIEXEC PROGRAM EXAMPLE_DIR OVERLAYS WORK_DIR RANKS EXPECTED_RC SED_FILE SED_EXPR SLOPE MESSAGE...
# OVERLAYS: directories copied over the example, separated by ":"; SED_EXPR:
# sed expressions separated by "@@"; SED_FILE "none" for no edit.
set -u
mpiexec=$1 program=$2 example=$3 overlays=$4 work=$5 ranks=$6 expected=$7 sed_file=$8 sed_expr=$9 slope=${10}
shift 10
here=$(cd "$(dirname "$0")" && pwd)
case_dir=$work.case
rm -rf "$case_dir"
mkdir -p "$case_dir"
cp -r "$example/." "$case_dir/"
IFS=: read -r -a dirs <<<"$overlays"
for d in "${dirs[@]}"; do cp -r "$d/." "$case_dir/"; done
if [ "$sed_file" != none ]; then
  while [ -n "$sed_expr" ]; do
    sed -i "${sed_expr%%@@*}" "$case_dir/$sed_file"
    [ "${sed_expr#*@@}" = "$sed_expr" ] && break
    sed_expr=${sed_expr#*@@}
  done
fi
# The example's source weighs 1e-7 over elements of 1e-9 / 384 m3.
bash "$here/../../transport/tests/run_transport_case.sh" "$mpiexec" "$program" "$case_dir" "$work" "$ranks" \
  "$expected" none - - 1e-7 2.6041666666666667e-12 "$@"
fail=$?
if [ "$slope" -eq 1 ] && [ "$fail" -eq 0 ]; then
  # The current density the beam should leave: W times the net charge of an
  # electron of E keV on aluminium, over the patch's area A.
  J=$(awk -v W=1e-7 -v E=100 -v Z=13 -v A=1e-6 'BEGIN {
    eta = 0.1 * exp(-E / 5) + 1 - (2 / exp(1)) ^ (0.0375 * Z); l = log(eta)
    b = 2 * (1 - eta * (1 - l)) / (l * l); if (E >= 80) b *= 2
    printf "%.10e", -(1 - b) * W / A }')
  # The same patch alone, charged by a triboelectric current of that density.
  reference=$work.reference
  rm -rf "$reference" && mkdir -p "$reference" && cp -r "${dirs[0]}/." "$reference/"
  sed -i '1s/TRUE/FALSE/;4s/TRUE/FALSE/' "$reference/globalSim.dat"
  echo "Tribo $J" >>"$reference/materials_defined.dat"
  (cd "$reference" && timeout 100 "$mpiexec" --oversubscribe --bind-to none -np 1 "$program" >stdout.txt 2>&1) ||
    { echo "the reference run failed"; tail -20 "$reference/stdout.txt"; fail=1; }
  rate() { tail -n 41 "$1/simple_plot.dat" | awk '{ t[NR] = $1; V[NR] = $4 } END { printf "%.10e %.10e", (V[NR] - V[1]) / (t[NR] - t[1]), V[NR] }'; }
  read -r got last <<<"$(rate "$work")"
  read -r want _ <<<"$(rate "$reference")"
  echo "deposit $J A/m2: the patch charges at $got V/s (at $last V), the reference at $want V/s"
  awk -v g="$got" -v w="$want" -v v="$last" 'BEGIN { d = g / w - 1; if (d < 0) d = -d; exit !(v < 0 && w < 0 && d < 1e-3) }' ||
    { echo "the patch does not charge at the rate of its deposit"; fail=1; }
fi
exit $fail
