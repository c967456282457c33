// Pokédex benchmark: the encounter module's size on the wire (Brotli, as the host stores assets)
// and its load + parse in Chromium; the first render of the Pokédex view over a vault of 5,000
// entries; a variant switch; and the one-time build of the per-version area index (Node).
// Prints figures (median of several runs); asserts nothing.
// Usage: node scripts/bench/dex-bench.mjs   (needs ui/dist: make ui)
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { brotliCompressSync, constants as zlib } from "node:zlib";
import { launchChromium, serveDist } from "../lib/serve-dist.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ui = join(root, "ui");
const dist = join(ui, "dist");
const runs = Number(process.env.LUMI_BENCH_RUNS ?? 7);
const vaultSize = 5000;

if (!existsSync(join(dist, "index.html"))) {
  console.error("ui/dist is missing: run make ui first");
  process.exit(1);
}
const require = createRequire(join(ui, "package.json"));
const { chromium } = require("playwright-core");
const { appCsp, installHostStub } = await import(pathToFileURL(join(ui, "e2e/host-stub.js")).href);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// ---- the asset on the wire ----
const chunk = readdirSync(join(dist, "assets")).find((f) => /^encounters-.*\.js$/.test(f));
if (!chunk) {
  console.error("no encounters-*.js in ui/dist/assets");
  process.exit(1);
}
const bytes = readFileSync(join(dist, "assets", chunk));
const brotli = brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
console.log(`encounter module ${chunk}: ${bytes.length} bytes, ${brotli.length} bytes Brotli (quality 11)`);

// ---- Chromium ----
function vaultDocument() {
  let seed = 12345;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const entries = [];
  for (let i = 0; i < vaultSize; i++) {
    const speciesId = 1 + Math.floor(rnd() * 1025);
    entries.push({
      boxId: "b1",
      source: { fileName: "bench.sav", gameName: "Pokemon FireRed", trainerName: "ASH", trainerId: 1, slotType: "box", boxIndex: 0, slotId: 1 },
      speciesId, displayName: `Mon ${i}`, nickname: "", nature: "Hardy", heldItemId: 0, experience: 1000, otName: "ASH",
      personality: Math.floor(rnd() * 2 ** 32), abilitySlot: 0, isHiddenAbility: false, heldItemLabel: "", friendship: 70,
      isEgg: false, isBadEgg: false, isShiny: rnd() < 0.05, moves: [], ivs: null, evs: null, id: `bench-${i}`, addedAt: i, level: 20,
    });
  }
  return JSON.stringify({ version: 2, boxes: [{ id: "b1", name: "Inbox", createdAt: 0 }], entries });
}

const { server, url } = await serveDist(dist, appCsp);
const browser = await launchChromium(chromium);
const vault = vaultDocument();

async function freshPage() {
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  const page = await context.newPage();
  await installHostStub(page, {});
  await page.addInitScript((v) => localStorage.setItem("lumivarrent.vault.v2", v), vault);
  await page.goto(url);
  await page.waitForSelector(".lm-shell");
  return { context, page };
}

// Resolves when `ready()` holds after `act()`: the DOM time and the time to the next frame.
const timed = (page, act, ready) =>
  page.evaluate(([a, r]) => new Promise((done) => {
    const isReady = new Function(`return (${r})()`);
    const t0 = performance.now();
    const obs = new MutationObserver(() => {
      if (!isReady()) return;
      obs.disconnect();
      const dom = performance.now() - t0;
      requestAnimationFrame(() => done({ dom, frame: performance.now() - t0 }));
    });
    obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    new Function(`return (${a})()`)();
  }), [act.toString(), ready.toString()]);

const load = [];
const firstRender = [];
const variantSwitch = [];
for (let i = 0; i < runs; i++) {
  const { context, page } = await freshPage();
  // Load + parse of the module alone, in a page that has not fetched it yet.
  load.push(await page.evaluate(async (u) => {
    const t0 = performance.now();
    await import(u);
    return performance.now() - t0;
  }, `${url}assets/${chunk}`));
  await context.close();

  const fresh = await freshPage();
  firstRender.push(await timed(
    fresh.page,
    () => [...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.startsWith("Pokédex")).click(),
    () => document.querySelector(".lm-pokedex-grid .lm-dex-tile") !== null,
  ));
  // Let the encounter data load and parse first: it is not part of a switch.
  await fresh.page.locator(".lm-pokedex-grid .lm-dex-tile").first().click();
  await fresh.page.waitForSelector(".lm-detail-card-dex .lm-locations-version", { timeout: 60_000 });
  await fresh.page.waitForLoadState("networkidle");
  await fresh.page.waitForTimeout(300);
  for (const v of ["Shiny", "All", "Male", "All"]) {
    variantSwitch.push(await fresh.page.evaluate((name) => new Promise((done) => {
      const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith(name));
      const t0 = performance.now();
      const obs = new MutationObserver(() => {
        if (tab.getAttribute("aria-selected") !== "true") return;
        obs.disconnect();
        const dom = performance.now() - t0;
        requestAnimationFrame(() => done({ dom, frame: performance.now() - t0 }));
      });
      obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      tab.click();
    }), v));
  }
  await fresh.context.close();
}
console.log(`encounter module load + parse in Chromium (local server, median of ${runs}): ${median(load).toFixed(1)} ms`);
console.log(`Pokédex first render, ${vaultSize} vault entries (median of ${runs}): to DOM ${median(firstRender.map((t) => t.dom)).toFixed(1)} ms, to frame ${median(firstRender.map((t) => t.frame)).toFixed(1)} ms`);
console.log(`variant switch, ${vaultSize} vault entries (median of ${variantSwitch.length}): to DOM ${median(variantSwitch.map((t) => t.dom)).toFixed(2)} ms, to frame ${median(variantSwitch.map((t) => t.frame)).toFixed(2)} ms`);
await browser.close();
server.close();

// ---- area index (Node, the interface's own code bundled for it) ----
const esbuild = require("esbuild");
const tmp = mkdtempSync(join(tmpdir(), "lumi-dex-bench-"));
try {
  const out = join(tmp, "encounters.mjs");
  await esbuild.build({
    entryPoints: [join(ui, "src/encounters/index.ts")], bundle: true, format: "esm", platform: "node",
    outfile: out, logLevel: "error",
    // Only the factory is used; the window's own source stays unloaded.
    plugins: [{ name: "no-json", setup: (b) => b.onLoad({ filter: /encounters\.json$/ }, () => ({ contents: "{}", loader: "json" })) }],
  });
  const { createEncounterSource } = await import(pathToFileURL(out).href);
  const json = readFileSync(join(ui, "src/encounters/generated/encounters.json"), "utf8");
  const builds = [];
  const spots = [];
  for (let i = 0; i < runs; i++) {
    const data = JSON.parse(json);
    const source = createEncounterSource(() => Promise.resolve(data));
    await source.loadEncounterData();
    let t0 = performance.now();
    source.areasOfVersion("heartgold");
    builds.push(performance.now() - t0);
    t0 = performance.now();
    for (let k = 0; k < 1000; k++) source.nearestGrindSpots("heartgold", 20, 30);
    spots.push((performance.now() - t0) / 1000);
  }
  console.log(`areasOfVersion index build, all versions (Node, median of ${runs}): ${median(builds).toFixed(2)} ms`);
  console.log(`nearestGrindSpots heartgold (164 areas, Node, median of ${runs}): ${(median(spots) * 1000).toFixed(1)} µs`);
} finally {
  rmSync(tmp, { recursive: true, force: true });
}
