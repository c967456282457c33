// The vault's cloud copy across devices of one account, in Chromium against the local backend:
// each device a browser profile of its own, closed and started again, with the network failing
// for data requests and a full storage. What a player cares about: every creature is on some
// device or in the cloud, the devices end with one vault, the newest edit wins over a stale
// copy, and the status tells the truth.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  account, answer, auth, backendKey, backendUrl, befriend, button, cloudRows, dataOffline, dataOnline, dialog, id, moveNamed, named, nav,
  openBox, openDevice, openSettings, ownIds, password, putVault, ready, removeNamed, rest, restartDevice, signIn, signedInDevice, slow,
  stamp, startBackend, status, stopBackend, storedDoc, synced, toast, useCloudHarness, vaultOf, type Account,
} from "./cloud-harness";
import type { AppPage } from "./host-stub-app";
import { realisticVaultDocument } from "../../scripts/lib/realistic-vault.mjs";
import { readSyncRecord } from "../../scripts/lib/sync-record.mjs";

useCloudHarness();

const long = 150_000;

async function propose(from: Account, to: Account, fromEntry: string, toEntry: string): Promise<string> {
  const [row] = await rest<{ id: string }[]>(from, "POST", "trades",
    { from_user: from.userId, to_user: to.userId, from_entry_id: fromEntry, to_entry_id: toEntry, status: "pending" }, "return=representation");
  return row.id;
}
const execute = (who: Account, tradeId: string) => rest<boolean>(who, "POST", "rpc/execute_trade", { trade_id: tradeId });
// How many entry rows the account holds, counted by the service.
async function cloudEntryCount(who: Account): Promise<number> {
  const r = await fetch(`${backendUrl}/rest/v1/vault_entries?select=id&user_id=eq.${who.userId}`, {
    headers: { apikey: backendKey, authorization: `Bearer ${who.token}`, prefer: "count=exact", range: "0-0" },
  });
  return Number(r.headers.get("content-range")?.split("/")[1]);
}
const syncRecordSize = async (p: Page) => (await p.evaluate(readSyncRecord)).entries;

// ---- what a device shows ----
const ids = async (p: Page) => (await storedDoc(p)).entries.map((e) => e.id).sort();
// The vault as the device stores it, without order: what converging devices must agree on.
async function contents(p: Page) {
  const d = (await storedDoc(p)) as { boxes: { id: string }[]; entries: { id: string }[] };
  const key = (r: { id: string }) => r.id;
  return { boxes: [...d.boxes].sort((a, b) => key(a).localeCompare(key(b))), entries: [...d.entries].sort((a, b) => key(a).localeCompare(key(b))) };
}

// Fills the page's storage so that a vault write no longer fits; answers the function that frees it.
async function fillStorage(p: Page) {
  await p.evaluate(() => {
    let size = 1 << 20;
    for (let i = 0; size >= 64; i++) {
      try {
        localStorage.setItem(`e2e.fill.${i}`, "x".repeat(size));
      } catch {
        size >>= 1;
      }
    }
  });
  return () => p.evaluate(() => {
    for (const k of Object.keys(localStorage)) if (k.startsWith("e2e.fill.")) localStorage.removeItem(k);
  });
}

async function acceptOffer(p: Page) {
  await nav(p, "Friends").click();
  const social = p.locator(".lm-modal-social");
  await social.getByRole("tab", { name: /^Trades/ }).click();
  await social.locator(".lm-social-section", { has: p.locator("h3", { hasText: "Active trades" }) }).getByRole("button", { name: "Accept" }).click();
}

// Player x offers their one creature for player y's first; y's device holds `count` of its own.
async function offerToDevice(tag: string, count: number, shape: (v: ReturnType<typeof vaultOf>) => void = () => {}) {
  const [x, y] = await Promise.all([account(`${tag}x`), account(`${tag}y`)]);
  await befriend(x, y);
  const vx = vaultOf(`${tag}x`, 1);
  shape(vx);
  await putVault(x, vx);
  const b = await signedInDevice(y, named(`${tag}y`, count));
  await propose(x, y, id(`${tag}x-e0`), id(`${tag}y-e0`));
  return { x, y, b };
}

