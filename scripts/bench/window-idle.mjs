// The real window under Xvfb at its default size, with the vault of 5,000 entries: the CPU the
// host and its web processes use while nobody touches the window (every badge of the sidebar
// showing: a fresh profile's gift is ready), then a box switch and a filter keystroke in the vault
// view, each to the DOM and to the next painted frame. Prints figures only. Runs itself under
// xvfb-run when there is no display.
import { cpuTicks, processTree, ticksPerSecond } from "../lib/proc-cpu.mjs";
import { prepareWindowBench, root } from "../lib/window-bench.mjs";
import { benchBoxCount, benchEntryCount, benchVaultDocument, boxSwitchStep, frameMeasureScript, keystrokeStep, median } from "../lib/bench-vault.mjs";

prepareWindowBench("window-idle", import.meta.url);

const idleSeconds = Number(process.env.LUMI_BENCH_IDLE_SECONDS ?? 10);
const runs = Number(process.env.LUMI_BENCH_RUNS ?? 7);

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
