// Signing out while the service answers nothing, and the next account on the same device, in
// Chromium against the local backend: sign-out answers at once and is over within a request's
// deadline, and what the first account did here during the stall stays that account's.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  account, answer, button, cloudRows, id, moveNamed, named, nav, openDevice, openSettings, ownIds, putVault, ready, settingsRow, signIn,
  slow, stall, stallDeadlines, status, storedDoc, synced, toast, useCloudHarness, withDeadlines, type Account,
} from "./cloud-harness";

useCloudHarness();

const long = 150_000;
const asked = "Some changes have not reached your cloud copy yet. Sign out anyway?";

// From here on: when "Sign out" was first pressed, when the control first said it works, when a
// question first showed, how many questions showed, and every toast.
interface Seen { pressed: number; busy: number; asked: number; questions: number; toasts: string[] }
async function watchSignOut(p: Page) {
  await p.evaluate(() => {
    const seen: Seen = { pressed: 0, busy: 0, asked: 0, questions: 0, toasts: [] };
    (window as unknown as { signOutSeen: typeof seen }).signOutSeen = seen;
    const questions = new WeakSet<Element>();
    document.addEventListener("click", (e) => {
      if (!seen.pressed && (e.target as Element).closest("button")?.textContent === "Sign out") seen.pressed = performance.now();
    }, true);
    new MutationObserver(() => {
      const now = performance.now();
      if (!seen.busy && [...document.querySelectorAll("button")].some((b) => b.textContent === "Signing out…" && b.disabled)) seen.busy = now;
      for (const q of document.querySelectorAll(".lm-modal-question")) {
        if (questions.has(q) || !seen.pressed) continue;
        questions.add(q);
        seen.questions++;
        seen.asked ||= now;
      }
      const said = document.querySelector(".lm-toast")?.textContent ?? "";
      if (said && seen.toasts[seen.toasts.length - 1] !== said) seen.toasts.push(said);
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  });
}
const signOutSeen = (p: Page) => p.evaluate(() => (window as unknown as { signOutSeen: Seen }).signOutSeen);

// "Sign out" pressed twice, as a hurried player does; answers when "Signed out." showed, in ms
// from the first press. The second press neither asks again nor presses what took its place.
async function signOutTwice(p: Page, confirm: boolean) {
  const from = Date.now();
  await button(p, "Sign out").dblclick();
  if (confirm) await answer(p, asked);
  await expect.poll(() => toast(p).innerText(), slow).toBe("Signed out.");
  const took = Date.now() - from;
  await expect.poll(() => settingsRow(p, "Not signed in").count()).toBe(1);
  expect(await p.locator(".lm-modal-auth").count()).toBe(0);
  return took;
}

// Two creatures, in a box of their own, in an exported vault file.
function addedFile() {
  const v = named("hn", 2);
  v.boxes[0].name = "Offline";
  v.entries.forEach((e, i) => { e.nickname = e.displayName = ["STARAPTOR", "EMPOLEON"][i]; e.personality = 900 + i; });
  return { name: "added.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(v)) };
}

const entryIdsOf = async (who: Account) => (await ownIds(who)).sort();

describe.runIf(ready)("signing out while the service answers nothing", () => {
  it("a move held on its way and two creatures added behind it stay the account's: kept aside from the next account, counted, and sent at its next sign-in", async () => {
    const [x, y] = [await account("hox"), await account("hoy")];
    const seed = named("ho", 2);
    seed.boxes.push({ id: id("ho-kanto"), name: "Kanto", createdAt: 1_700_000_000_001 });
    // The next account has a vault of its own, from another device.
    const theirs = named("hy", 1);
    await putVault(y, theirs);
    const a = await openDevice(seed);
    await withDeadlines(a);
    await signIn(a.page, x.email);
    await synced(a.page, x);

    await watchSignOut(a.page);
    const release = await stall(a.page, ["/rest/v1/**"], true);
    const moving = a.page.waitForRequest((r) => r.method() === "PATCH" && r.url().includes("/rest/v1/vault_entries"));
    await moveNamed(a.page, "HO0", "Inbox", "Kanto");
    await moving;
    await a.page.locator(".lm-vault-toolbar input[type=file]").setInputFiles(addedFile());
    const q = a.page.locator(".lm-modal-question");
    await expect.poll(() => q.innerText()).toContain("Replace existing vault? Click Cancel to merge instead.");
    await q.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => toast(a.page).innerText()).toBe("Imported 2 Pokémon into 1 box.");
    const mine = (await storedDoc(a.page)).entries.map((e) => e.id).sort();
    expect(mine).toHaveLength(4);

    await openSettings(a.page);
    const took = await signOutTwice(a.page, true);
    const seen = await signOutSeen(a.page);
    expect(seen.busy).toBeGreaterThanOrEqual(seen.pressed);
    expect(seen.busy - seen.pressed).toBeLessThan(1000);
    expect(seen.asked).toBeGreaterThanOrEqual(seen.pressed);
    // The pending changes get half a second to go out before the question.
    expect(seen.asked - seen.pressed).toBeLessThan(2000);
    expect(seen.questions).toBe(1);
    expect(took).toBeLessThan(stallDeadlines.request);
    await button(a.page, "Close settings").click();

    // The held requests go through late (the move reaches the first account), then the next
    // account signs in here.
    await release();
    await signIn(a.page, y.email);
    await synced(a.page, y);
    await expect.poll(async () => (await signOutSeen(a.page)).toasts, slow)
      .toContain("This device held another account's vault: its 4 Pokémon stay with that account and come back when it signs in here again.");
    const yRows = await cloudRows(y.email);
    expect(yRows.entries.map((e) => e.id).sort()).toEqual(theirs.entries.map((e) => e.id).sort());
    expect(yRows.boxes.map((b) => b.name)).toEqual(["Inbox"]);
    expect((await storedDoc(a.page)).entries.map((e) => e.id)).toEqual(theirs.entries.map((e) => e.id));
    await nav(a.page, "Vault").click();
    expect(await a.page.locator(".lm-grid .lm-slot-name", { hasText: /STARAPTOR|EMPOLEON|HO0/ }).count()).toBe(0);

    // The first account again: all four on the device and in its cloud, the move included.
    await openSettings(a.page);
    await button(a.page, "Sign out").click();
    await expect.poll(() => toast(a.page).innerText()).toBe("Signed out.");
    await button(a.page, "Close settings").click();
    await signIn(a.page, x.email);
    await synced(a.page, x);
    expect(await entryIdsOf(x)).toEqual(mine);
    const xRows = await cloudRows(x.email);
    const kanto = xRows.boxes.find((b) => b.name === "Kanto")!;
    expect(xRows.entries.find((e) => e.data.nickname === "HO0")!.box_id).toBe(kanto.id);
    expect(xRows.boxes.map((b) => b.name).sort()).toEqual(["Inbox", "Kanto", "Offline"]);
  }, long);

  it("with nothing unsent, and the account's check held, signs out at once, without a question", async () => {
    const x = await account("hos");
    const a = await openDevice(named("hs", 1), { fakeClock: true });
    await withDeadlines(a);
    await signIn(a.page, x.email);
    await synced(a.page, x);
    await watchSignOut(a.page);
    await stall(a.page, ["/rest/v1/**", "/auth/v1/**"], true);
    // The minute's check of the account goes out and gets no answer.
    await a.page.clock.fastForward(60_000);
    await expect.poll(() => status(a.page), slow).toBe("Sync error: Can't reach the server — will retry");
    await openSettings(a.page);
    const took = await signOutTwice(a.page, false);
    const seen = await signOutSeen(a.page);
    expect(seen.busy).toBeGreaterThanOrEqual(seen.pressed);
    expect(seen.busy - seen.pressed).toBeLessThan(1000);
    expect(seen.questions).toBe(0);
    expect(took).toBeLessThan(stallDeadlines.request);
    expect((await storedDoc(a.page)).entries).toHaveLength(1);
    // The second click of a double press on "Sign out" finds "Sign in / up" in its place when
    // the sign-out was quicker than the press: it opens nothing; a press of its own does.
    const signInUp = button(a.page, "Sign in / up");
    await signInUp.dispatchEvent("click", { detail: 2 });
    expect(await a.page.locator(".lm-modal-auth").count()).toBe(0);
    await signInUp.click();
    await expect.poll(() => a.page.locator(".lm-modal-auth").count()).toBe(1);
  }, long);
});
