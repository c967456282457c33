#!/usr/bin/env bash
# Tier 3: a short libFuzzer run over the import entry (ASan + UBSan), seeded with the real saves.
set -uo pipefail
cd "$LUMI_ROOT"
make --no-print-directory fuzz || { echo "0 1" > "$LUMI_TIER_COUNTS"; exit 1; }
bin="$LUMI_ROOT/build/fuzz/core/fuzz_read_save"
[ -x "$bin" ] || { echo "fuzz_read_save was not built"; echo "0 1" > "$LUMI_TIER_COUNTS"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
# Seeds: every real file of every generation, when the shared folder is present.
fixtures="$LUMI_ROOT/../shared/fixtures/real"
if [ -d "$fixtures" ]; then
  find "$fixtures" -type f ! -name '*.md' ! -name '*.json' -exec cp {} "$work/corpus/" \;
fi
# Large seeds make each run slow; the flash and DS sizes still need their full length.
"$bin" "$work/corpus" -max_total_time=45 -max_len=600000 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -25
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ]; then
  mkdir -p "$LUMI_ROOT/build/fuzz/crashes" && cp "$work/artifacts/"* "$LUMI_ROOT/build/fuzz/crashes/" 2>/dev/null
  echo "fuzzing found a failure; inputs kept in build/fuzz/crashes"
  echo "0 1" > "$LUMI_TIER_COUNTS"
  exit 1
fi
# The Switch container and readers directly: the import entry sends them only large files.
sw="$LUMI_ROOT/build/fuzz/core/fuzz_switch"
if [ -x "$sw" ]; then
  mkdir -p "$work/switch"
  "$sw" "$work/switch" -max_total_time=15 -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -8
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    mkdir -p "$LUMI_ROOT/build/fuzz/crashes" && cp "$work/artifacts/"* "$LUMI_ROOT/build/fuzz/crashes/" 2>/dev/null
    echo "fuzzing the Switch container found a failure; inputs kept in build/fuzz/crashes"
    echo "1 1" > "$LUMI_TIER_COUNTS"
    exit 1
  fi
  echo "2 0" > "$LUMI_TIER_COUNTS"
else
  echo "1 0" > "$LUMI_TIER_COUNTS"
fi
