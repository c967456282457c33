#!/usr/bin/env node
// Prints the time to read a full DS save, a full 3DS save and a 3DS save that falls back to the
// record scan, natively and in core.wasm (steady state, one processor), with the ratio. The
// native bench writes the images.
//   node scripts/bench/wasm-ds.mjs   (after make native and make wasm)
import { readFileSync } from "node:fs";
import path from "node:path";
import { benchInputs, loadCoreFactory, pinToOneProcessor, runNativeBench, wasmReader, withTempDir } from "../lib/native-wasm.mjs";

const { bench, wasmDir } = benchInputs("wasm-ds");
pinToOneProcessor(import.meta.url);

await withTempDir("lumi-ds-", async (dir) => {
  const native = {};
  for (const [name, b] of Object.entries(runNativeBench(bench, "BM_DsJson_", "LUMI_DS_IMAGE_DIR", dir)))
    native[name] = b.real_time;  // milliseconds

  const { createCore, wasmBinary } = await loadCoreFactory(wasmDir);
  const core = await createCore({ wasmBinary });

  const cases = [
    ["full DS save (HeartGold/SoulSilver, 546 creatures)", "soulsilver-full.sav", "BM_DsJson_soulsilver_full"],
    ["full 3DS save (Ultra Sun/Moon, 966 creatures)", "ultra-sun-full.main", "BM_DsJson_ultra_sun_full"],
    ["3DS save falling back to the record scan", "ultra-sun-scan.main", "BM_DsJson_ultra_sun_scan"],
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
    console.log(`${label.padEnd(52)} ${nativeMs?.toFixed(2).padStart(10)} ${wasmMs.toFixed(2).padStart(10)} ${String(ratio).padStart(7)} ${textMs.toFixed(2).padStart(10)}`);
  }
});
