#!/usr/bin/env node
// Prints the time to read a full 32 KB Game Boy save and a full 128 KB flash save, natively and
// in core.wasm (steady state, one processor), with the ratio. The native bench writes the images.
//   node scripts/bench/wasm-read.mjs   (after make native and make wasm)
import { readFileSync } from "node:fs";
import path from "node:path";
import { benchInputs, loadCoreFactory, pinToOneProcessor, runNativeBench, wasmReader, withTempDir } from "../lib/native-wasm.mjs";

const { bench, wasmDir } = benchInputs("wasm-read");
pinToOneProcessor(import.meta.url);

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
  for (const [label, file, name] of cases) {
    const r = wasmReader(core, file, readFileSync(path.join(dir, file)));
    r.check();
    const wasmMs = r.coreMs();
    const textMs = r.textMs();
    r.free();
    const nativeMs = native[name];
    const ratio = nativeMs ? (wasmMs / nativeMs).toFixed(2) : "n/a";
    console.log(`${label.padEnd(52)} ${nativeMs?.toFixed(3).padStart(10)} ${wasmMs.toFixed(3).padStart(10)} ${String(ratio).padStart(7)} ${textMs.toFixed(3).padStart(10)}`);
  }
});
