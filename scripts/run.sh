#!/usr/bin/env bash
# Starts the application: the desktop host on a display; without one, the built page on localhost.
set -euo pipefail
cd "$(dirname "$0")/.."
host=build/native/host/lumivarrent
if [ -x "$host" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$host"
fi
[ -x "$host" ] && echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): serving the page instead."
echo "Serving the built interface at http://127.0.0.1:4173/"
cd ui && exec npx vite preview --port 4173 --strictPort
