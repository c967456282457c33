// The real window built for the local backend (the tier builds it): it signs in to that backend
// under the host's own content-security policy, which allows that origin and no other; a trade
// proposed to a friend picked beforehand lists that friend's Pokémon at once; the sign-in dialog's
// focus and errors; the Trades tab while the backend is away; and sign-out while it answers nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { createServer as createNetServer } from "node:net";
import { desktopShot, deviceStorage, freshStart, ownDisplay, realInput, recordToasts, shownToasts, startHost, waitFor } from "./webdriver.mjs";
import { socialSeed } from "../../../scripts/lib/social-seed.mjs";
import { backendTurn } from "./backend-turn.mjs";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { benchVaultDocument } from "../../../scripts/lib/bench-vault.mjs";
import { realisticVaultDocument } from "../../../scripts/lib/realistic-vault.mjs";
import { packedVaultText, parseStoredVault } from "../../../scripts/lib/stored-vault.mjs";
import { readSyncRecord } from "../../../scripts/lib/sync-record.mjs";

const binary = process.env.LUMI_CLOUD_HOST_BIN;
const backendUrl = process.env.LUMI_E2E_BACKEND_URL;
const backendKey = process.env.LUMI_E2E_BACKEND_KEY;
const dataRoot = process.env.LUMI_E2E_BACKEND_DIR;
const ready = !!(binary && backendUrl && backendKey && dataRoot);

let app;
let backend;
let endTurn;
const password = "correct horse";

// The backend on its one address: started before the first test, and again after an outage.
async function serveBackend() {
  const { startBackend } = await import(new URL("../../../backend/local/dist/src/server.js", import.meta.url).href);
  backend = await startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, log: () => {} });
}

before(async () => {
  if (!ready) return;
  endTurn = await backendTurn(dataRoot);
  await serveBackend();
  app = await startHost({ binary });
});

after(async () => {
  await app?.stop();
  await backend?.close();
  await endTurn?.();
});

async function auth(path, body) {
  const r = await fetch(`${backendUrl}/auth/v1/${path}`, {
    method: "POST", headers: { apikey: backendKey, "content-type": "application/json" }, body: JSON.stringify(body),
  });
  return r.json();
}

// Signs the window in with the sign-in dialog, as a player does.
async function signIn(page, email) {
  await waitFor(() => page.execute(`return !!document.querySelector(".lm-shell")`), 15000, "the interface");
  await page.execute(`[...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Sign in")).click()`);
  await waitFor(() => page.execute(`return !!document.querySelector(".lm-modal-auth input[type=email]")`), 5000, "the sign-in dialog");
  await page.execute(
    `const set = (sel, v) => { const el = document.querySelector(sel); el.value = v; el.dispatchEvent(new Event("input", { bubbles: true })); };
     set(".lm-modal-auth input[type=email]", arguments[0]); set(".lm-modal-auth input[type=password]", arguments[1]);`,
    [email, password]);
  await page.click(".lm-auth-submit");
}

test("the real window signs in to the local backend under the host's policy", { skip: !ready && "the tier builds the host for the test backend" }, async () => {
  const page = app.session;
  const email = `desktop.${Date.now()}.${process.pid}@example.test`;
  assert.ok((await auth("signup", { email, password })).access_token, "sign-up");

  await signIn(page, email);
  await waitFor(() => page.execute(`return [...document.querySelectorAll(".lm-nav-item")].some((b) => b.textContent.includes("Account"))`), 15000, "the signed-in account entry");

  // The merge wrote the vault's first box to the account.
  const { access_token } = await auth("token?grant_type=password", { email, password });
  const boxes = await waitFor(async () => {
    const r = await fetch(`${backendUrl}/rest/v1/vault_boxes?select=name`, { headers: { apikey: backendKey, authorization: `Bearer ${access_token}` } });
    const rows = await r.json();
    return rows.length > 0 ? rows : undefined;
  }, 15000, "the box row");
  assert.deepEqual(boxes, [{ name: "Inbox" }]);

  // Any other origin stays closed to the page.
  const other = createServer((_q, res) => res.writeHead(200, { "access-control-allow-origin": "*" }).end("open"));
  await new Promise((r) => other.listen(0, "127.0.0.1", r));
  try {
    const seen = await page.executeAsync(
      `const [url, done] = arguments;
       let violated = "";
       document.addEventListener("securitypolicyviolation", (e) => { violated = e.violatedDirective; }, { once: true });
       fetch(url).then(() => done({ fetched: true, violated }), () => setTimeout(() => done({ fetched: false, violated }), 100));`,
      [`http://127.0.0.1:${other.address().port}/`]);
    assert.equal(seen.fetched, false);
    assert.match(seen.violated, /connect-src/);
  } finally {
    other.close();
  }
});

