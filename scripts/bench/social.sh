#!/usr/bin/env bash
# Friends and trades on the local backend (started for the run and stopped after it), measured
# through the interface's data layer: the poll's cost per tick and a trade's execution time.
set -uo pipefail
export LUMI_ROOT=${LUMI_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$LUMI_ROOT/scripts/lib/backend-dir.sh"
backend_dir backend-bench-social
LUMI_BACKEND_BENCH_DIR=$BACKEND_DIR
export LUMI_BACKEND_BENCH_DIR
(cd "$LUMI_ROOT/backend/local" && npx tsc -p .) || exit 1
cd "$LUMI_ROOT/ui"
npx vite-node "$LUMI_ROOT/scripts/bench/social-poll.ts"
rc=$?
[ -n "$BACKEND_TMP_DIR" ] && rm -rf "$BACKEND_TMP_DIR"
exit $rc
