// The real window built for the local backend while that backend takes connections and answers
// none, by real input: WebKit rejects a request its deadline ended with an AbortError of its own,
// and every screen still says the server cannot be reached, in the words a refused connection
// gets; "Remove from Vault" and the select bar's "Remove" show at once that they check, and two
// presses ask one question.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { deviceStorage, desktopShot, freshStart, ownDisplay, realInput, startHost, waitFor } from "./webdriver.mjs";
import { socialSeed } from "../../../scripts/lib/social-seed.mjs";
import { backendTurn } from "./backend-turn.mjs";

const binary = process.env.LUMI_CLOUD_HOST_BIN;
const backendUrl = process.env.LUMI_E2E_BACKEND_URL;
const backendKey = process.env.LUMI_E2E_BACKEND_KEY;
const dataRoot = process.env.LUMI_E2E_BACKEND_DIR;
const ready = !!(binary && backendUrl && backendKey && dataRoot);
const skip = !ready && "the tier builds the host for the test backend";

const password = "correct horse";
// Short deadlines, so that a stall costs the test seconds, not the product's quarter minute.
const deadlines = { request: 2000, largeRead: 3000, tradeCheck: 1500 };
const unreachable = "Can't reach the server — will retry";
const tryAgain = "Can't reach the server — check your connection and try again.";

let app;
let x;
let backend;
let endTurn;
let stalled = null;

async function serveBackend() {
  const { startBackend } = await import(new URL("../../../backend/local/dist/src/server.js", import.meta.url).href);
  backend = await startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, log: () => {} });
}

// The backend's address takes every connection and never answers, as a frozen server does.
async function stall() {
  await backend.close();
  backend = null;
  const sockets = new Set();
  const server = net.createServer((s) => {
    sockets.add(s);
    s.on("error", () => {});
    s.on("close", () => sockets.delete(s));
  });
  await new Promise((r) => server.listen(Number(new URL(backendUrl).port), "127.0.0.1", r));
  stalled = async () => {
    for (const s of sockets) s.destroy();
    await new Promise((r) => server.close(r));
    stalled = null;
  };
}

before(async () => {
  if (!ready) return;
  endTurn = await backendTurn(dataRoot);
  await serveBackend();
  x = await ownDisplay();
  app = await startHost({ binary, env: { DISPLAY: x.display } });
});

after(async () => {
  await app?.stop();
  x?.stop();
  await stalled?.();
  await backend?.close();
  await endTurn?.();
});

const setDeadlines = (page) => page.execute(`window.__lumiDeadlines = arguments[0];`, [deadlines]);
const texts = (page, sel) => page.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());`, [sel]);
const navItem = (label) => `//button[contains(@class, "lm-nav-item")][.//*[contains(@class, "lm-nav-label")][normalize-space()=${JSON.stringify(label)}]]`;
const accountTip = (page) => page.execute(`return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.title ?? null;`, [navItem("Account")]);

async function fillSignIn(input, page, email) {
  await input.click(navItem("Sign in"));
  await waitFor(() => page.execute(`return document.activeElement?.matches(".lm-modal-auth input[type=email]");`), 5000, "the focused Email field");
  await page.execute(
    `const set = (sel, v) => { const el = document.querySelector(sel); el.value = v; el.dispatchEvent(new Event("input", { bubbles: true })); };
     set(".lm-modal-auth input[type=email]", arguments[0]); set(".lm-modal-auth input[type=password]", arguments[1]);`,
    [email, password]);
  await input.click(".lm-auth-submit");
}

// What the page shows from the next press on: the control's text and state, and each question.
const watchControl = (page, control) => page.execute(`
    const seen = window.__removal = [];
    const button = () => document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    // Whether the press met the control: its text changing must not move it from under the pointer.
    document.addEventListener("pointerdown", (e) => seen.push({
      t: performance.now(), what: "press", onControl: document.elementFromPoint(e.clientX, e.clientY)?.closest("button") === button(),
    }), true);
    const questions = new WeakSet();
    const note = () => {
      for (const q of document.querySelectorAll(".lm-modal-question")) {
        if (!questions.has(q)) seen.push({ t: performance.now(), what: "question", text: q.textContent });
        questions.add(q);
      }
      const b = button();
      const now = [b ? b.textContent + (b.disabled ? " (disabled)" : "") : "gone", document.querySelectorAll(".lm-modal-question").length];
      const last = seen.findLast((s) => s.what === "state");
      if (!last || last.shown[0] !== now[0] || last.shown[1] !== now[1]) seen.push({ t: performance.now(), what: "state", shown: now });
    };
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    note();`, [control]);

// Two presses by real input on the control, the second as a player's impatient one.
async function pressTwice(input, control) {
  input.moveTo(await input.centre(control));
  for (const _ of [1, 2]) {
    input.press();
    input.release();
    await new Promise((r) => setTimeout(r, 150));
  }
}

// What the watch saw up to the question: two presses on the control, one question, and the
// control busy from the first press on, before the check (its whole deadline here) answered.
async function answeredOnce(page, busyText) {
  const seen = await page.execute(`return window.__removal;`);
  const states = seen.filter((s) => s.what === "state");
  const asked = states.find((s) => s.shown[1] === 1);
  const presses = seen.filter((s) => s.what === "press" && s.t < asked.t);
  assert.equal(presses.length, 2, "two presses reached the page before the question");
  assert.ok(presses.every((p) => p.onControl), JSON.stringify(seen));
  assert.equal(seen.filter((s) => s.what === "question").length, 1, JSON.stringify(seen));
  const checking = states.find((s) => s.shown[0] === `${busyText} (disabled)`);
  assert.ok(checking && checking.t >= presses[0].t && checking.t < asked.t && presses[1].t < asked.t, JSON.stringify(seen));
  return { busy: Math.round(checking.t - presses[0].t), asked: Math.round(asked.t - presses[0].t) };
}