describe.runIf(ready)("the vault's cloud copy across devices", () => {
  it("a second device opens on the account's boxes, not on an empty Inbox of its own", async () => {
    const x = await account("second");
    const a = await signedInDevice(x, vaultOf("sa", 2));
    const b = await openDevice();
    const fresh = (await storedDoc(b.page)).boxes[0].id;
    await signIn(b.page, x.email);
    await synced(b.page, x);
    await nav(b.page, "Vault").click();
    await expect.poll(() => b.page.locator(".lm-grid .lm-slot-name").count()).toBe(2);
    expect((await cloudRows(x.email)).boxes.map((r) => r.id)).toEqual([id("sa-box")]);
    expect((await storedDoc(b.page)).boxes.map((r) => r.id)).not.toContain(fresh);
    await a.page.reload();
    await synced(a.page, x);
    expect(await contents(a.page)).toEqual(await contents(b.page));
  }, long);

  it("a collector's 7,000 creatures sync to two devices; one removed on one stays removed when the other starts again", async () => {
    const x = await account("big");
    // Ids unique to this run: the test backend keeps the rows of earlier runs.
    const vault = realisticVaultDocument(7000, { seed: Date.now() % 2 ** 31 });
    await putVault(x, vault);
    const holds = async (p: Page, count: number) => {
      await expect.poll(async () => (await status(p)) === `Signed in as ${x.email}` && (await storedDoc(p)).entries.length === count &&
        (await syncRecordSize(p)) === count, { timeout: 120_000 }).toBe(true);
    };
    let a = await openDevice();
    await signIn(a.page, x.email);
    await holds(a.page, 7000);
    const b = await openDevice();
    await signIn(b.page, x.email);
    await holds(b.page, 7000);

    const before = new Set((await storedDoc(b.page)).entries.map((e) => e.id));
    await nav(b.page, "Vault").click();
    await b.page.locator(".lm-grid .lm-slot", { has: b.page.locator(".lm-slot-name") }).first().click();
    await button(b.page, "Remove from Vault").click();
    await holds(b.page, 6999);
    const after = new Set((await storedDoc(b.page)).entries.map((r) => r.id));
    const removed = [...before].filter((e) => !after.has(e));
    expect(removed).toHaveLength(1);
    await expect.poll(() => cloudEntryCount(x), slow).toBe(6999);

    a = await restartDevice(a);
    await holds(a.page, 6999);
    expect((await storedDoc(a.page)).entries.map((e) => e.id)).not.toContain(removed[0]);
    expect(await cloudEntryCount(x)).toBe(6999);
  }, 400_000);

  it("a stale device started again takes the newer edits, and every device ends with one vault", async () => {
    const x = await account("stale");
    const a = await signedInDevice(x, vaultOf("st", 3));
    let b = await signedInDevice(x);
    await b.page.close();
    // Device A moves a creature to a new box, renames the first one and marks one transferred.
    await nav(a.page, "Vault").click();
    await button(a.page, "+ New Box").click();
    await answer(a.page, "New box name:", "Keepers");
    await a.page.locator(".lm-vault-box-tab").first().click();
    await button(a.page, "Rename").click();
    await answer(a.page, "Rename box:", "Home");
    await a.page.locator(".lm-grid .lm-slot", { has: a.page.locator(".lm-slot-name") }).first().click();
    await button(a.page, "Move to box…").click();
    await a.page.getByRole("menuitem", { name: "Keepers" }).click();
    await expect.poll(() => toast(a.page).innerText()).toBe("Moved to Keepers.");
    const doc = await storedDoc(a.page);
    const marked = { ...doc, entries: doc.entries.map((e) => (e.id === id("st-e1") ? { ...e, transferred: true } : e)) };
    await a.page.evaluate((text) => localStorage.setItem("lumivarrent.vault.v2", text), JSON.stringify(marked));
    await a.page.reload();
    await expect.poll(async () => {
      const rows = await cloudRows(x.email);
      const e1 = rows.entries.find((e) => e.id === id("st-e1"))?.data as { transferred?: boolean } | undefined;
      return [rows.boxes.map((r) => r.name).filter((n) => n !== "Inbox").sort(), e1?.transferred, rows.entries.filter((e) => e.box_id !== id("st-box")).length];
    }, slow).toEqual([["Home", "Keepers"], true, 1]);
    const cloudBefore = await cloudRows(x.email);

    b = await restartDevice(b);
    await synced(b.page, x);
    await b.page.waitForTimeout(1500);
    expect(await cloudRows(x.email)).toEqual(cloudBefore);
    expect(await contents(b.page)).toEqual(await contents(a.page));
    const c = await signedInDevice(x);
    expect(await contents(c.page)).toEqual(await contents(a.page));
  }, long);

  it("a received creature survives a device that cannot store the pull; it arrives once there is room", async () => {
    // What arrives takes more room than what leaves: a save file from deep in some folder, by far
    // more than the sync's own notes (pieces of its journal) that the device drops as it goes.
    const { y, b } = await offerToDevice("fu", 2, (v) => { v.entries[0].source.fileName = `${"long folder name/".repeat(1500)}fu.sav`; });
    const free = await fillStorage(b.page);
    await acceptOffer(b.page);
    await expect.poll(() => toast(b.page).innerText(), slow).toBe("Trade accepted, but cloud refresh failed.");
    await expect.poll(() => status(b.page), slow).toMatch(/^Sync error: /);
    // The device keeps trying, and nothing it sends takes the creature away from the cloud.
    await b.page.waitForTimeout(5000);
    const after = [id("fux-e0"), id("fuy-e1")].sort();
    expect(await ownIds(y)).toEqual(after);
    await free();
    await expect.poll(() => ids(b.page), { timeout: 90_000 }).toEqual(after);
    await synced(b.page, y);
    expect(await ownIds(y)).toEqual(after);
  }, long);

  it("a device closed while more than 50 trades completed gives up every creature it gave", async () => {
    const [x, y] = await Promise.all([account("manyx"), account("manyy")]);
    await befriend(x, y);
    const n = 55;
    const a = await signedInDevice(x, vaultOf("mx", n));
    await putVault(y, vaultOf("my", n));
    await a.page.close();
    for (let i = 0; i < n; i++) expect(await execute(y, await propose(x, y, id(`mx-e${i}`), id(`my-e${i}`)))).toBe(true);
    const again = await restartDevice(a);
    const received = Array.from({ length: n }, (_, i) => id(`my-e${i}`)).sort();
    await expect.poll(() => ids(again.page), slow).toEqual(received);
    await synced(again.page, x);
    expect(await ownIds(x)).toEqual(received);
  }, long);

  it("a sign-out with changes the cloud has not got asks first; they are sent at the next sign-in here", async () => {
    const x = await account("signout");
    const a = await signedInDevice(x, vaultOf("so", 2));
    await dataOffline(a.page);
    await nav(a.page, "Vault").click();
    await a.page.locator(".lm-grid .lm-slot", { has: a.page.locator(".lm-slot-name") }).first().click();
    await button(a.page, "Remove from Vault").click();
    await openSettings(a.page);
    const question = "Some changes have not reached your cloud copy yet. Sign out anyway? They will be sent the next time you sign in on this device.";
    await button(a.page, "Sign out").click();
    const q = a.page.locator(".lm-modal-question");
    await expect.poll(() => q.innerText(), slow).toContain(question);
    await q.getByRole("button", { name: "Cancel" }).click();
    expect(await nav(a.page, "Account").count()).toBe(1);
    await button(a.page, "Sign out").click();
    await answer(a.page, question);
    await expect.poll(() => toast(a.page).innerText()).toBe("Signed out.");
    await dataOnline(a.page);
    expect((await cloudRows(x.email)).entries.length).toBe(2);
    await button(a.page, "Close settings").click();
    await signIn(a.page, x.email);
    await synced(a.page, x);
    await expect.poll(async () => (await cloudRows(x.email)).entries.length, slow).toBe(1);
    expect((await storedDoc(a.page)).entries.length).toBe(1);
  }, long);

  it("a record the rules refuse keeps the status at Error, with the count, until none is left", async () => {
    const [x, z] = await Promise.all([account("refx"), account("refz")]);
    const v = named("rf", 2);
    // Another account already holds a row under the id of one of this device's creatures.
    await putVault(z, { ...v, boxes: [], entries: [v.entries[0]] });
    const a = await openDevice(v);
    await signIn(a.page, x.email);
    const error = "Sync error: 1 record could not be synced.";
    await expect.poll(() => status(a.page), slow).toBe(error);
    await nav(a.page, "Vault").click();
    await button(a.page, "+ New Box").click();
    await answer(a.page, "New box name:", "Later");
    await expect.poll(async () => (await cloudRows(x.email)).boxes.length, slow).toBe(2);
    await a.page.waitForTimeout(500);
    expect(await status(a.page)).toBe(error);
    await openSettings(a.page);
    expect(await a.page.locator(".lm-sync-badge").innerText()).toBe("Error");
    await button(a.page, "Close settings").click();
    await a.page.locator(".lm-vault-box-tab").first().click();
    await removeNamed(a.page, "RF0");
    await synced(a.page, x);
  }, long);

  it("a start without network syncs as soon as the network is back, in the same session", async () => {
    const x = await account("offline");
    let a = await signedInDevice(x, vaultOf("of", 1));
    await dataOffline(a.context);
    a = await restartDevice(a);
    await expect.poll(() => status(a.page), slow).toMatch(/^Sync error: /);
    await nav(a.page, "Vault").click();
    await button(a.page, "+ New Box").click();
    await answer(a.page, "New box name:", "Made offline");
    await a.page.waitForTimeout(3000);
    expect(await status(a.page)).toMatch(/^Sync error: /);
    await dataOnline(a.context);
    await expect.poll(async () => (await cloudRows(x.email)).boxes.map((r) => r.name).sort(), { timeout: 90_000 }).toEqual(["Inbox", "Made offline"]);
    await synced(a.page, x);
  }, long);

  it("a delete that failed inside a pull's flush stays deleted, and goes out once the network is back", async () => {
    const { y, b } = await offerToDevice("pd", 3);
    await dataOffline(b.page, (r) => r.request().method() === "DELETE");
    await removeNamed(b.page, "PDY2");
    await acceptOffer(b.page);
    await expect.poll(() => toast(b.page).innerText(), slow).toBe("Trade complete — vault updated.");
    const after = [id("pdx-e0"), id("pdy-e1")].sort();
    expect(await ids(b.page)).toEqual(after);
    await dataOnline(b.page);
    await expect.poll(() => ownIds(y), { timeout: 90_000 }).toEqual(after);
    expect(await ids(b.page)).toEqual(after);
  }, long);

  it("a delete whose answer was lost, then an undo, then a pull: the creature stays, on the device and in the cloud", async () => {
    const { y, b } = await offerToDevice("lr", 2);
    // The delete reaches the service; its answer never reaches the page.
    let arrived = false;
    await b.page.route(`${backendUrl}/rest/v1/vault_entries?*`, async (r) => {
      if (r.request().method() !== "DELETE") return r.continue();
      await r.fetch();
      arrived = true;
      return r.abort("internetdisconnected");
    });
    await removeNamed(b.page, "LRY1");
    await expect.poll(() => arrived, slow).toBe(true);
    await b.page.unroute(`${backendUrl}/rest/v1/vault_entries?*`);
    await b.page.keyboard.press("Control+z");
    await expect.poll(() => ids(b.page)).toEqual([id("lry-e0"), id("lry-e1")].sort());
    await acceptOffer(b.page);
    await expect.poll(() => toast(b.page).innerText(), slow).toBe("Trade complete — vault updated.");
    const after = [id("lrx-e0"), id("lry-e1")].sort();
    await expect.poll(() => ownIds(y), slow).toEqual(after);
    expect(await ids(b.page)).toEqual(after);
  }, long);

  // Player x's device opens the proposal dialog for a friend whose cloud vault is `theirs`.
  async function proposeToFriend(tag: string, theirs: ReturnType<typeof vaultOf>) {
    const [x, y] = await Promise.all([account(`${tag}x`), account(`${tag}y`)]);
    await befriend(x, y);
    await putVault(y, theirs);
    const a = await signedInDevice(x, vaultOf(`${tag}x`, 1));
    // The friends list comes with the poll, which a new start runs at once.
    await a.page.reload();
    await expect.poll(() => nav(a.page, "Friends").count(), slow).toBe(1);
    await nav(a.page, "Vault").click();
    await a.page.locator(".lm-grid .lm-slot", { has: a.page.locator(".lm-slot-name") }).first().click();
    await button(a.page, "Trade…").click();
    const proposal = a.page.locator(".lm-modal-trade");
    await proposal.locator(".lm-social-friend-pick").first().click();
    return { x, y, a, proposal };
  }

  it("a friend's vault of more than 1,000 creatures is offered whole", async () => {
    const { proposal } = await proposeToFriend("big", named("bg", 1100));
    await expect.poll(() => proposal.locator(".lm-social-vault-tile").count(), slow).toBe(1100);
    await proposal.getByPlaceholder("Filter by name or species").fill("BG1099");
    await expect.poll(() => proposal.locator(".lm-social-vault-tile").count()).toBe(1);
  }, long);

  it("an offer the rules refuse for a changed friendship says so in words", async () => {
    const { y, a, proposal } = await proposeToFriend("rs", vaultOf("ry", 1));
    await proposal.locator(".lm-social-vault-tile").first().click();
    // The friend ends the friendship while the offer is being made.
    await rest(y, "DELETE", `friendships?or=(user_a.eq.${y.userId},user_b.eq.${y.userId})`);
    await proposal.getByRole("button", { name: /^Send offer to @/ }).click();
    await expect.poll(() => proposal.locator(".lm-auth-error").innerText(), slow)
      .toBe("That trade can no longer be offered: the Pokémon or the friendship has changed.");
    expect(await dialog(a.page).count()).toBe(0);
  }, long);
});

