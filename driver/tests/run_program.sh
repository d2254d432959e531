#!/usr/bin/env bash
# Runs the real program under mpirun on a copy of a case directory and checks
# how the job ended: the exit code of mpirun (non-zero if any rank exited
# non-zero or was killed), a launcher report of an abnormal end, and the text
# the log and the console must hold.
# usage: run_program.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS EXPECTED_RC [CHECK...]
# A CHECK is a text that the log or the console must hold, "=N text" for a text
# the log must hold exactly N times, "@FILE text" for a text that FILE of the
# work directory must hold, "~N text" for a text the console (standard output
# and error of every rank) must hold exactly N times, "--verbose" to run with the trace labels, or
# "--every-rank" to check that each rank itself ended with EXPECTED_RC.
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 expected=$6
shift 6
rm -rf "$work"
mkdir -p "$work"
cp -r "$case_dir/." "$work/"
cd "$work"
for check in "$@"; do
  if [ "$check" = "--verbose" ]; then sed -i '1s/$/ VERBOSE=1/' globalSim.dat; fi
done
every_rank=0
for check in "$@"; do [ "$check" = "--every-rank" ] && every_rank=1; done
fail=0
if [ "$every_rank" -eq 1 ]; then
  # Each rank leaves its own exit code behind and ends with 0, so that the
  # launcher does not kill the others when the first ends non-zero.
  "$mpiexec" --oversubscribe --bind-to none -np "$ranks" bash -c \
    '"$0"; echo $? >"rank_rc.$OMPI_COMM_WORLD_RANK"' "$program" >stdout.txt 2>stderr.txt
  for ((r = 0; r < ranks; ++r)); do
    got=$(cat "rank_rc.$r" 2>/dev/null || echo none)
    if [ "$got" != "$expected" ]; then echo "rank $r ended with $got, expected $expected"; fail=1; fi
  done
else
  "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >stdout.txt 2>stderr.txt
  rc=$?
  if [ "$rc" -ne "$expected" ]; then echo "exit code $rc, expected $expected"; fail=1; fi
fi
if grep -qE "MPI_ABORT|MPI_Abort|[Kk]illed|without calling|signal [0-9]" stderr.txt stdout.txt; then
  echo "the launcher reports an abnormal end:"; fail=1
fi
# A sanitizer's report ends a rank with code 1 too, which the code cannot tell
# from the expected end.
if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" stderr.txt; then
  echo "a sanitizer reports a fault:"; fail=1
fi
for check in "$@"; do
  case "$check" in
    --verbose | --every-rank) ;;
    @*)
      file=${check%% *}; file=${file#@}; text=${check#* }
      if ! grep -qF -- "$text" "$file" 2>/dev/null; then echo "$file does not hold \"$text\""; fail=1; fi
      ;;
    ~*)
      want=${check%% *}; want=${want#\~}; text=${check#* }
      got=$(cat stdout.txt stderr.txt | grep -cF -- "$text")
      if [ "$got" -ne "$want" ]; then echo "the console holds \"$text\" $got times, expected $want"; fail=1; fi
      ;;
    =*)
      want=${check%% *}; want=${want#=}; text=${check#* }
      got=$(grep -cF -- "$text" durava.out)
      if [ "$got" -ne "$want" ]; then echo "the log holds \"$text\" $got times, expected $want"; fail=1; fi
      ;;
    *)
      if ! grep -qF -- "$check" durava.out stdout.txt; then echo "missing: $check"; fail=1; fi
      ;;
  esac
done
finished=$(grep -c "Finished...total time is" stdout.txt)
if [ "$finished" -gt 1 ]; then
  echo "the console shows $finished end lines, expected the control rank's one"; fail=1
fi
if [ "$fail" -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt; echo "--- stderr"; cat stderr.txt
  [ -f durava.out ] && { echo "--- durava.out"; cat durava.out; }
fi
exit $fail
