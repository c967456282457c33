// The real window under Xvfb at its default size, with the vault of 5,000 entries: the CPU the
// host and its web processes use while nobody touches the window (every badge of the sidebar
// showing: a fresh profile's gift is ready), then a box switch and a filter keystroke in the vault
// view, each to the DOM and to the next painted frame. Prints figures only. Runs itself under
// xvfb-run when there is no display.
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { benchBoxCount, benchEntryCount, benchVaultDocument, boxSwitchStep, frameMeasureScript, keystrokeStep, median } from "../lib/bench-vault.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
process.env.LUMI_HOST_BIN ??= `${root}build/native/host/lumivarrent`;
if (!existsSync(process.env.LUMI_HOST_BIN)) {
  console.log(`window-idle: ${process.env.LUMI_HOST_BIN} is not built; skipped`);
  process.exit(0);
}
if (!process.env.DISPLAY) {
  const r = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(import.meta.url)],
                      { stdio: "inherit", env: process.env });
  process.exit(r.status ?? 1);
}

const idleSeconds = Number(process.env.LUMI_BENCH_IDLE_SECONDS ?? 10);
const runs = Number(process.env.LUMI_BENCH_RUNS ?? 7);
const ticksPerSecond = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout.trim()) || 100;

// The host and every process below it (the web and network processes of the web view).
function processTree(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch { /* gone meanwhile */ }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [p, parent] of parents) if (parent === tree[i]) tree.push(p);
  return tree;
}

// User and system time of the processes, in clock ticks, and each one's name.
function cpuTicks(pids) {
  const out = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      out.set(pid, { name, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch { /* gone meanwhile */ }
  }
  return out;
}

async function idleCpu(app, label) {
  // What the last input started (a badge's few pulses, lazy sprites) is over by then.
  await new Promise((r) => setTimeout(r, Number(process.env.LUMI_BENCH_SETTLE_MS ?? 10000)));
  const running = await app.session.execute(`return document.getAnimations().filter((a) => a.playState === "running").length;`);
  const pids = processTree(app.host.pid);
  const before = cpuTicks(pids);
  const t0 = process.hrtime.bigint();
  await new Promise((r) => setTimeout(r, idleSeconds * 1000));
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  const after = cpuTicks(pids);
  const per = new Map();
  for (const [pid, a] of after) {
    const used = a.ticks - (before.get(pid)?.ticks ?? a.ticks);
    per.set(a.name, (per.get(a.name) ?? 0) + used);
  }
  const pct = (ticks) => (ticks / ticksPerSecond / seconds * 100).toFixed(1);
  const total = [...per.values()].reduce((s, t) => s + t, 0);
  const parts = [...per].filter(([, t]) => t > 0).map(([n, t]) => `${n} ${pct(t)}%`).join(", ");
  console.log(`idle CPU, ${label} (${idleSeconds} s, ${running} animations running): ${pct(total)}% of one core${parts ? ` (${parts})` : ""}`);
}

const { startHost, waitFor } = await import(`${root}host/tests/e2e/webdriver.mjs`);
const app = await startHost();
const page = app.session;
try {
  const ready = () => waitFor(() => page.execute(`return !!document.querySelector(".lm-shell");`), 20000, "the page");
  await ready();
  const size = await page.execute(`return innerWidth + "x" + innerHeight;`);
  const badges = await page.execute(`return [...document.querySelectorAll(".lm-nav-badge")].map((b) => b.textContent).join(", ");`);
  console.log(`window ${size}, sidebar badges: ${badges || "none"}`);
  await idleCpu(app, "save view of a fresh profile");

  await page.execute(`localStorage.setItem("lumivarrent.vault.v2", arguments[0]); localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");`,
                     [JSON.stringify(benchVaultDocument())]);
  await page.navigate("lumivarrent://localhost/index.html");
  await ready();
  await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault")).click();`);
  await waitFor(() => page.execute(`return document.querySelectorAll(".lm-grid .lm-slot").length > 0;`), 20000, "the vault grid");
  await idleCpu(app, `vault view with ${benchEntryCount} entries`);

  const measure = (act, done) => page.executeAsync(`const report = arguments[arguments.length - 1];${frameMeasureScript(act, done)}`);
  const report = (label, times) => {
    const dom = median(times.map((t) => t.dom));
    const frame = median(times.map((t) => t.frame));
    console.log(`${label.padEnd(34)} to DOM ${dom.toFixed(1).padStart(7)} ms   to painted frame ${frame.toFixed(1).padStart(7)} ms   (aim < 16 ms)`);
  };
  const switches = [];
  for (let i = 0; i < Math.max(runs * 2, 10); i++) {
    switches.push(await measure(...boxSwitchStep((i % (benchBoxCount - 1)) + 1)));
    await page.execute(`document.querySelectorAll(".lm-vault-box-tab")[0].click();`);
    await new Promise((r) => setTimeout(r, 150));
  }
  report(`box switch (${benchEntryCount} entries)`, switches);
  const keys = [];
  for (let i = 0; i < Math.max(runs * 2, 10); i++) {
    keys.push(await measure(...keystrokeStep(i)));
    await new Promise((r) => setTimeout(r, 150));
  }
  report(`filter keystroke (${benchEntryCount} entries)`, keys);
} finally {
  await app.stop();
}
