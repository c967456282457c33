// The real window under Xvfb at its default size answering a player's input, timed on the X
// server's side: from a real click on a vault box tab (boxes of 30) until the window's new pixels
// reach the server, and the CPU the host and its web processes spend on a pointer swept over the
// grid for two seconds (the hover card following it). Each rendering mode of the web view is
// measured: composited (forced), direct (forced), and the one the host picks for this machine.
// Prints figures only. Runs itself under xvfb-run when there is no display. LUMI_BENCH_MODES
// (on, off, auto) picks the modes; LUMI_BENCH_TRACE=1 prints each switch's damage and each
// process's share of the sweep.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { benchVaultDocument, median } from "../lib/bench-vault.mjs";
import { cpuTicks, processTree, ticksPerSecond } from "../lib/proc-cpu.mjs";
import { prepareWindowBench, root } from "../lib/window-bench.mjs";

const frameWatch = process.env.LUMI_FRAME_WATCH ?? `${root}build/native/host/frame-watch`;
prepareWindowBench("window-input", import.meta.url, [process.env.LUMI_HOST_BIN, frameWatch]);

const switches = Number(process.env.LUMI_BENCH_RUNS ?? 9);
const sweepSeconds = Number(process.env.LUMI_BENCH_SWEEP_SECONDS ?? 2);
const quietMs = 400;
const { startHost, waitFor, xdotool } = await import(`${root}host/tests/e2e/webdriver.mjs`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

// Damage reports of the window, on the same clock as nowMs.
function watchFrames(windowId) {
  const child = spawn(frameWatch, [windowId], { stdio: ["ignore", "pipe", "inherit"] });
  const events = [];
  let ready;
  const started = new Promise((r) => { ready = r; });
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (line === "ready") return ready();
    const [t, x, y, w, h] = line.split(" ").map(Number);
    events.push({ t, x, y, w, h });
  });
  return { events, started, stop: () => child.kill() };
}

const overlaps = (e, r) => e.x < r.x + r.w && e.x + e.w > r.x && e.y < r.y + r.h && e.y + e.h > r.y;

// Until no new pixels came for quietMs (at most 6 s): the damage after t0 inside `region`.
async function settle(frames, t0, region) {
  for (;;) {
    await sleep(50);
    const last = frames.events.at(-1);
    const now = nowMs();
    if ((!last || now - Math.max(last.t, t0) > quietMs) && now - t0 > quietMs) break;
    if (now - t0 > 6000) break;
  }
  const inRegion = frames.events.filter((e) => e.t >= t0 && overlaps(e, region));
  return { first: inRegion[0]?.t, last: inRegion.at(-1)?.t };
}

