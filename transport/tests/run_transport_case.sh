#!/usr/bin/env bash
# Runs the program on a copy of the transport example after one edit and
# checks every rank's exit code and the messages of the console and the log;
# a run that completes must leave in "duravaSum.dat" the charge of the last
# step's source, minus its weight W (C) less what scattering turned back out,
# over the mesh's equal elements of volume V (m3): -W <= sum * V <= -0.87 W.
# The example's 1200 electrons of 100 keV fall on Kapton, whose light
# elements turn back well under a tenth of them (carbon about 0.06): a
# tenth of the beam plus three binomial deviations (0.026) bounds what
# leaves; the bundled scattering turns 0.04 to 0.05 back.
# usage: run_transport_case.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS EXPECTED_RC KIND FILE TEXT W V MESSAGE...
# KIND FILE TEXT: "write" FILE with TEXT (printf %b escapes), "sed" FILE by
# the expression TEXT, "remove" FILE, or "none". A MESSAGE must be on the
# console or in the log.
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 expected=$6 kind=$7 file=$8 text=$9 weight=${10} volume=${11}
shift 11
rm -rf "$work"
mkdir -p "$work"
cp -r "$case_dir/." "$work/"
cd "$work"
case "$kind" in
  write) printf '%b' "$text" >"$file" ;;
  sed) sed -i "$text" "$file" ;;
  remove) rm -f "$file" ;;
  fifo) rm -f "$file" && mkfifo "$file" ;;
  link) rm -f "$file" && ln -s "$text" "$file" ;;
  directory) rm -f "$file" && mkdir "$file" ;;
  none) ;;
  *) echo "unknown edit $kind"; exit 1 ;;
esac
mkdir rank_rc
# A guard against hangs: each electron takes about a hundred scattering-limited
# steps, some 60 s on one rank in the sanitizer build.
timeout 240 "$mpiexec" --oversubscribe --bind-to none -np "$ranks" bash -c \
  '"$0"; echo $? >"rank_rc/$OMPI_COMM_WORLD_RANK"' "$program" >stdout.txt 2>stderr.txt
fail=0
for ((r = 0; r < ranks; ++r)); do
  got=$(cat "rank_rc/$r" 2>/dev/null || echo none)
  [ "$got" = "$expected" ] || { echo "rank $r ended with $got, expected $expected"; fail=1; }
done
for check in "$@"; do
  grep -qF -- "$check" stdout.txt stderr.txt durava.out 2>/dev/null || { echo "no \"$check\""; fail=1; }
done
if [ "$expected" -eq 0 ]; then
  awk -v w="$weight" -v v="$volume" '{ s += $1; n++ }
       END { kept = -s * v / w
             if (n == 0 || kept > 1 + 1e-4 || kept < 0.87) {
               printf "duravaSum.dat: %d lines, sum * V = %g, expected %g to %g\n", n, s * v, -w, -0.87 * w; exit 1 } }' \
    duravaSum.dat || fail=1
fi
if [ "$fail" -ne 0 ]; then
  echo "--- stdout"; tail -20 stdout.txt; echo "--- stderr"; tail -20 stderr.txt
  [ -f durava.out ] && { echo "--- durava.out (end)"; tail -30 durava.out; }
fi
exit $fail
