#!/usr/bin/env bash
# Installs the dependencies, builds the program and runs it under mpirun on the
# bundled example case (a copy in out/example, so the bundled case stays clean).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
source "$root/scripts/env.sh"
BUILD_DIR=$root/build bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ranks=${RANKS:-2}
work=$root/out/example
rm -rf "$work"
mkdir -p "$work"
cp -r "$root/examples/basic/." "$work/"
cd "$work"
mpirun --oversubscribe -np "$ranks" "$root/build/driver/tarrow_durava"
echo "run-example: results in $work"
