// The real window under Xvfb at its default size changing a large vault as a player does, by the
// pointer and the keyboard alone: a move of the selected creature to another box (detail panel,
// "Move to box…"), its undo (Ctrl+Z), a removal ("Remove from Vault") and its undo, each timed
// on the X server's side from the input to the first new pixels in the grid, with vaults of
// realistic entries (every generation, names beyond Latin-1) in boxes of 30.
// Prints figures only. Runs itself under xvfb-run when there is no display.
//   LUMI_BENCH_SIZES   vault sizes (default 600,6000,10000)
//   LUMI_BENCH_RUNS    rounds per size (default 5)
//   LUMI_BENCH_BOX_SIZE  entries per box (default 30)
//   LUMI_BENCH_BEFORE_BIN, LUMI_BENCH_BEFORE_SIZES   an earlier build to measure beside it, at
//                      sizes its plain stored text still fits (default 600,3000)
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { median } from "../lib/bench-vault.mjs";
import { realisticVaultDocument } from "../lib/realistic-vault.mjs";
import { nowMs, prepareWindowBench, root, settle, storageFor, watchFrames } from "../lib/window-bench.mjs";

const frameWatch = process.env.LUMI_FRAME_WATCH ?? `${root}build/native/host/frame-watch`;
prepareWindowBench("window-vault-ops", import.meta.url, [process.env.LUMI_HOST_BIN, frameWatch]);

const rounds = Number(process.env.LUMI_BENCH_RUNS ?? 5);
const sizes = (process.env.LUMI_BENCH_SIZES ?? "600,6000,10000").split(",").map(Number);
const { startHost, waitFor, waitForWindows, xdotool } = await import(`${root}host/tests/e2e/webdriver.mjs`);
const firstIn = async (frames, t0, region, awaitChange = false) =>
  (await settle(frames, t0, region, awaitChange, { limitMs: 10000 })).first;

// Seeds the profile through a driven start and reads where the pointer will go: the vault's
// first slot, its detail panel's buttons and the move menu's first box.
async function prepare(binary, env, storage) {
  const app = await startHost({ env, binary });
  const page = app.session;
  try {
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 20000, "the page");
    const stored = await page.execute(`localStorage.clear(); for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v); return localStorage.getItem("lumivarrent.vault.v2").length;`, [storage]);
    if (stored !== storage["lumivarrent.vault.v2"].length) throw new Error("the vault was not stored");
    await page.navigate("lumivarrent://localhost/index.html");
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 30000, "the page");
    const js = (body) => page.execute(`const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; }; ${body}`);
    const vaultNav = await js(`return rect([...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")));`);
    await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).click();`);
    await waitFor(() => page.execute(`return document.querySelectorAll(".lm-grid .lm-slot").length >= 24;`), 30000, "the vault grid");
    const grid = await js(`return rect(document.querySelector(".lm-grid"));`);
    const slot = await js(`return rect(document.querySelector(".lm-grid .lm-slot"));`);
    await page.execute(`document.querySelector(".lm-grid .lm-slot").click();`);
    await waitFor(() => page.execute(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Move to box…");`), 10000, "the detail panel");
    const moveButton = await js(`return rect([...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Move to box…"));`);
    const removeButton = await js(`return rect([...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Remove from Vault"));`);
    await page.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Move to box…").click();`);
    await waitFor(() => page.execute(`return !!document.querySelector(".lm-move-menu-item");`), 10000, "the move menu");
    const menuItem = await js(`return rect(document.querySelector(".lm-move-menu-item"));`);
    return { vaultNav, grid, slot, moveButton, removeButton, menuItem };
  } finally {
    await app.stop();
  }
}

async function measure(label, binary, count, plain, boxSize) {
  const home = mkdtempSync(join(tmpdir(), "lumi-bench-"));
  const env = { HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") };
  const doc = realisticVaultDocument(count, { boxSize });
  const at = await prepare(binary, env, storageFor(doc, plain));
  const host = spawn(binary, [], { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "inherit"] });
  try {
    const [windowId] = await waitForWindows(host.pid, 1, 20000);
    const geometry = Object.fromEntries(xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
    const origin = { x: Number(geometry.X), y: Number(geometry.Y) };
    const centre = (r, dx = 0.5) => [String(Math.round(origin.x + r.x + r.w * dx)), String(Math.round(origin.y + r.y + r.h / 2))];
    const frames = watchFrames(frameWatch, windowId);
    await frames.started;
    await waitFor(() => frames.events.length > 0 && nowMs() - frames.events.at(-1).t > 1000, 30000, "the first page");
    xdotool("mousemove", ...centre(at.vaultNav), "click", "1");
    await firstIn(frames, nowMs(), at.grid, true);
    const grid = at.grid;
    const click = async (r) => {
      xdotool("mousemove", ...centre(r), "click", "1");
      await firstIn(frames, nowMs(), grid);
    };
    // The pointer rests where the timed input happens; the time runs from the input itself.
    const timed = async (step, input, before = () => {}) => {
      before();
      await firstIn(frames, nowMs(), grid);
      const t0 = nowMs();
      input();
      const first = await firstIn(frames, t0, grid, true);
      if (first === undefined) throw new Error(`${label}, ${count} entries: the ${step} changed nothing in the grid`);
      return first - t0;
    };
    // Without a window manager the keyboard goes where X's focus was put.
    const focus = () => xdotool("windowfocus", "--sync", windowId);
    const undoKey = () => xdotool("key", "ctrl+z");
    const figures = { move: [], moveUndo: [], removal: [], removalUndo: [] };
    for (let round = 0; round <= rounds; round++) {
      await click(at.slot);
      await click(at.moveButton);
      xdotool("mousemove", ...centre(at.menuItem));
      const move = await timed("move", () => xdotool("click", "1"));
      const moveUndo = await timed("move's undo", undoKey, focus);
      await click(at.slot);
      xdotool("mousemove", ...centre(at.removeButton));
      const removal = await timed("removal", () => xdotool("click", "1"));
      const removalUndo = await timed("removal's undo", undoKey, focus);
      // The first round only warms the page up.
      if (round === 0) continue;
      figures.move.push(move);
      figures.moveUndo.push(moveUndo);
      figures.removal.push(removal);
      figures.removalUndo.push(removalUndo);
    }
    frames.stop();
    const f = (xs) => median(xs).toFixed(0).padStart(5);
    console.log(`${label.padEnd(14)} ${String(count).padStart(6)} entries in ${String(doc.boxes.length).padStart(3)} boxes   move ${f(figures.move)} ms   its undo ${f(figures.moveUndo)} ms   ` +
                `removal ${f(figures.removal)} ms   its undo ${f(figures.removalUndo)} ms`);
  } finally {
    host.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

console.log(`window-vault-ops: first new pixels in the grid after the input, medians of ${rounds} rounds`);
console.log("before (build of 2026-12-16, 3,450 real entries, as reported): move 310 ms, removal 253 ms");
if (process.env.LUMI_BENCH_BEFORE_BIN) {
  for (const n of (process.env.LUMI_BENCH_BEFORE_SIZES ?? "600,2500").split(",").map(Number)) {
    await measure("earlier build", process.env.LUMI_BENCH_BEFORE_BIN, n, true, Number(process.env.LUMI_BENCH_BEFORE_BOX_SIZE ?? 500));
  }
}
for (const n of sizes) await measure("this build", process.env.LUMI_HOST_BIN, n, false, Number(process.env.LUMI_BENCH_BOX_SIZE ?? 30));
