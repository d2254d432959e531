#!/usr/bin/env bash
# examples/pic-kinetics (the meshes of examples/pic-sphere) on 1 to 4 ranks:
# after k steps every node of the two kinetic surfaces holds k d, d the
# stand-in's closed-form deposit of one step, and every other node 0; each
# step's totals (etched thickness over the nodes, particle sinks) agree with
# the closed form and with every other rank count to 1e-12; the library's
# shutdown lists no message.
# usage: run_pic_kinetics_example.sh MPIEXEC PROGRAM CASE_DIR MESH_DIR WORK_DIR
set -u
mpiexec=$1 program=$2 case_dir=$3 mesh_dir=$4 work=$5
rm -rf "$work"
fail=0
for ranks in 1 2 3 4; do
  dir=$work/np$ranks
  mkdir -p "$dir"
  cp "$case_dir"/* "$dir"/
  rm -f "$dir"/README.md
  cp "$mesh_dir"/durava.pts "$mesh_dir"/durava.elmt "$mesh_dir"/durava.bnd "$dir"/
  (cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] || { echo "the case ends with $rc on $ranks ranks"; tail -20 "$dir/run.log"; exit 1; }
  grep -q "^No Errors Encountered" "$dir/run.log" || { echo "np$ranks: no \"No Errors Encountered\""; fail=1; }
  grep "^Surface chemistry totals:" "$dir/durava.out" > "$dir/totals.txt"
done

# d (m) of one step: SiH4 at x = 0.5 of P = 300 K k 2e19 /m3 (10 dyn/cm2 per
# Pa), s0 = 0.1 onto Si (2.33 g/cm3, 28.0855 g/mol), over the driver's step.
steps=$(awk '/^Intervals/ { print $3 }' "$case_dir/durava.call")
dt=$(awk '/^Sizes/ { print $3 }' "$case_dir/durava.call")
surface_nodes=$(awk '{ for (i = 6; i <= NF; ++i) n[$i] = 1 } END { print length(n) }' "$mesh_dir/durava.bnd")
awk -v steps="$steps" -v dt="$dt" -v nodes="$surface_nodes" -v work="$work" '
  function abs(x) { return x < 0 ? -x : x }
  BEGIN {
    pi = atan2(0, -1); k = 1.380649e-16; NA = 6.02214076e23
    P = 300 * 1.380649e-23 * 2e19 * 10
    flux = 0.5 * P / sqrt(2 * pi * (32.117 / NA) * k * 300)
    d = 0.1 * flux * 28.0855 / (2.33 * NA) * dt / 100
    for (r = 1; r <= 4; ++r) {
      file = work "/np" r "/totals.txt"; n = 0
      while ((getline line < file) > 0) {
        ++n; split(line, w, " ")
        etched = w[6]; sink = w[11]
        want = n * d * nodes
        if (abs(etched - want) > 1e-12 * want) { printf "np%d step %d: etched sum %.16g, want %.16g\n", r, n, etched, want; bad = 1 }
        if (r == 1) first[n] = sink
        else if (abs(sink - first[n]) > 1e-12 * abs(first[n])) { printf "np%d step %d: sinks %.16g, np1 %.16g\n", r, n, sink, first[n]; bad = 1 }
        if (!(sink < 0)) { printf "np%d step %d: particle sink %s is not negative\n", r, n, sink; bad = 1 }
      }
      close(file)
      if (n != steps) { printf "np%d: %d steps of totals, want %d\n", r, n, steps; bad = 1 }
    }
    if (!bad) printf "d = %.10g m per step over %d surface nodes, %d steps; totals equal on 1 to 4 ranks\n", d, nodes, steps
    exit bad
  }' || fail=1

# Every node of the last block: k d on the surfaces (6 digits), 0 elsewhere;
# the same text on every rank count.
for ranks in 2 3 4; do
  cmp -s "$work/np1/kineticSURFACE_results.dat" "$work/np$ranks/kineticSURFACE_results.dat" ||
    { echo "np$ranks: kineticSURFACE_results.dat differs from np1"; fail=1; }
done
awk -v steps="$steps" -v dt="$dt" '
  function abs(x) { return x < 0 ? -x : x }
  FNR == NR { for (i = 6; i <= NF; ++i) on[$i - 1] = 1; next }
  $1 ~ /^[0-9]+$/ && NF == 5 { v[$1] = $5; seen[$1] = 1 }
  END {
    pi = atan2(0, -1); NA = 6.02214076e23
    P = 300 * 1.380649e-23 * 2e19 * 10
    d = 0.1 * 0.5 * P / sqrt(2 * pi * (32.117 / NA) * 1.380649e-16 * 300) * 28.0855 / (2.33 * NA) * dt / 100
    for (j in seen) {
      want = (j in on) ? steps * d : 0
      if (abs(v[j] - want) > 1e-5 * steps * d) { printf "node %d: etched %s, want %.6e\n", j, v[j], want; bad = 1 }
    }
    if (length(seen) == 0) { print "no node rows in kineticSURFACE_results.dat"; bad = 1 }
    exit bad
  }' "$mesh_dir/durava.bnd" "$work/np1/kineticSURFACE_results.dat" || fail=1
exit $fail
