#!/usr/bin/env bash
# Starts the application against a backend: the hosted project that LUMIVARRENT_SUPABASE_URL and
# LUMIVARRENT_SUPABASE_KEY name, else the local backend, started here in the background and
# stopped when the application exits. The page and the desktop host (build/app) are built for
# that backend; without a display the built page is served on localhost instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/app-build.sh

backend_pid=""
stop_backend() {
  [ -n "$backend_pid" ] || return 0
  kill -TERM "$backend_pid" 2>/dev/null || true
  wait "$backend_pid" 2>/dev/null || true
  backend_pid=""
}
trap stop_backend EXIT
trap 'exit 130' INT TERM HUP

local_data_dir() {
  if [ -n "${LUMIVARRENT_BACKEND_DIR:-}" ]; then echo "$LUMIVARRENT_BACKEND_DIR"
  elif [ "$(id -u)" -eq 0 ]; then echo /var/lib/lumivarrent/backend
  else echo "${XDG_DATA_HOME:-$HOME/.local/share}/lumivarrent/backend"; fi
}

if [ -n "${LUMIVARRENT_SUPABASE_URL:-}" ] || [ -n "${LUMIVARRENT_SUPABASE_KEY:-}" ]; then
  if [ -z "${LUMIVARRENT_SUPABASE_URL:-}" ] || [ -z "${LUMIVARRENT_SUPABASE_KEY:-}" ]; then
    echo "LUMIVARRENT_SUPABASE_URL and LUMIVARRENT_SUPABASE_KEY are set together or not at all" >&2
    exit 1
  fi
  url=$LUMIVARRENT_SUPABASE_URL key=$LUMIVARRENT_SUPABASE_KEY
  echo "Backend: $url"
else
  (cd backend/local && npx tsc -p .)
  data=$(local_data_dir)
  mkdir -p build
  log=build/run-backend.log
  marker=$(mktemp)
  node backend/local/dist/src/main.js --data "$data" --port "${LUMIVARRENT_BACKEND_PORT:-54321}" >"$log" 2>&1 &
  backend_pid=$!
  # backend.json is written once the backend answers; an older one may be left by a killed run.
  for _ in $(seq 1 600); do
    if ! kill -0 "$backend_pid" 2>/dev/null; then
      backend_pid=""
      echo "The local backend did not start:" >&2
      cat "$log" >&2
      rm -f "$marker"
      exit 1
    fi
    [ "$data/backend.json" -nt "$marker" ] && break
    sleep 0.1
  done
  rm -f "$marker"
  [ -f "$data/backend.json" ] || { echo "The local backend did not start in time (see $log)" >&2; exit 1; }
  read -r url key < <(node -e 'const b=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));console.log(b.url+" "+b.publishableKey)' "$data/backend.json")
  echo "Local backend: $url (data in $data, log in $log)"
fi

build_app dist-app build/app "$url" "$key"
host=build/app/host/lumivarrent
if [ -x "$host" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  "$host"
  exit 0
fi
[ -x "$host" ] && echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): serving the page instead."
echo "Serving the built interface at http://127.0.0.1:4173/"
cd ui && npx vite preview --outDir dist-app --port 4173 --strictPort
