#!/usr/bin/env node
// Prints the time and peak memory to read written Switch saves (Scarlet/Violet of 2.5 MB and
// 16 MB, Sword/Shield, Brilliant Diamond at its layout and by the record scan), natively and in
// core.wasm (steady state, one processor), with the ratio. The native bench writes the images.
//   node scripts/bench/wasm-switch.mjs   (after make native and make wasm)
import { readFileSync } from "node:fs";
import path from "node:path";
import { benchInputs, loadCoreFactory, pinToOneProcessor, runNativeBench, wasmReader, withTempDir } from "../lib/native-wasm.mjs";

const { bench, wasmDir } = benchInputs("wasm-switch");
pinToOneProcessor(import.meta.url);
const { createCore, wasmBinary } = await loadCoreFactory(wasmDir);

await withTempDir("lumi-switch-", async (dir) => {
  const native = runNativeBench(bench, "BM_Switch", "LUMI_SWITCH_IMAGE_DIR", dir);

  const cases = [
    ["Scarlet/Violet 2.5 MB", "scarlet-violet-2.5MB.bin", "main", "BM_SwitchScarletViolet2_5MB"],
    ["Scarlet/Violet 16 MB", "scarlet-violet-16MB.bin", "main", "BM_SwitchScarletViolet16MB"],
    ["Sword/Shield", "sword-shield.bin", "main", "BM_SwitchSwordShield"],
    ["Brilliant Diamond (layout)", "brilliant-diamond.bin", "main", "BM_SwitchBrilliantDiamond"],
    ["Brilliant Diamond (record scan)", "brilliant-diamond-scan.bin", "savedata.bin", "BM_SwitchBrilliantDiamondScan"],
  ];
  const cols = ["case", "native ms", "wasm ms", "ratio", "native peak", "wasm peak", "text ms"];
  console.log(`${cols[0].padEnd(34)} ${cols.slice(1).map((c) => c.padStart(11)).join(" ")}`);
  for (const [label, file, name, benchName] of cases) {
    const bytes = readFileSync(path.join(dir, file));
    // A fresh instance per image: its memory only grows, so its size after the reads bounds the
    // peak (the input, the reader's work and the JSON together).
    const core = await createCore({ wasmBinary });
    const memInitial = core.HEAPU8.length;
    const r = wasmReader(core, name, bytes);
    r.check();
    const memAfterFirst = core.HEAPU8.length;
    const wasmMs = r.coreMs(bytes.length > 8e6 ? 2000 : 1000);
    const textMs = r.textMs();
    r.free();
    const n = native[benchName];
    const nativeMs = n?.real_time;
    const ratio = nativeMs ? (wasmMs / nativeMs).toFixed(2) : "n/a";
    const nativePeak = n?.peak_x_file ? `${n.peak_x_file.toFixed(2)}x` : "n/a";
    // Below the initial memory nothing grows and only the total bounds the peak.
    const grown = memAfterFirst - memInitial;
    const wasmPeak = grown > 0 ? `${(memAfterFirst / bytes.length).toFixed(2)}x` : `<${(memInitial / 1e6).toFixed(0)} MB`;
    const row = [nativeMs?.toFixed(2) ?? "n/a", wasmMs.toFixed(2), ratio, nativePeak, wasmPeak, textMs.toFixed(2)];
    console.log(`${label.padEnd(34)} ${row.map((c) => String(c).padStart(11)).join(" ")}`);
  }
  console.log("peak: the most memory held during one read over the file size (native: resident growth + the input;");
  console.log("wasm: the whole WebAssembly memory after a read, an upper bound including the module's own data;");
  console.log("a read that fits the initial memory shows that size instead)");
});
