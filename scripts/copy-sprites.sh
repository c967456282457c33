#!/usr/bin/env bash
# Copies the sprite images into the page's /sprites/ when they are at hand; the page builds
# without them and shows its placeholders.
set -euo pipefail
cd "$(dirname "$0")/.."
src="${LUMIVARRENT_SPRITES:-../shared/data/sprites}"
dest=ui/public/sprites
if [ -d "$src" ]; then
  mkdir -p "$dest"
  # Only the gen folders of the species sprites; stamp on the source listing to stay cheap.
  stamp="$dest/.source"
  listing=$(cd "$src" && find . -maxdepth 1 -type d -name 'gen*' | sort | tr '\n' ' ')
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$src $listing" ]; then
    rm -rf "$dest"/gen*
    for d in "$src"/gen*; do [ -d "$d" ] && cp -r "$d" "$dest/"; done
    echo "$src $listing" > "$stamp"
  fi
else
  echo "sprites: $src not found; the page will show placeholders"
fi
