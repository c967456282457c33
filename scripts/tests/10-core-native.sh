#!/usr/bin/env bash
# Tier 1: the native core's GoogleTest suite through ctest.
set -uo pipefail
cd "$LUMI_ROOT/build/native"
out=$(mktemp)
ctest --output-on-failure -j "$(nproc)" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
# A build that registered no test is a failure, not a pass.
grep -q "No tests were found" "$out" && rc=1
line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -1)
if [ -n "$line" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  all=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  echo "$((all - failed)) $failed" > "$LUMI_TIER_COUNTS"
fi
rm -f "$out"
exit "$rc"