async function measureMode(label, env) {
  const app = await startHost({ env });
  const page = app.session;
  try {
    const storage = {
      "lumivarrent.vault.v2": JSON.stringify(benchVaultDocument(600)),
      "lumivarrent.vault.gen3MigratedAt": "1",
      "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
    };
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 20000, "the page");
    await page.execute(`localStorage.clear(); for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);`, [storage]);
    await page.navigate("lumivarrent://localhost/index.html");
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 20000, "the page");
    await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).click();`);
    await waitFor(() => page.execute(`return document.querySelectorAll(".lm-grid .lm-slot").length >= 24;`), 20000, "the vault grid");
    const mode = app.stderr().match(/rendering (\w+)/)?.[1];
    const [windowId] = xdotool("search", "--onlyvisible", "--pid", String(app.host.pid), "--name", ".*").split("\n");
    const geometry = Object.fromEntries(xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
    const origin = { x: Number(geometry.X), y: Number(geometry.Y) };
    const frames = watchFrames(windowId);
    await frames.started;
    await sleep(3000);
    const rectOf = (css, index = 0) => page.execute(
      `const r = document.querySelectorAll(arguments[0])[arguments[1]]?.getBoundingClientRect(); return r && { x: r.x, y: r.y, w: r.width, h: r.height };`,
      [css, index]);
    const grid = await rectOf(".lm-grid");
    const pids = () => processTree(app.host.pid);
    const cpuOf = (before, after) => {
      let ticks = 0;
      for (const [pid, a] of after) ticks += a.ticks - (before.get(pid)?.ticks ?? a.ticks);
      return ticks / ticksPerSecond;
    };

    // Box switches by real clicks on the tabs in view, the pointer already resting on the tab.
    const tabs = await page.execute(`return [...document.querySelectorAll(".lm-vault-box-tab")].map((t) => {
      const r = t.getBoundingClientRect(); return r.right <= innerWidth && r.left >= 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null; });`);
    const inView = tabs.map((t, i) => (t ? i : -1)).filter((i) => i >= 0);
    const firstFrames = [], lastFrames = [], cpu = [];
    for (let run = 0; run < switches; run++) {
      const index = inView[(run % (inView.length - 1)) + 1];
      for (const target of [index, inView[0]]) {
        xdotool("mousemove", String(Math.round(origin.x + tabs[target].x)), String(Math.round(origin.y + tabs[target].y)));
        await settle(frames, nowMs(), grid);
        const before = cpuTicks(pids());
        const t0 = nowMs();
        xdotool("click", "1");
        const { first, last } = await settle(frames, t0, grid);
        const shown = await page.execute(`return document.querySelector(".lm-box-title")?.textContent;`);
        if (shown !== `Box ${target + 1}`) throw new Error(`the click on tab ${target + 1} showed ${shown}`);
        if (target !== index) continue;
        if (process.env.LUMI_BENCH_TRACE) console.log(frames.events.filter((e) => e.t >= t0).map((e) => `${(e.t - t0).toFixed(0)}:${e.x},${e.y},${e.w}x${e.h}`).join(" "));
        cpu.push(cpuOf(before, cpuTicks(pids())));
        if (first !== undefined) firstFrames.push(first - t0);
        if (last !== undefined) lastFrames.push(last - t0);
      }
    }

    // The pointer swept row by row over the grid's slots at 60 moves a second.
    const slots = await page.execute(`return [...document.querySelectorAll(".lm-grid .lm-slot")].map((s) => {
      const r = s.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; }).filter((r) => r.y + r.h <= innerHeight);`);
    const path = [];
    const steps = Math.round(sweepSeconds * 60);
    for (let i = 0; i < steps; i++) {
      const s = slots[Math.floor((i / steps) * slots.length * 2) % slots.length];
      const f = ((i * 7) % 10) / 10;
      path.push("mousemove", String(Math.round(origin.x + s.x + s.w * (0.2 + f * 0.6))), String(Math.round(origin.y + s.y + s.h * 0.5)), "sleep", "0.016");
    }
    xdotool("mousemove", String(Math.round(origin.x + slots[0].x + 4)), String(Math.round(origin.y + slots[0].y - 6)));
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
    }
    const used = cpuOf(before, afterSweep);
    if (process.env.LUMI_BENCH_TRACE) console.log([...afterSweep].map(([pid, a]) => `${a.name} ${((a.ticks - (before.get(pid)?.ticks ?? a.ticks)) / ticksPerSecond).toFixed(2)} s`).join(", "));
    const wall = (sweepEnd - t0) / 1000;
    frames.stop();
    const f = (xs) => (xs.length ? median(xs).toFixed(0).padStart(5) : "    —");
    console.log(`${label.padEnd(22)} ${(mode || "?").padEnd(10)} box switch (30): first pixels ${f(firstFrames)} ms, settled ${f(lastFrames)} ms, ` +
                `CPU ${median(cpu).toFixed(2)} s   hover sweep: ${(used / wall).toFixed(2)} cores for ${wall.toFixed(1)} s, ` +
                `last pixels ${last === undefined ? "—" : ((last - sweepEnd).toFixed(0) + " ms")} after the pointer stopped`);
  } finally {
    await app.stop();
  }
}

console.log(`window-input: medians of ${switches} switches; aims: a switch's pixels under 150 ms, a sweep under 1 core`);
// The same steps on the build before the window chose its mode and the page stopped laying out on
// hover, on this machine kind (8 cores, quiet), three runs: the figures to beat.
console.log("before (composited, page of 2026-12-16)     box switch (30): first pixels 229–294 ms, settled 340–435 ms, CPU 0.95–1.08 s   hover sweep: 2.25–3.06 cores");
const modes = (process.env.LUMI_BENCH_MODES ?? "on,off,auto").split(",");
if (modes.includes("on")) await measureMode("composited (forced)", { LUMIVARRENT_COMPOSITING: "on" });
if (modes.includes("off")) await measureMode("direct (forced)", { LUMIVARRENT_COMPOSITING: "off" });
if (modes.includes("auto")) await measureMode("host's choice", {});
