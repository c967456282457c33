# Sourced by the end-to-end tiers: the local backend's folder for them (build/backend-e2e, kept
# between runs so its key, and so the page built for it, stay), a free port, and the page built
# for that backend in ui/dist-cloud-e2e. The tests start and stop the backend themselves.
cloud_e2e_prepare() {
  source "$LUMI_ROOT/scripts/lib/backend-dir.sh"
  (cd "$LUMI_ROOT/backend/local" && npx tsc -p .) || { echo "the local backend does not build"; return 1; }
  backend_dir backend-e2e
  local port key
  read -r port key < <(node "$LUMI_ROOT/scripts/lib/e2e-backend.mjs" "$BACKEND_DIR") || return 1
  [ -n "$key" ] || { echo "no key for the test backend"; return 1; }
  LUMI_E2E_BACKEND_DIR=$BACKEND_DIR
  LUMI_E2E_BACKEND_URL=http://127.0.0.1:$port
  LUMI_E2E_BACKEND_KEY=$key
  LUMI_E2E_CLOUD_DIST=$LUMI_ROOT/ui/dist-cloud-e2e
  export LUMI_E2E_BACKEND_DIR LUMI_E2E_BACKEND_URL LUMI_E2E_BACKEND_KEY LUMI_E2E_CLOUD_DIST
  LUMI_UI_OUT=dist-cloud-e2e LUMIVARRENT_SUPABASE_URL=$LUMI_E2E_BACKEND_URL LUMIVARRENT_SUPABASE_KEY=$key \
    bash "$LUMI_ROOT/scripts/build-ui.sh"
}

# The cluster must not outlive the tier; a temporary folder (root in a closed checkout) goes.
cloud_e2e_finish() {
  local pidfile=$LUMI_E2E_BACKEND_DIR/pgdata/postmaster.pid rc=0
  if [ -f "$pidfile" ] && kill -0 "$(head -1 "$pidfile")" 2>/dev/null; then
    echo "PostgreSQL is still running after the end-to-end tests (pid $(head -1 "$pidfile"))"
    rc=1
  fi
  [ -n "${BACKEND_TMP_DIR:-}" ] && rm -rf "$BACKEND_TMP_DIR"
  return $rc
}
