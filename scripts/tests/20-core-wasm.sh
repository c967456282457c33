#!/usr/bin/env bash
# Tier 2: core.wasm answers exactly as the native core (node's test runner).
set -uo pipefail
cd "$LUMI_ROOT"
shopt -s nullglob
files=(core/tests/wasm/*.test.mjs)
[ ${#files[@]} -gt 0 ] || { echo "no wasm tests"; echo "0 0" > "$LUMI_TIER_COUNTS"; exit 0; }
out=$(mktemp)
LUMI_INSPECT="$LUMI_ROOT/build/native/core/lumivarrent-inspect" node --test "${files[@]}" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
p=$(grep -E '^# pass ' "$out" | awk '{print $3}'); f=$(grep -E '^# fail ' "$out" | awk '{print $3}')
[ -n "$p" ] && echo "$p ${f:-0}" > "$LUMI_TIER_COUNTS"
rm -f "$out"
exit "$rc"
