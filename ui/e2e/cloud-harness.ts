// The local backend, the browser and two-device helpers that the end-to-end tests of the account,
// the vault's cloud copy and friends and trades share. The tier builds the page for the backend.
import { afterAll, beforeAll, expect } from "vitest";
import type { Page } from "playwright-core";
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
export async function cloudRows(email: string): Promise<CloudRows> {
  const { access_token } = await auth("token?grant_type=password", { email, password });
  const get = async (q: string) =>
    (await fetch(`${backendUrl}/rest/v1/${q}`, { headers: { apikey: backendKey, authorization: `Bearer ${access_token}` } })).json();
  return { boxes: await get("vault_boxes?select=id,name&order=id"), entries: await get("vault_entries?select=id,box_id,data&order=id") };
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

export async function openDevice(vault?: object): Promise<AppPage> {
  const a = await openApp(h, {
    prepare: (page) => page.addInitScript((seed) => {
      if (localStorage.getItem("lumivarrent.vault.v2") !== null) return;
      localStorage.setItem("lumivarrent.vault.gen3MigratedAt", "1");
      localStorage.setItem("lumivarrent.prefs.v1", JSON.stringify({ confirmDestructive: false, onboardingSeen: true }));
      if (seed) localStorage.setItem("lumivarrent.vault.v2", seed);
    }, vault ? JSON.stringify(vault) : ""),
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

