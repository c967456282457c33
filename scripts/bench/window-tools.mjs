// The real window under Xvfb at its default size with a large vault: Team Builder's "+ Add
// Pokémon" and Compare's "Choose Pokémon" opened ten times by real clicks and closed by Escape,
// each opening timed on the X server's side from the click to the picker's first pixels (the
// driver checks between inputs that the picker opened and closed); and a vault file imported
// through the vault toolbar's Import, timed in the page from the file's choice: the longest
// stretch in which the page answered nothing, the busy control's first painted frame and the
// toast. Vaults of realistic entries in boxes of 30 for the pickers.
// Prints figures only. Runs itself under xvfb-run when there is no display.
//   LUMI_BENCH_SIZES          vault sizes for the pickers (default 600,10000,20000)
//   LUMI_BENCH_OPENINGS       openings of each picker (default 10)
//   LUMI_BENCH_IMPORT_SIZES   vault files to import (default 10000,40000,42000)
//   LUMI_BENCH_BEFORE_BIN     an earlier build to measure beside this one
//   LUMI_BENCH_TRACE=1        prints every opening's figure
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { benchVaultDocument } from "../lib/bench-vault.mjs";
import { realisticVaultDocument } from "../lib/realistic-vault.mjs";
import { packedVaultText } from "../lib/stored-vault.mjs";
import { nowMs, prepareWindowBench, root, settle, watchFrames } from "../lib/window-bench.mjs";

const frameWatch = process.env.LUMI_FRAME_WATCH ?? `${root}build/native/host/frame-watch`;
prepareWindowBench("window-tools", import.meta.url, [process.env.LUMI_HOST_BIN, frameWatch]);

const openings = Number(process.env.LUMI_BENCH_OPENINGS ?? 10);
const sizes = (process.env.LUMI_BENCH_SIZES ?? "600,10000,20000").split(",").filter(Boolean).map(Number);
const importSizes = (process.env.LUMI_BENCH_IMPORT_SIZES ?? "10000,40000,42000").split(",").filter(Boolean).map(Number);
const { freshStart, startHost, waitFor, waitForWindows, xdotool } = await import(`${root}host/tests/e2e/webdriver.mjs`);

