#!/usr/bin/env bash
# The particle case charging a body through the field solver's layers with a
# metal coating (3.5e7 S/m, 1 mm): its potential matrix is too stiff for the
# iterative solve. The run ends with code 1 and a message naming the coating's
# material and line and the conductivity that solves, not the iteration
# advice; the same case with that conductivity runs its 6 steps.
# usage: run_stiff_coating.sh PROGRAM WORK_DIR RANKS
set -u
program=$1 work=$2 ranks=$3
script=${BASH_SOURCE%/*}/../../scripts/fem-coating-conductivity.sh
fail=0
rc=$(bash "$script" "$program" "$work/metal" 3.5e7 1e-8 "$ranks")
log=$work/metal/durava.out
[ "$rc" = "rc 1" ] || { echo "the metal coating ends with '$rc', not 1"; fail=1; }
grep -q 'The potential solve missed its tolerance .*the conductivity 3.5e+07 S/m of material "Aluminium" (materials_defined.dat line 5: "Conductivity") makes sigma dt .*(its charge relaxes in 2.53e-19 s.*give it a conductivity of at most [0-9.e+-]* S/m' "$log" ||
  { echo "the message does not name the coating and what to change:"; grep -A2 "missed" "$log"; fail=1; }
grep -q 'raise "MaxIter"' "$log" && { echo "the message still advises more iterations"; fail=1; }
advised=$(sed -n 's/.*give it a conductivity of at most \([0-9.e+-]*\) S\/m.*/\1/p' "$log" | head -1)
if [ -n "$advised" ]; then
  rc=$(bash "$script" "$program" "$work/advised" "$advised" 1e-8 "$ranks")
  [ "$rc" = "rc 0" ] || { echo "the advised $advised S/m ends with '$rc'"; grep -A2 "missed" "$work/advised/durava.out"; fail=1; }
fi
[ "$fail" -eq 0 ] && echo "metal coating refused naming its line; $advised S/m solves on $ranks ranks"
exit $fail
