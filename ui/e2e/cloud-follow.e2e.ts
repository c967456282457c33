// Devices that stay open, in Chromium against the local backend: one follows what another device
// of the account did within a poll, another account signs in on a device that holds the first
// one's vault, a long first sync says how far it is, and a server out of reach reads in plain
// words. The devices' poll runs on a clock the test moves on, so a minute passes at once.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  account, answer, button, cloudRows, dataOffline, dataOnline, id, moveNamed, named, nav, openBox, openDevice, openSettings,
  putVault, ready, removeNamed, rest, restartDevice, seen, shownIn, signIn, signedInDevice, slow, stamp, status, storedDoc, synced, toast,
  tabs, toasts, useCloudHarness, watchStatus,
} from "./cloud-harness";
import { parseStoredVault } from "../../scripts/lib/stored-vault.mjs";

useCloudHarness();

const long = 150_000;
// The friends-and-trades poll, which also asks whether the account changed.
const pollMs = 60_000;
const unreachable = "Can't reach the server — will retry";

const idsOf = (v: { boxes: { id: string }[]; entries: { id: string }[] }) => JSON.stringify([v.boxes.map((b) => b.id).sort(), v.entries.map((e) => e.id).sort()]);
const cloudIds = async (email: string) => idsOf(await cloudRows(email));

// Inbox with four creatures; Hoenn, Kanto and Johto empty.
function fourBoxes(tag: string) {
  const v = named(tag, 4);
  v.boxes = ["Inbox", "Hoenn", "Kanto", "Johto"].map((name, i) => ({ id: id(`${tag}-${name}`), name, createdAt: 1_700_000_000_000 + i }));
  return v;
}

describe.runIf(ready)("an open device follows the account", () => {
  it("B, left alone, takes what A did at its next poll and shows it at once, Synced only once they agree; what B and A do then keeps it", async () => {
    const x = await account("follow");
    const a = await signedInDevice(x, fourBoxes("fo"), { fakeClock: true });
    const b = await openDevice(undefined, { fakeClock: true });
    await watchStatus(b.page);
    await b.page.reload();
    await signIn(b.page, x.email);
    await synced(b.page, x);
    expect(await shownIn(b.page, "Inbox")).toEqual(["FO0", "FO1", "FO2", "FO3"]);

    // A removes a creature, renames a box, deletes another and moves a creature.
    await removeNamed(a.page, "FO0");
    await button(a.page, "Rename").click();
    await answer(a.page, "Rename box:", "Home");
    await moveNamed(a.page, "FO1", "Home", "Kanto");
    await openBox(a.page, "Johto");
    await button(a.page, "Delete").click();
    await answer(a.page, 'Delete "Johto"?');
    await expect.poll(async () => {
      const rows = await cloudRows(x.email);
      return [rows.boxes.map((r) => r.name).sort(), rows.entries.map((e) => e.data.nickname).sort(), rows.entries.find((e) => e.id === id("fo-e1"))?.box_id];
    }, slow).toEqual([["Hoenn", "Home", "Kanto"], ["FO1", "FO2", "FO3"], id("fo-Kanto")]);
    const account1 = await cloudIds(x.email);

    // B still shows what it had until its poll comes round; then its screen shows all four.
    await b.page.waitForTimeout(1500);
    expect(await tabs(b.page)).toEqual(["Inbox", "Hoenn", "Kanto", "Johto"]);
    const before = (await seen(b.page)).length;
    await b.page.clock.fastForward(pollMs);
    await expect.poll(() => tabs(b.page), slow).toEqual(["Home", "Hoenn", "Kanto"]);
    // The box on screen changed under the player's eyes, without a click.
    expect((await b.page.locator(".lm-grid .lm-slot-name").allInnerTexts()).sort()).toEqual(["FO2", "FO3"]);
    expect(await shownIn(b.page, "Home")).toEqual(["FO2", "FO3"]);
    expect(await shownIn(b.page, "Kanto")).toEqual(["FO1"]);
    await synced(b.page, x);
    // Every "Synced" since the poll came round was with the account's vault on the device.
    const since = (await seen(b.page)).slice(before);
    expect(since.some((s) => s.title.startsWith("Syncing"))).toBe(true);
    for (const s of since.filter((s) => s.title === `Signed in as ${x.email}`)) expect(idsOf(parseStoredVault(s.stored))).toBe(account1);

    // B moves a creature: the one A removed does not come back.
    await moveNamed(b.page, "FO2", "Home", "Hoenn");
    await expect.poll(async () => (await cloudRows(x.email)).entries.find((e) => e.id === id("fo-e2"))?.box_id, slow).toBe(id("fo-Hoenn"));
    // B deletes Hoenn; A follows, and renames what it shows.
    await openBox(b.page, "Hoenn");
    await button(b.page, "Delete").click();
    await answer(b.page, 'Delete "Hoenn"?');
    await expect.poll(async () => (await cloudRows(x.email)).boxes.map((r) => r.name).sort(), slow).toEqual(["Home", "Kanto"]);
    await a.page.clock.fastForward(pollMs);
    await expect.poll(() => tabs(a.page), slow).toEqual(["Home", "Kanto"]);
    await openBox(a.page, "Kanto");
    await button(a.page, "Rename").click();
    await answer(a.page, "Rename box:", "Kanto 2");
    await expect.poll(async () => (await cloudRows(x.email)).boxes.map((r) => r.name).sort(), slow).toEqual(["Home", "Kanto 2"]);
    await b.page.clock.fastForward(pollMs);
    await expect.poll(() => tabs(b.page), slow).toEqual(["Home", "Kanto 2"]);
    const rows = await cloudRows(x.email);
    expect(rows.entries.map((e) => e.data.nickname).sort()).toEqual(["FO1", "FO2", "FO3"]);
    await synced(a.page, x);
    await synced(b.page, x);
  }, long);
});