// Two players with these cloud entries ([species, name, extra] after each name), friends.
async function seedFriends([myName, ...myEntries], [friendName, ...friendEntries]) {
  const seed = socialSeed(backendUrl, backendKey, password);
  const [me, friend] = [await seed.player(myName), await seed.player(friendName)];
  const mine = myEntries.map(([n, name, extra], i) => seed.entry(myName, i, n, name, extra));
  const theirs = friendEntries.map(([n, name, extra], i) => seed.entry(friendName, i, n, name, extra));
  await seed.putEntries(me, mine);
  await seed.putEntries(friend, theirs);
  await seed.befriend(friend, me);
  return { seed, me, friend, mine, theirs };
}

test("a trade proposed to the friend picked in the Friends tab lists their Pokémon without a click on To, in both themes",
  { skip: !ready && "the tier builds the host for the test backend" }, async () => {
  const page = app.session;
  const { me, friend, mine } = await seedFriends(["ash", [25, "PIKACHU"], [4, "CHARMANDER"]], ["misty", [120, "STARYU"], [116, "HORSEA", { isShiny: true }]]);
  const xpathButton = (text, within = "") => `${within}//button[normalize-space()=${JSON.stringify(text)}]`;
  for (const theme of ["light", "dark"]) {
    await freshStart(page, deviceStorage(theme, mine));
    await signIn(page, me.email);
    await waitFor(() => page.execute(`return [...document.querySelectorAll(".lm-nav-item")].some((b) => b.textContent.trim() === "Friends")`), 15000, "the Friends entry");
    await page.click(`//button[contains(@class, "lm-nav-item")][normalize-space()="Friends"]`, "xpath");
    await waitFor(() => page.execute(`return [...document.querySelectorAll(".lm-modal-social h3")].some((h) => h.textContent === "Friends (1)")`), 15000, "the friend");
    await page.click(xpathButton("Trade", `//div[contains(@class, "lm-social-row")][contains(., "@${friend.name}")]`), "xpath");
    await page.click(`//button[contains(@class, "lm-slot")][.//*[normalize-space()="CHARMANDER"]]`, "xpath");
    await page.click(xpathButton("Trade…"), "xpath");
    const shown = await waitFor(() => page.execute(`
      const d = document.querySelector(".lm-modal-trade");
      const tiles = [...(d?.querySelectorAll(".lm-social-vault-tile span:not(.lm-social-vault-shiny)") ?? [])].map((t) => t.textContent);
      return tiles.length > 0 && { picked: d.querySelector(".lm-social-friend-pick-active")?.textContent, tiles };`), 15000, "their Pokémon");
    assert.deepEqual(shown, { picked: `@${friend.name}`, tiles: ["STARYU", "HORSEA"] }, theme);
    // Once the toast that named the friend has gone.
    await desktopShot(page, `desktop-social-propose-preselected-${theme}`, 2600);
    await page.click(`.lm-modal-trade .lm-modal-close`);
  }
});

