// The real executable under Xvfb, driven through WebKitWebDriver.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { desktopShot, deviceStorage, freshStart, pickFileInDialog, recordToasts, shownToasts, startHost, waitFor, waitForWindows, xdotool } from "./webdriver.mjs";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";
import { parseStoredVault } from "../../../scripts/lib/stored-vault.mjs";

const fixturesDir = process.env.LUMI_FIXTURES ??
  resolve(new URL(".", import.meta.url).pathname, "../../../../shared/fixtures/real");

let app;
const page = () => app.session;

// Runs hostBridge.invoke in the page and reports how the promise settled.
async function call(cmd, args = {}) {
  return page().executeAsync(
    `const [cmd, args, done] = arguments;
     window.hostBridge.invoke(cmd, args).then(
       (v) => done({ ok: true, value: v instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(v)) } : v }),
       (e) => done({ ok: false, error: String(e) }));`,
    [cmd, args]);
}

// Types a path into the open GTK file chooser and accepts it.
const pickInDialog = (file) => pickFileInDialog(app.host.pid, file);

before(async () => {
  app = await startHost();
});

after(async () => {
  await app?.stop();
});

test("the window opens titled Lumivarrent on the embedded start page", async () => {
  assert.equal(await page().title(), "Lumivarrent");
  assert.equal(await page().url(), "lumivarrent://localhost/index.html");
  const names = xdotool("search", "--all", "--onlyvisible", "--pid", String(app.host.pid), "--name", "^Lumivarrent$");
  assert.ok(names.length > 0, "no visible X window named Lumivarrent");
});

test("the page's first statement finds hostBridge and its metadata", async () => {
  // The bridge is installed at document start, before any page script, and
  // cannot be replaced by the page; a reload installs it again.
  for (let load = 0; load < 2; load++) {
    const seen = await page().execute(
      `const d = Object.getOwnPropertyDescriptor(window, "hostBridge");
       return { configurable: d.configurable, writable: d.writable, meta: window.hostBridge.metadata,
                invoke: typeof window.hostBridge.invoke };`);
    assert.deepEqual(seen, { configurable: false, writable: false, invoke: "function",
      meta: { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } } });
    await page().navigate("lumivarrent://localhost/index.html");
  }
});

test("the gate refuses commands outside the capability set", async () => {
  const cases = [
    ["plugin:dialog|message", "Command plugin:dialog|message not allowed by ACL"],
    ["plugin:fs|write_file", "Command plugin:fs|write_file not allowed by ACL"],
    ["plugin:tray|new", "plugin tray not found"],
  ];
  for (const [cmd, error] of cases) assert.deepEqual(await call(cmd), { ok: false, error }, cmd);
  assert.deepEqual(await call("plugin:app|name"), { ok: true, value: "Lumivarrent" });
});

test("a file never picked cannot be read", async () => {
  const dir = mkdtempSync(join(tmpdir(), "lumi-unpicked-"));
  const file = join(dir, "secret.sav");
  writeFileSync(file, "nope");
  assert.deepEqual(await call("plugin:fs|read_file", { path: file }), { ok: false, error: `forbidden path: ${file}` });
  assert.deepEqual(await call("plugin:fs|stat", { path: file }), { ok: false, error: `forbidden path: ${file}` });
});

test("a file picked in the GTK dialog can then be stat'ed and read", async () => {
  const dir = mkdtempSync(join(tmpdir(), "lumi-picked-"));
  const file = join(dir, "Pokemon Red.sav");
  const bytes = Buffer.from([0, 1, 2, 250, 251, 252, 10, 13]);
  writeFileSync(file, bytes);
  const neighbour = join(dir, "other.sav");
  writeFileSync(neighbour, "x");

  await page().execute(
    `window.__picked = window.hostBridge.invoke("plugin:dialog|open", { options: { multiple: false, directory: false,
       filters: [{ name: "Save files", extensions: ["sav", "dat"] }, { name: "All files", extensions: ["*"] }] } });`);
  await pickInDialog(file);

  const picked = await page().executeAsync(
    `const done = arguments[0]; window.__picked.then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`);
  assert.deepEqual(picked, { ok: true, v: file });
  const stat = await call("plugin:fs|stat", { path: file });
  assert.equal(stat.ok, true);
  assert.equal(stat.value.size, bytes.length);
  assert.deepEqual(await call("plugin:fs|read_file", { path: file }), { ok: true, value: { bytes: [...bytes] } });
  assert.deepEqual(await call("plugin:fs|read_file", { path: neighbour }),
                   { ok: false, error: `forbidden path: ${neighbour}` });
});

