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
    assert.ok(seen.asked >= seen.pressed && seen.asked - seen.pressed < 1000, `question after ${seen.asked - seen.pressed} ms`);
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
