// The vault view in Chromium with a vault of 5,000 entries in 20 boxes: first render of the
// view, a box switch, a filter keystroke, a bulk move of 30 and its undo. Each figure is the
// time from the input to the changed DOM and to the next frame (median of several runs).
// Prints figures; asserts nothing. Usage: node scripts/bench/vault-view-bench.mjs (needs ui/dist)
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium, serveDist } from "../lib/serve-dist.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ui = join(root, "ui");
const dist = join(ui, "dist");
const runs = Number(process.env.LUMI_BENCH_RUNS ?? 7);
const ENTRIES = 5000;
const BOXES = 20;

if (!existsSync(join(dist, "index.html"))) {
  console.error("ui/dist is missing: run make ui first");
  process.exit(1);
}
const { chromium } = createRequire(join(ui, "package.json"))("playwright-core");
const { appCsp, installHostStub } = await import(pathToFileURL(join(ui, "e2e/host-stub.js")).href);

// Realistic entries: every generation's species, four moves, stat blocks, sources.
let seed = 7;
const rnd = (n) => { seed = (seed * 1103515245 + 12345) >>> 0; return seed % n; };
const stat = () => ({ hp: rnd(32), attack: rnd(32), defense: rnd(32), speed: rnd(32), spAttack: rnd(32), spDefense: rnd(32) });
const boxes = Array.from({ length: BOXES }, (_, i) => ({ id: `box-${i}`, name: `Box ${i + 1}`, createdAt: 1700000000000 + i }));
const entries = Array.from({ length: ENTRIES }, (_, i) => {
  const speciesId = 1 + rnd(1025);
  return {
    boxId: boxes[i % BOXES].id,
    source: { fileName: "emerald.sav", gameName: "Pokemon Emerald", trainerName: "MAY", trainerId: rnd(65536), slotType: "box", boxIndex: i % 14, slotId: 1 + (i % 30) },
    speciesId, displayName: `MON${speciesId}`, nickname: `MON${speciesId}`, nature: "Timid", heldItemId: 0, experience: rnd(1000000),
    otName: "MAY", personality: rnd(4294967295), abilitySlot: 1, isHiddenAbility: false, heldItemLabel: "None", friendship: 70,
    isEgg: false, isBadEgg: false, isShiny: rnd(64) === 0,
    moves: [0, 1, 2, 3].map(() => ({ id: 1 + rnd(800), pp: 5 + rnd(30) })), ivs: stat(), evs: stat(),
    id: `e-${i}`, addedAt: 1700000000000 + i * 1000,
  };
});
const doc = JSON.stringify({ version: 2, boxes, entries });

const { server, url } = await serveDist(dist, appCsp);
const browser = await launchChromium(chromium);
// The measuring helper builds its steps from text, which the page's policy would refuse.
const context = await browser.newContext({ viewport: { width: 1440, height: 1000 }, bypassCSP: true });
const page = await context.newPage();
await installHostStub(page, {});
await page.addInitScript((d) => {
  if (!sessionStorage.getItem("seeded")) {
    localStorage.setItem("lumivarrent.vault.v2", d);
    localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
    sessionStorage.setItem("seeded", "1");
  }
}, doc);
await page.goto(url);
await page.waitForSelector(".lm-shell");

// Runs `act` in the page and resolves when `done` holds after a DOM change: to DOM and to frame.
const measure = (act, done) => page.evaluate(([a, d]) => new Promise((resolveTimes) => {
  const act = new Function(a);
  const done = new Function(d);
  const t0 = performance.now();
  const finish = () => {
    const dom = performance.now() - t0;
    requestAnimationFrame(() => resolveTimes({ dom, frame: performance.now() - t0 }));
  };
  const obs = new MutationObserver(() => { if (done()) { obs.disconnect(); finish(); } });
  obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  act();
}), [act, done]);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const report = (label, times, aim) => {
  const dom = median(times.map((t) => t.dom));
  const frame = median(times.map((t) => t.frame));
  console.log(`${label.padEnd(34)} to DOM ${dom.toFixed(2).padStart(8)} ms   to frame ${frame.toFixed(2).padStart(8)} ms   (aim < ${aim} ms)`);
};

console.log(`vault view, ${ENTRIES} entries in ${BOXES} boxes, median of ${runs}`);
const first = [];
for (let i = 0; i < runs; i++) {
  await page.locator(".lm-nav-item", { hasText: "Save" }).click();
  first.push(await measure(
    `[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).click();`,
    `return document.querySelectorAll(".lm-grid .lm-slot").length > 0 && !!document.querySelector(".lm-vault-stats");`));
}
report("first render of the vault view", first, 100);

const switches = [];
for (let i = 0; i < Math.max(runs * 3, 20); i++) {
  const n = (i % (BOXES - 1)) + 1;
  switches.push(await measure(
    `document.querySelectorAll(".lm-vault-box-tab")[${n}].click();`,
    `return document.querySelectorAll(".lm-vault-box-tab")[${n}].classList.contains("lm-vault-box-tab-active") && document.querySelector(".lm-box-title").textContent === "Box ${n + 1}";`));
  await page.locator(".lm-vault-box-tab").first().click();
}
report("box switch", switches, 16);

const keys = [];
for (let i = 0; i < Math.max(runs * 3, 20); i++) {
  const text = i % 2 ? "mon1" : "mon";
  keys.push(await measure(
    `const s = document.querySelector(".lm-search-input"); s.value = "${text}"; s.dispatchEvent(new Event("input", { bubbles: true }));`,
    `return document.querySelector(".lm-search-input").value === "${text}" && document.querySelectorAll(".lm-grid .lm-slot").length > 0 && document.querySelectorAll(".lm-filter-clear").length === 1 && window.__lastQ !== "${text}" && ((window.__lastQ = "${text}"), true);`));
}
await page.getByRole("button", { name: "Clear", exact: true }).click();
report("filter keystroke", keys, 16);

const moves = [];
const undos = [];
for (let i = 0; i < runs; i++) {
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.evaluate(() => { for (const s of [...document.querySelectorAll(".lm-grid .lm-slot")].slice(0, 30)) s.click(); });
  moves.push(await measure(
    `const sel = document.querySelector(".lm-bulk-move-select"); sel.value = sel.options[1].value; sel.dispatchEvent(new Event("change", { bubbles: true }));`,
    `return (document.querySelector(".lm-toast")?.textContent ?? "").startsWith("Moved 30 to");`));
  undos.push(await measure(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }));`,
    `return document.querySelector(".lm-toast")?.textContent === "Undid: Move 30 Pokémon";`));
}
report("bulk move of 30", moves, 100);
report("undo of that move", undos, 100);

await browser.close();
server.close();
