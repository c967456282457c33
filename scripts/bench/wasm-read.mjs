#!/usr/bin/env node
// Prints the time to read a full 32 KB Game Boy save and a full 128 KB flash save, natively and
// in core.wasm, with the ratio. The native bench writes the images.
//   node scripts/bench/wasm-read.mjs   (after make native and make wasm)
import { readFileSync } from "node:fs";
import path from "node:path";
import { benchInputs, cString, loadCoreFactory, runNativeBench, withTempDir } from "../lib/native-wasm.mjs";

const { bench, wasmDir } = benchInputs("wasm-read");

await withTempDir("lumi-gb-", async (dir) => {
  const native = {};
  for (const [name, b] of Object.entries(runNativeBench(bench, "BM_GbJson_", "LUMI_GB_IMAGE_DIR", dir)))
    native[name] = b.real_time;  // milliseconds

  const { createCore, wasmBinary } = await loadCoreFactory(wasmDir);
  const core = await createCore({ wasmBinary });

  const cases = [
    ["32 KB Game Boy save (Red, 246 creatures)", "red.sav", "BM_GbJson_gen1_32k"],
    ["32 KB Game Boy Color save (Gold, 286 creatures)", "gold.sav", "BM_GbJson_gen2_32k"],
    ["128 KB flash save (Emerald, 426 creatures)", "emerald.sav", "BM_GbJson_gen3_128k"],
  ];
  console.log(`${"case".padEnd(52)} ${"native ms".padStart(10)} ${"wasm ms".padStart(10)} ${"ratio".padStart(7)} ${"text ms".padStart(10)}`);
  const decoder = new TextDecoder();
  for (const [label, file, name] of cases) {
    const bytes = readFileSync(path.join(dir, file));
    const pathPtr = cString(core, file);
    // As the page does: the bytes cross into WebAssembly memory once per read. The core's work
    // (read + JSON) is timed apart from turning the JSON into a JS string, which is the engine's.
    let coreNs = 0n;
    let textNs = 0n;
    const read = () => {
      const t0 = process.hrtime.bigint();
      const ptr = core._malloc(bytes.length);
      core.HEAPU8.set(bytes, ptr);
      const json = core._lumi_read_save(pathPtr, ptr, bytes.length);
      const t1 = process.hrtime.bigint();
      const n = decoder.decode(core.HEAPU8.subarray(json, json + core._lumi_last_save_length())).length;
      textNs += process.hrtime.bigint() - t1;
      coreNs += t1 - t0;
      core._free(ptr);
      return n;
    };
    let sink = 0;
    for (let i = 0; i < 20; i++) sink += read();
    coreNs = 0n;
    textNs = 0n;
    const runs = 200;
    for (let i = 0; i < runs; i++) sink += read();
    const wasmMs = Number(coreNs) / runs / 1e6;
    const textMs = Number(textNs) / runs / 1e6;
    core._free(pathPtr);
    const nativeMs = native[name];
    const ratio = nativeMs ? (wasmMs / nativeMs).toFixed(2) : "n/a";
    console.log(`${label.padEnd(52)} ${nativeMs?.toFixed(3).padStart(10)} ${wasmMs.toFixed(3).padStart(10)} ${String(ratio).padStart(7)} ${textMs.toFixed(3).padStart(10)}`);
    if (sink === 0) console.log("");
  }
});
