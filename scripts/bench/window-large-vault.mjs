// The real window under Xvfb at its default size with a large vault, driven by the pointer and
// the keyboard alone: opening the Vault view (the page's first time, then again), the top bar's
// › to the next box beside a click on a box tab, a move by dragging a card onto a box tab and
// its undo (Ctrl+Z), and opening Mystery Gift, Settings and the Pokédex's completion planner.
// Each is timed on the X server's side from the input to the first new pixels where its result
// shows (the grid, or the dialog's place). Vaults of realistic entries in boxes of 30.
// Prints figures only. Runs itself under xvfb-run when there is no display.
//   LUMI_BENCH_SIZES   vault sizes (default 600,10000,20000)
//   LUMI_BENCH_RUNS    rounds per size (default 5)
//   LUMI_BENCH_BEFORE_BIN  an earlier build to measure beside this one, at the same sizes
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { median } from "../lib/bench-vault.mjs";
import { realisticVaultDocument } from "../lib/realistic-vault.mjs";
import { nowMs, prepareWindowBench, root, settle, storageFor, watchFrames } from "../lib/window-bench.mjs";

const frameWatch = process.env.LUMI_FRAME_WATCH ?? `${root}build/native/host/frame-watch`;
prepareWindowBench("window-large-vault", import.meta.url, [process.env.LUMI_HOST_BIN, frameWatch]);

const rounds = Number(process.env.LUMI_BENCH_RUNS ?? 5);
const sizes = (process.env.LUMI_BENCH_SIZES ?? "600,10000,20000").split(",").map(Number);
const { startHost, waitFor, waitForWindows, xdotool } = await import(`${root}host/tests/e2e/webdriver.mjs`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Seeds the profile through a driven start and reads where the pointer will go and where each
// result shows.
async function prepare(binary, env, storage) {
  const app = await startHost({ env, binary });
  const page = app.session;
  try {
    const shell = () => waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 30000, "the page");
    await shell();
    await page.execute(`localStorage.clear(); for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);`, [storage]);
    await page.navigate("lumivarrent://localhost/index.html");
    await shell();
    const js = (body, args = []) => page.execute(`const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
      const nav = (t) => [...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes(t)); ${body}`, args);
    const navs = await js(`return Object.fromEntries(["Save", "Vault", "Pokédex", "Mystery Gift", "Settings"].map((t) => [t, rect(nav(t))]));`);
    await js(`nav("Vault").click();`);
    await waitFor(() => page.execute(`return document.querySelectorAll(".lm-grid .lm-slot").length >= 24;`), 30000, "the vault grid");
    const vault = await js(`
      const row = document.querySelector(".lm-vault-box-tabs").getBoundingClientRect();
      const tabs = [...document.querySelectorAll(".lm-vault-box-tab")].filter((t) => {
        const r = t.getBoundingClientRect();
        return r.left >= row.left && r.right <= row.right;
      }).map(rect);
      return { grid: rect(document.querySelector(".lm-grid")), slot: rect(document.querySelector(".lm-grid .lm-slot")),
               next: rect(document.querySelector('[aria-label="Next vault box"]')), tabs };`);
    const dialogAt = async (open, what) => {
      await js(open);
      await waitFor(() => page.execute(`return !!document.querySelector(".lm-modal");`), 10000, what);
      // Its middle: clear of the button that opened it, whose own press may paint first.
      const r = await js(`const r = rect(document.querySelector(".lm-modal")); return { x: r.x + r.w / 4, y: r.y + r.h / 2, w: r.w / 2, h: r.h / 3 };`);
      await js(`document.querySelector(".lm-modal-close").click();`);
      await waitFor(() => page.execute(`return !document.querySelector(".lm-modal");`), 10000, `${what} closed`);
      return r;
    };
    const gift = await dialogAt(`nav("Mystery Gift").click();`, "the gift");
    const settings = await dialogAt(`nav("Settings").click();`, "Settings");
    await js(`nav("Pokédex").click();`);
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-topbar-plan");`), 10000, "the Pokédex");
    const planButton = await js(`return rect(document.querySelector(".lm-topbar-plan"));`);
    const planner = await dialogAt(`document.querySelector(".lm-topbar-plan").click();`, "the planner");
    await js(`nav("Save").click();`);
    return { navs, ...vault, gift, settings, planButton, planner };
  } finally {
    await app.stop();
  }
}

const steps = ["firstVault", "vault", "next", "tab", "drag", "undo", "gift", "settings", "planner"];
const stepNames = {
  firstVault: "Vault view, first open", vault: "Vault view, again", next: "› next box", tab: "box tab click",
  drag: "move by drag", undo: "its undo", gift: "Mystery Gift", settings: "Settings", planner: "planner",
};