test("the sign-in dialog opens on its Email field and drops an earlier submit's error; during an outage the Trades tab keeps its offer and badge and says so, in both themes",
  { skip: !ready && "the tier builds the host for the test backend" }, async () => {
  const page = app.session;
  const { seed, me, friend, mine, theirs } = await seedFriends(["gary", [4, "CHARMANDER"], [5, "CHARMELEON"]], ["erika", [44, "GLOOM"]]);
  await seed.call("POST", "/rest/v1/trades", friend.token, { from_user: friend.id, to_user: me.id, from_entry_id: theirs[0].id, to_entry_id: mine[1].id, status: "pending" });
  const shown = (sel) => page.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());`, [sel]);
  for (const theme of ["light", "dark"]) {
    await freshStart(page, deviceStorage(theme, mine));
    await page.click(`//button[contains(@class, "lm-nav-item")][normalize-space()="Sign in"]`, "xpath");
    await waitFor(() => page.execute(`return document.activeElement?.matches(".lm-modal-auth input[type=email]");`), 5000, "the focused Email field");
    // An address the web view lets through and the service refuses; the next submit drops its
    // error. (A password too short, which the web view refuses itself, is a typed one: the
    // page-level tests type it.)
    const fill = (email, pass) => page.execute(
      `const set = (sel, v) => { const el = document.querySelector(sel); el.value = v; el.dispatchEvent(new Event("input", { bubbles: true })); };
       set(".lm-modal-auth input[type=email]", arguments[0]); set(".lm-modal-auth input[type=password]", arguments[1]);`, [email, pass]);
    await fill("gary@home", password);
    await page.click(".lm-auth-submit");
    await waitFor(async () => (await shown(".lm-modal-auth .lm-auth-error")).join() === "Invalid login credentials", 10000, "the service's refusal");
    await fill(me.email, password);
    await page.click(".lm-auth-submit");
    assert.deepEqual(await shown(".lm-modal-auth .lm-auth-error"), [], theme);

    const badge = () => page.execute(`return [...document.querySelectorAll(".lm-nav-item")].find((b) => b.querySelector(".lm-nav-label")?.textContent === "Friends")?.querySelector(".lm-nav-badge")?.textContent ?? null;`);
    assert.equal(await waitFor(badge, 15000, "the offer's badge"), "1");
    const openTrades = async () => {
      await page.click(`//button[contains(@class, "lm-nav-item")][normalize-space()="Friends1"]`, "xpath");
      await waitFor(() => page.execute(`return !!document.querySelector(".lm-modal-social .lm-social-tabs") && !document.querySelector(".lm-modal-social .lm-social-body p")?.textContent.startsWith("Loading");`), 30000, "the social lists");
      await page.click(`//button[@role="tab"][starts-with(normalize-space(), "Trades")]`, "xpath");
    };
    await openTrades();
    assert.deepEqual(await shown(".lm-modal-social .lm-social-trade-side"), ["They offerGLOOM", "You giveCHARMELEON"], theme);
    await page.click(`.lm-modal-social .lm-modal-close`);

    // The service goes away: the dialog opened again reads in vain, and keeps what it had.
    await backend.close();
    backend = null;
    try {
      await openTrades();
      await waitFor(async () => (await shown(".lm-modal-social .lm-auth-error")).join() === "Can't reach the server — will retry", 30000, "the outage's text");
      assert.deepEqual(await shown(".lm-modal-social .lm-social-trade-side"), ["They offerGLOOM", "You giveCHARMELEON"], theme);
      assert.deepEqual(await shown(".lm-modal-social [role=tab]"), ["Friends", "Trades1"], theme);
      assert.equal(await badge(), "1", theme);
      await desktopShot(page, `desktop-trades-outage-${theme}`);
      await page.click(`.lm-modal-social .lm-modal-close`);
    } finally {
      await serveBackend();
    }
  }
});

// The backend's address taken by a listener that accepts every connection and never answers,
// until the returned function gives the address back to the backend.
async function stallBackend() {
  await backend.close();
  backend = null;
  const sockets = new Set();
  const listener = createNetServer((s) => { sockets.add(s); s.on("error", () => {}); });
  await new Promise((r) => listener.listen(Number(new URL(backendUrl).port), "127.0.0.1", r));
  return async () => {
    for (const s of sockets) s.destroy();
    await new Promise((r) => listener.close(r));
    await serveBackend();
  };
}

