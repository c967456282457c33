// Interface benchmark in Chromium: for the largest save of each generation among the fixtures,
// the time from the file's bytes reaching the page to the rendered grid; and the time to switch
// save boxes. Prints figures (median of several runs); asserts nothing.
// Usage: node scripts/bench/ui-bench.mjs   (needs ui/dist: make ui)
import { existsSync, readdirSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium, serveDist } from "../lib/serve-dist.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ui = join(root, "ui");
const dist = join(ui, "dist");
const fixtures = process.env.LUMI_FIXTURES ?? resolve(root, "../shared/fixtures/real");
const runs = Number(process.env.LUMI_BENCH_RUNS ?? 7);

if (!existsSync(join(dist, "index.html"))) {
  console.error("ui/dist is missing: run make ui first");
  process.exit(1);
}
const { chromium } = createRequire(join(ui, "package.json"))("playwright-core");
const { appCsp, installHostStub } = await import(pathToFileURL(join(ui, "e2e/host-stub.js")).href);

function largestPerGeneration() {
  const out = [];
  for (let g = 1; g <= 9; g++) {
    const dir = join(fixtures, `gen${g}`);
    if (!existsSync(dir)) continue;
    const files = readdirSync(dir)
      .filter((f) => !f.endsWith(".json") && !f.endsWith(".md"))
      .map((f) => ({ gen: g, name: f, path: join(dir, f), size: statSync(join(dir, f)).size }))
      .sort((a, b) => b.size - a.size);
    if (files[0]) out.push(files[0]);
  }
  return out;
}

const { server, url } = await serveDist(dist, appCsp);

const browser = await launchChromium(chromium);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const saves = largestPerGeneration();
if (saves.length === 0) console.warn(`no fixtures under ${fixtures}`);

const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
const page = await context.newPage();
const files = Object.fromEntries(saves.map((s) => [`/bench/${s.name}`, { file: s.path }]));
await installHostStub(page, { files });
// Marks the moment the file's bytes reach the page (after the host answered the read).
await page.addInitScript(() => {
  const invoke = window.hostBridge.invoke.bind(window.hostBridge);
  window.hostBridge.invoke = async (cmd, args) => {
    const v = await invoke(cmd, args);
    if (cmd === "plugin:fs|read_file") window.__benchBytesAt = performance.now();
    return v;
  };
});
await page.goto(url);
await page.waitForSelector(".lm-shell");

// Imports by a drop and resolves when the sidebar shows the file and the grid has painted.
const importOnce = (path, fileName) =>
  page.evaluate(([p, name]) => new Promise((done) => {
    window.__benchBytesAt = undefined;
    const fileShown = () => [...document.querySelectorAll(".lm-save-grid .lm-info-value")][0]?.textContent === name;
    const gridShown = () => document.querySelector(".lm-grid, .lm-grid-empty h3:not(:empty)") !== null;
    const obs = new MutationObserver(() => {
      if (window.__benchBytesAt !== undefined && fileShown() && gridShown()) {
        obs.disconnect();
        const domAt = performance.now();
        requestAnimationFrame(() => done({ dom: domAt - window.__benchBytesAt, frame: performance.now() - window.__benchBytesAt }));
      }
    });
    obs.observe(document.body, { subtree: true, childList: true, characterData: true });
    window.__lumiHostEmit(window.hostBridge.eventPrefix + "drag-drop", { paths: [p] });
  }), [path, fileName]);

console.log("bytes -> rendered grid (median of %d)", runs);
console.log("gen  file                          bytes       to DOM ms   to frame ms");
for (const s of saves) {
  const dom = [];
  const frame = [];
  // Alternate with another file so every run is a real change of save.
  const other = saves.find((o) => o !== s);
  for (let i = 0; i < runs; i++) {
    if (other) await importOnce(`/bench/${other.name}`, other.name);
    const r = await importOnce(`/bench/${s.name}`, s.name);
    dom.push(r.dom);
    frame.push(r.frame);
  }
  console.log(`${String(s.gen).padEnd(4)} ${s.name.padEnd(29)} ${String(s.size).padStart(9)}   ${median(dom).toFixed(1).padStart(9)}   ${median(frame).toFixed(1).padStart(11)}`);
}

// Box switching on the save with the most boxes.
const withBoxes = saves.filter((s) => s.gen <= 3).pop() ?? saves[0];
if (withBoxes) {
  await importOnce(`/bench/${withBoxes.name}`, withBoxes.name);
  const times = [];
  for (let i = 0; i < Math.max(runs * 3, 20); i++) {
    times.push(await page.evaluate(() => new Promise((done) => {
      const count = document.querySelector(".lm-box-count");
      const before = count?.textContent;
      const next = document.querySelector('.lm-box-nav-btn[aria-label="Next box"]');
      if (!next || next.disabled) { done(NaN); return; }
      const t0 = performance.now();
      const obs = new MutationObserver(() => {
        if (document.querySelector(".lm-box-count")?.textContent !== before) {
          obs.disconnect();
          const dom = performance.now() - t0;
          requestAnimationFrame(() => done({ dom, frame: performance.now() - t0 }));
        }
      });
      obs.observe(document.body, { subtree: true, childList: true, characterData: true });
      next.click();
    })));
  }
  const ok = times.filter((t) => t && !Number.isNaN(t.dom));
  if (ok.length > 0) {
    console.log(`box switch (${withBoxes.name}, median of ${ok.length}): to DOM ${median(ok.map((t) => t.dom)).toFixed(2)} ms, to frame ${median(ok.map((t) => t.frame)).toFixed(2)} ms`);
  } else {
    console.log(`box switch: ${withBoxes.name} has no boxes to cycle`);
  }
}

await browser.close();
server.close();