async function measure(binary, count) {
  const home = mkdtempSync(join(tmpdir(), "lumi-bench-"));
  const env = { HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") };
  const doc = realisticVaultDocument(count, { boxSize: 30 });
  const at = await prepare(binary, env, storageFor(doc));
  const host = spawn(binary, [], { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "inherit"] });
  const figures = Object.fromEntries(steps.map((s) => [s, []]));
  try {
    const [windowId] = await waitForWindows(host.pid, 1, 20000);
    const geometry = Object.fromEntries(xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
    const origin = { x: Number(geometry.X), y: Number(geometry.Y) };
    const centre = (r) => [String(Math.round(origin.x + r.x + r.w / 2)), String(Math.round(origin.y + r.y + r.h / 2))];
    const frames = watchFrames(frameWatch, windowId);
    await frames.started;
    await waitFor(() => frames.events.length > 0 && nowMs() - frames.events.at(-1).t > 1000, 30000, "the first page");
    const quiet = () => settle(frames, nowMs(), at.grid, false, { limitMs: 10000 });
    // The pointer rests on the target first; the time runs from the input itself.
    const timed = async (step, target, region, input = () => xdotool("click", "1")) => {
      if (target) xdotool("mousemove", ...centre(target));
      await quiet();
      const t0 = nowMs();
      input();
      const { first } = await settle(frames, t0, region, true, { limitMs: 10000 });
      if (first === undefined) throw new Error(`${count} entries: the ${stepNames[step]} changed nothing where it shows`);
      return first - t0;
    };
    const click = async (r) => {
      xdotool("mousemove", ...centre(r), "click", "1");
      await quiet();
    };
    // Without a window manager the keyboard goes where X's focus was put.
    const key = (k) => () => {
      xdotool("windowfocus", "--sync", windowId);
      xdotool("key", k);
    };
    const escape = async () => {
      key("Escape")();
      await quiet();
    };
    // A card dragged onto the last box tab the row shows: pressed, moved past the drag threshold
    // and over the tab in steps, held there while the pointer shifts a little (the drop target
    // answers each motion), released there.
    const tab = at.tabs.at(-1);
    const drag = async () => {
      const [sx, sy] = centre(at.slot).map(Number);
      const [tx, ty] = centre(tab).map(Number);
      xdotool("mousemove", String(sx), String(sy));
      await quiet();
      xdotool("mousedown", "1");
      await sleep(100);
      for (let i = 1; i <= 20; i++) {
        xdotool("mousemove", String(Math.round(sx + ((tx - sx) * i) / 20)), String(Math.round(sy + ((ty - sy) * i) / 20)));
        await sleep(40);
      }
      for (let i = 0; i < 5; i++) {
        xdotool("mousemove", String(tx + (i % 2 ? 2 : -2)), String(ty));
        await sleep(60);
      }
    };
    for (let round = 0; round <= rounds; round++) {
      const record = (step, ms) => { if (round > 0 || step === "firstVault") figures[step].push(ms); };
      record(round === 0 ? "firstVault" : "vault", await timed("vault", at.navs.Vault, at.grid));
      record("next", await timed("next", at.next, at.grid));
      record("tab", await timed("tab", at.tabs[0], at.grid));
      await drag();
      record("drag", await timed("drag", undefined, at.grid, () => xdotool("mouseup", "1")));
      record("undo", await timed("undo", undefined, at.grid, key("ctrl+z")));
      record("gift", await timed("gift", at.navs["Mystery Gift"], at.gift));
      await escape();
      record("settings", await timed("settings", at.navs.Settings, at.settings));
      await escape();
      await click(at.navs["Pokédex"]);
      record("planner", await timed("planner", at.planButton, at.planner));
      await escape();
      await click(at.navs.Save);
    }
    frames.stop();
  } finally {
    host.kill();
    rmSync(home, { recursive: true, force: true });
  }
  return figures;
}

// What the window showed on the build of 2026-12-17 at 10,000 entries (load 3 to 11), as reported.
const reported = {
  firstVault: "800-1100", vault: "352", next: "382", tab: "117", drag: "275-381", undo: "261-461",
  gift: "375-496", settings: "375-496", planner: "375-496",
};

const builds = [["this build", process.env.LUMI_HOST_BIN]];
if (process.env.LUMI_BENCH_BEFORE_BIN) builds.unshift(["earlier build", process.env.LUMI_BENCH_BEFORE_BIN]);
console.log(`window-large-vault: first new pixels after the input, ms, medians of ${rounds} rounds (the first open: one); aim under 200 ms at 10,000`);
const results = [];
for (const n of sizes) {
  for (const [label, binary] of builds) {
    const load = loadavg()[0].toFixed(1);
    results.push({ label, n, load, figures: await measure(binary, n) });
  }
}
const col = (s) => String(s).padStart(14);
console.log(`${"entries".padEnd(24)}${results.map((r) => col(r.label === "this build" ? `${r.n}` : `${r.n} before`)).join("")}${col("reported 10k")}`);
for (const step of steps) {
  console.log(`${stepNames[step].padEnd(24)}${results.map((r) => col(median(r.figures[step]).toFixed(0))).join("")}${col(reported[step])}`);
}
console.log(`${"load average at start".padEnd(24)}${results.map((r) => col(r.load)).join("")}`);
