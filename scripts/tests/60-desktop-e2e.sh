#!/usr/bin/env bash
# Tier 6: the desktop host end to end: the real executable under Xvfb, driven by WebKitWebDriver.
set -uo pipefail
cd "$LUMI_ROOT"
export LUMI_HOST_BIN=${LUMI_HOST_BIN:-$LUMI_ROOT/build/native/host/lumivarrent}
if [ ! -x "$LUMI_HOST_BIN" ]; then
  echo "the desktop host is not built ($LUMI_HOST_BIN)"; echo "0 1" > "$LUMI_TIER_COUNTS"; exit 1
fi
for tool in xvfb-run WebKitWebDriver xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; echo "0 1" > "$LUMI_TIER_COUNTS"; exit 1; }
done
# A second host, built for the test backend: page in ui/dist-cloud-e2e, host in build/cloud-e2e.
source "$LUMI_ROOT/scripts/lib/cloud-e2e.sh"
source "$LUMI_ROOT/scripts/lib/app-build.sh"
if ! cloud_e2e_prepare || ! build_app dist-cloud-e2e build/cloud-e2e "$LUMI_E2E_BACKEND_URL" "$LUMI_E2E_BACKEND_KEY"; then
  echo "the host for the test backend could not be built"; echo "0 1" > "$LUMI_TIER_COUNTS"; exit 1
fi
export LUMI_CLOUD_HOST_BIN=$LUMI_ROOT/build/cloud-e2e/host/lumivarrent
out=$(mktemp)
xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-reporter=tap host/tests/e2e/ 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
plain=$(sed 's/\x1b\[[0-9;]*m//g' "$out")
p=$(grep -oE '^# pass [0-9]+' <<<"$plain" | grep -oE '[0-9]+' | tail -1)
f=$(grep -oE '^# fail [0-9]+' <<<"$plain" | grep -oE '[0-9]+' | tail -1)
cloud_e2e_finish || { rc=1; f=$(( ${f:-0} + 1 )); }
[ -n "$p" ] && echo "${p:-0} ${f:-0}" > "$LUMI_TIER_COUNTS"
rm -f "$out"
exit "$rc"
