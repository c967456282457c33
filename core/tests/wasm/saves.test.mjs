// core.wasm reads every save exactly as the native build does.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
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

// A deterministic stand-in for foreign bytes (xorshift32).
function noise(n, seed) {
  const out = new Uint8Array(n);
  let x = seed >>> 0;
  for (let i = 0; i < n; i++) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}

test("renamed copies, an Action Replay file and foreign bytes of a Switch size read alike in core.wasm", async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "lumi-names-"));
  try {
    const files = [];
    const copies = {
      "gen3/firered-green.sav": ["fire-red.sav", "leaf_green.sav"],
      "gen4/soulsilver.sav": ["soul-silver.sav"],
      "gen5/black.sav": ["white-2-snivy-get.sav", "pokemon_white_2.sav", "white__200920251452.sav", "Pokemon White 2 20230501.sav"],
      "gen7/sun-moon.main": ["ultra-sun__011020252224", "Ultra_Sun.main"],
    };
    for (const [fixture, names] of Object.entries(copies)) {
      const from = path.join(fixtures, fixture);
      if (!existsSync(from)) continue;
      for (const name of names) {
        copyFileSync(from, path.join(dir, name));
        files.push(path.join(dir, name));
      }
    }
    const pearl = path.join(fixtures, "gen4/diamond.sav");
    if (existsSync(pearl)) {
      const header = new Uint8Array(164);
      header.set(new TextEncoder().encode("ARDS000000000001POKEMON PLATINUM"));
      writeFileSync(path.join(dir, "pokemon_pearl.duc"), Buffer.concat([header, readFileSync(pearl)]));
      files.push(path.join(dir, "pokemon_pearl.duc"));
    }
    writeFileSync(path.join(dir, "main"), noise(1575705, 11));
    files.push(path.join(dir, "main"));

    const m = await loadCore();
    const native = inspectNative(...files).trimEnd().split("\n");
    const byName = {};
    files.forEach((file, i) => {
      const wasm = readSave(m, file, readFileSync(file));
      assert.equal(wasm, native[i], `${path.basename(file)} differs`);
      byName[path.basename(file)] = JSON.parse(wasm);
    });
    assert.equal(byName.main.validity, "invalid");
    assert.equal(byName.main.status, "This file is not a readable Sword/Shield save (no save blocks found).");
    if (byName["pokemon_pearl.duc"]) {
      assert.equal(byName["pokemon_pearl.duc"].generation, 4);
      assert.equal(byName["pokemon_pearl.duc"].gameName, "Pokemon Pearl");
      assert.equal(byName["pokemon_pearl.duc"].fileSize, 524452);
    }
    if (byName["white__200920251452.sav"]) {
      assert.equal(byName["white__200920251452.sav"].gameName, "Pokemon White");
      assert.equal(byName["Pokemon White 2 20230501.sav"].gameName, "Pokemon White 2");
    }
    if (byName["ultra-sun__011020252224"]) assert.equal(byName["ultra-sun__011020252224"].gameName, "Pokemon Ultra Sun");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
