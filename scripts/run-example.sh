#!/usr/bin/env bash
# Installs the dependencies, builds the program (the program alone, not the
# tests and benchmarks) and runs it under mpirun on the bundled example case
# (a copy in out/example, so the bundled case stays clean).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
source "$root/scripts/env.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$JOBS" --target tarrow_durava
ranks=${RANKS:-2}
work=$root/out/example
rm -rf "$work"
mkdir -p "$work"
cp -r "$root/examples/basic/." "$work/"
cd "$work"
mpirun --oversubscribe -np "$ranks" "$build/driver/tarrow_durava"
echo "run-example: results in $work"
