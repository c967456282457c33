// The local backend, the browser and two-device helpers that the end-to-end tests of the account,
// the vault's cloud copy and friends and trades share. The tier builds the page for the backend.
import { afterAll, beforeAll, expect } from "vitest";
import type { BrowserContext, Page, Route } from "playwright-core";
import { openApp, startHarness, trackPages, type AppHarness, type AppPage } from "./host-stub-app";
import { appCsp } from "./host-stub.js";
import { parseStoredVault } from "../../scripts/lib/stored-vault.mjs";

export const dataRoot = process.env.LUMI_E2E_BACKEND_DIR ?? "";
export const backendUrl = process.env.LUMI_E2E_BACKEND_URL ?? "";
export const backendKey = process.env.LUMI_E2E_BACKEND_KEY ?? "";
export const cloudDist = process.env.LUMI_E2E_CLOUD_DIST ?? "";
export const ready = !!(dataRoot && backendUrl && backendKey && cloudDist);
if (!ready) console.warn("skipping the account tests: the tier prepares their backend (scripts/tests/50-ui-e2e.sh)");

interface Backend { close(): Promise<void> }
let backend: Backend | null = null;
export async function startBackend(confirmEmail = false, accessTokenSeconds?: number) {
  const path = "../../backend/local/dist/src/server.js";
  const mod = (await import(/* @vite-ignore */ path)) as { startBackend(o: object): Promise<Backend> };
  backend = await mod.startBackend({ dataRoot, port: Number(new URL(backendUrl).port), fast: true, confirmEmail, accessTokenSeconds, log: () => {} });
}
export async function stopBackend() {
  await backend?.close();
  backend = null;
}

let h: AppHarness;
let open: AppPage[] = [];
export const password = "correct horse";
let seq = 0;
export const newEmail = (tag: string) => `${tag}.${Date.now()}.${process.pid}.${++seq}@example.test`;

// The backend and the browser for one test file, and the pages each test opens checked clean.
export function useCloudHarness(): void {
  open = trackPages();
  beforeAll(async () => {
    if (!ready) return;
    await startBackend();
    const csp = appCsp.replace("connect-src 'self'", `connect-src 'self' ${backendUrl}`);
    h = await startHarness({ dist: cloudDist, csp });
  });
  afterAll(async () => {
    await h?.close();
    await stopBackend();
  });
}