describe.runIf(ready)("another account signing in on a device", () => {
  it("sets the first account's creatures aside, saying so once, ends Synced with the second, and gives all of them back at the first one's next sign-in", async () => {
    const [one, three] = await Promise.all([account("acct1"), account("acct3")]);
    await putVault(three, named("tr", 2));
    const d = await signedInDevice(one, named("on", 13));
    const account1 = await cloudRows(one.email);
    await openSettings(d.page);
    await button(d.page, "Sign out").click();
    await expect.poll(() => toast(d.page).innerText()).toBe("Signed out.");
    await button(d.page, "Close settings").click();
    await watchStatus(d.page);
    await d.page.reload();

    await signIn(d.page, three.email);
    await synced(d.page, three);
    await d.page.waitForTimeout(1500);
    // Said once, after the sign-in's own words.
    expect(await toasts(d.page)).toEqual([
      "Signed in. Syncing your vault…",
      "This device held another account's vault: its 13 Pokémon stay with that account and come back when it signs in here again.",
    ]);
    expect((await storedDoc(d.page)).entries.map((e) => e.id).sort()).toEqual([id("tr-e0"), id("tr-e1")]);
    expect((await seen(d.page)).filter((s) => s.title.startsWith("Sync error"))).toEqual([]);
    expect(await cloudRows(one.email)).toEqual(account1);

    await openSettings(d.page);
    await button(d.page, "Sign out").click();
    await expect.poll(() => toast(d.page).innerText()).toBe("Signed out.");
    await button(d.page, "Close settings").click();
    await signIn(d.page, one.email);
    await synced(d.page, one);
    expect((await storedDoc(d.page)).entries.map((e) => e.id).sort()).toEqual(Array.from({ length: 13 }, (_, i) => id(`on-e${i}`)).sort());
    expect(await cloudRows(one.email)).toEqual(account1);
    expect((await cloudRows(three.email)).entries.map((e) => e.id).sort()).toEqual([id("tr-e0"), id("tr-e1")]);
  }, long);
});

describe.runIf(ready)("what the status says", () => {
  it("a first sync of 1,000 creatures names the count sent as it goes, and ends Synced", async () => {
    const x = await account("progress");
    const d = await openDevice(named("pg", 1000));
    await watchStatus(d.page);
    await d.page.reload();
    await signIn(d.page, x.email);
    await openSettings(d.page);
    const hint = d.page.locator(".lm-settings-row", { has: d.page.locator(".lm-settings-label", { hasText: "Cloud sync" }) }).locator(".lm-settings-hint");
    await expect.poll(() => hint.innerText(), slow).toMatch(/^Syncing your vault… [1-9][\d,]* of 1,001$/);
    await expect.poll(() => d.page.locator(".lm-sync-badge").innerText(), { timeout: 120_000 }).toBe("Synced");
    await synced(d.page, x);
    const counts = (await seen(d.page)).map((s) => /^Syncing vault… ([\d,]+) of 1,001$/.exec(s.title)?.[1]).filter((n) => n !== undefined).map((n) => Number(n!.replace(/,/g, "")));
    expect(counts.length).toBeGreaterThan(10);
    expect(counts).toEqual([...counts].sort((m, n) => m - n));
    expect(counts[counts.length - 1]).toBe(1001);
  }, long);

  it("a server out of reach reads in plain words in the status and in Friends & Trades, with every record that waits counted", async () => {
    const [x, y] = await Promise.all([account("outx"), account("outy")]);
    for (const who of [x, y]) await rest(who, "PATCH", `profiles?id=eq.${who.userId}`, { username: `o_${stamp()}` });
    const [lo, hi] = x.userId < y.userId ? [x.userId, y.userId] : [y.userId, x.userId];
    await rest(y, "POST", "friendships", { user_a: lo, user_b: hi, requester_id: y.userId, status: "pending" });
    const v = fourBoxes("ou");
    let a = await signedInDevice(x, v);
    // The dialog read its lists; then the network goes.
    await nav(a.page, "Friends").click();
    const social = a.page.locator(".lm-modal-social");
    const accept = social.getByRole("button", { name: "Accept" });
    await expect.poll(() => accept.count(), slow).toBe(1);
    await dataOffline(a.context);
    await accept.click();
    await expect.poll(() => social.locator(".lm-auth-error").innerText(), slow).toBe("Can't reach the server — check your connection and try again.");
    await social.getByRole("button", { name: "Close" }).click();

    // A start with the service out of reach: a box renamed and a creature moved both wait.
    a = await restartDevice(a);
    await expect.poll(() => status(a.page), slow).toBe(`Sync error: ${unreachable}`);
    await openBox(a.page, "Hoenn");
    await button(a.page, "Rename").click();
    await answer(a.page, "Rename box:", "Renamed offline");
    await moveNamed(a.page, "OU0", "Inbox", "Kanto");
    await expect.poll(() => status(a.page), slow).toBe(`Sync error: ${unreachable} · 2 records not synced yet`);
    await openSettings(a.page);
    expect(await a.page.locator(".lm-settings-hint", { hasText: "Sync error" }).innerText()).toBe(`Sync error: ${unreachable} · 2 records not synced yet`);
    await dataOnline(a.context);
    await expect.poll(() => a.page.locator(".lm-sync-badge").innerText(), { timeout: 90_000 }).toBe("Synced");
    await synced(a.page, x);
    expect((await cloudRows(x.email)).boxes.map((r) => r.name).sort()).toEqual(["Inbox", "Johto", "Kanto", "Renamed offline"]);
  }, long);
});
