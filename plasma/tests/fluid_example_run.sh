# Sourced by the fluid example tests with their arguments
# (MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS). run DIR N copies the case into
# DIR and runs the program there on N ranks; a non-zero exit or a field
# solver that did not end correctly sets fail. run_ranks runs it on RANKS
# ranks (here) and, for the comparison, on one.
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
fail=0

run() {
  rm -rf "$1" && mkdir -p "$1" && cp -r "$case_dir/." "$1/"
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" </dev/null >stdout.txt 2>stderr.txt)
  local rc=$?
  if [ "$rc" -ne 0 ]; then echo "$1 on $2 ranks: exit code $rc"; tail -20 "$1/durava.out"; fail=1; fi
  grep -q "FEM Solver Exiting Correctly" "$1/durava.out" || { echo "$1: the field solver did not end correctly"; fail=1; }
}

run_ranks() {
  run "$work/np$ranks" "$ranks"
  [ "$ranks" -ne 1 ] && run "$work/np1" 1
  here=$work/np$ranks
}
