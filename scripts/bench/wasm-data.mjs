#!/usr/bin/env node
// Prints what the reference lookups cost in core.wasm: one crossing per call, and the page's
// way (one table fetched as JSON, then read in JavaScript).
//   node scripts/bench/wasm-data.mjs   (after make wasm)
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const wasmDir = path.join(root, "ui/src/core/wasm");
const { default: createCore } = await import(path.join(wasmDir, "core.mjs"));
const core = await createCore({ wasmBinary: readFileSync(path.join(wasmDir, "core.wasm")) });

function withText(text, fn) {
  const size = core.lengthBytesUTF8(text) + 1;
  const p = core._malloc(size);
  try {
    core.stringToUTF8(text, p, size);
    return fn(p);
  } finally {
    core._free(p);
  }
}

function measure(label, count, fn) {
  for (let i = 0; i < Math.min(count, 1000); i++) fn(i);  // warm up
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i++) fn(i);
  const ns = Number(process.hrtime.bigint() - start) / count;
  console.log(`${label.padEnd(52)} ${ns.toFixed(1).padStart(10)} ns/call`);
}

let sink = 0;
measure("lookupSpecies via one query crossing (JSON)", 20000, (i) => {
  sink += withText(`species|${(i % 1025) + 1}`, (p) => core.UTF8ToString(core._lumi_data_query(p))).length;
});
measure("species table fetch + parse (whole table)", 50, () => {
  sink += JSON.parse(withText("species", (p) => core.UTF8ToString(core._lumi_data_table(p)))).rows.length;
});
const species = JSON.parse(withText("species", (p) => core.UTF8ToString(core._lumi_data_table(p))));
measure("lookupSpecies from the cached table", 1_000_000, (i) => {
  sink += species.rows[(i % 1025) + 1].genderRate;
});
measure("levelFromExperience crossing (group text)", 200000, (i) => {
  sink += withText("medium-slow", (p) => core._lumi_level_from_experience((i * 10007) % 1100000, p));
});
const table = JSON.parse(withText("levels:medium-slow", (p) => core.UTF8ToString(core._lumi_data_table(p))));
measure("levelFromExperience walk over the cached table", 1_000_000, (i) => {
  const e = (i * 10007) % 1100000;
  let level = 1;
  for (let k = 0; k < table.length; k++) {
    if (e < table[k]) break;
    level = k + 1;
  }
  sink += level;
});
measure("itemName crossing", 200000, (i) => {
  sink += core.UTF8ToString(core._lumi_item_name((i % 2481) + 1)).length;
});
if (sink === 42) console.log("");
