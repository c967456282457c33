// Reads of the whole cloud copy while another device writes it, in Chromium against the local
// backend: a device that follows the account and one that starts during a long push each end
// with the cloud's set exactly, never a creature twice; and a vault stored with a creature twice
// by an earlier build is read with one of them. The following devices' poll runs on a clock the
// test moves on.
import { describe, expect, it } from "vitest";
import type { Page, Request } from "playwright-core";
import {
  account, backendUrl, button, cloudEntryIds, named, nav, openDevice, ownIds, ready, seen, settingsRow, shownIn, signIn, slow, status,
  storedDoc, synced, toasts, useCloudHarness, vaultOf, watchStatus,
} from "./cloud-harness";

useCloudHarness();

const pollMs = 60_000;
const ids = async (p: Page) => (await storedDoc(p)).entries.map((e) => e.id);
const twice = (list: string[]) => list.filter((x, i) => list.indexOf(x) !== i);

// The page's requests to the service still unanswered. A device's clock moves on only while it
// has none: the jump would also pass their deadlines, and the retry waits on that clock.
function requestsInFlight(p: Page): () => number {
  const open = new Set<Request>();
  p.on("request", (r) => { if (r.url().startsWith(backendUrl)) open.add(r); });
  p.on("requestfinished", (r) => open.delete(r));
  p.on("requestfailed", (r) => open.delete(r));
  return () => open.size;
}
async function minuteLater(p: Page, inFlight: () => number) {
  await expect.poll(inFlight, slow).toBe(0);
  await p.clock.fastForward(pollMs);
}

describe.runIf(ready)("reading the cloud while another device writes it", () => {
  it("5,000 creatures pushed by A while B follows and C starts: B and C never hold one twice and end with the cloud's set", async () => {
    const x = await account("pages");
    const b = await openDevice(named("pb", 10), { fakeClock: true });
    const bBusy = requestsInFlight(b.page);
    await watchStatus(b.page);
    await b.page.reload();
    await signIn(b.page, x.email);
    await synced(b.page, x);
    const signedIn = `Signed in as ${x.email}`;

    // A signs in with 5,000 creatures of its own: its first sync writes them one by one.
    const a = await openDevice(vaultOf("pa", 5000));
    await signIn(a.page, x.email);
    await expect.poll(() => status(a.page), slow).toMatch(/^Syncing vault… [\d,]+ of 5,001$/);

    // B follows at every poll while A writes; C starts once B has followed once. A few rounds:
    // each moves B's clock a minute, and an hour of them outlives B's access token.
    let c: Awaited<ReturnType<typeof openDevice>> | null = null;
    let cBusy = () => 0;
    let rounds = 0;
    while (rounds < 5 && (await status(a.page)) !== signedIn) {
      const from = (await seen(b.page)).length;
      await minuteLater(b.page, bBusy);
      // Followed: a merge ran and ended, or there was nothing to take.
      await expect.poll(async () => {
        if ((await status(b.page)) !== signedIn) return false;
        if ((await seen(b.page)).slice(from).some((s) => s.title.startsWith("Syncing"))) return true;
        return JSON.stringify((await ids(b.page)).sort()) === JSON.stringify(await ownIds(x));
      }, slow).toBe(true);
      expect(twice(await ids(b.page))).toEqual([]);
      rounds++;
      if (rounds === 1) {
        c = await openDevice(undefined, { fakeClock: true });
        cBusy = requestsInFlight(c.page);
        await signIn(c.page, x.email);
      }
    }
    // Both reads happened during the push.
    expect(rounds).toBeGreaterThan(1);
    await expect.poll(() => status(a.page), { timeout: 300_000 }).toBe(signedIn);
    await synced(a.page, x);
    expect(await cloudEntryIds(x.email)).toHaveLength(5010);

    for (const [d, busy] of [[b, bBusy], [c!, cBusy]] as const) {
      await minuteLater(d.page, busy);
      await synced(d.page, x);
      expect(twice(await ids(d.page))).toEqual([]);
      expect(await ids(d.page)).toHaveLength(5010);
    }
  }, 400_000);
});

describe.runIf(ready)("a vault stored with a creature twice", () => {
  it("is read with one of them, the stored text kept aside in Settings, said once, and the cloud gets one row", async () => {
    const x = await account("twice");
    const v = named("tw", 3);
    const doubled = { ...v, entries: [...v.entries, { ...v.entries[1], nickname: "AGAIN", displayName: "AGAIN" }] };
    const d = await openDevice();
    await watchStatus(d.page);
    await d.page.evaluate((text) => localStorage.setItem("lumivarrent.vault.v2", text), JSON.stringify(doubled));
    await d.page.reload();
    expect(await shownIn(d.page, "Inbox")).toEqual(["TW0", "TW1", "TW2"]);
    expect((await ids(d.page)).sort()).toEqual(v.entries.map((e) => e.id).sort());
    const kept = await d.page.evaluate(() =>
      Object.keys(localStorage).filter((k) => k.startsWith("lumivarrent.vault.v2.unreadable.")).map((k) => localStorage.getItem(k)));
    expect(kept).toEqual([JSON.stringify(doubled)]);
    await expect.poll(() => toasts(d.page)).toEqual(["The stored vault held some Pokémon twice; one of each is kept, and a copy of the stored vault was kept."]);

    await nav(d.page, "Settings").click();
    await expect.poll(() => settingsRow(d.page, "Unreadable vault copy").count()).toBe(1);
    await button(d.page, "Close settings").click();
    await signIn(d.page, x.email);
    await synced(d.page, x);
    expect((await cloudEntryIds(x.email)).sort()).toEqual(v.entries.map((e) => e.id).sort());
  }, 120_000);
});