test("during a stall every screen says the server cannot be reached, and Remove from Vault and the select bar's Remove answer at once and ask once", { skip }, async () => {
  const page = app.session;
  const input = await realInput(app);
  const seed = socialSeed(backendUrl, backendKey, password);
  const me = await seed.player("stall");
  const dratini = seed.entry("stall", 0, 147, "DRATINI");
  const more = [seed.entry("stall", 1, 16, "PIDGEY"), seed.entry("stall", 2, 19, "RATTATA")];
  await seed.putEntries(me, [dratini, ...more]);
  await freshStart(page, deviceStorage("light", [dratini, ...more]));
  await setDeadlines(page);
  await fillSignIn(input, page, me.email);
  await waitFor(async () => (await accountTip(page)) === `Signed in as ${me.email}`, 30000, "the first sync");

  await stall();
  await input.click(navItem("Vault"));
  await input.click(`//button[contains(@class, "lm-slot")][.//*[normalize-space()="DRATINI"]]`);
  const remove = `//div[contains(@class, "lm-detail-actions")]/button[contains(@class, "lm-ghost-action")]`;
  await watchControl(page, remove);
  await pressTwice(input, remove);
  const question = "Remove DRATINI from the vault? It could not be checked for pending trades.";
  await waitFor(async () => (await texts(page, ".lm-modal-question .lm-question-text")).length > 0, 10000, "the removal's question");
  assert.deepEqual(await texts(page, ".lm-modal-question .lm-question-text"), [question]);
  await desktopShot(page, "desktop-stall-remove-question");
  await input.click(`//div[contains(@class, "lm-modal-question")]//button[normalize-space()="OK"]`);
  await waitFor(async () => (await texts(page, ".lm-toast")).includes("DRATINI removed from vault."), 5000, "the removal's toast");
  // Past another check's deadline: no second question, about a creature already gone.
  await new Promise((r) => setTimeout(r, deadlines.tradeCheck + 1000));
  const one = await answeredOnce(page, "Checking…");
  console.log(`# Checking… shown ${one.busy} ms after the press, the question ${one.asked} ms after it`);

  // The removal's push gets no answer: the account entry's tooltip, then Settings.
  const tip = await waitFor(async () => {
    const t = await accountTip(page);
    return t?.startsWith("Sync error") && t;
  }, 30000, "the sync status");
  assert.match(tip, new RegExp(`^Sync error: ${unreachable} · 1 record not synced yet$`));
  await input.click(navItem("Account"));
  const row = await waitFor(async () => (await page.execute(`
    return [...document.querySelectorAll(".lm-settings-row")].find((r) => r.querySelector(".lm-settings-label")?.textContent === "Cloud sync")?.querySelector(".lm-settings-hint")?.textContent ?? null;`)), 5000, "Settings' Cloud sync row");
  assert.match(row, new RegExp(unreachable));
  assert.doesNotMatch(row, /abort/i);
  await page.execute(`[...document.querySelectorAll(".lm-settings-label")].find((l) => l.textContent === "Cloud sync").scrollIntoView({ block: "center" });`);
  await desktopShot(page, "desktop-stall-settings");
  input.key("Escape");
  await waitFor(async () => (await texts(page, ".lm-modal[aria-label='Settings']")).length === 0, 5000, "Settings to close");

  // Friends & Trades reads in vain.
  await input.click(navItem("Friends"));
  const error = await waitFor(async () => (await texts(page, ".lm-modal-social .lm-auth-error")).join(), 30000, "Friends & Trades' error");
  assert.equal(error, unreachable);
  await desktopShot(page, "desktop-stall-friends");
  input.key("Escape");

  // The select bar's Remove, the same way: both others ticked, two presses, one question.
  await waitFor(async () => (await texts(page, ".lm-modal-social")).length === 0, 5000, "Friends & Trades to close");
  await input.click(navItem("Vault"));
  await input.click(`//button[contains(@class, "lm-select-toggle")]`);
  await input.click(`//div[contains(@class, "lm-bulk-actions")]/button[normalize-space()="Select all visible"]`);
  const bulkRemove = `//div[contains(@class, "lm-bulk-actions")]/button[contains(@class, "lm-ghost-action")]`;
  await watchControl(page, bulkRemove);
  await pressTwice(input, bulkRemove);
  await waitFor(async () => (await texts(page, ".lm-modal-question .lm-question-text")).length > 0, 10000, "the bulk removal's question");
  assert.deepEqual(await texts(page, ".lm-modal-question .lm-question-text"), ["Remove 2 Pokémon from the vault? They could not be checked for pending trades."]);
  await desktopShot(page, "desktop-stall-bulk-remove-question");
  await input.click(`//div[contains(@class, "lm-modal-question")]//button[normalize-space()="OK"]`);
  await waitFor(async () => (await texts(page, ".lm-toast")).includes("Removed 2 Pokémon."), 5000, "the bulk removal's toast");
  const bulk = await answeredOnce(page, "Checking…");
  console.log(`# the select bar's Checking… shown ${bulk.busy} ms after the press, the question ${bulk.asked} ms after it`);

  // Signed out, the sign-in dialog's request gets no answer either.
  await freshStart(page, deviceStorage("light", []));
  await setDeadlines(page);
  await fillSignIn(input, page, me.email);
  const refused = await waitFor(async () => (await texts(page, ".lm-modal-auth .lm-auth-error")).join(), 20000, "the sign-in's error");
  assert.equal(refused, tryAgain);
  await desktopShot(page, "desktop-stall-sign-in");
  const body = await page.execute(`return document.body.innerText;`);
  assert.doesNotMatch(body, /abort/i);
});
