// What the native-against-core.wasm read benchmarks share: where the two builds are, the native
// figures core_bench prints for the images it writes, and core.wasm loaded in node.
import { readFileSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// The bench binary and the wasm folder (LUMI_CORE_BENCH, LUMI_WASM_DIR override); without both
// the script says so and ends without failing.
export function benchInputs(scriptName) {
  const bench = process.env.LUMI_CORE_BENCH || path.join(root, "build/native/core/core_bench");
  const wasmDir = process.env.LUMI_WASM_DIR ? path.resolve(process.env.LUMI_WASM_DIR) : path.join(root, "ui/src/core/wasm");
  if (!existsSync(bench) || !existsSync(path.join(wasmDir, "core.wasm"))) {
    console.log(`${scriptName}: needs build/native/core/core_bench and ui/src/core/wasm/core.wasm; skipped`);
    process.exit(0);
  }
  return { bench, wasmDir };
}

// Runs the benchmarks matching `filter`, which write their images into `imageDir` (named to
// the bench by the `imageDirEnv` variable); answers each benchmark's record by name.
export function runNativeBench(bench, filter, imageDirEnv, imageDir) {
  const out = execFileSync(bench, [`--benchmark_filter=${filter}`, "--benchmark_format=json", "--benchmark_min_time=0.3"], {
    env: { ...process.env, [imageDirEnv]: imageDir },
    maxBuffer: 1 << 26,
  }).toString("utf8");
  const byName = {};
  for (const b of JSON.parse(out).benchmarks) byName[b.name] = b;
  return byName;
}

// The module factory and the wasm bytes, so a script may start as many instances as it needs.
export async function loadCoreFactory(wasmDir) {
  const { default: createCore } = await import(path.join(wasmDir, "core.mjs"));
  return { createCore, wasmBinary: readFileSync(path.join(wasmDir, "core.wasm")) };
}

// A NUL-terminated copy of `text` in the module's memory; the caller frees it.
export function cString(core, text) {
  const size = core.lengthBytesUTF8(text) + 1;
  const ptr = core._malloc(size);
  core.stringToUTF8(text, ptr, size);
  return ptr;
}

// Runs `fn(dir)` with a fresh temporary folder, removed afterwards whatever happens.
export async function withTempDir(prefix, fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  try {
    return await fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// One timed read as the page does it: the core's work (read + JSON) is timed apart from turning
// the JSON into a JS string (its length comes from the core, so nothing scans for the end).
export function timedReader(core, pathPtr, ptr, length) {
  const decoder = new TextDecoder();
  let coreNs = 0n;
  let textNs = 0n;
  let reads = 0;
  let chars = 0;
  return {
    read() {
      const t0 = process.hrtime.bigint();
      const json = core._lumi_read_save(pathPtr, ptr, length);
      const t1 = process.hrtime.bigint();
      chars += decoder.decode(core.HEAPU8.subarray(json, json + core._lumi_last_save_length())).length;
      textNs += process.hrtime.bigint() - t1;
      coreNs += t1 - t0;
      reads++;
    },
    reset() {
      coreNs = 0n;
      textNs = 0n;
      reads = 0;
    },
    // Mean milliseconds per read since the last reset.
    coreMs: () => Number(coreNs) / reads / 1e6,
    textMs: () => Number(textNs) / reads / 1e6,
    chars: () => chars,
  };
}
