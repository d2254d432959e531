# Sourced by the fluid example tests: run DIR N copies the case (case_dir)
# into DIR and runs the program there on N ranks; a non-zero exit or a field
# solver that did not end correctly sets fail.
run() {
  rm -rf "$1" && mkdir -p "$1" && cp -r "$case_dir/." "$1/"
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" </dev/null >stdout.txt 2>stderr.txt)
  local rc=$?
  if [ "$rc" -ne 0 ]; then echo "$1 on $2 ranks: exit code $rc"; tail -20 "$1/durava.out"; fail=1; fi
  grep -q "FEM Solver Exiting Correctly" "$1/durava.out" || { echo "$1: the field solver did not end correctly"; fail=1; }
}
