#!/usr/bin/env bash
# Tier 4: the interface's unit tests (vitest).
set -uo pipefail
cd "$LUMI_ROOT/ui"
out=$(mktemp)
npx vitest run --reporter=default 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
line=$(sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -E '^\s*Tests\s' | tail -1)
p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
[ -n "$line" ] && echo "${p:-0} ${f:-0}" > "$LUMI_TIER_COUNTS"
rm -f "$out"
exit "$rc"
