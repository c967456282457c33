#!/usr/bin/env bash
# Starts the application: the desktop host when it is built, else the built page on localhost.
set -euo pipefail
cd "$(dirname "$0")/.."
host=build/native/host/lumivarrent
if [ -x "$host" ]; then
  exec "$host"
fi
echo "Serving the built interface at http://127.0.0.1:4173/"
cd ui && exec npx vite preview --port 4173 --strictPort
