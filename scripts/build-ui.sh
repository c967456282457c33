#!/usr/bin/env bash
# Builds the page only when one of its inputs or its backend changed since the last build, so a
# second `make run` rebuilds nothing (and the host, which embeds the page, is not re-packed).
# The backend comes from LUMIVARRENT_SUPABASE_URL / LUMIVARRENT_SUPABASE_KEY (both or none: none
# builds the page without account features); LUMI_UI_OUT names the output folder below ui/
# (default dist).
set -euo pipefail
cd "$(dirname "$0")/../ui"
out=${LUMI_UI_OUT:-dist}
url=${LUMIVARRENT_SUPABASE_URL:-}
key=${LUMIVARRENT_SUPABASE_KEY:-}
if { [ -n "$url" ] && [ -z "$key" ]; } || { [ -z "$url" ] && [ -n "$key" ]; }; then
  echo "LUMIVARRENT_SUPABASE_URL and LUMIVARRENT_SUPABASE_KEY are set together or not at all" >&2
  exit 1
fi
stamp=$out/.build-stamp
wanted="backend=$url key=$key"
inputs=(src public index.html package-lock.json vite.config.ts tsconfig.json)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && [ -z "$(find "${inputs[@]}" -newer "$stamp" -print -quit 2>/dev/null)" ]; then
  exit 0
fi
npx tsc --noEmit -p .
VITE_LUMIVARRENT_SUPABASE_URL=$url VITE_LUMIVARRENT_SUPABASE_KEY=$key npx vite build --logLevel warn --outDir "$out"
printf '%s' "$wanted" > "$stamp"
