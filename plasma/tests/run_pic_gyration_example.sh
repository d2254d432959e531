#!/usr/bin/env bash
# The gyration case under mpirun: a cold, thin beam in the uniform background
# B of the implicit model, one sub-step per step, every particle's start and
# end of each step in the track files. A particle is followed from file to
# file (its start of step n + 1 is its end of step n, printed alike); those
# that start more than 2.5 gyration radii from the side walls never reach one.
# For each followed particle over the whole run:
#   sense: the step's displacement turns about B every step the way v x B
#     turns v for the species' charge (positive: clockwise seen from +z);
#   period: the total turning of the displacement gives 2 pi m / (|q| B)
#     within (omega dt)^2 / 12;
#   speed: |displacement| / dt stays the loaded speed (to the files' six
#     digits; a first-order kick would grow it by 4 % a step here);
#   radius: the step midpoints lie on a circle (least-squares centre) of
#     radius m v / (|q| B) within (omega dt)^2 / 12, whose centre lies on
#     the side v x B points to for a positive charge.
# usage: run_pic_gyration_example.sh SPECIES MPIEXEC PROGRAM CASE_DIR WORK_DIR RANKS
# SPECIES: electron (the case as it is) or proton (species 2, B scaled by
# the mass ratio: the same omega dt and radius).
set -u
species=$1 mpiexec=$2 program=$3 case_dir=$4 work=$5 ranks=$6
dir=$work/np$ranks
rm -rf "$dir"
mkdir -p "$dir"
cp "$case_dir"/durava.* "$case_dir"/globalSim.dat "$case_dir"/environmentsP.dat "$dir"/
q=-1.602176634e-19 m=9.1093837015e-31
if [ "$species" = proton ]; then
  q=1.602176634e-19 m=1.67262192369e-27
  sed -i 's/^species 1 /species 2 /' "$dir/environmentsP.dat"
  sed -i 's/^PIC_Background Bz = .*/PIC_Background Bz = 2.0879e-2/' "$dir/durava.call"
fi
(cd "$dir" && "$mpiexec" --oversubscribe --bind-to none -np "$ranks" "$program" >run.log 2>&1)
rc=$?
[ "$rc" -eq 0 ] || { echo "the case ends with $rc on $ranks ranks"; tail -20 "$dir/run.log"; exit 1; }

call=$dir/durava.call
B=$(sed -n 's/^PIC_Background Bz = //p' "$call")
dt=$(sed -n 's/^Sizes = //p' "$call")
steps=$(sed -n 's/^Intervals = //p' "$call")
v0=$(awk 'NR == 2 { print $4 }' "$dir/environmentsP.dat")
# The implicit update keeps |v|: the log must not announce the explicit kick's growth.
! grep -q "scales |v| by" "$dir/durava.out" || { echo "the log announces a growing kick"; exit 1; }
grep -q "Iteration: 1/1$" "$dir/durava.out" && ! grep -q "Iteration: 1/[2-9]" "$dir/durava.out" ||
  { echo "the steps are not single sub-steps"; exit 1; }
files=()
for ((n = 1; n <= steps; ++n)); do
  [ -f "$dir/PIC_track_${n}_.dat" ] || { echo "no track file of step $n"; exit 1; }
  files+=("$dir/PIC_track_${n}_.dat")
done

awk -v q="$q" -v m="$m" -v B="$B" -v dt="$dt" -v v0="$v0" -v steps="$steps" '
  function abs(x) { return x < 0 ? -x : x }
  function wrap(a) { while (a > pi) a -= 2 * pi; while (a < -pi) a += 2 * pi; return a }
  function record(c, f) {
    X[c, f] = 0.5 * ($2 + $5); Y[c, f] = 0.5 * ($3 + $6); U[c, f] = $5 - $2; V[c, f] = $6 - $3
    W[c, f] = $7 - $4; last[c] = f; now[$5 " " $6 " " $7] = c
  }
  BEGIN {
    pi = atan2(0, -1)
    omega = abs(q) * B / m; r0 = v0 / omega; bound = (omega * dt) ^ 2 / 12
    sense = q > 0 ? -1 : 1; inner = 0.6 - 2.5 * r0
  }
  FNR == 1 {
    ++file
    delete prev
    for (k in now) prev[k] = now[k]
    delete now
  }
  file == 1 { if (abs($2) < inner && abs($3) < inner) record(++chains, 1); next }
  ($2 " " $3 " " $4) in prev { record(prev[$2 " " $3 " " $4], file) }
  END {
    if (file != steps) { print "read " file " track files of " steps; exit 1 }
    for (c = 1; c <= chains; ++c) {
      if (last[c] != steps) continue
      ++followed
      A = 0; turnsWrong = 0; dz = 0
      for (f = 2; f <= steps; ++f) {
        d = wrap(atan2(V[c, f], U[c, f]) - atan2(V[c, f - 1], U[c, f - 1]))
        if (d * sense <= 0) ++turnsWrong
        A += d
      }
      period = 2 * pi * (steps - 1) * dt / abs(A)
      e = abs(period * omega / (2 * pi) - 1); if (e > worstPeriod) worstPeriod = e
      # Least squares circle through the midpoints, about their mean.
      ax = ay = 0
      for (f = 1; f <= steps; ++f) { ax += X[c, f]; ay += Y[c, f] }
      ax /= steps; ay /= steps
      sxx = sxy = syy = sxr = syr = 0
      for (f = 1; f <= steps; ++f) {
        x = X[c, f] - ax; y = Y[c, f] - ay; r2 = x * x + y * y
        sxx += x * x; sxy += x * y; syy += y * y; sxr += x * r2; syr += y * r2
        sp = sqrt(U[c, f] ^ 2 + V[c, f] ^ 2) / dt
        if (abs(sp / v0 - 1) > worstSpeed) worstSpeed = abs(sp / v0 - 1)
        dz += W[c, f]
      }
      det = sxx * syy - sxy * sxy
      a = 0.5 * (sxr * syy - syr * sxy) / det; b = 0.5 * (syr * sxx - sxr * sxy) / det
      for (f = 1; f <= steps; ++f) {
        e = abs(sqrt((X[c, f] - ax - a) ^ 2 + (Y[c, f] - ay - b) ^ 2) / r0 - 1)
        if (e > worstRadius) worstRadius = e
      }
      side = (ay + b - Y[c, 1]) * sense / r0
      if (turnsWrong || side < 0.9 || abs(dz) > 1e-3 * r0) {
        printf "particle %d: %d steps turn the wrong way, centre %g radii to the v x B side, z moves %g m over the run\n",
               c, turnsWrong, side * sense, dz
        bad = 1
      }
    }
    printf "omega dt %.6f, radius %.6g m, period %.6g s; %d particles followed over %d steps (%.1f turns)\n",
           omega * dt, r0, 2 * pi / omega, followed, steps, omega * dt * (steps - 1) / (2 * pi)
    printf "largest relative error: period %.4g, radius %.4g (bound %.4g); speed %.3g\n",
           worstPeriod, worstRadius, bound, worstSpeed
    exit bad || followed < 1 || worstPeriod > bound || worstRadius > bound || worstSpeed > 5e-4
  }' "${files[@]}" || { echo "the gyration does not hold"; exit 1; }
