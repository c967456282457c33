#!/usr/bin/env node
// Vault store figures in headless Chromium: loadVault, one addToVault with its write,
// exportVault and a merge import of the exported file for 5,000 realistic entries, and the
// largest vault that fits the browser's local-storage quota.
// Run: node scripts/bench/vault-bench.mjs  (after npm ci in ui/)
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ui = join(root, "ui");
const require = createRequire(join(ui, "package.json"));
const { build } = require("esbuild");
const { chromium } = require("playwright-core");

const ENTRIES = Number(process.env.VAULT_BENCH_ENTRIES ?? 5000);
const ORIGIN = "http://vault-bench.localhost/";

// The page: the vault store plus a generator of realistic entries (a mix of generations,
// party and box creatures, nicknames, four moves, stat blocks where the game has them).
const ENTRY_SOURCE = `
import * as vault from ${JSON.stringify(join(ui, "src/vault/index.ts"))};
vault.configureVaultStore({ gen3ToNational: () => null });
const games = [
  ["Pokemon Red", "red.sav", 1], ["Pokemon Crystal", "crystal.sav", 2], ["Pokemon Emerald", "emerald.sav", 3],
  ["Pokemon Platinum", "platinum.sav", 4], ["Pokemon Black 2", "black2.sav", 5], ["Pokemon X", "main", 6],
  ["Pokemon Ultra Sun", "main", 7], ["Pokemon Sword", "main", 8], ["Pokemon Scarlet", "main", 9],
];
const natures = ["Hardy","Lonely","Brave","Adamant","Naughty","Bold","Docile","Relaxed","Impish","Lax","Timid","Hasty",
  "Serious","Jolly","Naive","Modest","Mild","Quiet","Bashful","Rash","Calm","Gentle","Sassy","Careful","Quirky"];
let seed = 12345;
const rnd = (n) => { seed = (seed * 1103515245 + 12345) >>> 0; return seed % n; };
const stat = () => ({ hp: rnd(32), attack: rnd(32), defense: rnd(32), speed: rnd(32), spAttack: rnd(32), spDefense: rnd(32) });
function makeEntry(i, boxIds) {
  const [gameName, fileName, gen] = games[i % games.length];
  const party = i % 5 === 0;
  const gb = gen <= 2;
  const speciesId = 1 + rnd(1025);
  const name = "MON" + speciesId;
  const mon = {
    displayName: name, nickname: i % 3 ? name : "Sparky" + (i % 97), speciesId,
    nature: gb ? "—" : natures[rnd(25)], heldItemId: rnd(3) ? 0 : 1 + rnd(600), heldItemLabel: "None",
    experience: rnd(1250000), otName: ["ASH", "MAY", "Lucas", "Hilda", "Serena"][i % 5], personality: rnd(4294967295),
    personalityLabel: "", abilitySlot: 1 + rnd(2), isHiddenAbility: rnd(20) === 0, friendship: rnd(256),
    isEgg: false, isBadEgg: false, checksumValid: true, isShiny: rnd(100) === 0, spriteUrl: null,
    moves: [0, 1, 2, 3].map(() => ({ id: 1 + rnd(900), label: "Move", pp: 5 + rnd(35) })),
    ivs: gb ? null : stat(), evs: gb ? null : stat(), slotId: 1 + (i % 30), boxIndex: party ? -1 : i % 18,
  };
  if (party) Object.assign(mon, { level: 1 + rnd(100), status: 0, currentHp: rnd(300), maxHp: 300, attack: rnd(200),
    defense: rnd(200), speed: rnd(200), spAttack: rnd(200), spDefense: rnd(200) });
  const source = { fileName, gameName, trainerName: mon.otName, trainerId: gb ? rnd(65536) : rnd(1000000),
    slotType: party ? "party" : "box", boxIndex: party ? null : i % 18, slotId: 1 + (i % 30) };
  return { ...vault.buildVaultEntry(mon, source, boxIds[i % boxIds.length]), id: vault.newRecordId(), addedAt: 1700000000000 + i * 1000 };
}
const boxes = Array.from({ length: 12 }, (_, i) => ({ id: vault.newRecordId(), name: "Box " + (i + 1), createdAt: 1700000000000 + i }));
const pool = [];
globalThis.vaultOf = (n) => {
  while (pool.length < n) pool.push(makeEntry(pool.length, boxes.map((b) => b.id)));
  return { version: 2, boxes, entries: pool.slice(0, n) };
};
globalThis.vault = vault;
globalThis.median = (runs, fn) => {
  const t = [];
  for (let i = 0; i < runs; i++) { const s = performance.now(); fn(i); t.push(performance.now() - s); }
  t.sort((a, b) => a - b);
  return t[Math.floor(t.length / 2)];
};
globalThis.mon = (i) => ({ displayName: "NEW", nickname: "NEW", speciesId: 25, nature: "Timid", heldItemId: 0, heldItemLabel: "None",
  experience: 1000 + i, otName: "BENCH", personality: 900000 + i, personalityLabel: "", abilitySlot: 1, isHiddenAbility: false,
  friendship: 70, isEgg: false, isBadEgg: false, checksumValid: true, isShiny: false, spriteUrl: null,
  moves: [{ id: 84, label: "Thunder Shock", pp: 30 }], ivs: stat(), evs: stat(), slotId: 1, boxIndex: 0 });
`;