const gen3Save = join(fixturesDir, "gen3/firered-green.sav");
test("a save picked through the page's own import button shows its cards",
  { skip: !existsSync(gen3Save) && `${gen3Save} is absent` }, async () => {
  // A fresh load, so nothing of the earlier calls is on screen.
  await page().navigate("lumivarrent://localhost/index.html");
  const seen = () => page().execute(
    `const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim());
     const button = document.querySelector(".lm-import-btn");
     return { ready: !!button && !button.disabled, names: texts(".lm-slot .lm-slot-name"),
              levels: texts(".lm-slot .lm-slot-level"), values: texts(".lm-save-grid .lm-info-value"),
              banner: texts(".lm-error-banner").join(" ") };`);
  const before = await waitFor(async () => { const s = await seen(); return s.ready && s; }, 15000, "the import button");
  assert.deepEqual(before.names, []);

  await page().click(".lm-import-btn");
  await pickInDialog(gen3Save);

  // A failure banner ends the wait at once; a timeout says what the page showed instead.
  let latest;
  const after = await waitFor(async () => {
    latest = await seen();
    return (latest.banner || (latest.names.length > 0 && latest.values.includes("GREEN"))) && latest;
  }, 20000, "the save's cards").catch((e) => { throw new Error(`${e.message}; the page shows ${JSON.stringify(latest)}`); });
  assert.equal(after.banner, "");
  assert.ok(after.levels.length > 0 && after.levels.every((t) => /^Lv\. \d+$/.test(t)), after.levels.join(", "));
  assert.equal(after.values[0], "firered-green.sav");
});