// ---- answers lost on the way back, sessions, and the order devices show ----

// Every data request of the page reaches the service, and its answer never reaches the page.
async function answersLost(p: Page) {
  await p.route(`${backendUrl}/rest/v1/**`, async (r) => {
    await r.fetch().catch(() => undefined);
    await r.abort("internetdisconnected");
  });
}
// A vault of three boxes with two creatures in the first; K is the first creature.
function boxedVault(tag: string) {
  const v = named(tag, 2);
  const boxes = ["Alpha", "Beta", "Gamma"].map((name, i) => ({ id: id(`${tag}-${name}`), name, createdAt: 1_700_000_000_000 + i }));
  for (const e of v.entries) e.boxId = boxes[0].id;
  return { ...v, boxes, k: v.entries[0].id, kName: v.entries[0].nickname, box: (name: string) => boxes.find((b) => b.name === name)!.id };
}
// Where K is on the device and in the cloud: a box id, or null when it is gone.
const boxOnDevice = async (p: Page, k: string) => (await storedDoc(p)).entries.find((e) => e.id === k)?.boxId ?? null;
const boxInCloud = async (email: string, k: string) => (await cloudRows(email)).entries.find((e) => e.id === k)?.box_id ?? null;

describe.runIf(ready)("a device whose answers are lost never sends its old version blindly", () => {
  // Device B has sent its change of K, and heard nothing back; device A starts meanwhile.
  async function lostOnB(tag: string, change: (b: Page, v: ReturnType<typeof boxedVault>, x: Account) => Promise<void>) {
    const x = await account(tag);
    const v = boxedVault(tag);
    const b = await signedInDevice(x, v);
    const a = await signedInDevice(x);
    await a.page.close();
    await answersLost(b.page);
    await change(b.page, v, x);
    return { x, v, a, b };
  }
  // The fault is lifted: B syncs again, A starts again, and both hold what the cloud holds.
  async function lifted(x: Account, a: AppPage, b: AppPage) {
    await b.page.unroute(`${backendUrl}/rest/v1/**`);
    await synced(b.page, x);
    const again = await restartDevice(a);
    await synced(again.page, x);
    return again;
  }

  it("B moves K, A starts and removes it: K is gone on both devices and in the cloud", async () => {
    const { x, v, a, b } = await lostOnB("la", async (p, v, x) => {
      await moveNamed(p, v.kName, "Alpha", "Beta");
      await expect.poll(() => boxInCloud(x.email, v.k), slow).toBe(v.box("Beta"));
    });
    const a2 = await restartDevice(a);
    await expect.poll(() => boxOnDevice(a2.page, v.k), slow).toBe(v.box("Beta"));
    await openBox(a2.page, "Beta");
    await removeNamed(a2.page, v.kName);
    await expect.poll(() => boxInCloud(x.email, v.k), slow).toBe(null);
    // B keeps retrying while its answers are lost.
    await b.page.waitForTimeout(4000);
    const a3 = await lifted(x, a2, b);
    expect([await boxOnDevice(b.page, v.k), await boxOnDevice(a3.page, v.k), await boxInCloud(x.email, v.k)]).toEqual([null, null, null]);
  }, long);

  it("B moves K, A starts and moves it on: K is in A's box on both devices and in the cloud", async () => {
    const { x, v, a, b } = await lostOnB("lb", async (p, v, x) => {
      await moveNamed(p, v.kName, "Alpha", "Beta");
      await expect.poll(() => boxInCloud(x.email, v.k), slow).toBe(v.box("Beta"));
    });
    const a2 = await restartDevice(a);
    await expect.poll(() => boxOnDevice(a2.page, v.k), slow).toBe(v.box("Beta"));
    await moveNamed(a2.page, v.kName, "Beta", "Gamma");
    await expect.poll(() => boxInCloud(x.email, v.k), slow).toBe(v.box("Gamma"));
    await b.page.waitForTimeout(4000);
    const a3 = await lifted(x, a2, b);
    const gamma = v.box("Gamma");
    expect([await boxOnDevice(b.page, v.k), await boxOnDevice(a3.page, v.k), await boxInCloud(x.email, v.k)]).toEqual([gamma, gamma, gamma]);
  }, long);

  it("B removes K, A has not seen it and moves K: B's removal reached the cloud first and stands, A is told", async () => {
    const x = await account("lc");
    const v = boxedVault("lc");
    const b = await signedInDevice(x, v);
    const a = await signedInDevice(x);
    await answersLost(b.page);
    await openBox(b.page, "Alpha");
    await removeNamed(b.page, v.kName);
    await expect.poll(() => boxInCloud(x.email, v.k), slow).toBe(null);
    // A still shows K where it was, and moves it: the move does not bring K back.
    await moveNamed(a.page, v.kName, "Alpha", "Gamma");
    await expect.poll(() => toast(a.page).innerText(), slow).toBe(`${v.kName} was removed on another device.`);
    await synced(a.page, x);
    expect(await boxInCloud(x.email, v.k)).toBe(null);
    const a2 = await lifted(x, a, b);
    expect([await boxOnDevice(b.page, v.k), await boxOnDevice(a2.page, v.k), await boxInCloud(x.email, v.k)]).toEqual([null, null, null]);
  }, long);
});