test("with the server taking requests and answering none, Sign out answers at once, asks once for two presses, and ends within a request's deadline",
  { skip: !ready && "the tier builds the host for the test backend" }, async () => {
  // A window of its own: the player's pointer goes through the X server.
  const x = await ownDisplay();
  const own = await startHost({ binary, env: { DISPLAY: x.display } });
  let resume = null;
  try {
    const page = own.session;
    const seed = socialSeed(backendUrl, backendKey, password);
    const me = await seed.player("dana");
    const mine = [seed.entry("dana", 0, 25, "PIKACHU"), seed.entry("dana", 1, 4, "CHARMANDER")];
    const storage = deviceStorage("light", mine);
    const doc = JSON.parse(storage["lumivarrent.vault.v2"]);
    doc.boxes.push({ id: `${mine[0].boxId}-kanto`, name: "Kanto", createdAt: 1 });
    await freshStart(page, { ...storage, "lumivarrent.vault.v2": JSON.stringify(doc) });
    await signIn(page, me.email);
    const title = () => page.execute(`return [...document.querySelectorAll(".lm-nav-item")].find((b) => b.textContent.includes("Account"))?.getAttribute("title") ?? "";`);
    await waitFor(async () => (await title()) === `Signed in as ${me.email}`, 30000, "Synced");

    resume = await stallBackend();
    const input = await realInput(own);
    const nav = (label) => `//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .=${JSON.stringify(label)}]]`;
    await recordToasts(page);
    await input.click(nav("Vault"));
    await input.click(`//button[contains(@class, "lm-slot")][.//*[normalize-space()="PIKACHU"]]`);
    await input.click(`//button[normalize-space()="Move to box…"]`);
    await input.click(`//*[@role="menuitem"][normalize-space()="Kanto"]`);
    await waitFor(async () => (await shownToasts(page)).includes("Moved to Kanto."), 10000, "the move");

    await input.click(nav("Account"));
    const signOut = `//button[normalize-space()="Sign out"]`;
    await waitFor(() => page.execute(`const b = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue; b?.scrollIntoView({ block: "center" }); return !!b;`, [signOut]), 10000, "Sign out");
    // When the press came, when the control said it works, when a question first showed, how many showed.
    await page.execute(`
      const seen = window.__signOut = { pressed: 0, busy: 0, asked: 0, questions: 0 };
      const questions = new WeakSet();
      document.addEventListener("mousedown", () => { seen.pressed ||= performance.now(); }, true);
      new MutationObserver(() => {
        const now = performance.now();
        if (!seen.busy && [...document.querySelectorAll("button")].some((b) => b.textContent === "Signing out\\u2026" && b.disabled)) seen.busy = now;
        for (const q of document.querySelectorAll(".lm-modal-question")) if (!questions.has(q)) { questions.add(q); seen.questions++; seen.asked ||= now; }
      }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });`);
    const from = Date.now();
    input.moveTo(await input.centre(signOut));
    for (let i = 0; i < 2; i++) { input.press(); input.release(); }
    await waitFor(() => page.execute(`return document.querySelector(".lm-modal-question")?.textContent.includes("Some changes have not reached your cloud copy yet. Sign out anyway?");`), 10000, "the question");
    await desktopShot(own.session, "desktop-signout-stalled-question", 300);
    await input.click(".lm-modal-question .lm-primary-action");
    await waitFor(async () => (await shownToasts(page)).includes("Signed out."), 15000, "Signed out.");
    const took = Date.now() - from;
    await waitFor(() => page.execute(`return [...document.querySelectorAll(".lm-settings-label")].some((l) => l.textContent === "Not signed in");`), 5000, "the signed-out rows");
    const seen = await page.execute(`return window.__signOut;`);
    console.log(`sign-out while stalled: busy after ${Math.round(seen.busy - seen.pressed)} ms, asked after ${Math.round(seen.asked - seen.pressed)} ms, signed out ${took} ms after the press`);
    assert.ok(seen.busy >= seen.pressed && seen.busy - seen.pressed < 1000, `busy state after ${seen.busy - seen.pressed} ms`);
    // The pending change gets half a second to go out before the question.
    assert.ok(seen.asked >= seen.pressed && seen.asked - seen.pressed < 2000, `question after ${seen.asked - seen.pressed} ms`);
    assert.equal(seen.questions, 1);
    // One request's deadline is 15 s, and the player's answer is inside this too.
    assert.ok(took < 15000, `signed out after ${took} ms`);
    assert.equal(await page.execute(`return document.querySelectorAll(".lm-modal-auth").length;`), 0);
  } finally {
    await resume?.();
    await own.stop();
    x.stop();
  }
});

