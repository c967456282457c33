// One window per profile: the real executable started as a player starts it, twice on one
// profile, after a crash, and twice at once. On an X display of its own: focus and stacking
// belong to the whole server, and the other test files drive their windows on the shared one
// at the same time.
import { test, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostBinary, waitFor } from "./webdriver.mjs";

const display = await new Promise((resolve, reject) => {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let text = "";
  server.stdio[3].on("data", (d) => {
    text += d;
    if (text.includes("\n")) resolve({ name: `:${text.trim()}`, server });
  });
  server.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
});
const xEnv = { ...process.env, DISPLAY: display.name };
delete xEnv.XAUTHORITY;
delete xEnv.WAYLAND_DISPLAY;

const profiles = [];
const running = new Set();

function profile() {
  const home = mkdtempSync(join(tmpdir(), "lumi-instance-"));
  profiles.push(home);
  return home;
}

function start(home) {
  const child = spawn(hostBinary, [], {
    env: { ...xEnv, HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  running.add(child);
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => {
    running.delete(child);
    resolve({ code, signal, stderr });
  }));
  return { child, exited, stderr: () => stderr };
}

function exitWithin(start, ms) {
  return Promise.race([start.exited, new Promise((_, reject) => {
    setTimeout(() => reject(new Error(`still running after ${ms} ms: ${start.stderr()}`)), ms).unref();
  })]);
}

const xdotool = (...args) => execFileSync("xdotool", args, { env: xEnv, encoding: "utf8" }).trim();
// A window that goes while xdotool walks the tree (a host's short-lived helper windows) ends the
// walk with an X error: the walk is made again.
function ids(...args) {
  for (;;) {
    const r = spawnSync("xdotool", ["search", "--onlyvisible", ...args], { env: xEnv, encoding: "utf8" });
    if (r.status === 0) return r.stdout.split("\n").filter(Boolean);
    if (!/X Error/.test(r.stderr)) return [];
  }
}
// Every visible window of the application, in the server's stacking order, bottom first (the
// order xdotool walks the root's children in).
const appWindows = () => ids("--name", "^Lumivarrent$");
const windowOf = (start) => waitFor(() => ids("--all", "--pid", String(start.child.pid), "--name", "^Lumivarrent$")[0],
  20000, `the window of ${start.child.pid}`);
const focused = () => xdotool("getwindowfocus");
// Another window in front, holding the focus.
function putInFront(id) {
  xdotool("windowraise", id);
  xdotool("windowfocus", "--sync", id);
  assert.equal(appWindows().at(-1), id);
  assert.equal(focused(), id);
}
const inFront = (id) => waitFor(() => focused() === id && appWindows().at(-1) === id, 10000, `window ${id} in front`);

afterEach(async () => {
  for (const child of running) child.kill();
  await waitFor(() => running.size === 0, 10000, "the hosts to end");
});

after(() => {
  display.server.kill();
  for (const home of profiles) rmSync(home, { recursive: true, force: true });
});

test("a second start on a profile brings its window to the front and ends with status 0, opening no window", async () => {
  const home = profile();
  const first = start(home);
  const firstWindow = await windowOf(first);
  // Another profile's window opens beside it, never held up by the first.
  const other = start(profile());
  const otherWindow = await windowOf(other);
  xdotool("windowmove", "--sync", otherWindow, "300", "180");
  putInFront(otherWindow);

  const second = start(home);
  const { code, stderr } = await exitWithin(second, 15000);
  assert.equal(code, 0, stderr);
  assert.match(stderr, /this profile is open in another window; brought it to the front/);
  assert.doesNotMatch(stderr, /rendering/, "the second start made no web view");
  await inFront(firstWindow);
  assert.deepEqual(appWindows().sort(), [firstWindow, otherWindow].sort());
  assert.match(first.stderr(), /a second start on this profile brought this window to the front/);
  assert.equal(first.child.exitCode, null);
});

test("after a run killed outright, the next start opens its window and answers the start after it", async () => {
  const home = profile();
  const crashed = start(home);
  await windowOf(crashed);
  crashed.child.kill("SIGKILL");
  await crashed.exited;
  assert.ok(existsSync(join(home, "com.lumivarrent.desktop", "instance.sock")), "the killed run left its socket file");

  const next = start(home);
  const nextWindow = await windowOf(next);
  const other = start(profile());
  putInFront(await windowOf(other));
  const third = start(home);
  assert.equal((await exitWithin(third, 15000)).code, 0, third.stderr());
  await inFront(nextWindow);
  assert.equal(appWindows().length, 2);
});

test("two starts at once on a new profile open one window", async () => {
  const home = profile();
  const both = [start(home), start(home)];
  const ended = await Promise.race(both.map((s, i) => exitWithin(s, 20000).then((r) => ({ ...r, i }))));
  assert.equal(ended.code, 0, ended.stderr);
  const stayed = both[1 - ended.i];
  const window = await windowOf(stayed);
  assert.deepEqual(appWindows(), [window]);
  assert.equal(stayed.child.exitCode, null);
});
