#!/usr/bin/env node
// Prints the time to read a full DS save, a full 3DS save and a 3DS save that falls back to the
// record scan, natively and in core.wasm, with the ratio. The native bench writes the images.
//   node scripts/bench/wasm-ds.mjs   (after make native and make wasm)
import { readFileSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const bench = process.env.LUMI_CORE_BENCH || path.join(root, "build/native/core/core_bench");
const wasmDir = process.env.LUMI_WASM_DIR ? path.resolve(process.env.LUMI_WASM_DIR) : path.join(root, "ui/src/core/wasm");
if (!existsSync(bench) || !existsSync(path.join(wasmDir, "core.wasm"))) {
  console.log("wasm-ds: needs build/native/core/core_bench and ui/src/core/wasm/core.wasm; skipped");
  process.exit(0);
}

const dir = mkdtempSync(path.join(os.tmpdir(), "lumi-ds-"));
try {
  const out = execFileSync(bench, ["--benchmark_filter=BM_DsJson_", "--benchmark_format=json", "--benchmark_min_time=0.3"], {
    env: { ...process.env, LUMI_DS_IMAGE_DIR: dir },
    maxBuffer: 1 << 26,
  }).toString("utf8");
  const native = {};
  for (const b of JSON.parse(out).benchmarks) native[b.name] = b.real_time;  // milliseconds

  const { default: createCore } = await import(path.join(wasmDir, "core.mjs"));
  const core = await createCore({ wasmBinary: readFileSync(path.join(wasmDir, "core.wasm")) });

  const cases = [
    ["full DS save (HeartGold/SoulSilver, 546 creatures)", "soulsilver-full.sav", "BM_DsJson_soulsilver_full"],
    ["full 3DS save (Ultra Sun/Moon, 966 creatures)", "ultra-sun-full.main", "BM_DsJson_ultra_sun_full"],
    ["3DS save falling back to the record scan", "ultra-sun-scan.main", "BM_DsJson_ultra_sun_scan"],
  ];
  console.log(`${"case".padEnd(52)} ${"native ms".padStart(10)} ${"wasm ms".padStart(10)} ${"ratio".padStart(7)}`);
  for (const [label, file, name] of cases) {
    const bytes = readFileSync(path.join(dir, file));
    const pathText = file;
    const pathSize = core.lengthBytesUTF8(pathText) + 1;
    const pathPtr = core._malloc(pathSize);
    core.stringToUTF8(pathText, pathPtr, pathSize);
    const ptr = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, ptr);
    let sink = 0;
    for (let i = 0; i < 3; i++) sink += core.UTF8ToString(core._lumi_read_save(pathPtr, ptr, bytes.length)).length;
    const runs = 20;
    const start = process.hrtime.bigint();
    for (let i = 0; i < runs; i++) sink += core.UTF8ToString(core._lumi_read_save(pathPtr, ptr, bytes.length)).length;
    const wasmMs = Number(process.hrtime.bigint() - start) / runs / 1e6;
    core._free(ptr);
    core._free(pathPtr);
    const nativeMs = native[name];
    const ratio = nativeMs ? (wasmMs / nativeMs).toFixed(2) : "n/a";
    console.log(`${label.padEnd(52)} ${nativeMs?.toFixed(2).padStart(10)} ${wasmMs.toFixed(2).padStart(10)} ${String(ratio).padStart(7)}`);
    if (sink === 0) console.log("");
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
