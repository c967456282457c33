#!/usr/bin/env node
// Collection-tool figures in headless Chromium: Team Builder's coverage and counter picks over a
// vault of 5,000 entries (what one change of the team or the opponents costs), and the share
// card's rendering to PNG.
// Run: node scripts/bench/tools-bench.mjs  (after npm ci in ui/ and with the built core in ui/src/core/wasm)
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { openBundledPage } from "../lib/bundle-page.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ui = join(root, "ui");
const ENTRIES = Number(process.env.TOOLS_BENCH_ENTRIES ?? 5000);
const wasmFile = join(ui, "src/core/wasm/core.wasm");
const sprite = join(ui, "public/sprites/gen1/25.png");
if (!existsSync(wasmFile)) {
  console.error("ui/src/core/wasm/core.wasm is missing: run make wasm first");
  process.exit(1);
}

const ENTRY_SOURCE = `
import { loadCore } from ${JSON.stringify(join(ui, "src/core/index.ts"))};
import * as team from ${JSON.stringify(join(ui, "src/team/matchups.ts"))};
import { renderShareCard } from ${JSON.stringify(join(ui, "src/share/shareCard.ts"))};
import { buildVaultEntry } from ${JSON.stringify(join(ui, "src/vault/operations.ts"))};
let seed = 12345;
const rnd = (n) => { seed = (seed * 1103515245 + 12345) >>> 0; return seed % n; };
globalThis.setup = async (n) => {
  const wasm = new Uint8Array(await (await fetch("core.wasm")).arrayBuffer());
  await loadCore({ wasmBinary: wasm });
  const entries = [];
  for (let i = 0; i < n; i++) {
    const mon = { displayName: "MON", nickname: "MON", speciesId: 1 + rnd(1025), nature: "Hardy", heldItemId: 0, heldItemLabel: "None",
      experience: rnd(1000000), otName: "ASH", personality: rnd(4294967295), personalityLabel: "", abilitySlot: 1, isHiddenAbility: false,
      friendship: 70, isEgg: false, isBadEgg: false, checksumValid: true, isShiny: false, spriteUrl: null,
      moves: [{ id: 33, label: "Tackle", pp: 35 }], ivs: null, evs: null, slotId: 1, boxIndex: 0 };
    const source = { fileName: "bench.sav", gameName: "Pokemon Emerald", trainerName: "ASH", trainerId: 1, slotType: "box", boxIndex: 0, slotId: 1 };
    entries.push({ ...buildVaultEntry(mon, source, "b1"), id: "e" + i, addedAt: i });
  }
  globalThis.entries = entries;
};
globalThis.median = async (runs, fn) => {
  const t = [];
  for (let i = 0; i < runs; i++) { const s = performance.now(); await fn(i); t.push(performance.now() - s); }
  t.sort((a, b) => a - b);
  return t[Math.floor(t.length / 2)];
};
globalThis.team = team;
globalThis.renderShareCard = renderShareCard;
globalThis.__benchReady = true;
`;

const files = { "core.wasm": { type: "application/wasm", body: readFileSync(wasmFile) } };
if (existsSync(sprite)) files["sprite.png"] = { type: "image/png", body: readFileSync(sprite) };
const { page, close } = await openBundledPage(ui, ENTRY_SOURCE, files);
try {
  await page.evaluate((n) => globalThis.setup(n), ENTRIES);

  const r = await page.evaluate(async () => {
    const { team, entries, median } = globalThis;
    const members = entries.slice(0, 6);
    const opponents = [6, 130, 445, 248, 94, 25];
    const coverage = await median(21, () => team.teamCoverage(members));
    const picks = {};
    for (const n of [1, 6]) {
      const rows = team.opponentTypes(opponents.slice(0, n));
      picks[n] = await median(21, () => team.counterPicks(entries, rows));
    }
    // One change as the view sees it: a team slot and the opponent list both recomputed.
    const change = await median(21, (i) => {
      team.teamCoverage(entries.slice(i, i + 6));
      team.counterPicks(entries, team.opponentTypes(opponents.slice(0, 1 + (i % 6))));
    });
    const card = (spriteUrl) => ({ nickname: "SPARKY", speciesName: "Pikachu", dexNo: "#25", level: 42, types: ["Electric"], nature: "Timid",
      ability: "Static", heldItem: "Light Ball", otName: "ASH", trainerId: 42, spriteUrl, isShiny: true,
      moves: [{ name: "Thunderbolt", pp: "15 PP" }, { name: "Quick Attack", pp: "30 PP" }, { name: "Iron Tail", pp: "15 PP" }, { name: "Volt Tackle", pp: "15 PP" }] });
    const noSprite = await median(11, () => globalThis.renderShareCard(card(undefined)));
    const withSprite = await median(11, () => globalThis.renderShareCard(card("sprite.png")));
    const png = await globalThis.renderShareCard(card("sprite.png"));
    return { coverage, picks, change, noSprite, withSprite, bytes: png?.size ?? 0 };
  });

  const ms = (x) => `${x.toFixed(2)} ms`;
  console.log(`tools bench, Chromium, vault of ${ENTRIES.toLocaleString("en-US")} entries`);
  console.log(`  teamCoverage, six members            ${ms(r.coverage)}  (median of 21)`);
  console.log(`  counterPicks, 1 opponent             ${ms(r.picks[1])}  (median of 21)`);
  console.log(`  counterPicks, 6 opponents            ${ms(r.picks[6])}  (median of 21)`);
  console.log(`  one change (coverage + counter picks) ${ms(r.change)}  (median of 21; aim under 16 ms)`);
  console.log(`  share card to PNG, no sprite         ${ms(r.noSprite)}  (median of 11)`);
  console.log(`  share card to PNG, with sprite       ${ms(r.withSprite)}  (median of 11, ${r.bytes.toLocaleString("en-US")} bytes; aim under 100 ms)`);
} finally {
  await close();
}
