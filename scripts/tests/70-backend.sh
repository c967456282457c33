#!/usr/bin/env bash
# Tier 7: the local backend on a real PostgreSQL cluster started for this run (as an unprivileged
# user when run as root), with the official client library and raw HTTP; everything it starts
# is stopped again, and the tier fails if any of it is left running.
set -uo pipefail
cd "$LUMI_ROOT/backend/local"
source "$LUMI_ROOT/scripts/lib/backend-dir.sh"
backend_dir backend-test
LUMI_BACKEND_TEST_DIR=$BACKEND_DIR
export LUMI_BACKEND_TEST_DIR
if ! npx tsc -p .; then
  echo "the local backend does not build"; echo "0 1" > "$LUMI_TIER_COUNTS"; exit 1
fi
out=$(mktemp)
node --test --test-reporter=tap dist/tests/main.test.js 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
plain=$(sed 's/\x1b\[[0-9;]*m//g' "$out")
p=$(grep -oE '^# pass [0-9]+' <<<"$plain" | grep -oE '[0-9]+' | tail -1)
f=$(grep -oE '^# fail [0-9]+' <<<"$plain" | grep -oE '[0-9]+' | tail -1)
rm -f "$out"
pidfile=$LUMI_BACKEND_TEST_DIR/pgdata/postmaster.pid
if [ -f "$pidfile" ] && kill -0 "$(head -1 "$pidfile")" 2>/dev/null; then
  echo "PostgreSQL is still running after the backend tests (pid $(head -1 "$pidfile"))"
  f=$(( ${f:-0} + 1 )); rc=1
fi
[ -n "$BACKEND_TMP_DIR" ] && rm -rf "$BACKEND_TMP_DIR"
[ -n "$p" ] && echo "${p:-0} ${f:-0}" > "$LUMI_TIER_COUNTS"
exit "$rc"
