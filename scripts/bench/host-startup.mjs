// Time from starting the desktop host to the page's load event, under Xvfb.
// Prints figures only. Runs itself under xvfb-run when there is no display.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
process.env.LUMI_HOST_BIN ??= `${root}build/native/host/lumivarrent`;
if (!existsSync(process.env.LUMI_HOST_BIN)) {
  console.log(`host-startup: ${process.env.LUMI_HOST_BIN} is not built; skipped`);
  process.exit(0);
}
if (!process.env.DISPLAY) {
  const r = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(import.meta.url)],
                      { stdio: "inherit", env: process.env });
  process.exit(r.status ?? 1);
}

const { startHost } = await import(`${root}host/tests/e2e/webdriver.mjs`);
const runs = Number(process.env.LUMI_BENCH_RUNS ?? 5);
const figures = [];
for (let i = 0; i < runs; i++) {
  const app = await startHost();
  let loadAt = 0;
  for (let tries = 0; tries < 200 && !loadAt; tries++) {
    loadAt = await app.session.execute(
      `const n = performance.getEntriesByType("navigation")[0];
       return n && n.loadEventEnd > 0 ? performance.timeOrigin + n.loadEventEnd : 0;`);
    if (!loadAt) await new Promise((r) => setTimeout(r, 50));
  }
  figures.push(loadAt - app.spawnedAt);
  await app.stop();
}
figures.sort((a, b) => a - b);
const fmt = (ms) => `${ms.toFixed(0)} ms`;
console.log(`host start -> page load event (${runs} runs): median ${fmt(figures[Math.floor(runs / 2)])}, ` +
            `min ${fmt(figures[0])}, max ${fmt(figures[runs - 1])}`);