describe.runIf(ready)("the status and the session", () => {
  it("a start with the data service failing never shows Synced before the service answers; then the change arrives and it does", async () => {
    const x = await account("nosync");
    const a = await signedInDevice(x, vaultOf("ns", 1));
    await dataOffline(a.context);
    await nav(a.page, "Vault").click();
    await button(a.page, "Rename").click();
    await answer(a.page, "Rename box:", "Renamed offline");
    await expect.poll(() => status(a.page), slow).toMatch(/^Sync error: /);
    // Every account entry the page shows, from its first frame on.
    await a.context.addInitScript(() => {
      const seen: string[] = ((window as unknown as { seenStatus: string[] }).seenStatus = []);
      const look = () => {
        const entry = [...document.querySelectorAll(".lm-nav-item")].find((b) => /Account|Sign in/.test(b.textContent ?? ""));
        const badge = document.querySelector(".lm-sync-badge")?.textContent ?? "";
        const now = `${entry?.getAttribute("title") ?? ""}|${badge}`;
        if (seen[seen.length - 1] !== now) seen.push(now);
      };
      new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    const b = await restartDevice(a);
    const seen = () => b.page.evaluate(() => (window as unknown as { seenStatus: string[] }).seenStatus);
    await expect.poll(async () => (await seen()).some((s) => s.startsWith("Sync error: ")), slow).toBe(true);
    // Past the profile read's retries, with Settings open.
    await openSettings(b.page);
    await b.page.waitForTimeout(8000);
    expect((await seen()).filter((s) => s.startsWith("Signed in as") || s.endsWith("|Synced"))).toEqual([]);
    // What is not in the cloud yet is counted from the start.
    expect((await seen()).find((s) => s.startsWith("Sync error: "))).toMatch(/· 1 record not synced yet\|/);
    await dataOnline(b.context);
    await expect.poll(async () => (await cloudRows(x.email)).boxes.map((r) => r.name), { timeout: 90_000 }).toEqual(["Renamed offline"]);
    await expect.poll(() => b.page.locator(".lm-sync-badge").innerText(), slow).toBe("Synced");
    await synced(b.page, x);
  }, long);

  it("one device's sign-out leaves the other signed in; a session the service ended is told, and its change waits for the next sign-in", async () => {
    const life = 5;
    await stopBackend();
    await startBackend(false, life);
    try {
      const x = await account("two");
      const one = await signedInDevice(x, vaultOf("tw", 1));
      const two = await signedInDevice(x);
      await openSettings(two.page);
      await button(two.page, "Sign out").click();
      await expect.poll(() => toast(two.page).innerText()).toBe("Signed out.");
      // Device one's access token has expired since: it goes on with refreshed ones.
      await one.page.waitForTimeout((life + 1) * 1000);
      await nav(one.page, "Friends").click();
      const name = `tw_${stamp()}`;
      await one.page.locator(".lm-social-username-input").fill(name);
      await one.page.locator(".lm-modal-social").getByRole("button", { name: "Save", exact: true }).click();
      await expect.poll(() => one.page.locator(".lm-social-username-input").count(), slow).toBe(0);
      expect(await rest(x, "GET", `profiles?select=username&id=eq.${x.userId}`)).toEqual([{ username: name }]);
      await one.page.keyboard.press("Escape");
      await nav(one.page, "Vault").click();
      await button(one.page, "Rename").click();
      await answer(one.page, "Rename box:", "Still syncing");
      await expect.poll(async () => (await cloudRows(x.email)).boxes.map((r) => r.name), slow).toEqual(["Still syncing"]);

      // A change the cloud cannot take yet; then the service ends device one's session while its
      // access token, just refreshed by the push, is still good. The next refresh is refused
      // before the token runs out, a case the library keeps quiet about for a minute.
      await dataOffline(one.page);
      const refreshed = one.page.waitForResponse((r) => r.url().includes("grant_type=refresh_token") && r.ok());
      await button(one.page, "Rename").click();
      await answer(one.page, "Rename box:", "Made while ending");
      await refreshed;
      const other = await auth("token?grant_type=password", { email: x.email, password });
      const out = await fetch(`${backendUrl}/auth/v1/logout?scope=global`, { method: "POST", headers: { apikey: backendKey, authorization: `Bearer ${other.access_token}` } });
      expect(out.status).toBe(204);
      await expect.poll(() => toast(one.page).innerText(), slow).toBe("You were signed out. Sign in again to keep syncing.");
      expect(await nav(one.page, "Sign in").count()).toBe(1);
      await dataOnline(one.page);
      expect((await cloudRows(x.email)).boxes.map((r) => r.name)).toEqual(["Still syncing"]);
      expect((await storedDoc(one.page)).boxes.map((r) => r.name)).toEqual(["Made while ending"]);
      await signIn(one.page, x.email);
      await expect.poll(async () => (await cloudRows(x.email)).boxes.map((r) => r.name), slow).toEqual(["Made while ending"]);
      await synced(one.page, x);
    } finally {
      await stopBackend();
      await startBackend(false);
    }
  }, long);
});

describe.runIf(ready)("the order devices show", () => {
  it("two devices that each made boxes and creatures before signing in end with one order of boxes and of creatures", async () => {
    const x = await account("order");
    const t = 1_700_000_000_000;
    // Each device made its own boxes over time, and sent a whole save box in one moment.
    const device = (tag: string, boxes: [string, number][], creatures: [string, number][]) => {
      const v = named(tag, creatures.length);
      v.boxes = boxes.map(([name, at]) => ({ id: id(`${tag}-${name}`), name, createdAt: t + at }));
      v.entries.forEach((e, i) => {
        e.boxId = id(`${tag}-${creatures[i][0]}`);
        e.addedAt = t + creatures[i][1];
      });
      return v;
    };
    const one = await openDevice(device("o1", [["Inbox", 1], ["Legendaries", 3], ["Gifts", 5]], [["Inbox", 10], ["Inbox", 10], ["Inbox", 10], ["Gifts", 30]]));
    const two = await openDevice(device("o2", [["Hoenn", 2], ["Kanto", 4]], [["Hoenn", 5], ["Kanto", 20], ["Hoenn", 40]]));
    for (const d of [one, two]) {
      await signIn(d.page, x.email);
      await synced(d.page, x);
    }
    // Device one takes device two's records at its next start.
    const again = await restartDevice(one);
    await synced(again.page, x);
    const shown = async (p: Page) => {
      await nav(p, "Vault").click();
      const tabs = p.locator(".lm-vault-box-tab");
      const boxes: string[] = [];
      const grids: string[][] = [];
      for (let i = 0; i < await tabs.count(); i++) {
        await tabs.nth(i).click();
        boxes.push(await tabs.nth(i).locator(".lm-vault-box-tab-name").innerText());
        grids.push(await p.locator(".lm-grid .lm-slot-name").allInnerTexts());
      }
      return { boxes, grids, stored: (await storedDoc(p)).entries.map((e) => e.id) };
    };
    const onOne = await shown(again.page);
    expect(onOne.boxes).toEqual(["Inbox", "Hoenn", "Legendaries", "Kanto", "Gifts"]);
    // Newest first in a box; a box sent in one moment in its slot order.
    expect(onOne.grids[0]).toEqual(["O10", "O11", "O12"]);
    expect(await shown(two.page)).toEqual(onOne);
  }, long);
});
