import { describe, expect, it } from "vitest";
import { ABSENT, makeSyncBaseline, mergeWithCloud, pendingCount, removedElsewhere, splitOwned, stateOf, uncertain, withRecords, type SyncBaseline } from "../../src/cloud/merge";
import type { VaultBox, VaultDocument, VaultEntry } from "../../src/vault/types";

const box: VaultBox = { id: "box", name: "Party", createdAt: 1_700_000_000_000 };
const entry = (nickname: string): VaultEntry => ({ id: "x", boxId: "box", nickname, speciesId: 25, addedAt: 1_700_000_000_000 }) as unknown as VaultEntry;
const doc = (entries: VaultEntry[], boxes: VaultBox[] = [box]): VaultDocument => ({ version: 2, boxes, entries });

describe("the merge against the last confirmed baseline", () => {
  it("without a stored baseline unites both sides and deletes nothing; a given-away entry still leaves", () => {
    const mine = { ...entry("MINE"), id: "mine" };
    const both = { ...entry("DEVICE"), id: "both" };
    const gave = { ...entry("GAVE"), id: "gave" };
    const cloudOnly = { ...entry("CLOUD"), id: "cloud" };
    const merged = mergeWithCloud(doc([mine, both, gave]), { boxes: [box], entries: [{ ...both, nickname: "CLOUD" }, cloudOnly] }, null, new Set(["gave"]));
    // All added at one time: the device's order stands, the cloud's one placed by id.
    expect(merged.entries.map((e) => [e.id, e.nickname])).toEqual([["mine", "MINE"], ["both", "DEVICE"], ["cloud", "CLOUD"]]);
  });

  it("after a request whose answer was lost, either state the cloud may be in counts as unchanged", () => {
    const b = entry("BASE");
    const sent = entry("SENT");
    // A delete that may or may not have arrived, then an undo on the device.
    const afterDelete: SyncBaseline = { boxesById: new Map([["box", stateOf(box)]]), entriesById: new Map([["x", uncertain(stateOf(b), ABSENT)]]) };
    expect(mergeWithCloud(doc([b]), { boxes: [box], entries: [] }, afterDelete).entries).toEqual([b]);
    expect(mergeWithCloud(doc([]), { boxes: [box], entries: [b] }, afterDelete).entries).toEqual([]);
    // A write that may have arrived; the device went back to the old text since.
    const afterWrite: SyncBaseline = { boxesById: new Map([["box", stateOf(box)]]), entriesById: new Map([["x", uncertain(stateOf(b), stateOf(sent))]]) };
    expect(mergeWithCloud(doc([b]), { boxes: [box], entries: [sent] }, afterWrite).entries).toEqual([b]);
    // Such a row is pending until a push confirms it.
    expect(pendingCount(doc([b]), afterWrite)).toBe(1);
  });

  it.each<[string, "B" | "D" | null, "B" | "C" | null, boolean, "B" | "C" | "D" | null, boolean]>([
    // name, device, cloud, in the baseline, device after, named as removed elsewhere
    ["removed elsewhere, unchanged here: it leaves quietly", "B", null, true, null, false],
    ["removed elsewhere, changed here since: the removal reached the cloud first and stands", "D", null, true, null, true],
    ["made here, never in the cloud: it stays, to be written", "D", null, false, "D", false],
    ["changed on both sides: the cloud's text", "D", "C", true, "C", false],
    ["changed here only: the device's text", "D", "B", true, "D", false],
  ])("settles one record: %s", (_name, device, cloudSide, known, after, named) => {
    const as = (side: "B" | "C" | "D") => entry(side);
    const base: SyncBaseline = makeSyncBaseline(known ? [as("B")] : [], [box]);
    const mine = doc(device ? [as(device)] : []);
    const merged = mergeWithCloud(mine, { boxes: [box], entries: cloudSide ? [as(cloudSide)] : [] }, base);
    expect(merged.entries.map((e) => e.nickname)).toEqual(after ? [after] : []);
    expect(removedElsewhere(mine, merged, base).entries.map((e) => e.nickname)).toEqual(named ? [device] : []);
  });

  it("never gives one id twice, whichever side holds it twice", () => {
    const a = { ...entry("A"), id: "a" };
    const b = { ...entry("B"), id: "b" };
    for (const base of [null, makeSyncBaseline([a], [box])]) {
      const merged = mergeWithCloud(doc([a, a]), { boxes: [box, box], entries: [b, a, b, { ...b, nickname: "B2" }] }, base);
      expect(merged.boxes.map((x) => x.id)).toEqual(["box"]);
      expect(merged.entries.map((e) => [e.id, e.nickname])).toEqual([["a", "A"], ["b", "B"]]);
    }
    expect(withRecords(doc([a]), { boxes: [box], entries: [b, b, a] }).entries.map((e) => e.id)).toEqual(["a", "b"]);
  });

  it("gives every device one order of boxes and entries, the one a device already has for what it made itself", () => {
    const at = (id: string, addedAt: number, slotId: number, boxId = "kanto") =>
      ({ ...entry(id), id, boxId, addedAt, source: { boxIndex: 0, slotId } }) as unknown as VaultEntry;
    // Device 1 made Kanto, then Hoenn, and sent three creatures of a save box in one moment (their
    // ids in no particular order); device 2 made Gifts between the two and two creatures.
    const one = doc([at("z", 100, 1), at("a", 100, 2), at("m", 100, 3), at("late", 300, 1, "hoenn")], [
      { id: "kanto", name: "Kanto", createdAt: 10 }, { id: "hoenn", name: "Hoenn", createdAt: 30 },
    ]);
    const two = doc([at("early", 50, 4, "gifts"), at("b", 100, 2, "gifts")], [{ id: "gifts", name: "Gifts", createdAt: 20 }]);
    const order = (d: VaultDocument) => [d.boxes.map((b) => b.name), d.entries.map((e) => e.id)];
    // Alone, device 1 keeps its order: the batch in slot order, not by id.
    expect(order(mergeWithCloud(one, { boxes: [], entries: [] }, null))).toEqual(order(one));
    const onOne = mergeWithCloud(one, two, null);
    const onTwo = mergeWithCloud(two, one, null);
    expect(order(onOne)).toEqual([["Kanto", "Gifts", "Hoenn"], ["early", "z", "a", "b", "m", "late"]]);
    expect(order(onTwo)).toEqual(order(onOne));
  });

  it("keeps the order a device shows, whatever the boxes' creation times, and places what arrives by them", () => {
    // A vault file's boxes, made long before, imported after this device's Inbox; another device
    // made Johto since.
    const boxes = (made: [string, number][]) => made.map(([id, createdAt]) => ({ id, name: id, createdAt }));
    const device = doc([{ ...entry("A"), boxId: "inbox" }], boxes([["inbox", 900], ["kanto", 10], ["hoenn", 30]]));
    const cloud = { boxes: boxes([["hoenn", 30], ["inbox", 900], ["johto", 20], ["kanto", 10], ["sinnoh", 950]]), entries: device.entries };
    const names = (d: VaultDocument) => d.boxes.map((b) => b.id);
    expect(names(mergeWithCloud(device, cloud, null))).toEqual(["inbox", "kanto", "johto", "hoenn", "sinnoh"]);
    const known = makeSyncBaseline(device.entries, device.boxes);
    expect(names(mergeWithCloud(device, cloud, known))).toEqual(["inbox", "kanto", "johto", "hoenn", "sinnoh"]);
    // A device that holds nothing yet takes the one order.
    expect(names(mergeWithCloud(doc([], []), cloud, null))).toEqual(["kanto", "johto", "hoenn", "inbox", "sinnoh"]);
  });

  it("drops an unused default box when the cloud has boxes", () => {
    const inbox: VaultBox = { id: "fresh", name: "Inbox", createdAt: 5 };
    const used: VaultBox = { id: "used", name: "Inbox", createdAt: 6 };
    const kept = { ...entry("K"), id: "k", boxId: "used" };
    const cloudBoxes = [box, { ...box, id: "second", name: "Second" }];
    const merged = mergeWithCloud(doc([kept], [inbox, used]), { boxes: cloudBoxes, entries: [] }, null);
    expect(merged.boxes.map((b) => b.id)).toEqual(["used", "box", "second"]);
    // An empty cloud keeps it: it is the account's first box.
    expect(mergeWithCloud(doc([], [inbox]), { boxes: [], entries: [] }, null).boxes).toEqual([inbox]);
  });
});