// ---- the service seen from outside the page ----
export async function auth(path: string, body: object): Promise<{ access_token?: string; user?: { id: string }; msg?: string }> {
  const r = await fetch(`${backendUrl}/auth/v1/${path}`, {
    method: "POST",
    headers: { apikey: backendKey, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  return r.json();
}
export async function newAccount(tag: string): Promise<string> {
  const email = newEmail(tag);
  const r = await auth("signup", { email, password });
  if (!r.access_token) throw new Error(`sign-up failed: ${r.msg}`);
  return email;
}
export interface CloudRows { boxes: { id: string; name: string }[]; entries: { id: string; box_id: string; data: { nickname: string } }[] }
// Every row of a read, in pages of the service's 1,000 by id.
async function allPages<T extends { id: string }>(get: (q: string) => Promise<T[]>, q: string): Promise<T[]> {
  const rows: T[] = [];
  for (;;) {
    const after = rows.length ? `&id=gt.${rows[rows.length - 1].id}` : "";
    const page = await get(`${q}&order=id&limit=1000${after}`);
    rows.push(...page);
    if (page.length < 1000) return rows;
  }
}
// The account's own rows. Named by user: the test backend keeps every earlier run's rows, and a
// read the access rules alone narrow checks each of those against the friend and trade rules.
export async function cloudRows(email: string): Promise<CloudRows> {
  const { access_token, user } = await auth("token?grant_type=password", { email, password });
  const get = async (q: string) =>
    (await fetch(`${backendUrl}/rest/v1/${q}`, { headers: { apikey: backendKey, authorization: `Bearer ${access_token}` } })).json();
  const own = `user_id=eq.${user!.id}`;
  return { boxes: await allPages(get, `vault_boxes?select=id,name&${own}`), entries: await allPages(get, `vault_entries?select=id,box_id,data&${own}`) };
}
export const cloudEntryIds = async (email: string) => (await cloudRows(email)).entries.map((e) => e.id).sort();

// ---- a device: one browser profile with a vault of its own ----
// Record ids are keys across all accounts, and the test backend keeps its rows between runs.
const run = Date.now().toString(36);
export const id = (local: string) => `${run}-${local}`;
export function vaultOf(tag: string, count: number) {
  const box = { id: id(`${tag}-box`), name: "Inbox", createdAt: 1_700_000_000_000 };
  const entries = Array.from({ length: count }, (_, i) => ({
    boxId: box.id,
    source: { fileName: `${tag}.sav`, gameName: "Pokemon Emerald", trainerName: "MAY", trainerId: 1, slotType: "box", boxIndex: 0, slotId: i + 1 },
    speciesId: 25 + i, displayName: "PIKACHU", nickname: `${tag.toUpperCase()}${i}`, nature: "Hardy", heldItemId: 0,
    experience: 1000, otName: "MAY", personality: 100 + i, abilitySlot: 1, isHiddenAbility: false, heldItemLabel: "None",
    friendship: 70, isEgg: false, isBadEgg: false, isShiny: false, moves: [{ id: 84, pp: 30 }], ivs: null, evs: null,
    id: id(`${tag}-e${i}`), addedAt: 1_700_000_000_000 + i,
  }));
  return { version: 2, boxes: [box], entries };
}

// `fakeClock`: the page's timers run on a clock the test can move on (`page.clock`), so a poll
// comes round at once instead of after a minute; it runs on with real time otherwise.
export async function openDevice(vault?: object, opts: { fakeClock?: boolean } = {}): Promise<AppPage> {
  const a = await openApp(h, {
    prepare: async (page) => {
      if (opts.fakeClock) await page.clock.install();
      await page.addInitScript((seed) => {
        if (localStorage.getItem("lumivarrent.vault.v2") !== null) return;
        localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
        localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ confirmDestructive: false, onboardingSeen: true }));
        if (seed) localStorage.setItem("lumivarrent.vault.v2", seed);
      }, vault ? JSON.stringify(vault) : "");
    },
  });
  open.push(a);
  return a;
}

// The device's window closes and opens again: same profile, same storage, nothing in memory.
export async function restartDevice(d: AppPage): Promise<AppPage> {
  await d.page.close();
  const a = await openApp(h, { context: d.context });
  open.push(a);
  return a;
}

export const nav = (p: Page, label: string) => p.locator(".lm-nav-item", { hasText: label });
export const dialog = (p: Page) => p.locator(".lm-modal-auth");
export const toast = (p: Page) => p.locator(".lm-toast");
export const button = (p: Page, name: string) => p.getByRole("button", { name, exact: true });
export const settingsRow = (p: Page, label: string) => p.locator(".lm-settings-row", { has: p.locator(".lm-settings-label", { hasText: label }) });
export const storedText = (p: Page) => p.evaluate(() => localStorage.getItem("lumivarrent.vault.v2"));
export const storedDoc = async (p: Page) =>
  parseStoredVault(await storedText(p)) as { boxes: { id: string; name: string }[]; entries: { id: string; boxId: string }[] };
export const slow = { timeout: 30_000 };

export async function signIn(p: Page, email: string, pass = password) {
  await nav(p, "Sign in").click();
  await dialog(p).getByLabel("Email").fill(email);
  await dialog(p).getByLabel("Password").fill(pass);
  await dialog(p).locator(".lm-auth-submit").click();
}

export async function openSettings(p: Page) {
  await nav(p, "Account").click();
  await p.locator(".lm-modal[aria-label='Settings']").waitFor();
}

export async function answer(p: Page, text: string, typed?: string) {
  const q = p.locator(".lm-modal-question");
  await expect.poll(() => q.innerText()).toContain(text);
  if (typed !== undefined) await q.locator("input").fill(typed);
  await q.getByRole("button", { name: "OK" }).click();
  await expect.poll(() => q.count()).toBe(0);
}