const save3ds = join(fixturesDir, "gen7/sun-moon.main");
test("a 3DS save named main shows under the dialog's save filter, imports, and two exports both stay",
  { skip: !existsSync(save3ds) && `${save3ds} is absent` }, async () => {
  // As a save manager leaves it: a file named main in a folder named by the title id, beside a
  // file the save filter hides although it sorts first.
  const folder = join(app.dataHome, "3ds", "Sun", "0004000000164800");
  mkdirSync(folder, { recursive: true });
  copyFileSync(save3ds, join(folder, "main"));
  writeFileSync(join(folder, "aaa-readme.txt"), "not a save");
  await page().navigate("lumivarrent://localhost/index.html");
  const seen = () => page().execute(
    `const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim());
     const button = document.querySelector(".lm-import-btn");
     return { ready: !!button && !button.disabled, label: button && button.textContent.trim(),
              values: texts(".lm-save-grid .lm-info-value"), names: texts(".lm-slot .lm-slot-name"),
              banner: texts(".lm-error-banner").join(" ") };`);
  const before = await waitFor(async () => { const s = await seen(); return s.ready && s; }, 15000, "the import button");
  assert.equal(before.label, "Import save");

  await page().click(".lm-import-btn");
  // The location typed up to its folder: Return takes the one file the save filter shows there.
  const windows = await waitForWindows(app.host.pid, 2);
  const dialog = windows[windows.length - 1];
  xdotool("windowfocus", "--sync", dialog);
  xdotool("key", "--window", dialog, "ctrl+l");
  await new Promise((r) => setTimeout(r, 300));
  xdotool("type", "--window", dialog, "--delay", "5", folder + "/");
  await new Promise((r) => setTimeout(r, 800));
  xdotool("key", "--window", dialog, "Return");
  let latest;
  const loaded = await waitFor(async () => {
    latest = await seen();
    return (latest.banner || latest.values[0] === "main") && latest;
  }, 20000, "the 3DS save").catch((e) => { throw new Error(`${e.message}; the page shows ${JSON.stringify(latest)}`); });
  assert.equal(loaded.banner, "");
  // The title id in the folder names the game.
  assert.ok(loaded.values.includes("Pokemon Sun"), loaded.values.join(", "));
  assert.ok(loaded.names.length > 0);

  // Into the vault, then two exports on the same day: the second is a new file.
  await recordToasts(page());
  await page().clickButton("Send to Vault");
  await page().click(`//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .="Vault"]]`, "xpath");
  const downloads = join(app.dataHome, "Downloads");
  const day = new Date().toISOString().slice(0, 10);
  const names = [`lumivarrent-${day}.json`, `lumivarrent-${day} (2).json`];
  for (const name of names) {
    await waitFor(async () => (await seen()).names.length > 0, 5000, "the vault card");
    await page().clickButton("Export");
    const want = `Vault exported to Downloads/${name}.`;
    await waitFor(async () => (await shownToasts(page())).includes(want), 5000, want)
      .catch(async (e) => { throw new Error(`${e.message}; the toasts said ${(await shownToasts(page())).join(" | ")}`); });
    assert.ok(existsSync(join(downloads, name)), name);
  }
  const [first, second] = names.map((n) => JSON.parse(readFileSync(join(downloads, n), "utf8")));
  assert.equal(first.entries.length, 1);
  assert.deepEqual(second, first);

  // A share card lands there too, under the name the toast gives.
  await page().clickButton("Share card");
  const card = await waitFor(async () => (await shownToasts(page())).find((t) => t.startsWith("Share card")),
                             10000, "the share card's toast");
  const file = /^Share card downloaded to Downloads\/(lumivarrent-.+\.png)\.$/.exec(card)?.[1];
  assert.ok(file, card);
  assert.deepEqual([...readFileSync(join(downloads, file)).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  assert.ok(!app.stderr().includes("CRITICAL"), app.stderr());
});

// The host's own anonymous memory, from the kernel: where anything a call held would stay. The
// whole resident size also counts the window's drawing buffers (shared memory the web process
// paints into, 3.7 MB each at 1200x800, mapped as the page draws) and code paged in from files,
// neither of which a call holds.
function residentKiB(pid) {
  return Number(/^RssAnon:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}

// Sends `count` calls with a wrong key straight to the IPC scheme, 200 at a time;
// answers how many got anything but a failed load.
function wrongKeyCalls(count) {
  return page().executeAsync(
    `const [count, done] = arguments;
     const one = () => fetch("ipc://localhost/plugin%3Aapp%7Cname", { method: "POST", body: "{}",
         headers: { "Content-Type": "application/json", "Lumi-Callback": "1", "Lumi-Error": "2",
                    "Lumi-Invoke-Key": "not-the-key-of-this-run" } })
       .then(() => 1, () => 0);
     (async () => {
       let answered = 0;
       for (let sent = 0; sent < count; sent += 200)
         answered += (await Promise.all(Array.from({ length: Math.min(200, count - sent) }, one))).reduce((a, b) => a + b, 0);
       done(answered);
     })();`,
    [count]);
}

test("calls with a wrong key are finished at once and cost the host no memory", async () => {
  const droppedLines = () => app.stderr().split("\n").filter((l) => l.includes("with a wrong invoke key"));
  const counted = () => droppedLines().reduce((n, l) => n + Number(/dropped (\d+) call/.exec(l)?.[1] ?? 0), 0);
  assert.equal(await wrongKeyCalls(1000), 0);  // warms the caches the page's fetches use
  await new Promise((r) => setTimeout(r, 1500));
  // Three rounds of 10,000: anything a call kept would show in every round. With the other test
  // files running beside this one, the host's memory also moves by a few MB over a round for
  // reasons of its own (seen: +3.2 MB, then -1.7 MB), so the smallest round is the one that says.
  const grown = [];
  let seconds = 0;
  for (let round = 0; round < 3; round++) {
    const before = residentKiB(app.host.pid);
    const started = Date.now();
    assert.equal(await wrongKeyCalls(10000), 0);
    seconds += (Date.now() - started) / 1000;
    grown.push(residentKiB(app.host.pid) - before);
  }
  // Every call is counted within a second of the last one, in at most one line a second.
  await waitFor(() => counted() === 31000, 3000, "the drop count").catch(() => {});
  assert.equal(counted(), 31000, droppedLines().join("\n"));
  assert.ok(droppedLines().length <= Math.ceil(seconds) + 6, `${droppedLines().length} lines in ${seconds} s`);
  assert.ok(!app.stderr().includes("not-the-key-of-this-run"));
  assert.ok(Math.min(...grown) < 4096, `the host grew by ${grown.join(", ")} KiB over three rounds of 10,000 dropped calls`);
  // The page's own calls still work.
  assert.deepEqual(await call("plugin:app|name"), { ok: true, value: "Lumivarrent" });
});

test("the window never leaves the asset origin", async () => {
  const hits = [];
  const server = http.createServer((req, res) => { hits.push(req.url); res.end("<p>foreign</p>"); });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const foreign = `http://127.0.0.1:${server.address().port}/`;
  try {
    await page().navigate("lumivarrent://localhost/index.html");
    await page().execute(`window.__marker = 1; location.href = arguments[0];`, [foreign]);
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual(hits, []);
    assert.equal(await page().url(), "lumivarrent://localhost/index.html");
    // Still the same document, not a reload of it.
    assert.equal(await page().execute(`return window.__marker;`), 1);
    assert.deepEqual(await call("plugin:app|name"), { ok: true, value: "Lumivarrent" });
    // A download through an object address of the page's own still loads, into the download
    // folder, and a second of the same name lands beside the first.
    for (const text of ["{}", "[]"]) {
      await page().execute(
        `const a = document.createElement("a");
         a.href = URL.createObjectURL(new Blob([arguments[0]], { type: "application/json" }));
         a.download = "export-check.json";
         document.body.append(a); a.click(); a.remove();`, [text]);
      // The file appears before its bytes are written: wait for the whole of it.
      const saved = join(app.dataHome, "Downloads", text === "{}" ? "export-check.json" : "export-check (2).json");
      await waitFor(() => existsSync(saved) && readFileSync(saved, "utf8") === text, 5000, `the download of ${text}`);
    }
    assert.equal(readFileSync(join(app.dataHome, "Downloads", "export-check.json"), "utf8"), "{}");
  } finally {
    server.close();
  }
});

test("a path with NUL is forbidden whether or not the part before it exists", async () => {
  const dir = mkdtempSync(join(tmpdir(), "lumi-nul-"));
  const file = join(dir, "picked.sav");
  writeFileSync(file, "RED");
  const exists = join(dir, "exists");
  writeFileSync(exists, "");
  await page().execute(`window.__picked = window.hostBridge.invoke("plugin:dialog|open", { options: {} });`);
  await pickInDialog(file);
  const picked = await page().executeAsync(`const done = arguments[0]; window.__picked.then(done, (e) => done(String(e)));`);
  assert.equal(picked, file);
  for (const x of [exists, join(dir, "missing")]) {
    // As text this folds to the picked file; the system would stop at the NUL and see X.
    const probe = x + "\0" + "/..".repeat(x.split("/").length - 1) + file;
    for (const cmd of ["plugin:fs|stat", "plugin:fs|read_file"])
      assert.deepEqual(await call(cmd, { path: probe }), { ok: false, error: `forbidden path: ${probe}` }, `${cmd} ${x}`);
  }
  assert.deepEqual(await call("plugin:fs|read_file", { path: file }), { ok: true, value: { bytes: [82, 69, 68] } });
});

test("a request body over 1 MiB is refused", async () => {
  assert.deepEqual(await call("plugin:app|name", { pad: "x".repeat(2 << 20) }),
                   { ok: false, error: "the request body is too large" });
  assert.deepEqual(await call("plugin:app|name", { pad: "x".repeat(1000) }), { ok: true, value: "Lumivarrent" });
});

// Keyboard focus and the file dialog both need the window's X focus, which the tier's other
// windows never take but this file's dialogs do: these run here, one after another.
const pressTab = () => page().cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE004" }, { type: "keyUp", value: "\uE004" }] }] });
test("a prompt's buttons show a focus ring of their own when the keyboard reaches them", async () => {
  await freshStart(page(), deviceStorage("light", [{ id: "e0", boxId: "b0", speciesId: 6, displayName: "CHARIZARD", experience: 1000, addedAt: 1 }]));
  xdotool("windowfocus", "--sync", (await waitForWindows(app.host.pid, 1))[0]);
  await page().click(`//button[contains(@class, "lm-nav-item")][.//span[normalize-space()="Vault"]]`, "xpath");
  await page().clickButton("+ New Box");
  await waitFor(async () => page().execute(`return document.activeElement?.matches(".lm-modal-question input");`), 5000, "the prompt's field");
  const rings = [];
  for (let i = 0; i < 2; i++) {
    await pressTab();
    rings.push(await page().execute(`
      const e = document.activeElement, cs = getComputedStyle(e);
      return { button: e.textContent.trim(), style: cs.outlineStyle, wide: parseFloat(cs.outlineWidth) >= 2 };`));
  }
  assert.deepEqual(rings, [{ button: "Cancel", style: "solid", wide: true }, { button: "OK", style: "solid", wide: true }]);
  await desktopShot(page(), "desktop-prompt-focus-light");
  await page().clickButton("Cancel");

  // The vault toolbar's Import is a label around a hidden chooser: Tab from Export lands on the
  // chooser, and the label draws the ring.
  await page().execute(`[...document.querySelectorAll(".lm-vault-toolbar button")].find((b) => b.textContent === "Export").focus();`);
  await pressTab();
  const importRing = await page().execute(`
    const e = document.activeElement, label = e.closest("label"), cs = label && getComputedStyle(label);
    return { focused: e.type, label: label?.textContent.trim(), style: cs?.outlineStyle, wide: parseFloat(cs?.outlineWidth) >= 2 };`);
  assert.deepEqual(importRing, { focused: "file", label: "Import", style: "solid", wide: true });
  await desktopShot(page(), "desktop-vault-import-focus-light");
});

test("a file that is no save, and one too large, say so in the main area, in both themes", async () => {
  const dir = mkdtempSync(join(tmpdir(), "lumi-unread-"));
  const notes = join(dir, "notes.sav");
  writeFileSync(notes, "Shopping list\n- milk\n- eggs\n".repeat(250));
  // 17 MB that take no room: the page refuses the file by its size before reading it.
  const rom = join(dir, "rom.sav");
  writeFileSync(rom, "");
  truncateSync(rom, 17_000_000);
  const inView = (sel) => page().execute(`
    const e = document.querySelector(arguments[0]);
    if (!e) return false;
    const r = e.getBoundingClientRect();
    return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;`, [sel]);
  for (const theme of ["light", "dark"]) {
    await freshStart(page(), deviceStorage(theme, []));
    assert.equal(await page().execute(`return innerWidth + "x" + innerHeight;`), "1200x800");
    await page().click(".lm-import-btn");
    await pickInDialog(notes);
    const empty = await waitFor(async () => page().execute(`
      const e = document.querySelector(".lm-main .lm-grid-empty");
      return e?.querySelector("h3").textContent === "The file could not be read" && e.querySelector("p").textContent;`), 15000, "the unread file's state");
    assert.match(empty, /^notes\.sav: Unrecognised save size/);
    // The card writes the file's size with the digit grouping of the reader's status text.
    const size = await page().execute(`return document.querySelectorAll(".lm-save-grid .lm-info-value")[1].textContent;`);
    assert.equal(size, `${/\((\S+) bytes\)/.exec(empty)[1]} bytes`);
    assert.notEqual(size, "7000 bytes");
    assert.equal(await inView(".lm-main .lm-grid-empty"), true);
    await desktopShot(page(), `desktop-rejected-text-file-${theme}`);

    await page().click(".lm-import-btn");
    await pickInDialog(rom);
    const banner = await waitFor(async () => page().execute(`return document.querySelector(".lm-main .lm-import-banner")?.textContent;`), 15000, "the refusal");
    assert.match(banner, /^That file is 16\.2 MB — too large to be a save\./);
    assert.equal(await inView(".lm-main .lm-import-banner"), true);
    await desktopShot(page(), `desktop-rejected-too-large-${theme}`);
  }
});

test("closing the window ends the process with status 0", async () => {
  await page().closeWindow().catch(() => {});
  const { code } = await Promise.race([
    app.exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error("the host did not exit")), 10000)),
  ]);
  assert.equal(code, 0, app.stderr());
});

