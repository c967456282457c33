#!/usr/bin/env bash
# The vault's cloud sync in Chromium against the local backend: the first sync of a 5,000-entry
# vault to an empty account, a push of one changed entry, the merge after a restart, and what the
# poll's check of an open device reads when nothing changed.
set -uo pipefail
export LUMI_ROOT=${LUMI_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$LUMI_ROOT/scripts/lib/cloud-e2e.sh"
cloud_e2e_prepare >/dev/null || exit 1
cd "$LUMI_ROOT/ui" && node "$LUMI_ROOT/scripts/bench/cloud-sync/in-page.mjs"
rc=$?
cloud_e2e_finish || rc=1
exit $rc
