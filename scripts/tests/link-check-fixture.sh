#!/usr/bin/env bash
# The link check's own test: builds the fixture, whose lower library calls
# upwards, and runs the check on it; the check must fail and name the call.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake -S "$here/link_fixture" -B "$out/build" -G Ninja >/dev/null
cmake --build "$out/build" >/dev/null
"$out/build/link_fixture"  # the hidden dependency links, and runs
if bash "$here/../check-library-graph.sh" "$out/build" "$here/link_fixture" >"$out/report" 2>&1; then
  cat "$out/report"
  echo "the link check passed a library that calls upwards"
  exit 1
fi
cat "$out/report"
grep -q 'td_low: High() (defined in td_high, which td_low does not link)' "$out/report"
