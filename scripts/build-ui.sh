#!/usr/bin/env bash
# Builds the page only when one of its inputs changed since the last build, so a second
# `make run` rebuilds nothing (and the host, which embeds ui/dist, is not re-packed).
set -euo pipefail
cd "$(dirname "$0")/../ui"
stamp=dist/.build-stamp
inputs=(src public index.html package-lock.json vite.config.ts tsconfig.json)
if [ -f "$stamp" ] && [ -z "$(find "${inputs[@]}" -newer "$stamp" -print -quit 2>/dev/null)" ]; then
  exit 0
fi
npm run build --silent
touch "$stamp"