// ---- accounts and devices as the sync tests use them ----
export const stamp = () => `${Date.now() % 1e7}${Math.floor(Math.random() * 90 + 10)}`;

// A vault whose creatures show their nicknames, so a player can tell them apart.
export function named(tag: string, count: number) {
  const v = vaultOf(tag, count);
  for (const e of v.entries) e.displayName = e.nickname;
  return v;
}

export interface Account { email: string; token: string; userId: string }
export async function account(tag: string): Promise<Account> {
  const email = await newAccount(tag);
  const r = await auth("token?grant_type=password", { email, password });
  return { email, token: r.access_token!, userId: r.user!.id };
}
export async function rest<T = unknown>(who: Account, method: string, path: string, body?: unknown, prefer?: string): Promise<T> {
  const send = () => fetch(`${backendUrl}/rest/v1/${path}`, {
    method,
    headers: { apikey: backendKey, authorization: `Bearer ${who.token}`, "content-type": "application/json", ...(prefer ? { prefer } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  let r = await send();
  // A backend with short-lived tokens: the test signs in again, as a client refreshes.
  if (r.status === 401) {
    who.token = (await auth("token?grant_type=password", { email: who.email, password })).access_token!;
    r = await send();
  }
  const text = await r.text();
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}
export async function befriend(x: Account, y: Account) {
  await rest(x, "PATCH", `profiles?id=eq.${x.userId}`, { username: `x_${stamp()}` });
  await rest(y, "PATCH", `profiles?id=eq.${y.userId}`, { username: `y_${stamp()}` });
  const [a, b] = x.userId < y.userId ? [x.userId, y.userId] : [y.userId, x.userId];
  await rest(x, "POST", "friendships", { user_a: a, user_b: b, requester_id: x.userId, status: "pending" });
  await rest(y, "PATCH", `friendships?user_a=eq.${a}&user_b=eq.${b}`, { status: "accepted" });
}
// The rows of a vault written straight into the account, as another device would have.
export async function putVault(who: Account, vault: { boxes: { id: string; name: string; createdAt: number }[]; entries: { id: string; boxId: string; addedAt: number }[] }) {
  for (let i = 0; i < vault.boxes.length; i += 200) {
    const rows = vault.boxes.slice(i, i + 200).map((b) => ({ id: b.id, user_id: who.userId, name: b.name, created_at: new Date(b.createdAt).toISOString() }));
    await rest(who, "POST", "vault_boxes", rows, "resolution=merge-duplicates");
  }
  for (let i = 0; i < vault.entries.length; i += 200) {
    const rows = vault.entries.slice(i, i + 200).map((e) => ({
      id: e.id, user_id: who.userId, box_id: e.boxId, data: e, added_at: new Date(e.addedAt).toISOString(), updated_at: new Date().toISOString(),
    }));
    await rest(who, "POST", "vault_entries", rows, "resolution=merge-duplicates");
  }
}

const own = (table: string) => async (who: Account) =>
  (await allPages((q) => rest<{ id: string }[]>(who, "GET", q), `${table}?select=id&user_id=eq.${who.userId}`)).map((e) => e.id);
export const ownIds = own("vault_entries");
export const ownBoxIds = own("vault_boxes");

// Every status the account entry shows from the page's first frame on, each "Synced" with the
// vault the device stored at that moment, and every toast.
export interface Seen { title: string; stored: string | null }
export async function watchStatus(p: Page) {
  await p.context().addInitScript(() => {
    const w = window as unknown as { seen: Seen[]; toasts: string[] };
    w.seen = [];
    w.toasts = [];
    let lastToast = "";
    const look = () => {
      const said = document.querySelector(".lm-toast")?.textContent ?? "";
      if (said !== lastToast && said) w.toasts.push(said);
      lastToast = said;
      const entry = [...document.querySelectorAll(".lm-nav-item")].find((b) => /Account|Sign in/.test(b.textContent ?? ""));
      const title = entry?.getAttribute("title") ?? "";
      if (w.seen[w.seen.length - 1]?.title === title) return;
      w.seen.push({ title, stored: title.startsWith("Signed in as") ? localStorage.getItem("lumivarrent.vault.v2") : null });
    };
    new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}
export const seen = (p: Page) => p.evaluate(() => (window as unknown as { seen: Seen[] }).seen);
export const toasts = (p: Page) => p.evaluate(() => (window as unknown as { toasts: string[] }).toasts);

export const status = (p: Page) => nav(p, "Account").getAttribute("title");
// Synced, and truly so: the status says it, and the device holds exactly what the cloud does.
export async function synced(p: Page, who: Account) {
  await expect.poll(async () => {
    const [tip, doc, own, boxes] = await Promise.all([status(p), storedDoc(p), ownIds(who), ownBoxIds(who)]);
    return tip === `Signed in as ${who.email}` &&
      JSON.stringify(doc.entries.map((e) => e.id).sort()) === JSON.stringify(own) &&
      JSON.stringify(doc.boxes.map((b) => b.id).sort()) === JSON.stringify(boxes);
  }, slow).toBe(true);
}

// Data requests fail at the network (the account's own requests still go through), for one page
// or for every page of a profile; `when` picks which.
export async function dataOffline(p: Page | BrowserContext, when: (r: Route) => boolean = () => true) {
  await p.route(`${backendUrl}/rest/v1/**`, (r) => (when(r) ? r.abort("internetdisconnected") : r.continue()));
}
export const dataOnline = (p: Page | BrowserContext) => p.unroute(`${backendUrl}/rest/v1/**`);

export async function signedInDevice(who: Account, vault?: object, opts: { fakeClock?: boolean } = {}): Promise<AppPage> {
  const d = await openDevice(vault, opts);
  await signIn(d.page, who.email);
  await synced(d.page, who);
  return d;
}

// Short deadlines, so that a stall costs the test seconds, not the product's quarter minute.
export const stallDeadlines = { request: 2000, largeRead: 3000, tradeCheck: 800 };
export async function withDeadlines(d: AppPage) {
  const set = (v: object) => { (globalThis as { __lumiDeadlines?: object }).__lumiDeadlines = v; };
  await d.context.addInitScript(set, stallDeadlines);
  await d.page.evaluate(set, stallDeadlines);
}

// Every request to these paths is taken and never answered: a write still reaches the service
// (its answer is what is lost) unless the service is frozen whole, a read gets nowhere. Answers
// the release: the held requests and answers are handed over (to a page that has long stopped
// waiting) and requests go through again.
export async function stall(p: Page, paths: string[], frozen = false) {
  const held: (() => Promise<void>)[] = [];
  const handler = async (route: Route) => {
    if (frozen || route.request().method() === "GET") {
      held.push(() => route.continue());
      return;
    }
    const response = await route.fetch().catch(() => null);
    held.push(() => (response ? route.fulfill({ response }) : route.abort()));
  };
  for (const path of paths) await p.route(`${backendUrl}${path}`, handler);
  return async () => {
    for (const path of paths) await p.unroute(`${backendUrl}${path}`, handler);
    for (const release of held.splice(0)) await release().catch(() => {});
  };
}

export async function removeNamed(p: Page, name: string) {
  await nav(p, "Vault").click();
  await p.locator(".lm-grid .lm-slot", { has: p.locator(".lm-slot-name", { hasText: name }) }).click();
  await button(p, "Remove from Vault").click();
}

export async function openBox(p: Page, box: string) {
  await nav(p, "Vault").click();
  await p.locator(".lm-vault-box-tab", { hasText: box }).click();
}
export const tabs = (p: Page) => p.locator(".lm-vault-box-tab .lm-vault-box-tab-name").allInnerTexts();
export async function shownIn(p: Page, box: string) {
  await openBox(p, box);
  return (await p.locator(".lm-grid .lm-slot-name").allInnerTexts()).sort();
}

export async function moveNamed(p: Page, name: string, from: string, to: string) {
  await openBox(p, from);
  await p.locator(".lm-grid .lm-slot", { has: p.locator(".lm-slot-name", { hasText: name }) }).click();
  await button(p, "Move to box…").click();
  await p.getByRole("menuitem", { name: to }).click();
  await expect.poll(() => toast(p).innerText()).toBe(`Moved to ${to}.`);
}
