#!/usr/bin/env bash
# Prints every benchmark's figures: the native Google Benchmark binaries, then each script in
# scripts/bench/ (WebAssembly, browser and host measurements; helpers in its subfolders are run by
# the scripts that need them). Figures only; nothing is asserted.
set -uo pipefail
cd "$(dirname "$0")/.."
export LUMI_ROOT=$PWD
for bin in build/native/core/core_bench build/native/host/host_bench; do
  [ -x "$bin" ] && { echo "==== $bin"; "$bin" --benchmark_min_time=0.2; }
done
shopt -s nullglob
for s in scripts/bench/*.mjs scripts/bench/*.sh; do
  echo "==== $s"
  case "$s" in
    *.mjs) node "$s" ;;
    *.sh) bash "$s" ;;
  esac
done
