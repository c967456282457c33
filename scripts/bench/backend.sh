#!/usr/bin/env bash
# The local backend's figures: a cluster and server started for the run and stopped after it.
set -uo pipefail
export LUMI_ROOT=${LUMI_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$LUMI_ROOT/scripts/lib/backend-dir.sh"
backend_dir backend-bench
LUMI_BACKEND_BENCH_DIR=$BACKEND_DIR
export LUMI_BACKEND_BENCH_DIR
cd "$LUMI_ROOT/backend/local"
npx tsc -p . && node dist/bench/bench.js
rc=$?
[ -n "$BACKEND_TMP_DIR" ] && rm -rf "$BACKEND_TMP_DIR"
exit $rc
