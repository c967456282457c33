// core.wasm reads every save exactly as the native build does.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { cString, loadCore, inspectNative, readSave, root } from "./load-core.mjs";

const fixtures = path.resolve(root, "../shared/fixtures/real");

function listFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const p = path.join(dir, name);
    if (statSync(p).isDirectory()) out.push(...listFiles(p));
    else if (!/\.(md|json)$/.test(name)) out.push(p);
  }
  return out.sort();
}

function setNumberFormat(m, group, decimal) {
  const g = cString(m, group);
  const d = cString(m, decimal);
  m._lumi_set_number_format(g, d);
  m._free(g);
  m._free(d);
}

test("every real save gives the same JSON natively and in core.wasm", async (t) => {
  if (!existsSync(fixtures)) return t.skip(`real saves not found under ${fixtures}`);
  const files = listFiles(fixtures);
  const m = await loadCore();
  const native = inspectNative(...files).trimEnd().split("\n");
  assert.equal(native.length, files.length);
  files.forEach((file, i) => {
    const wasm = readSave(m, file, readFileSync(file));
    assert.equal(wasm, native[i], `${file} differs`);
    JSON.parse(wasm);
  });
});

test("status numbers follow the separators the page sets", async () => {
  const m = await loadCore();
  const bytes = new Uint8Array(40000);
  setNumberFormat(m, ".", ",");
  assert.equal(JSON.parse(readSave(m, "C:\\x\\big.bin", bytes)).status, "Unrecognised save size (40.000 bytes).");
  setNumberFormat(m, "\u202f", ",");
  assert.equal(JSON.parse(readSave(m, "a/big.bin", bytes)).status, "Unrecognised save size (40\u202f000 bytes).");
  setNumberFormat(m, ",", ".");
  const s = JSON.parse(readSave(m, "a/big.bin", bytes));
  assert.equal(s.status, "Unrecognised save size (40,000 bytes).");
  assert.equal(s.fileName, "big.bin");
  assert.equal(s.trainerId, null);
  assert.deepEqual(s.party, []);
});

test("an empty file reads without touching memory it was not given", async () => {
  const m = await loadCore();
  const s = JSON.parse(readSave(m, "", new Uint8Array(0)));
  assert.equal(s.generation, 0);
  assert.equal(s.validity, "invalid");
});
