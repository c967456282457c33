// The real window under Xvfb at its default size with a large vault, by real X input: the far
// box (End on a focused box tab, and the tab row's scrollbar dragged from its start to its end in
// one move), back to the first (Home), and the far creature (End in Team Builder's picker, then
// Home). Each is timed on the X server's side from the input to the first new pixels in the tab
// row or the picker's list; then the web process's peak resident memory over the whole session.
// Realistic entries in boxes of 30 up to 20,000; at 40,000 the benchmarks' compact entries in
// boxes of 30 (40,000 realistic ones do not fit the window's storage).
// Prints figures only. Runs itself under xvfb-run when there is no display.
//   LUMI_BENCH_SIZES       vault sizes (default 600,10000,20000,40000)
//   LUMI_BENCH_RUNS        rounds per size (default 5)
//   LUMI_BENCH_BEFORE_BIN  an earlier build to measure beside this one
import { readFileSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { benchVaultDocument, median } from "../lib/bench-vault.mjs";
import { processTree } from "../lib/proc-cpu.mjs";
import { realisticVaultDocument } from "../lib/realistic-vault.mjs";
import { nowMs, prepareWindowBench, root, settle, storageFor, watchFrames } from "../lib/window-bench.mjs";

const frameWatch = process.env.LUMI_FRAME_WATCH ?? `${root}build/native/host/frame-watch`;
prepareWindowBench("window-far", import.meta.url, [process.env.LUMI_HOST_BIN, frameWatch]);

const rounds = Number(process.env.LUMI_BENCH_RUNS ?? 5);
const sizes = (process.env.LUMI_BENCH_SIZES ?? "600,10000,20000,40000").split(",").map(Number);
const { freshStart, startHost, waitFor, waitForWindows, xdotool } = await import(`${root}host/tests/e2e/webdriver.mjs`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function vaultOf(count) {
  if (count <= 20000) return realisticVaultDocument(count, { boxSize: 30 });
  const doc = benchVaultDocument(count);
  doc.boxes = Array.from({ length: Math.ceil(count / 30) }, (_, i) => ({ id: `box-${i}`, name: `Box ${i + 1}`, createdAt: 1700000000000 + i }));
  doc.entries.forEach((e, i) => { e.boxId = doc.boxes[Math.floor(i / 30)].id; });
  return doc;
}

// The web process's peak and present resident memory, in MB.
function webMemory(hostPid) {
  let peak = 0, now = 0;
  for (const pid of processTree(hostPid)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      peak = Math.max(peak, Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024);
      now = Math.max(now, Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024);
    } catch { /* gone meanwhile */ }
  }
  return { peak, now };
}

const steps = ["boxEnd", "boxHome", "boxDrag", "creatureEnd", "creatureHome"];
const stepNames = {
  boxEnd: "last box, End", boxHome: "first box, Home", boxDrag: "last box, scrollbar",
  creatureEnd: "last creature, End", creatureHome: "first creature, Home",
};

async function measure(binary, count) {
  const home = mkdtempSync(join(tmpdir(), "lumi-bench-"));
  const app = await startHost({ env: { HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") }, binary });
  const page = app.session;
  const figures = Object.fromEntries(steps.map((s) => [s, []]));
  try {
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 30000, "the page");
    await freshStart(page, storageFor(vaultOf(count)));
    const [windowId] = await waitForWindows(app.host.pid, 1, 30000);
    const g = Object.fromEntries(xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
    const at = (p) => [String(Math.round(Number(g.X) + p.x)), String(Math.round(Number(g.Y) + p.y))];
    const rectOf = (css) => page.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height };`, [css]);
    const centre = (r) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 });
    const navAt = (label) => page.execute(`const r = [...document.querySelectorAll(".lm-nav-item")].find((b) => b.querySelector(".lm-nav-label")?.textContent === arguments[0]).getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`, [label]);
    const frames = watchFrames(frameWatch, windowId);
    await frames.started;
    const whole = { x: 0, y: 0, w: 4000, h: 4000 };
    const quiet = () => settle(frames, nowMs(), whole, false, { limitMs: 10000 });
    // Whether the list's first or last tab or entry is drawn wholly in its view (no spacer, nor an
    // earlier build's marker of more to draw, beyond it).
    const shows = (list, item, last) => page.execute(`const [list, item, last] = arguments;
      const l = document.querySelector(list); const r = l.getBoundingClientRect(); const all = l.querySelectorAll(item);
      const e = last ? all[all.length - 1] : all[0]; const b = e.getBoundingClientRect();
      const edge = last ? l.lastElementChild : l.firstElementChild;
      const whole = !edge.matches(".lm-vault-box-tabs-space, .lm-vault-box-tabs-more, .lm-picker-space, .lm-grid-more");
      return whole && b.left >= r.left - 1 && b.right <= r.right + 1 && b.top >= r.top - 1 && b.bottom <= r.bottom + 1;`, [list, item, last]);
    // From the input to the first damage inside `region`; not reached (nothing changed within
    // 10 s, or the list does not show its end): none.
    const timed = async (region, input, reached) => {
      await quiet();
      const t0 = nowMs();
      input();
      const { first } = await settle(frames, t0, region, true, { limitMs: 10000 });
      return first === undefined || !(await reached()) ? undefined : first - t0;
    };
    const key = (k) => () => {
      xdotool("windowfocus", "--sync", windowId);
      xdotool("key", k);
    };

    const lastTab = () => shows(".lm-vault-box-tabs", ".lm-vault-box-tab", true);
    const firstTab = () => shows(".lm-vault-box-tabs", ".lm-vault-box-tab", false);
    const lastEntry = () => shows(".lm-picker-grid", ".lm-picker-item", true);
    const firstEntry = () => shows(".lm-picker-grid", ".lm-picker-item", false);
    xdotool("mousemove", ...at(await navAt("Vault")), "click", "1");
    await waitFor(() => page.execute(`return document.querySelectorAll(".lm-vault-box-tab").length > 1;`), 60000, "the tab row");
    const row = await rectOf(".lm-vault-box-tabs");
    const rowRegion = { x: Number(g.X) + row.x, y: Number(g.Y) + row.y, w: row.w, h: row.h };
    const track = await page.execute(`const s = document.querySelector(".lm-vault-box-tabs"); const r = s.getBoundingClientRect();
      return { left: r.left + s.clientLeft + 14, right: r.left + s.clientLeft + s.clientWidth - 14, y: r.top + s.clientTop + s.clientHeight + 3 };`);
    for (let round = 0; round < rounds; round++) {
      // The first tab (the current box's) focused by a click; End, then Home.
      xdotool("mousemove", ...at(centre(await rectOf(".lm-vault-box-tab"))), "click", "1");
      figures.boxEnd.push(await timed(rowRegion, key("End"), lastTab));
      figures.boxHome.push(await timed(rowRegion, key("Home"), firstTab));
      // The thumb at the track's start pressed and moved to its end at once.
      xdotool("mousemove", ...at({ x: track.left + 4, y: track.y }));
      await quiet();
      xdotool("mousedown", "1");
      await sleep(100);
      figures.boxDrag.push(await timed(rowRegion, () => xdotool("mousemove", ...at({ x: track.right + 30, y: track.y })), lastTab));
      xdotool("mouseup", "1");
      await page.execute(`document.querySelector(".lm-vault-box-tabs").scrollLeft = 0;`);
    }

    xdotool("mousemove", ...at(await navAt("Team Builder")), "click", "1");
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-team-slot-add");`), 30000, "Team Builder");
    const add = centre(await rectOf(".lm-team-slot-add"));
    for (let round = 0; round < rounds; round++) {
      xdotool("mousemove", ...at(add), "click", "1");
      await waitFor(() => page.execute(`return document.querySelectorAll(".lm-picker-item").length > 0;`), 60000, "the picker");
      const grid = await rectOf(".lm-picker-grid");
      const gridRegion = { x: Number(g.X) + grid.x, y: Number(g.Y) + grid.y, w: grid.w, h: grid.h };
      figures.creatureEnd.push(await timed(gridRegion, key("End"), lastEntry));
      figures.creatureHome.push(await timed(gridRegion, key("Home"), firstEntry));
      key("Escape")();
      await waitFor(async () => !(await page.execute(`return !!document.querySelector(".lm-modal-picker");`)), 30000, "the picker to close");
    }
    // One more time to the picker's end, left open: the memory figure is the session's peak.
    xdotool("mousemove", ...at(add), "click", "1");
    await waitFor(() => page.execute(`return document.querySelectorAll(".lm-picker-item").length > 0;`), 60000, "the picker");
    key("End")();
    await sleep(1500);
    frames.stop();
    return { figures, memory: webMemory(app.host.pid) };
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const builds = [["this build", process.env.LUMI_HOST_BIN]];
if (process.env.LUMI_BENCH_BEFORE_BIN) builds.unshift(["earlier build", process.env.LUMI_BENCH_BEFORE_BIN]);
console.log(`window-far: first new pixels after the input, ms, medians of ${rounds} rounds ("-": not reached); aim under 200 ms at 20,000`);
console.log("as reported before (20,000): Box 667 by wheel 990 notches, 38 s; the picker's end 35 s of jumps, the web process then at 884 MB (437 MB after closing)");
const results = [];
for (const n of sizes) {
  for (const [label, binary] of builds) {
    const load = loadavg()[0].toFixed(1);
    results.push({ label, n, load, ...(await measure(binary, n)) });
  }
}
const col = (s) => String(s).padStart(14);
const fig = (xs) => (xs.some((x) => x === undefined) ? "-" : median(xs).toFixed(0));
console.log(`${"entries".padEnd(26)}${results.map((r) => col(r.label === "this build" ? `${r.n}` : `${r.n} before`)).join("")}`);
for (const step of steps) console.log(`${stepNames[step].padEnd(26)}${results.map((r) => col(fig(r.figures[step]))).join("")}`);
console.log(`${"web process peak, MB".padEnd(26)}${results.map((r) => col(r.memory.peak.toFixed(0))).join("")}`);
console.log(`${"web process at end, MB".padEnd(26)}${results.map((r) => col(r.memory.now.toFixed(0))).join("")}`);
console.log(`${"load average at start".padEnd(26)}${results.map((r) => col(r.load)).join("")}`);
