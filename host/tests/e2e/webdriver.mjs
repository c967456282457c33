// Minimal WebDriver client over fetch, and the harness that starts the host
// under WebKitWebDriver on the current X display.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import net from "node:net";
import { deflateSync } from "node:zlib";

export const hostBinary = process.env.LUMI_HOST_BIN ?? new URL("../../../build/native/host/lumivarrent", import.meta.url).pathname;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await check();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}${last ? ": " + last.message : ""}`);
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  async cmd(method, path, body, signal) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  navigate(url) { return this.cmd("POST", "/url", { url }); }
  title() { return this.cmd("GET", "/title"); }
  url() { return this.cmd("GET", "/url"); }
  execute(script, args = []) { return this.cmd("POST", "/execute/sync", { script, args }); }
  executeAsync(script, args = []) { return this.cmd("POST", "/execute/async", { script, args }); }
  windowRect() { return this.cmd("GET", "/window/rect"); }
  // A real click through the driver's input simulation, not a script's element.click().
  async click(css, using = "css selector") {
    const found = await this.cmd("POST", "/element", { using, value: css });
    return this.cmd("POST", `/element/${Object.values(found)[0]}/click`, {});
  }
  // The button whose text is exactly `text`.
  clickButton(text) { return this.click(`//button[normalize-space()=${JSON.stringify(text)}]`, "xpath"); }
  closeWindow() { return this.cmd("DELETE", "/window"); }
  end() { return fetch(`${this.base}/session/${this.id}`, { method: "DELETE" }).catch(() => {}); }
}

// Starts the host itself (so its exit status can be read) with automation on,
// then WebKitWebDriver attached to it.
export async function startHost({ env = {}, binary = hostBinary } = {}) {
  const inspectorPort = await freePort();
  const driverPort = await freePort();
  const dataHome = mkdtempSync(join(tmpdir(), "lumi-e2e-"));
  const spawnedAt = Date.now();
  const host = spawn(binary, ["--automation"], {
    // Its own home too, so downloads and the dialog's recent files stay in the run's folder.
    env: { ...process.env, HOME: dataHome, XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: join(dataHome, "cache"),
           WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, ...env },
    stdio: ["ignore", "inherit", "pipe"],
  });
  let stderr = "";
  host.stderr.on("data", (d) => { stderr += d; });
  const exited = new Promise((resolve) => host.on("exit", (code, signal) => resolve({ code, signal })));
  const driver = spawn("WebKitWebDriver", [`--port=${driverPort}`], { stdio: "ignore" });
  const base = `http://127.0.0.1:${driverPort}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, 15000, "WebKitWebDriver");
  const attach = async () => {
    const created = await waitFor(async () => {
      const res = await fetch(`${base}/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ capabilities: { alwaysMatch: { "webkitgtk:browserOptions": {
          targetAddress: `127.0.0.1:${inspectorPort}` } } } }),
      });
      const json = await res.json();
      return res.ok ? json.value : undefined;
    }, 20000, "a WebDriver session with the host");
    return new Session(base, created.sessionId);
  };
  const app = {
    session: await attach(), host, exited, dataHome, spawnedAt, display: env.DISPLAY ?? process.env.DISPLAY,
    stderr: () => stderr,
    // The driver drops its session when the page's process ends: once it has, a new one on the
    // same window (one made before would be dropped with it).
    async reattach() {
      await waitFor(() => app.session.title().then(() => false, (e) => /invalid session id/.test(e.message)), 30000,
                    "the driver to drop the ended page's session");
      app.session = await attach();
      return app.session;
    },
    async stop() {
      await app.session.end();
      driver.kill();
      if (host.exitCode === null) host.kill();
      await exited;
    },
  };
  return app;
}

export function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

// xdotool on another X display than this process's own.
const xdotoolOn = (display) => (display && display !== process.env.DISPLAY
  ? (...args) => execFileSync("xdotool", args, { encoding: "utf8", env: { ...process.env, DISPLAY: display } }).trim()
  : xdotool);