// A collector's whole collection through the vault's own Import, in the window's real storage.
test("a vault of 10,000 imported through Import is whole after a restart, exports record for record, and a removal lasts", async () => {
  // A host of its own: the file's shared one has been closed by an earlier test.
  let own = await startHost();
  const page = () => own.session;
  const home = own.dataHome;
  const profile = { HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") };
  const restart = async () => {
    await own.stop();
    own = await startHost({ env: profile });
    await waitFor(async () => page().execute(`return !!document.querySelector(".lm-shell");`), 30000, "the page after a restart");
  };
  try {
    const vaultNav = `//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .="Vault"]]`;
    // Polled: small. The stored vault (1.9 MB) is read once, when the state it is read for is reached.
    const seen = () => page().execute(
      `const nav = [...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Vault"));
       return { count: nav?.querySelector(".lm-nav-count")?.textContent ?? "",
                question: document.querySelector(".lm-modal-question .lm-question-text")?.textContent ?? "" };`);
    const stored = async () => parseStoredVault(await page().execute(`return localStorage.getItem("lumivarrent.vault.v2");`));
    const toastAfter = (what, pick, timeoutMs) => waitFor(async () => (await shownToasts(page())).find(pick), timeoutMs, what)
      .catch(async (e) => { throw new Error(`${e.message}; the toasts said ${(await shownToasts(page())).join(" | ")}`); });
    const doc = realisticVaultDocument(10000);
    const file = join(home, "collection.json");
    writeFileSync(file, JSON.stringify(doc, null, 2));
    await freshStart(page(), { "lumivarrent.vault.gen3MigratedAt": "1", "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }) });
    await page().click(vaultNav, "xpath");
    await recordToasts(page());
    // A driven window takes the chosen file from the driver, as its file chooser would give it.
    const input = await page().cmd("POST", "/element", { using: "css selector", value: ".lm-vault-toolbar input[type=file]" });
    await page().cmd("POST", `/element/${Object.values(input)[0]}/value`, { text: file });
    const imported = `Imported 10000 Pokémon into ${doc.boxes.length} boxes.`;
    await toastAfter("the import", (t) => t === imported, 60000);

    await restart();
    assert.equal((await seen()).count, "10000");
    await page().click(vaultNav, "xpath");
    await recordToasts(page());
    await page().clickButton("Export");
    const toast = await toastAfter("the export", (t) => t.startsWith("Vault exported to"), 30000);
    const exported = /^Vault exported to Downloads\/(.+\.json)\.$/.exec(toast)?.[1];
    assert.ok(exported, toast);
    const back = JSON.parse(readFileSync(join(home, "Downloads", exported), "utf8"));
    assert.deepEqual(back.boxes, doc.boxes);
    assert.equal(back.entries.length, doc.entries.length);
    for (let i = 0; i < doc.entries.length; i++) assert.deepEqual(back.entries[i], doc.entries[i], `entry ${i}`);

    await page().click(".lm-grid .lm-slot");
    await page().clickButton("Remove from Vault");
    await waitFor(async () => (await seen()).question.startsWith("Remove "), 10000, "the question");
    await page().click(".lm-modal-question .lm-question-actions .lm-primary-action");
    await waitFor(async () => (await seen()).count === "9999", 10000, "the removal");
    await toastAfter("the removal's toast", (t) => t.endsWith("removed from vault."), 10000);
    await restart();
    assert.equal((await seen()).count, "9999");
    const ids = new Set((await stored()).entries.map((e) => e.id));
    assert.equal(doc.entries.filter((e) => !ids.has(e.id)).length, 1);
  } finally {
    await own.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
