// The vault view in Chromium with a vault of 5,000 entries in 20 boxes: first render of the
// view, a box switch, a filter keystroke, a bulk move of 20 and its undo. Each figure is the
// time from the input to the changed DOM and to the next painted frame (median of several runs),
// at the default window of 1200 × 800.
// Prints figures; asserts nothing. Usage: node scripts/bench/vault-view-bench.mjs (needs ui/dist)
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium, serveDist } from "../lib/serve-dist.mjs";
import { benchBoxCount, benchEntryCount, benchVaultDocument, boxSwitchStep, frameMeasureScript, keystrokeStep, median } from "../lib/bench-vault.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ui = join(root, "ui");
const dist = join(ui, "dist");
const runs = Number(process.env.LUMI_BENCH_RUNS ?? 7);
const ENTRIES = benchEntryCount;
const BOXES = benchBoxCount;

if (!existsSync(join(dist, "index.html"))) {
  console.error("ui/dist is missing: run make ui first");
  process.exit(1);
}
const { chromium } = createRequire(join(ui, "package.json"))("playwright-core");
const { appCsp, installHostStub } = await import(pathToFileURL(join(ui, "e2e/host-stub.js")).href);

const doc = JSON.stringify(benchVaultDocument());

const { server, url } = await serveDist(dist, appCsp);
const browser = await launchChromium(chromium);
// The measuring helper builds its steps from text, which the page's policy would refuse.
const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, bypassCSP: true });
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

// Runs `act` in the page and resolves when `done` holds after a DOM change: to DOM and to the
// next painted frame.
const measure = (act, done) => page.evaluate((script) => new Promise((report) => new Function("report", script)(report)),
  frameMeasureScript(act, done));

const report = (label, times, aim) => {
  const dom = median(times.map((t) => t.dom));
  const frame = median(times.map((t) => t.frame));
  console.log(`${label.padEnd(34)} to DOM ${dom.toFixed(2).padStart(8)} ms   to painted frame ${frame.toFixed(2).padStart(8)} ms   (aim < ${aim} ms)`);
};

console.log(`vault view, ${ENTRIES} entries in ${BOXES} boxes, median of ${runs}`);
const first = [];
for (let i = 0; i < runs; i++) {
  await page.locator(".lm-nav-item", { hasText: "Save" }).click();
  first.push(await measure(
    `[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).click()`,
    `document.querySelectorAll(".lm-grid .lm-slot").length > 0 && !!document.querySelector(".lm-vault-stats")`));
}
report("first render of the vault view", first, 100);

const switches = [];
for (let i = 0; i < Math.max(runs * 3, 20); i++) {
  const n = (i % (BOXES - 1)) + 1;
  switches.push(await measure(...boxSwitchStep(n)));
  await page.locator(".lm-vault-box-tab").first().click();
}
report("box switch", switches, 16);

const keys = [];
for (let i = 0; i < Math.max(runs * 3, 20); i++) {
  keys.push(await measure(...keystrokeStep(i)));
}
await page.getByRole("button", { name: "Clear", exact: true }).click();
report("filter keystroke", keys, 16);

const moves = [];
const undos = [];
for (let i = 0; i < runs; i++) {
  await page.getByRole("button", { name: "Select", exact: true }).click();
  await page.evaluate(() => { for (const s of [...document.querySelectorAll(".lm-grid .lm-slot")].slice(0, 20)) s.click(); });
  await page.getByRole("button", { name: "Move selected to box" }).click();
  moves.push(await measure(
    `document.querySelector(".lm-bulk-move-menu .lm-move-menu-item").click()`,
    `(document.querySelector(".lm-toast")?.textContent ?? "").startsWith("Moved 20 to")`));
  undos.push(await measure(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }))`,
    `document.querySelector(".lm-toast")?.textContent === "Undid: Move 20 Pokémon"`));
}
report("bulk move of 20", moves, 100);
report("undo of that move", undos, 100);

await browser.close();
server.close();
