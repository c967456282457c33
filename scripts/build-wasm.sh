#!/usr/bin/env bash
# Builds core.wasm with Debian's emscripten and hands it to the page, only where it changed.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emscripten optimizer resolves its node modules from here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
dir=build/wasm
# Configured once; the build re-runs cmake itself when a CMakeLists changes.
[ -f $dir/build.ninja ] || emcmake cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMI_TESTS=OFF >/dev/null
cmake --build $dir -j "${JOBS:-$(nproc)}" --target core
mkdir -p ui/src/core/wasm
# Copied only when changed, so an unchanged core does not rebuild the page.
for f in core.mjs core.wasm; do cmp -s $dir/core/$f ui/src/core/wasm/$f || cp $dir/core/$f ui/src/core/wasm/; done
