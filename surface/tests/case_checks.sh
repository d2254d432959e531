# Sourced by the case scripts beside it; they set mpiexec, program and fail.

# run_case DIR N: the program on N ranks in DIR, a copy of case_dir; a run
# that does not end with 0 and the surface model's closing line sets fail.
run_case() {
  rm -rf "$1" && mkdir -p "$1" && cp -r "$case_dir/." "$1/"
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >stdout.txt 2>stderr.txt)
  local rc=$?
  if [ "$rc" -ne 0 ]; then echo "$2 ranks: exit code $rc"; cat "$1/stdout.txt" "$1/stderr.txt"; fail=1; fi
  grep -q "Surface Charging Exiting Correctly" "$1/durava.out" || { echo "$2 ranks: no closing line"; fail=1; }
}

# run_stopping NAME DIR N: the program on N ranks in DIR, prepared by the
# caller; every rank must end with code 1.
run_stopping() {
  (cd "$2" && "$mpiexec" --oversubscribe --bind-to none -np "$3" bash -c \
    '"$0"; echo $? >"rank_rc.$OMPI_COMM_WORLD_RANK"' "$program" >stdout.txt 2>stderr.txt)
  local r got
  for ((r = 0; r < $3; ++r)); do
    got=$(cat "$2/rank_rc.$r" 2>/dev/null || echo none)
    [ "$got" = 1 ] || { echo "$1: rank $r ended with $got, expected 1"; fail=1; }
  done
}

# check_floating PLOT: the last line of a "simple_plot.dat" against the
# floating potential of a conductor in the hydrogen plasma of case_dir, where
# the electron and proton thermal currents of the same density and
# temperature T cancel: sqrt(mp / me) exp(V / T) = 1 - V / T.
check_floating() {
  local T last
  T=$(awk '$1 == "Temperature" { print $2; exit }' "$case_dir/environments.dat")
  last=$(tail -n 1 "$1")
  echo "last line of simple_plot.dat: $last"
  awk -v T="$T" -v line="$last" 'BEGIN {
    r = sqrt(1.6726219e-27 / 9.10938356e-31); lo = -20; hi = 0
    for (i = 0; i < 200; ++i) { m = (lo + hi) / 2; if (r * exp(m) - (1 - m) > 0) hi = m; else lo = m }
    V = T * (lo + hi) / 2
    split(line, f, " ")
    printf "floating potential %.6f V, written %.6f (low) %.6f (high)\n", V, f[2], f[3]
    bad = 0
    for (k = 2; k <= 4; ++k) { d = f[k] - V; if (d < 0) d = -d; if (d > 1e-5 * (V < 0 ? -V : V)) bad = 1 }
    exit bad
  }' || { echo "the sphere did not reach its floating potential"; fail=1; }
}
