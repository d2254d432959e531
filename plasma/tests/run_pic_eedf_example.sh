#!/usr/bin/env bash
# examples/pic-sphere with "EEDF_Plot" under mpirun, 10 steps, the
# distribution on steps 1, 5 and 10 (step 99 never comes): three blocks of
# 20 bins with the lower edges 0, 10, ... 190 eV; the range holds every
# particle of this plasma, so each block's counts add up to the step's
# particle number of the log ("By Particles:", to its 4 digits); and RANKS ranks give the
# counts of one rank (to 1e-9 of the largest: the rank sums add in another
# order), the keyed draws making the particles alike. The summary files
# "simple_plot_pic_temp.dat" and "simple_plot_pic_dens.dat": one row per
# step of 1 + 3 x 2 columns (two environments), the time first, min <= mean
# <= max, alike on 1 and RANKS ranks to their 4 digits. Last, with
# "simple_plot_eedf.dat" a directory, the run ends with 1 on RANKS ranks and
# names the file and the step.
# usage: run_pic_eedf_example.sh MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
set -u
mpiexec=$1 program=$2 case_dir=$3 work=$4 ranks=$5
one() {  # DIR RANKS
  rm -rf "$1"; mkdir -p "$1"
  cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$1"/
  sed -i 's/^Intervals = .*/Intervals = 10/' "$1/durava.call"
  printf 'EEDF_Plot = True 0 200 20 1 5 10 99\n' >>"$1/durava.call"
  (cd "$1" && "$mpiexec" --oversubscribe --bind-to none -np "$2" "$program" >run.log 2>&1) ||
    { echo "the case ends with $? on $2 ranks"; tail -20 "$1/run.log"; exit 1; }
}
check() {  # DIR: the blocks' layout and their sums against the log's numbers
  awk '
    function abs(x) { return x < 0 ? -x : x }
    FNR == 1 { ++file }
    file == 1 && /^By Particles: / { number[++s] = $7; next }
    file == 2 && /^Current time: / { ++b; rows[b] = 0; sum[b] = 0; next }
    file == 2 && NF == 2 && b > 0 {
      if (abs($1 - 10 * rows[b]) > 1e-9) { print "block " b " row " rows[b] ": edge " $1; bad = 1 }
      ++rows[b]; sum[b] += $2
    }
    END {
      if (b != 3) { print b " blocks, want 3"; exit 1 }
      split("1 5 10", step)
      for (i = 1; i <= 3; ++i) {
        if (rows[i] != 20) { print "block " i ": " rows[i] " bins"; bad = 1 }
        n = number[step[i]]
        if (!(n > 0) || abs(sum[i] - n) > 2e-4 * n) { print "block " i ": counts " sum[i] ", particles " n; bad = 1 }
      }
      exit bad
    }' "$1/durava.out" "$1/simple_plot_eedf.dat"
}
fail=0
one "$work/np1" 1
one "$work/np$ranks" "$ranks"
check "$work/np1" || fail=1
check "$work/np$ranks" || fail=1
paste <(awk 'NF == 2 && $1 ~ /^[0-9]/' "$work/np1/simple_plot_eedf.dat") \
  <(awk 'NF == 2 && $1 ~ /^[0-9]/' "$work/np$ranks/simple_plot_eedf.dat") | awk -v r="$ranks" '
  function abs(x) { return x < 0 ? -x : x }
  { a[NR] = $2; b[NR] = $4; if ($1 != $3) { print "row " NR ": edges " $1 " and " $3; bad = 1 } if (abs($2) > m) m = abs($2) }
  END {
    for (i = 1; i <= NR; ++i) if (abs(a[i] - b[i]) > 1e-9 * m) { print "row " i ": " a[i] " on 1 rank, " b[i] " on " r; bad = 1 }
    if (NR != 60 || m == 0) { print NR " rows, largest " m; bad = 1 }
    if (!bad) print "3 blocks of 20 bins, counts = particle numbers, 1 and " r " ranks alike"
    exit bad
  }' || fail=1
for f in simple_plot_pic_temp.dat simple_plot_pic_dens.dat; do
  paste -d ' ' "$work/np1/$f" "$work/np$ranks/$f" | awk -v f="$f" -v r="$ranks" '
    function abs(x) { return x < 0 ? -x : x }
    {
      if (NF != 14) { print f " row " NR ": " NF / 2 " columns, want 7"; bad = 1; next }
      if (abs($1 - NR * 1e-7) > 1e-3 * NR * 1e-7) { print f " row " NR ": time " $1; bad = 1 }
      for (k = 2; k <= 7; k += 3) if (!($k <= $(k + 2) && $(k + 2) <= $(k + 1))) { print f " row " NR ": min mean max " $k " " $(k + 2) " " $(k + 1); bad = 1 }
      for (k = 1; k <= 7; ++k) if (abs($k - $(k + 7)) > 2e-3 * abs($k)) { print f " row " NR " column " k ": " $k " on 1 rank, " $(k + 7) " on " r; bad = 1 }
    }
    END { if (NR != 10) { print f ": " NR " rows, want 10"; bad = 1 } exit bad }' || fail=1
done
broken=$work/broken
rm -rf "$broken"; mkdir -p "$broken/simple_plot_eedf.dat"
cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$broken"/
sed -i 's/^Intervals = .*/Intervals = 3/' "$broken/durava.call"
printf 'EEDF_Plot = True 0 200 20 2\n' >>"$broken/durava.call"
(cd "$broken" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" </dev/null >run.log 2>&1)
rc=$?
[ "$rc" -eq 1 ] || { echo "unwritable distribution: exit code $rc, expected 1"; fail=1; }
grep -qF '"simple_plot_eedf.dat" took no energy distribution of step 2' "$broken/durava.out" ||
  { echo "unwritable distribution: not named"; fail=1; }
exit $fail
