#!/usr/bin/env bash
# Runs every test tier in scripts/tests/ in order, keeps going after a failure, and ends with the
# runners' own summary lines and one total. Exits non-zero when any tier failed.
set -uo pipefail
cd "$(dirname "$0")/.."
export LUMI_ROOT=$PWD
results=$(mktemp -d)
total_pass=0; total_fail=0; failed_tiers=()
summaries=()
for tier in scripts/tests/*.sh; do
  name=$(basename "$tier" .sh)
  echo "==== $name"
  export LUMI_TIER_COUNTS="$results/$name.counts"
  start=$(date +%s)
  bash "$tier" 2>&1 | tee "$results/$name.log"
  rc=${PIPESTATUS[0]}
  secs=$(( $(date +%s) - start ))
  if [ -s "$LUMI_TIER_COUNTS" ]; then
    read -r p f < "$LUMI_TIER_COUNTS"
  elif [ "$rc" -eq 0 ]; then p=1; f=0; else p=0; f=1; fi
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  total_pass=$((total_pass + p)); total_fail=$((total_fail + f))
  [ "$rc" -eq 0 ] || failed_tiers+=("$name")
  summaries+=("$name: $p passed, $f failed (${secs}s)")
done
echo
echo "==== summary"
for s in "${summaries[@]}"; do echo "$s"; done
if [ ${#failed_tiers[@]} -gt 0 ]; then
  # The failing cases themselves, where they failed and why, at the very end, where a
  # truncated log still shows them.
  echo "==== failing cases"
  for name in "${failed_tiers[@]}"; do
    sed 's/\x1b\[[0-9;]*m//g' "$results/$name.log" \
      | grep -E '^\s*(FAIL|×|✗|not ok)|Error:|AssertionError|^\s*❯ .*:[0-9]+:[0-9]+|waiting for ' \
      | grep -v '^\s*# ' | head -30 | sed "s/^/$name: /"
  done
  echo "failed tiers: ${failed_tiers[*]}"
fi
rm -rf "$results"
echo "total: $total_pass passed, $total_fail failed"
[ ${#failed_tiers[@]} -eq 0 ]
