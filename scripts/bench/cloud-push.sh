#!/usr/bin/env bash
# The rate of a large first sync against the local backend, and the web process's memory
# meanwhile, at several vault sizes, in the desktop window built for that backend (and in
# Chromium: LUMI_BENCH_PAGES; see cloud-sync/push-rate.mjs).
set -uo pipefail
export LUMI_ROOT=${LUMI_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$LUMI_ROOT/scripts/lib/cloud-e2e.sh"
source "$LUMI_ROOT/scripts/lib/app-build.sh"
cloud_e2e_prepare >/dev/null || exit 1
export LUMI_BENCH_PAGES=${LUMI_BENCH_PAGES:-window}
if [[ $LUMI_BENCH_PAGES == *window* ]]; then
  if build_app dist-cloud-e2e build/cloud-e2e "$LUMI_E2E_BACKEND_URL" "$LUMI_E2E_BACKEND_KEY" >/dev/null; then
    export LUMI_CLOUD_HOST_BIN=$LUMI_ROOT/build/cloud-e2e/host/lumivarrent
  else
    echo "the desktop host for the test backend does not build: Chromium only"
    LUMI_BENCH_PAGES=chromium
  fi
fi
run=(node "$LUMI_ROOT/scripts/bench/cloud-sync/push-rate.mjs")
[[ $LUMI_BENCH_PAGES == *window* && -z ${DISPLAY:-} ]] && run=(xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}")
cd "$LUMI_ROOT/ui" && "${run[@]}"
rc=$?
cloud_e2e_finish || rc=1
exit $rc
