#!/usr/bin/env bash
# The include check's own test: builds the fixture, whose lower library reads
# a higher one's header (inline code, which links), and runs the check on it;
# the check must fail naming the including file and line, the header and both
# libraries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake -S "$here/include_fixture" -B "$out/build" -G Ninja >/dev/null
cmake --build "$out/build" >/dev/null
"$out/build/include_fixture"  # the upward include builds, links and runs
if bash "$here/../check-library-graph.sh" "$out/build" "$here/include_fixture" >"$out/report" 2>&1; then
  cat "$out/report"
  echo "the include check passed a library that includes upwards"
  exit 1
fi
cat "$out/report"
grep -q 'link level: every library links against what it declares' "$out/report"
grep -qF 'low/Low.cpp:3 includes high/High.h (td_high), which td_low does not declare' "$out/report"