// An X server of its own for a test file whose input goes through the X server: the tier's other
// files share the tier's display, and their windows open over each other.
// With `screen`, the server keeps its screen in a file (-fbdir), so `screen()` reads what the X
// server shows: the web view's own popups (tooltips, the drag image) that no driver picture has.
export async function ownDisplay({ screen = false } = {}) {
  const fbdir = screen ? mkdtempSync(join(tmpdir(), "lumi-xvfb-")) : undefined;
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", ...(fbdir ? ["-fbdir", fbdir] : [])],
                       { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    server.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { display: `:${number}`, stop: () => server.kill(), screen: fbdir && (() => readXwd(readFileSync(join(fbdir, "Xvfb_screen0")))) };
}

// The screen file of Xvfb (XWD, 32 bits a pixel): its size and the pixel at x, y as [r, g, b].
export function readXwd(buf) {
  const word = (i) => buf.readUInt32BE(i * 4);
  const [headerSize, width, height, lsb, bytesPerLine, ncolors] = [word(0), word(4), word(5), word(7) === 0, word(12), word(19)];
  const masks = [word(14), word(15), word(16)];
  const shift = (m) => 31 - Math.clz32(m & -m);
  const data = headerSize + ncolors * 12;
  const at = (x, y) => {
    const i = data + y * bytesPerLine + x * 4;
    const v = lsb ? buf.readUInt32LE(i) : buf.readUInt32BE(i);
    return masks.map((m) => (v & m) >>> shift(m));
  };
  return { width, height, at };
}

// The visible windows of the process: the main window, then any dialog it opened. "--all": by
// default xdotool takes a window matching either condition, any named window of any process.
export async function waitForWindows(pid, count, timeoutMs = 10000, display = undefined) {
  const x = xdotoolOn(display);
  const end = Date.now() + timeoutMs;
  for (;;) {
    let ids = [];
    try { ids = x("search", "--all", "--onlyvisible", "--pid", String(pid), "--name", ".*").split("\n").filter(Boolean); } catch {}
    if (ids.length >= count) return ids;
    if (Date.now() > end) throw new Error(`expected ${count} visible windows, saw ${ids.length}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// The process's visible windows besides its main window and GTK's 1 × 1 helpers: a tooltip, the
// drag image, a dialog. Each as { x, y, width, height } on the screen.
export function popupWindows(app) {
  const x = xdotoolOn(app.display);
  let ids = [];
  try { ids = x("search", "--all", "--onlyvisible", "--pid", String(app.host.pid), "--name", ".*").split("\n").filter(Boolean); } catch {}
  // GTK names its popups after the program too: the main window is told by its size.
  const windows = ids.flatMap((id) => {
    let g;
    try { g = Object.fromEntries(x("getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("="))); } catch { return []; }
    return [{ x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) }];
  }).filter((w) => w.width > 1 || w.height > 1).sort((a, b) => b.width * b.height - a.width * a.height);
  return windows.slice(1);
}

// Types a path into the GTK file chooser the process has open and accepts it.
export async function pickFileInDialog(pid, file) {
  const windows = await waitForWindows(pid, 2);
  const dialog = windows[windows.length - 1];
  xdotool("windowfocus", "--sync", dialog);
  xdotool("key", "--window", dialog, "ctrl+l");
  await new Promise((r) => setTimeout(r, 300));
  xdotool("type", "--window", dialog, "--delay", "5", file);
  await new Promise((r) => setTimeout(r, 300));
  xdotool("key", "--window", dialog, "Return");
}

// The window's picture as a PNG in LUMI_DESKTOP_SHOTS, when that is set. The driver's picture is
// the last frame the window painted, which can lag the page by a second under software
// rendering: two frames and a pause first. Where the window draws directly (no compositing) the
// driver's picture at times never comes: after 20 s it is given up, said so, and the test goes
// on (LUMIVARRENT_COMPOSITING=on, as screenshots.sh sets it, takes every one).
export async function desktopShot(session, name, pauseMs = 1500) {
  const dir = process.env.LUMI_DESKTOP_SHOTS;
  if (!dir) return;
  await session.executeAsync(`const [pause, done] = arguments; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, pause)));`, [pauseMs]);
  let picture;
  try {
    picture = await session.cmd("GET", "/screenshot", undefined, AbortSignal.timeout(20_000));
  } catch (e) {
    if (e?.name !== "TimeoutError") throw e;
    console.warn(`no picture ${name}: the window's picture did not come within 20 s`);
    return;
  }
  writeFileSync(`${dir}/${name}.png`, Buffer.from(picture, "base64"));
}