describe("another account's records when an account signs in", () => {
  it("leave the device: as synced they stay in that account's cloud, changed ones are kept aside; the device's own stay", () => {
    const synced = { ...entry("SYNCED"), id: "synced" };
    const edited = { ...entry("EDITED"), id: "edited" };
    const lost = { ...entry("LOST"), id: "lost" };
    const own = { ...entry("OWN"), id: "own" };
    const hoenn: VaultBox = { id: "hoenn", name: "Hoenn", createdAt: 2 };
    const removed = { ...entry("REMOVED"), id: "removed" };
    const owner = makeSyncBaseline([synced, { ...edited, nickname: "BEFORE" }, lost, removed], [box, hoenn]);
    // A write of `lost` got no answer.
    owner.entriesById.set("lost", uncertain(stateOf(lost), stateOf({ ...lost, nickname: "SENT" })));
    const renamed = { ...hoenn, name: "Johto" };
    const split = splitOwned(doc([synced, edited, lost, own], [box, renamed]), owner, () => "copy");
    // A box goes aside when it changed, or holds a creature kept aside (so it comes back in it);
    // with them, what the account's baseline knew of them and of the creature removed here since.
    expect(split.aside).toEqual({
      boxes: [box, renamed], entries: [edited, lost],
      known: {
        b: { box: stateOf(box), hoenn: stateOf(hoenn) },
        e: { edited: stateOf({ ...edited, nickname: "BEFORE" }), lost: owner.entriesById.get("lost"), removed: stateOf(removed) },
      },
    });
    expect(split.entriesGone).toBe(3);
    // The owner's box that still holds the device's own creature stays as a copy under a new id.
    expect(split.stays.boxes).toEqual([{ ...box, id: "copy" }]);
    expect(split.stays.entries).toEqual([{ ...own, boxId: "copy" }]);
    // Coming back: the records kept aside join what the device holds, none twice, where a merge
    // places what arrives (added at one time: by id).
    const back = withRecords(split.stays, split.aside);
    expect(back.entries.map((e) => e.id)).toEqual(["edited", "lost", "own"]);
    expect(withRecords(back, split.aside).entries).toHaveLength(3);
  });
});
