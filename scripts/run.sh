#!/usr/bin/env bash
# Starts the application against a backend: the hosted project that LUMIVARRENT_SUPABASE_URL and
# LUMIVARRENT_SUPABASE_KEY name, else the local backend, started here in the background and
# stopped when the application exits. The page and the desktop host (build/app) are built for
# that backend, only where something changed; without a display the built page is served on
# localhost instead.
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

# Other folders for the page and the host (the start-up benchmark keeps its builds apart).
ui_out=${LUMI_RUN_UI_OUT:-dist-app}
app_dir=${LUMI_RUN_BUILD_DIR:-build/app}
built=""  # "URL KEY" the page and host are up to date for

# What the page is built from besides its sources.
page_inputs() {
  bash scripts/build-wasm.sh
  bash scripts/copy-sprites.sh
}

if [ -n "${LUMIVARRENT_SUPABASE_URL:-}" ] || [ -n "${LUMIVARRENT_SUPABASE_KEY:-}" ]; then
  if [ -z "${LUMIVARRENT_SUPABASE_URL:-}" ] || [ -z "${LUMIVARRENT_SUPABASE_KEY:-}" ]; then
    echo "LUMIVARRENT_SUPABASE_URL and LUMIVARRENT_SUPABASE_KEY are set together or not at all" >&2
    exit 1
  fi
  url=$LUMIVARRENT_SUPABASE_URL key=$LUMIVARRENT_SUPABASE_KEY
  echo "Backend: $url"
  page_inputs
else
  # Compiled only when one of its sources changed since the last compile here.
  stamp=backend/local/dist/.run-stamp
  if [ ! -f "$stamp" ] || [ -n "$(cd backend/local && find src tests bench tsconfig.json package-lock.json -newer dist/.run-stamp -print -quit)" ]; then
    (cd backend/local && npx tsc -p .)
    touch "$stamp"
  fi
  data=$(local_data_dir)
  port=${LUMIVARRENT_BACKEND_PORT:-54321}
  mkdir -p build
  log=build/run-backend.log
  marker=$(mktemp)
  node backend/local/dist/src/main.js --data "$data" --port "$port" >"$log" 2>&1 &
  backend_pid=$!
  # While the backend starts, the page and host are brought up to date for the backend they were
  # last built for, when that was this address; its key is compared once the backend answers.
  page_inputs
  if [ "$port" != 0 ] && [[ $(cat "ui/$ui_out/.build-stamp" 2>/dev/null) =~ ^backend=(http://127\.0\.0\.1:$port)\ key=(.+)$ ]]; then
    built="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
    build_app "$ui_out" "$app_dir" "${built% *}" "${built#* }"
  fi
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
    sleep 0.05
  done
  rm -f "$marker"
  [ -f "$data/backend.json" ] || { echo "The local backend did not start in time (see $log)" >&2; exit 1; }
  # Written by the backend itself, in this order.
  [[ $(cat "$data/backend.json") =~ \"url\":\"([^\"]+)\",\"publishableKey\":\"([^\"]+)\" ]] ||
    { echo "Unreadable $data/backend.json" >&2; exit 1; }
  url=${BASH_REMATCH[1]} key=${BASH_REMATCH[2]}
  echo "Local backend: $url (data in $data, log in $log)"
fi

[ "$built" = "$url $key" ] || build_app "$ui_out" "$app_dir" "$url" "$key"
host=$app_dir/host/lumivarrent
if [ -x "$host" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  "$host"
  exit 0
fi
[ -x "$host" ] && echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): serving the page instead."
echo "Serving the built interface at http://127.0.0.1:4173/"
cd ui && npx vite preview --outDir "$ui_out" --port 4173 --strictPort