// ---- a collector's vault of tens of thousands, signed in on two windows ----

// The account's rows written straight to the service, as a first sync would leave them.
async function putRows(token, userId, doc) {
  const post = async (table, rows) => {
    const r = await fetch(`${backendUrl}/rest/v1/${table}`, {
      method: "POST", body: JSON.stringify(rows),
      headers: { apikey: backendKey, authorization: `Bearer ${token}`, "content-type": "application/json", prefer: "resolution=merge-duplicates" },
    });
    if (!r.ok) throw new Error(`${table}: ${r.status} ${await r.text()}`);
  };
  for (let i = 0; i < doc.boxes.length; i += 500) {
    await post("vault_boxes", doc.boxes.slice(i, i + 500).map((b) => ({ id: b.id, user_id: userId, name: b.name, created_at: new Date(b.createdAt).toISOString() })));
  }
  const at = new Date().toISOString();
  for (let i = 0; i < doc.entries.length; i += 500) {
    await post("vault_entries", doc.entries.slice(i, i + 500).map((e) => ({ id: e.id, user_id: userId, box_id: e.boxId, data: e, added_at: new Date(e.addedAt).toISOString(), updated_at: at })));
  }
}

async function cloudIds(token, userId) {
  const ids = [];
  for (let after = ""; ;) {
    const r = await fetch(`${backendUrl}/rest/v1/vault_entries?select=id&user_id=eq.${userId}&id=gt.${encodeURIComponent(after)}&order=id&limit=1000`,
      { headers: { apikey: backendKey, authorization: `Bearer ${token}` } });
    const page = await r.json();
    ids.push(...page.map((e) => e.id));
    if (page.length < 1000) return ids;
    after = page.at(-1).id;
  }
}

// The account a request is made for: its bearer token's subject. The file's first window stays
// signed in as another player, whose polls reach the same backend.
function accountOf(req) {
  try {
    const token = String(req.headers.authorization ?? "").replace(/^Bearer /, "");
    return JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString()).sub ?? null;
  } catch {
    return null;
  }
}

// One window of the backend's host on its own profile; `restart` starts it again on that profile.
async function windowOn(profile) {
  const w = { app: await startHost({ binary, env: profile }) };
  w.page = () => w.app.session;
  w.restart = async () => {
    await w.app.stop();
    w.app = await startHost({ binary, env: profile });
    await waitFor(() => w.page().execute(`return !!document.querySelector(".lm-shell")`), 30000, "the page after a restart");
  };
  w.state = () => w.page().execute(`
    const nav = [...document.querySelectorAll(".lm-nav-item")];
    return { title: nav.find((b) => b.textContent.includes("Account"))?.title ?? "",
             busy: !!document.querySelector(".lm-nav-sync"),
             count: nav.find((b) => b.textContent.includes("Vault"))?.querySelector(".lm-nav-count")?.textContent ?? "",
             dialog: document.querySelector(".lm-modal")?.innerText.slice(0, 300) ?? "" };`);
  w.record = () => w.page().executeAsync(`(${readSyncRecord})().then(arguments[0], (e) => arguments[0]({ error: String(e) }));`);
  // Synced with this many creatures shown and in the sync record.
  w.synced = async (email, count, timeoutMs) => {
    await waitFor(async () => {
      const s = await w.state();
      return s.title === `Signed in as ${email}` && !s.busy && s.count === String(count);
    }, timeoutMs, `Synced with ${count}`).catch(async (e) => { throw new Error(`${e.message}; the window shows ${JSON.stringify(await w.state())}`); });
    // Every row as the cloud holds it: none whose request went unanswered.
    return waitFor(async () => { const r = await w.record(); return r.entries === count && r.uncertain === 0 && r; }, 30000, `the sync record of ${count}`)
      .catch(async (e) => { throw new Error(`${e.message}; it holds ${JSON.stringify(await w.record())}`); });
  };
  w.stop = () => w.app.stop();
  return w;
}

