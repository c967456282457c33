// The real window under Xvfb at its default size answering a player's input, timed on the X
// server's side: from a real click on a vault box tab (boxes of 30) until the window's new pixels
// reach the server, and the CPU the host and its web processes spend on a pointer swept over the
// grid for two seconds (the hover card following it). Each rendering mode of the web view is
// measured: composited (forced), direct (forced), and the one the host picks for this machine.
// Prints figures only. Runs itself under xvfb-run when there is no display. LUMI_BENCH_MODES
// (on, off, auto) picks the modes; LUMI_BENCH_TRACE=1 prints each switch's damage and each
// process's share of the sweep.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { benchVaultDocument, median } from "../lib/bench-vault.mjs";
import { cpuTicks, processTree, ticksPerSecond } from "../lib/proc-cpu.mjs";
import { nowMs, prepareWindowBench, root, settle, watchFrames } from "../lib/window-bench.mjs";

const frameWatch = process.env.LUMI_FRAME_WATCH ?? `${root}build/native/host/frame-watch`;
prepareWindowBench("window-input", import.meta.url, [process.env.LUMI_HOST_BIN, frameWatch]);

const switches = Number(process.env.LUMI_BENCH_RUNS ?? 9);
const sweepSeconds = Number(process.env.LUMI_BENCH_SWEEP_SECONDS ?? 2);
const { freshStart, startHost, waitFor, waitForWindows, xdotool } = await import(`${root}host/tests/e2e/webdriver.mjs`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's geometry at the default window, read through the driver: where the player's pointer
// will go.
async function readLayout(env) {
  const app = await startHost({ env });
  const page = app.session;
  try {
    const storage = {
      "lumivarrent.vault.v2": JSON.stringify(benchVaultDocument(600)),
      "lumivarrent.vault.gen3MigratedAt": "1",
      "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
    };
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 20000, "the page");
    await freshStart(page, storage);
    const center = `const c = (e) => { const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; };`;
    const vaultNav = await page.execute(`${center} return c([...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")));`);
    await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).click();`);
    await waitFor(() => page.execute(`return document.querySelectorAll(".lm-grid .lm-slot").length >= 24;`), 20000, "the vault grid");
    return await page.execute(`${center}
      const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
      return {
        vaultNav: arguments[0],
        // Only the tabs the row shows: it scrolls, and the others lie under its clipped edge.
        tabs: (() => {
          const row = document.querySelector(".lm-vault-box-tabs").getBoundingClientRect();
          return [...document.querySelectorAll(".lm-vault-box-tab")].filter((t) => {
            const r = t.getBoundingClientRect();
            return r.left >= row.left && r.right <= row.right && r.bottom <= innerHeight;
          }).map(c);
        })(),
        grid: rect(document.querySelector(".lm-grid")),
        slots: [...document.querySelectorAll(".lm-grid .lm-slot")].map(rect).filter((r) => r.y + r.h <= innerHeight),
      };`, [vaultNav]);
  } finally {
    await app.stop();
  }
}

// The host as a player starts it: in a window the driver controls, the web view asks for every
// sprite again at each use, so the timed part is driven by the pointer alone, on the profile the
// driven start left.
async function measureMode(label, modeEnv) {
  const home = mkdtempSync(join(tmpdir(), "lumi-bench-"));
  const env = { ...modeEnv, HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") };
  const at = await readLayout(env);
  const host = spawn(process.env.LUMI_HOST_BIN, [], { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  host.stderr.on("data", (d) => { stderr += d; });
  try {
    const [windowId] = await waitForWindows(host.pid, 1, 20000);
    const geometry = Object.fromEntries(xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
    const origin = { x: Number(geometry.X), y: Number(geometry.Y) };
    const pointAt = (p) => [String(Math.round(origin.x + p.x)), String(Math.round(origin.y + p.y))];
    const frames = watchFrames(frameWatch, windowId);
    await frames.started;
    // The page is up once it painted and went quiet; the vault view too.
    await waitFor(() => frames.events.length > 0 && nowMs() - frames.events.at(-1).t > 1000, 20000, "the first page");
    xdotool("mousemove", ...pointAt(at.vaultNav), "click", "1");
    await sleep(500);
    await waitFor(() => nowMs() - (frames.events.at(-1)?.t ?? 0) > 1000, 20000, "the vault view");
    if (process.env.LUMI_BENCH_TRACE) console.log(`${frames.events.length} damage reports up to the vault view`);
    const grid = at.grid;
    const pids = () => processTree(host.pid);
    const cpuOf = (before, after) => {
      let ticks = 0;
      for (const [pid, a] of after) ticks += a.ticks - (before.get(pid)?.ticks ?? a.ticks);
      return ticks / ticksPerSecond;
    };

    // Box switches by real clicks on the tabs, the pointer already resting on the tab: to a box
    // not shown before, and back to the first box.
    const fresh = { first: [], last: [], cpu: [] }, seen = { first: [], last: [], cpu: [] };
    // One round unmeasured first: the web view's first switch also starts what it keeps after.
    for (const target of [at.tabs.length - 1, 0]) {
      xdotool("mousemove", ...pointAt(at.tabs[target]), "click", "1");
      await settle(frames, nowMs(), grid, true);
    }
    for (let run = 0; run < switches; run++) {
      const index = (run % (at.tabs.length - 1)) + 1;
      for (const [target, into] of [[index, fresh], [0, seen]]) {
        xdotool("mousemove", ...pointAt(at.tabs[target]));
        await settle(frames, nowMs(), grid);
        const before = cpuTicks(pids());
        const t0 = nowMs();
        xdotool("click", "1");
        const { first, last } = await settle(frames, t0, grid, true);
        if (first === undefined) throw new Error(`the click on tab ${target + 1} changed nothing in the grid`);
        if (process.env.LUMI_BENCH_TRACE) console.log(`tab ${target + 1}:`, frames.events.filter((e) => e.t >= t0).map((e) => `${(e.t - t0).toFixed(0)}:${e.x},${e.y},${e.w}x${e.h}`).join(" "));
        const after = cpuTicks(pids());
        if (process.env.LUMI_BENCH_TRACE) console.log("   ", [...after].map(([pid, a]) => `${a.name} ${((a.ticks - (before.get(pid)?.ticks ?? a.ticks)) / ticksPerSecond).toFixed(2)} s`).join(", "));
        into.cpu.push(cpuOf(before, after));
        into.first.push(first - t0);
        into.last.push(last - t0);
      }
    }

    // The pointer swept row by row over the grid's slots at 60 moves a second.
    const slots = at.slots;
    const path = [];
    const steps = Math.round(sweepSeconds * 60);
    for (let i = 0; i < steps; i++) {
      const s = slots[Math.floor((i / steps) * slots.length * 2) % slots.length];
      const f = ((i * 7) % 10) / 10;
      path.push("mousemove", ...pointAt({ x: s.x + s.w * (0.2 + f * 0.6), y: s.y + s.h * 0.5 }), "sleep", "0.016");
    }
    xdotool("mousemove", ...pointAt({ x: slots[0].x + 4, y: slots[0].y - 6 }));
    await settle(frames, nowMs(), grid);
    const before = cpuTicks(pids());
    const t0 = nowMs();
    await new Promise((resolve, reject) => {
      const sweep = spawn("xdotool", path, { stdio: "ignore" });
      sweep.on("exit", resolve);
      sweep.on("error", reject);
    });
    const sweepEnd = nowMs();
    const { last } = await settle(frames, t0, grid);
    const afterSweep = cpuTicks(pids());
    if (process.env.LUMI_BENCH_TRACE) {
      const during = frames.events.filter((e) => e.t >= t0 && e.t <= sweepEnd);
      const sizes = new Map();
      for (const e of during) sizes.set(`${e.w}x${e.h}`, (sizes.get(`${e.w}x${e.h}`) ?? 0) + 1);
      console.log(`sweep: ${during.length} damage reports`, [...sizes].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([k, n]) => `${k}×${n}`).join(" "));
      console.log([...afterSweep].map(([pid, a]) => `${a.name} ${((a.ticks - (before.get(pid)?.ticks ?? a.ticks)) / ticksPerSecond).toFixed(2)} s`).join(", "));
    }
    const used = cpuOf(before, afterSweep);
    const wall = (sweepEnd - t0) / 1000;
    frames.stop();
    const mode = stderr.match(/rendering (\w+)/)?.[1];
    const f = (xs) => median(xs).toFixed(0).padStart(4);
    const both = (m) => `first pixels ${f(fresh[m])}/${f(seen[m])} ms`;
    console.log(`${label.padEnd(20)} ${(mode || "?").padEnd(10)} box switch (30, new/seen box): ${both("first")}, settled ${f(fresh.last)}/${f(seen.last)} ms, ` +
                `CPU ${median(fresh.cpu).toFixed(2)}/${median(seen.cpu).toFixed(2)} s   hover sweep: ${(used / wall).toFixed(2)} cores for ${wall.toFixed(1)} s, ` +
                `last pixels ${last === undefined ? "—" : ((last - sweepEnd).toFixed(0) + " ms")} after the pointer stopped`);
  } finally {
    host.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

console.log(`window-input: medians of ${switches} switches; aims: a switch's pixels under 150 ms, a sweep under 1 core`);
// The same steps on the build before the window chose its mode and the page stopped laying out on
// hover (composited), on this machine kind (8 cores, quiet): the figures to beat.
console.log("before (build of 2026-12-16)   composited box switch (30, new/seen box): first pixels  231/ 216 ms, settled  357/ 216 ms, CPU 1.07/0.53 s   hover sweep: 2.94 cores");
const modes = (process.env.LUMI_BENCH_MODES ?? "on,off,auto").split(",");
if (modes.includes("on")) await measureMode("composited (forced)", { LUMIVARRENT_COMPOSITING: "on" });
if (modes.includes("off")) await measureMode("direct (forced)", { LUMIVARRENT_COMPOSITING: "off" });
if (modes.includes("auto")) await measureMode("host's choice", {});