// The start page loaded afresh on exactly this local storage (keys to texts).
export async function freshStart(session, storage) {
  await session.execute(`localStorage.clear(); for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);`, [storage]);
  await session.navigate("lumivarrent://localhost/index.html");
  await waitFor(async () => session.execute(`return !!document.querySelector(".lm-shell");`), 15000, "the page");
}

// A vault of these entries in one box, the theme and a first start already seen.
export const deviceStorage = (theme, entries) => ({
  "lumivarrent.theme": theme,
  "lumivarrent.vault.gen3MigratedAt": "1",
  "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }),
  "lumivarrent.vault.v2": JSON.stringify({ version: 2, boxes: [{ id: entries[0]?.boxId ?? "b0", name: "Inbox", createdAt: 0 }], entries }),
});

// Every toast text the page shows from now on, in order, recorded in the page: a toast stays for
// 2.4 s, and a poll under load can come too late for one.
export const recordToasts = (session) => session.execute(`
  window.__shownToasts = [];
  new MutationObserver(() => {
    const t = document.querySelector(".lm-toast")?.textContent ?? "";
    if (t && window.__shownToasts.at(-1) !== t) window.__shownToasts.push(t);
  }).observe(document.querySelector(".lm-main"), { childList: true, subtree: true, characterData: true });`);
export const shownToasts = (session) => session.execute(`return window.__shownToasts ?? [];`);

// Real input through the X server at the page's coordinates (under Xvfb the window has no frame,
// so its origin is the page's), on the display the host was started on. `target` is a CSS selector, or an XPath when it starts with "/".
export async function realInput(app) {
  const xdotool = xdotoolOn(app.display);
  const [windowId] = await waitForWindows(app.host.pid, 1, 10000, app.display);
  const g = Object.fromEntries(xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
  const centre = (target) => app.session.execute(`
    const t = arguments[0];
    const e = t.startsWith("/") ? document.evaluate(t, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue : document.querySelector(t);
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`, [target]);
  const input = {
    centre: (target) => waitFor(() => centre(target), 20000, target),
    moveTo(p) { xdotool("mousemove", "--sync", String(Math.round(Number(g.X) + p.x)), String(Math.round(Number(g.Y) + p.y))); },
    async click(target) {
      input.moveTo(await input.centre(target));
      xdotool("click", "1");
    },
    // A move and a click in one go, as a quick hand makes them: the click comes before the page
    // has heard of the move.
    async clickAtOnce(target) {
      const p = await input.centre(target);
      xdotool("mousemove", String(Math.round(Number(g.X) + p.x)), String(Math.round(Number(g.Y) + p.y)), "click", "1");
    },
    key: (...keys) => xdotool("key", ...keys),
    press: () => xdotool("mousedown", "1"),
    release: () => xdotool("mouseup", "1"),
  };
  return input;
}

// Part of a screen read by `readXwd` as a PNG in LUMI_DESKTOP_SHOTS, when that is set.
export function screenShot(screen, name, { x = 0, y = 0, width = screen.width - x, height = screen.height - y } = {}) {
  const dir = process.env.LUMI_DESKTOP_SHOTS;
  if (!dir) return;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let j = 0; j < height; j++) {
    for (let i = 0; i < width; i++) raw.set(screen.at(x + i, y + j), j * (width * 3 + 1) + 1 + i * 3);
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length);
    head.write(type, 4, "latin1");
    let c = 0xffffffff;
    for (const b of Buffer.concat([head.subarray(4), body])) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE((c ^ 0xffffffff) >>> 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  writeFileSync(`${dir}/${name}.png`, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}