const profileIn = (home) => ({ HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: join(home, "cache") });

for (const [count, make] of [
  [26000, (run) => realisticVaultDocument(26000, { seed: run })],
  // Entries of the benchmarks' vault (40,000 realistic ones do not fit the window's storage),
  // with ids of this run: the backend keeps earlier runs' rows.
  [40000, (run) => {
    const doc = benchVaultDocument(40000);
    const boxes = doc.boxes.map((b) => ({ ...b, id: `${run}-${b.id}` }));
    return { ...doc, boxes, entries: doc.entries.map((e) => ({ ...e, id: `${run}-${e.id}`, boxId: `${run}-${e.boxId}` })) };
  }],
]) {
  test(`${count.toLocaleString("en")} creatures: Synced on both windows beside the vault, a restart reads and sends no row, a removal stands`,
    { skip: !ready && "the tier builds the host for the test backend" }, async () => {
    const run = (Date.now() ^ count) >>> 0;
    const email = `collector.${count}.${run}@example.test`;
    const made = await auth("signup", { email, password });
    const doc = make(run);
    await putRows(made.access_token, made.user.id, doc);
    // What reaches the service for this account from here on: vault rows read or written by
    // either window (the web view's CORS preflights aside), each with its query, time and the end
    // of its token (each window signs in on its own) for the message of a check that fails.
    let requests = [];
    let seen = [];
    const watch = (req) => {
      if (req.method === "OPTIONS" || !/\/rest\/v1\/vault_(entries|boxes)/.test(req.url) || accountOf(req) !== made.user.id) return;
      requests.push(`${req.method} ${req.url.split("?")[0]}`);
      seen.push(`${new Date().toISOString()} ${req.method} ${decodeURIComponent(req.url).slice(0, 240)} (token …${String(req.headers.authorization ?? "").slice(-6)})`);
    };
    const since = () => {
      requests = [];
      seen = [];
    };
    const sent = (expected) => assert.deepEqual(requests, expected, seen.join("\n"));
    backend.http.on("request", watch);
    const homes = [mkdtempSync(join(tmpdir(), "lumi-big-a-")), mkdtempSync(join(tmpdir(), "lumi-big-b-"))];
    const [a, b] = [await windowOn(profileIn(homes[0])), await windowOn(profileIn(homes[1]))];
    try {
      const prefs = { "lumivarrent.vault.gen3MigratedAt": "1", "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true, confirmDestructive: false }) };
      // A holds the collection, B nothing: both sign in.
      await freshStart(a.page(), { ...prefs, "lumivarrent.vault.v2": packedVaultText(doc) });
      await freshStart(b.page(), prefs);
      await signIn(a.page(), email);
      await signIn(b.page(), email);
      for (const w of [a, b]) {
        const record = await w.synced(email, count, 120000);
        assert.deepEqual(record.inLocalStorage, [], "no part of the record in local storage");
      }
      assert.equal(requests.filter((r) => !r.startsWith("GET")).length, 0, `the two sides agreed: nothing was sent\n${seen.join("\n")}`);
      await desktopShot(b.page(), `desktop-synced-${count}`);

      // A starts again: it asks the account's revision and nothing more.
      since();
      await a.restart();
      await a.synced(email, count, 60000);
      sent([]);

      // A removal on A, by the detail panel's control.
      await a.page().click(`//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .="Vault"]]`, "xpath");
      await waitFor(() => a.page().execute(`return !!document.querySelector(".lm-grid .lm-slot")`), 30000, "the vault grid");
      await a.page().click(".lm-grid .lm-slot");
      since();
      await a.page().clickButton("Remove from Vault");
      await a.synced(email, count - 1, 60000);
      sent(["DELETE /rest/v1/vault_entries"]);
      const ids = new Set(await cloudIds(made.access_token, made.user.id));
      assert.equal(ids.size, count - 1);
      const gone = doc.entries.find((e) => !ids.has(e.id));
      assert.ok(gone, "one creature left the cloud");

      // B starts again and follows; A starts again and it stays removed, sending nothing.
      await b.restart();
      await b.synced(email, count - 1, 120000);
      since();
      await a.restart();
      await a.synced(email, count - 1, 60000);
      sent([]);
      for (const w of [a, b]) {
        const held = await w.page().execute(`return localStorage.getItem("lumivarrent.vault.v2");`);
        assert.equal(parseStoredVault(held).entries.some((e) => e.id === gone.id), false);
      }
      assert.equal((await cloudIds(made.access_token, made.user.id)).length, count - 1);
      // Settings says so in its own words.
      await a.page().click(`//button[contains(@class, "lm-nav-item")][.//span[@class="lm-nav-label" and .="Settings"]]`, "xpath");
      const badge = await waitFor(() => a.page().execute(`return [...document.querySelectorAll(".lm-settings-row")].find((r) => r.textContent.includes("Cloud sync"))?.textContent ?? "";`), 10000, "the Cloud sync row");
      assert.match(badge, /Vault is synced to your account\..*Synced/);
      await desktopShot(a.page(), `desktop-settings-synced-${count}`);
    } finally {
      backend?.http.off("request", watch);
      await a.stop();
      await b.stop();
      for (const h of homes) rmSync(h, { recursive: true, force: true });
    }
  });
}

test("a sync record an earlier build kept in local storage moves to IndexedDB at the next start, and nothing is sent again",
  { skip: !ready && "the tier builds the host for the test backend" }, async () => {
  const run = Date.now() >>> 0;
  const email = `upgrade.${run}@example.test`;
  const made = await auth("signup", { email, password });
  const doc = realisticVaultDocument(300, { seed: run });
  await putRows(made.access_token, made.user.id, doc);
  const requests = [];
  const seen = [];
  const watch = (req) => {
    if (req.method === "OPTIONS" || !/\/rest\/v1\/vault_(entries|boxes)/.test(req.url) || accountOf(req) !== made.user.id) return;
    requests.push(req.method);
    seen.push(`${new Date().toISOString()} ${req.method} ${decodeURIComponent(req.url).slice(0, 240)}`);
  };
  backend.http.on("request", watch);
  const home = mkdtempSync(join(tmpdir(), "lumi-upgrade-"));
  const w = await windowOn(profileIn(home));
  try {
    await freshStart(w.page(), { "lumivarrent.vault.gen3MigratedAt": "1", "lumivarrent.prefs.v1": JSON.stringify({ onboardingSeen: true }), "lumivarrent.vault.v2": packedVaultText(doc) });
    await signIn(w.page(), email);
    await w.synced(email, 300, 60000);
    // The record as the earlier build kept it: its state in local storage, without the revision.
    await w.page().executeAsync(`
      const done = arguments[0];
      const r = indexedDB.open("lumivarrent", 1);
      r.onsuccess = () => {
        const t = r.result.transaction("sync", "readwrite");
        const store = t.objectStore("sync");
        const got = store.get("lumivarrent.sync.v1");
        got.onsuccess = () => {
          const { revision, ...earlier } = got.result;
          localStorage.setItem("lumivarrent.sync.v1", JSON.stringify(earlier));
          store.clear();
        };
        t.oncomplete = () => { r.result.close(); done(); };
      };`);
    assert.deepEqual((await w.record()).inLocalStorage, ["lumivarrent.sync.v1"]);
    requests.length = 0;
    seen.length = 0;
    await w.restart();
    const moved = await w.synced(email, 300, 60000);
    assert.deepEqual(moved.inLocalStorage, []);
    // Read once, as it holds no revision; nothing sent.
    assert.deepEqual(requests.filter((m) => m !== "GET"), [], seen.join("\n"));
    requests.length = 0;
    seen.length = 0;
    await w.restart();
    await w.synced(email, 300, 60000);
    assert.deepEqual(requests, [], seen.join("\n"));
  } finally {
    backend?.http.off("request", watch);
    await w.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
