// Two devices of one player, both open, in Chromium against the local backend: one removes a
// creature or a box, the other, before its poll has told it, changes the same record. The removal
// stands on every device and in the cloud, and the device that changed it says so once. The
// devices' poll runs on a clock the test moves on.
import { describe, expect, it } from "vitest";
import {
  account, answer, button, cloudRows, id, moveNamed, named, openBox, openDevice, ready, removeNamed, shownIn, signIn, signedInDevice,
  slow, storedDoc, synced, tabs, toasts, useCloudHarness, watchStatus,
} from "./cloud-harness";

useCloudHarness();

const long = 150_000;
const pollMs = 60_000;
const told = (p: Parameters<typeof toasts>[0]) => toasts(p).then((all) => all.filter((t) => t.endsWith("was removed on another device.")));

describe.runIf(ready)("a removal another device has not heard of yet", () => {
  it("a creature removed on A2 and then moved on A1, and a box deleted on A2 and then renamed on A1, stay removed everywhere; A1 says so once each", async () => {
    const x = await account("stale");
    const v = named("st", 3);
    Object.assign(v.entries[0], { displayName: "WEEDLE", nickname: "WEEDLE" });
    v.boxes.push({ id: id("st-kanto"), name: "Kanto", createdAt: 1_700_000_000_001 }, { id: id("st-johto"), name: "Johto", createdAt: 1_700_000_000_002 });
    const weedle = v.entries[0].id;
    const a1 = await openDevice(v, { fakeClock: true });
    await watchStatus(a1.page);
    await a1.page.reload();
    await signIn(a1.page, x.email);
    await synced(a1.page, x);
    const a2 = await signedInDevice(x, undefined, { fakeClock: true });

    await removeNamed(a2.page, "WEEDLE");
    await expect.poll(async () => (await cloudRows(x.email)).entries.some((e) => e.id === weedle), slow).toBe(false);
    // A1 has not followed yet: it still shows WEEDLE, and the player moves it.
    expect(await shownIn(a1.page, "Inbox")).toEqual(["ST1", "ST2", "WEEDLE"]);
    await moveNamed(a1.page, "WEEDLE", "Inbox", "Kanto");
    await expect.poll(() => told(a1.page), slow).toEqual(["WEEDLE was removed on another device."]);
    await synced(a1.page, x);
    expect(await shownIn(a1.page, "Kanto")).toEqual([]);
    expect((await storedDoc(a1.page)).entries.map((e) => e.id)).not.toContain(weedle);

    // The same for a box: deleted on A2, renamed on A1 before it heard.
    await openBox(a2.page, "Johto");
    await button(a2.page, "Delete").click();
    await answer(a2.page, 'Delete "Johto"?');
    await expect.poll(async () => (await cloudRows(x.email)).boxes.map((b) => b.name).sort(), slow).toEqual(["Inbox", "Kanto"]);
    await openBox(a1.page, "Johto");
    await button(a1.page, "Rename").click();
    await answer(a1.page, "Rename box:", "Johto 2");
    await expect.poll(() => told(a1.page), slow).toEqual(["WEEDLE was removed on another device.", 'The box "Johto 2" was removed on another device.']);
    await synced(a1.page, x);
    expect(await tabs(a1.page)).toEqual(["Inbox", "Kanto"]);

    // Both devices follow their polls; nothing comes back, and nothing is said again.
    for (const d of [a1, a2]) {
      await d.page.clock.fastForward(pollMs);
      await synced(d.page, x);
      expect(await tabs(d.page)).toEqual(["Inbox", "Kanto"]);
      expect(await shownIn(d.page, "Inbox")).toEqual(["ST1", "ST2"]);
    }
    const rows = await cloudRows(x.email);
    expect([rows.boxes.map((b) => b.name).sort(), rows.entries.map((e) => e.data.nickname).sort()]).toEqual([["Inbox", "Kanto"], ["ST1", "ST2"]]);
    expect(await told(a1.page)).toEqual(["WEEDLE was removed on another device.", 'The box "Johto 2" was removed on another device.']);
  }, long);
});
