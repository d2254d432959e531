#!/usr/bin/env bash
# The library check's own test: builds a fixture whose code breaks the layers
# in a way its CMake graph does not show, runs its program (the fault builds,
# links and runs), then the check on it; the check must fail and print every
# expected line.
#   check-fixture.sh FIXTURE_DIR PROGRAM EXPECTED_LINE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixture=$(cd "$1" && pwd) program=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake -S "$fixture" -B "$out/build" -G Ninja >/dev/null
cmake --build "$out/build" >/dev/null
"$out/build/$program"
if bash "$here/../check-library-graph.sh" "$out/build" "$fixture" >"$out/report" 2>&1; then
  cat "$out/report"
  echo "the library check passed $fixture"
  exit 1
fi
cat "$out/report"
for line in "$@"; do
  grep -qF -- "$line" "$out/report" || { echo "missing from the report: $line"; exit 1; }
done
