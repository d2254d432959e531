#!/usr/bin/env bash
# Runs the program on a copy of a case after one edit, beside the results of
# an earlier run, and checks that every rank ended with the expected code,
# that the console and the log name the cause, and that no file but the log
# was created, changed or removed.
# usage: run_broken_case.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS EXPECTED_RC EDIT ARGS MESSAGE...
# EDIT is one of
#   "replace FILE|OLD|NEW"  the first OLD in FILE becomes NEW (printf %b escapes)
#   "write FILE|TEXT"       FILE holds TEXT (printf %b escapes: \n, \r)
#   "dir FILE"              FILE becomes a directory
#   "fifo FILE"             FILE becomes a named pipe
#   "link FILE|TARGET"      FILE becomes a symbolic link to TARGET (a device, say)
#   "remove FILE"           FILE is removed
#   "repeat FILE N COUNT"   line N of FILE stands there COUNT times
#   "none"
# ARGS are the program's arguments (one word each, "-" for none). A MESSAGE
# must be on the console; "=0 text" must not be in the log; "log text" must
# be in the log. With EXPECTED_RC other than 1 the log may be absent too.
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5 expected=$6 edit=$7 args=$8
shift 8
rm -rf "$work"
mkdir -p "$work"
cp -r "$case_dir/." "$work/"
cd "$work"
for f in simple_plot_fem.dat simple_plot_ex.dat simple_plot_ey.dat simple_plot_ez.dat durava_tracking.dat \
         simple_plot_circuit.dat vuzUVORIZ_results.dat DURAVA_results.h5 durava.out simple_plot.dat \
         tarrowSURF_results.dat diagnostic_information.dat; do
  echo "earlier run" >"$f"
done
kind=${edit%% *}
spec=${edit#* }
file=${spec%%|*}
case "$kind" in
  replace)
    rest=${spec#*|}; old=${rest%%|*}; new=$(printf '%b' "${rest#*|}")
    text=$(<"$file")
    [[ "$text" == *"$old"* ]] || { echo "the edit finds no \"$old\" in $file"; exit 1; }
    printf '%s\n' "${text/"$old"/"$new"}" >"$file" ;;
  write) printf '%b' "${spec#*|}" >"$file" ;;
  dir) rm -f "$file"; mkdir "$file" ;;
  fifo) rm -f "$file"; mkfifo "$file" ;;
  link) rm -f "$file"; ln -s "${spec#*|}" "$file" ;;
  remove) rm -f "$file" ;;
  repeat)
    read -r file line count <<<"$spec"
    awk -v n="$line" -v k="$count" 'NR == n { for (i = 1; i < k; ++i) print } { print }' "$file" >"$file.edit" &&
      mv "$file.edit" "$file" ;;
  none) ;;
  *) echo "unknown edit $edit"; exit 1 ;;
esac
# What must stay as it was: every file but the log, by content.
rm -f durava.out
[ "$expected" -eq 1 ] || echo "earlier run" >durava.out
snapshot() { find . -path ./rank_rc -prune -o -type f ! -name stdout.txt ! -name stderr.txt \
             ! -name durava.out -print0 | sort -z | xargs -0 md5sum; }
before=$(snapshot)
argv=()
[ "$args" != "-" ] && read -r -a argv <<<"$args"
mkdir rank_rc
# Each rank leaves its own exit code and ends with 0, so that the launcher
# does not kill the others when the first ends.
timeout 50 "$mpiexec" --oversubscribe --bind-to none -np "$ranks" bash -c \
  '"$0" "$@"; echo $? >"rank_rc/$OMPI_COMM_WORLD_RANK"' "$program" "${argv[@]}" >stdout.txt 2>stderr.txt
fail=0
for ((r = 0; r < ranks; ++r)); do
  got=$(cat "rank_rc/$r" 2>/dev/null || echo none)
  [ "$got" = "$expected" ] || { echo "rank $r ended with $got, expected $expected"; fail=1; }
done
after=$(snapshot)
if [ "$before" != "$after" ]; then
  echo "the run touched files beside its log:"; diff <(echo "$before") <(echo "$after"); fail=1
fi
if [ "$expected" -ne 1 ] && ! grep -qx "earlier run" durava.out; then echo "the log of the earlier run was touched"; fail=1; fi
for check in "$@"; do
  case "$check" in
    =0\ *) if grep -qF -- "${check#=0 }" durava.out 2>/dev/null; then echo "the log holds \"${check#=0 }\""; fail=1; fi ;;
    log\ *) grep -qF -- "${check#log }" durava.out || { echo "the log lacks \"${check#log }\""; fail=1; } ;;
    *) grep -qF -- "$check" stdout.txt stderr.txt || { echo "the console lacks \"$check\""; fail=1; } ;;
  esac
done
if [ "$fail" -ne 0 ]; then
  echo "--- stdout"; cat stdout.txt; echo "--- stderr"; cat stderr.txt
  [ -f durava.out ] && { echo "--- durava.out (end)"; tail -40 durava.out; }
fi
exit $fail