const profileEnv = (home) => ({ HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") });
const storage = (doc) => ({
  "lumivarrent.vault.v2": packedVaultText(doc),
  "lumivarrent.vault.gen3MigratedAt": "1",
  "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
});
const rectJs = `const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
  const nav = (label) => [...document.querySelectorAll(".lm-nav-item")].find((b) => b.querySelector(".lm-nav-label")?.textContent === label);`;

// The first damage after t0 that covers most of the window (the picker's backdrop coming or
// going), once the window has been quiet for a second after it (so the rows a picker adds once
// shown come before the next input); none within limitMs.
async function wholeWindowChange(frames, t0, size, limitMs) {
  const big = (e) => e.t >= t0 && e.w * e.h >= 0.6 * size.w * size.h;
  for (;;) {
    await new Promise((r) => setTimeout(r, 50));
    const first = frames.events.find(big);
    const now = nowMs();
    if (first && now - Math.max(frames.events.at(-1).t, first.t) > 1000) return first.t;
    if (now - t0 > limitMs) return first?.t;
  }
}

// In the page, beside the X server's figure (which also counts a redraw of unchanged pixels):
// from the click's own time stamp to the first frame that has the picker, taken as painted when
// a task queued from that frame's callback runs.
const pickerProbe = `
  const p = window.__pickerProbe = {};
  window.addEventListener("click", (e) => {
    const frame = () => {
      if (!document.querySelector(".lm-modal-picker .lm-picker-item")) return requestAnimationFrame(frame);
      setTimeout(() => { p.shown = performance.now() - e.timeStamp; }, 0);
    };
    requestAnimationFrame(frame);
  }, { capture: true, once: true });`;

// Input by the pointer and the keyboard through X, time from the X server's damage reports; the
// driver only reads where the pointer goes and, between inputs, whether the picker is open, so
// no opening is ever timed that did not happen.
async function measurePickers(label, binary, count) {
  const home = mkdtempSync(join(tmpdir(), "lumi-bench-"));
  const app = await startHost({ env: profileEnv(home), binary });
  const page = app.session;
  const js = (body) => page.execute(`${rectJs} ${body}`);
  const isOpen = () => page.execute(`return !!document.querySelector(".lm-modal-picker");`);
  try {
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 30000, "the page");
    await freshStart(page, storage(realisticVaultDocument(count)));
    const [windowId] = await waitForWindows(app.host.pid, 1, 30000);
    const geometry = Object.fromEntries(xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
    const origin = { x: Number(geometry.X), y: Number(geometry.Y) };
    const size = { w: Number(geometry.WIDTH), h: Number(geometry.HEIGHT) };
    const centre = (r) => [String(Math.round(origin.x + r.x + r.w / 2)), String(Math.round(origin.y + r.y + r.h / 2))];
    const frames = watchFrames(frameWatch, windowId);
    await frames.started;
    const whole = { x: 0, y: 0, w: 4000, h: 4000 };
    const line = [];
    for (const [tool, opener] of [["Team Builder", ".lm-team-slot-add"], ["Compare", ".lm-compare-card .lm-primary-action"]]) {
      xdotool("mousemove", ...centre(await js(`return rect(nav(${JSON.stringify(tool)}));`)), "click", "1");
      await waitFor(() => page.execute(`return !!document.querySelector(${JSON.stringify(opener)});`), 30000, tool);
      const open = await js(`return rect(document.querySelector(${JSON.stringify(opener)}));`);
      const times = [], inPage = [];
      for (let i = 0; i < openings; i++) {
        xdotool("mousemove", ...centre(open));
        await settle(frames, nowMs(), whole);
        await page.execute(pickerProbe);
        const t0 = nowMs();
        xdotool("click", "1");
        const first = await wholeWindowChange(frames, t0, size, 120000);
        if (first === undefined || !(await isOpen())) throw new Error(`${label}, ${count} entries: ${tool}'s picker did not show`);
        times.push(first - t0);
        inPage.push(await waitFor(() => page.execute(`return window.__pickerProbe.shown;`), 30000, "the picker's frame"));
        // Closed by Escape; without a window manager the keyboard goes where X's focus was put.
        xdotool("windowfocus", "--sync", windowId);
        xdotool("key", "Escape");
        await waitFor(async () => !(await isOpen()), 60000, `${tool}'s picker to close`);
      }
      const ms = (xs) => xs.map((t) => t.toFixed(0)).join(" ");
      if (process.env.LUMI_BENCH_TRACE) console.log(`${tool}, every opening: X ${ms(times)} ms; in the page ${ms(inPage)} ms`);
      const pair = (xs) => `${xs[0].toFixed(0).padStart(5)} / ${xs.at(-1).toFixed(0).padStart(5)} ms`;
      line.push(`${tool === "Compare" ? "Compare's" : "Team Builder's"} picker X ${pair(times)}, in the page ${pair(inPage)}`);
    }
    frames.stop();
    console.log(`${label.padEnd(11)} ${String(count).padStart(6)} entries   first / last opening:   ${line.join("   ")}`);
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

// In the page: from the file's change event to the toast, the longest gap between two turns of
// a 10 ms timer (the longest time the page could answer nothing), the frame that first showed the
// busy control (taken as painted when a task queued from that frame's callback runs), and the
// toast's text.
const probe = `
  const p = window.__importProbe = { gap: 0 };
  window.addEventListener("change", () => {
    const t0 = p.t0 = performance.now();
    let last = t0;
    const tick = () => {
      const now = performance.now();
      p.gap = Math.max(p.gap, now - last);
      last = now;
      const toast = document.querySelector(".lm-toast")?.textContent;
      if (toast) { p.toast = toast; p.toastAt = now - t0; return; }
      setTimeout(tick, 10);
    };
    setTimeout(tick, 10);
    const frame = () => {
      if (p.toast) return;
      if (document.querySelector(".lm-vault-toolbar [aria-busy=true]")) { setTimeout(() => { p.busyAt = performance.now() - t0; }, 0); return; }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, true);`;

async function measureImport(label, binary, count) {
  const home = mkdtempSync(join(tmpdir(), "lumi-bench-"));
  const app = await startHost({ env: profileEnv(home), binary });
  const page = app.session;
  try {
    // The interface benchmarks' entries, as in the figures reported before: 40,000 of them fit
    // the window's storage.
    const doc = benchVaultDocument(count);
    const file = join(home, `vault-${count}.json`);
    writeFileSync(file, JSON.stringify(doc, null, 2));
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 30000, "the page");
    await freshStart(page, { "lumivarrent.vault.gen3MigratedAt": "1", "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }) });
    await page.execute(`${rectJs} nav("Vault").click();`);
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-vault-toolbar input[type=file]");`), 20000, "the vault toolbar");
    await page.execute(probe);
    const input = await page.cmd("POST", "/element", { using: "css selector", value: ".lm-vault-toolbar input[type=file]" });
    await page.cmd("POST", `/element/${Object.values(input)[0]}/value`, { text: file });
    const r = await waitFor(() => page.execute(`const p = window.__importProbe; return p.toast && p;`), 180000, "the import's toast");
    const ms = (v) => (v === undefined ? "   none" : `${v.toFixed(0).padStart(5)} ms`);
    console.log(`${label.padEnd(11)} ${String(count).padStart(6)} entries   longest unanswered ${ms(r.gap)}   busy shown ${ms(r.busyAt)}   toast ${ms(r.toastAt)}: ${r.toast}`);
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

console.log(`window-tools: the vault pickers (first pixels after the click, first and last of ${openings} openings) and the vault import, in the real window`);
console.log("before (build of 2026-12-17, as reported): pickers at 10,000 Team Builder 3.8-5.2 s, Compare 4.8-6.6 s; at 20,000 8-11 s and 19-23 s, each opening slower than the one before");
console.log("before (build of 2026-12-17, as reported): import of 10,000: nothing answered for 1.2 s, 40,000: 3.7 s, no busy state; a refused 42,000: 3.7-4.5 s before its text");
const builds = [["this build", process.env.LUMI_HOST_BIN]];
if (process.env.LUMI_BENCH_BEFORE_BIN) builds.unshift(["earlier", process.env.LUMI_BENCH_BEFORE_BIN]);
for (const n of sizes) for (const [label, bin] of builds) await measurePickers(label, bin, n);
for (const n of importSizes) for (const [label, bin] of builds) await measureImport(label, bin, n);