const dir = mkdtempSync(join(tmpdir(), "lumi-vault-bench-"));
let browser;
try {
  writeFileSync(join(dir, "entry.js"), ENTRY_SOURCE);
  await build({ entryPoints: [join(dir, "entry.js")], bundle: true, format: "esm", outfile: join(dir, "vault.js"),
    external: ["*core.mjs"], logLevel: "error" });
  const { readFileSync } = await import("node:fs");
  const script = readFileSync(join(dir, "vault.js"), "utf8");

  browser = await chromium.launch({
    executablePath: process.env.LUMI_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  const context = await browser.newContext();
  // The page is answered here; nothing leaves the machine.
  await context.route(`${ORIGIN}**`, (route) => {
    const url = route.request().url();
    if (url.endsWith("/vault.js")) return route.fulfill({ contentType: "text/javascript", body: script });
    return route.fulfill({ contentType: "text/html", body: '<!doctype html><meta charset="utf-8"><script type="module" src="vault.js"></script>' });
  });
  const page = await context.newPage();
  await page.goto(ORIGIN);
  await page.waitForFunction(() => "vault" in globalThis);

  const r = await page.evaluate((n) => {
    const v = globalThis.vault;
    localStorage.clear();
    v.saveVault(globalThis.vaultOf(n));
    v.loadVault(); // the first read of a stored document writes the repair marker once
    const text = localStorage.getItem("lumivarrent.vault.v2");
    const load = globalThis.median(21, () => v.loadVault());
    const add = globalThis.median(21, (i) => v.addToVault(globalThis.mon(i), { fileName: "bench.sav", gameName: "Pokemon Emerald",
      trainerName: "BENCH", trainerId: 1, slotType: "box", boxIndex: 0, slotId: 1 }));
    v.saveVault(globalThis.vaultOf(n));
    // The browser's own share of a write: a text of the same size stored under a key of its own.
    const raw = globalThis.median(21, (i) => localStorage.setItem("bench.raw", i % 2 ? text : text + " "));
    localStorage.removeItem("bench.raw");
    const exported = v.exportVault();
    const exp = globalThis.median(11, () => v.exportVault());
    let merged;
    const merge = globalThis.median(5, () => { merged = v.importVault(exported, "merge"); });
    return { load, add, raw, exp, merge, merged, chars: text.length, exportChars: exported.length };
  }, ENTRIES);

  const fit = await page.evaluate(() => {
    const v = globalThis.vault;
    localStorage.clear();
    v.setVaultErrorReporter(() => {});
    const fits = (n) => { const ok = v.saveVault(globalThis.vaultOf(n)); if (!ok) localStorage.removeItem("lumivarrent.vault.v2"); return ok; };
    let lo = 0, hi = 1000;
    while (fits(hi)) { lo = hi; hi *= 2; }
    while (hi - lo > 1) { const mid = (lo + hi) >> 1; if (fits(mid)) lo = mid; else hi = mid; }
    v.saveVault(globalThis.vaultOf(lo));
    return { entries: lo, chars: localStorage.getItem("lumivarrent.vault.v2").length };
  });

  const fmt = (x) => x.toLocaleString("en-US");
  const ms = (x) => `${x.toFixed(2)} ms`;
  console.log(`vault bench, Chromium, ${fmt(ENTRIES)} entries (${fmt(r.chars)} characters stored, ${fmt(r.exportChars)} exported)`);
  console.log(`  loadVault                        ${ms(r.load)}  (median of 21)`);
  console.log(`  addToVault incl. its write       ${ms(r.add)}  (median of 21)`);
  console.log(`    of which local storage's setItem ${ms(r.raw)}  (a text of that size, median of 21)`);
  console.log(`  exportVault                      ${ms(r.exp)}  (median of 11)`);
  console.log(`  importVault merge, same file     ${ms(r.merge)}  (median of 5; added ${r.merged.addedBoxes} boxes, ${r.merged.addedEntries} entries)`);
  console.log(`  largest vault within the quota   ${fmt(fit.entries)} entries (${fmt(fit.chars)} characters stored)`);
} finally {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
}
