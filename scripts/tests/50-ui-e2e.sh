#!/usr/bin/env bash
# Tier 5: the built interface end to end in headless Chromium.
set -uo pipefail
cd "$LUMI_ROOT/ui"
out=$(mktemp)
shopt -s nullglob; e2e=(e2e/*.e2e.ts); [ ${#e2e[@]} -gt 0 ] || { echo "no e2e tests"; echo "0 0" > "$LUMI_TIER_COUNTS"; exit 0; }
source "$LUMI_ROOT/scripts/lib/cloud-e2e.sh"
# The account tests run against a local backend on a page built for it; the others on ui/dist.
if ! cloud_e2e_prepare; then
  echo "the page for the test backend could not be built"; echo "0 1" > "$LUMI_TIER_COUNTS"; exit 1
fi
npx vitest run --config vitest.e2e.config.ts --reporter=default 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
cloud_e2e_finish || rc=1
line=$(sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -E '^\s*Tests\s' | tail -1)
p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
[ -n "$line" ] && echo "${p:-0} ${f:-0}" > "$LUMI_TIER_COUNTS"
rm -f "$out"
exit "$rc"
