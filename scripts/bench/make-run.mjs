// `make run` to the window: a first start (the page and the host built for a new local backend,
// in folders of this run's own) and a second one with nothing changed. Prints figures only.
// Runs itself under xvfb-run when there is no display.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
if (!process.env.DISPLAY) {
  const r = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", process.execPath, fileURLToPath(import.meta.url)],
                      { stdio: "inherit", env: process.env });
  process.exit(r.status ?? 1);
}

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => resolve(port)); });
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => {
  try { return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim(); } catch { return ""; }
};

// As root the cluster runs as lumivarrent-pg, which cannot enter root's home: a folder of its own.
const backendRoot = mkdtempSync(join(tmpdir(), "lumivarrent-run-bench-"));
execFileSync("chmod", ["711", backendRoot]);
const env = {
  ...process.env,
  LUMIVARRENT_BACKEND_DIR: join(backendRoot, "cluster"),
  LUMIVARRENT_BACKEND_PORT: String(await freePort()),
  LUMI_RUN_UI_OUT: "dist-run-bench",
  LUMI_RUN_BUILD_DIR: "build/run-bench",
  HOME: mkdtempSync(join(tmpdir(), "lumivarrent-run-home-")),
};
env.XDG_DATA_HOME = join(env.HOME, "data");

// Seconds from `make run` to the visible main window; the window is then closed, which ends the run.
async function start() {
  const began = performance.now();
  const make = spawn("make", ["--no-print-directory", "run"], { cwd: root, env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  make.stdout.on("data", (d) => { output += d; });
  make.stderr.on("data", (d) => { output += d; });
  const ended = new Promise((resolve) => make.on("exit", (code) => resolve(code)));
  let exited = false;
  ended.then(() => { exited = true; });
  let window = "";
  while (!window && !exited && performance.now() - began < 900_000) {
    window = xdotool("search", "--onlyvisible", "--name", "^Lumivarrent$").split("\n")[0];
    if (!window) await sleep(25);
  }
  const seconds = (performance.now() - began) / 1000;
  if (!window) throw new Error(`make run ended without a window:\n${output}`);
  const pid = xdotool("getwindowpid", window);
  if (pid) process.kill(Number(pid), "SIGTERM");
  await ended;
  return seconds;
}

try {
  const first = await start();
  const second = await start();
  console.log(`make run -> window: first start ${first.toFixed(1)} s (page and host built for a new backend), ` +
              `second start ${second.toFixed(1)} s (nothing changed)`);
} finally {
  rmSync(backendRoot, { recursive: true, force: true });
  rmSync(env.HOME, { recursive: true, force: true });
  rmSync(join(root, "ui", env.LUMI_RUN_UI_OUT), { recursive: true, force: true });
  rmSync(join(root, env.LUMI_RUN_BUILD_DIR), { recursive: true, force: true });
}
