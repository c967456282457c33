import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fallbackRecordId, platformRecordId } from "../../src/vault/ids";
import { duplicateKey, isTransferredInVault } from "../../src/vault/operations";
import {
  MSG_IMPORT_TOO_LARGE,
  MSG_MERGE_TOO_LARGE,
  MSG_STORAGE_FULL,
  VAULT_KEY,
  addToVault,
  createBox,
  deleteBox,
  importVault,
  loadVault,
  markTransferred,
  moveToBox,
  removeFromVault,
  renameBox,
  saveVault,
  setVaultChangeListener,
  setVaultErrorReporter,
  snapshotVault,
} from "../../src/vault/store";
import type { VaultDocument, VaultEntry } from "../../src/vault/types";
import { type TestStorage, boxMon, freshStore, gbMon, partyMon, refuseKey, source, storedJsonText } from "./fixtures";

let storage: TestStorage;
const storedDoc = () => JSON.parse(storedJsonText(localStorage.getItem(VAULT_KEY))!) as VaultDocument;

function vaultWithBoxes(...names: string[]) {
  saveVault({ version: 2, boxes: names.map((name, i) => ({ id: `b${i + 1}`, name, createdAt: i })), entries: [] });
}

beforeEach(() => {
  storage = freshStore();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("adding a creature", () => {
  type Row = [string, ReturnType<typeof boxMon>, string, ReturnType<typeof boxMon>, string, "added" | "duplicate"];
  const rows: Row[] = [
    ["the same creature from the same file", boxMon(), "a.sav", boxMon(), "a.sav", "duplicate"],
    ["the same creature from another file", boxMon(), "a.sav", boxMon(), "b.sav", "added"],
    ["equal personality, species and trainer, other moves", boxMon(), "a.sav", boxMon({ moves: [] , experience: 5 }), "a.sav", "duplicate"],
    ["a trainer name differing in case", boxMon(), "a.sav", boxMon({ otName: "Ash" }), "a.sav", "added"],
    ["another species with the same personality", boxMon(), "a.sav", boxMon({ speciesId: 26 }), "a.sav", "added"],
    ["Game Boy: same trainer and species, other experience", gbMon(), "red.sav", gbMon({ experience: 1001 }), "red.sav", "added"],
    ["Game Boy: same experience, other moves", gbMon(), "red.sav", gbMon({ moves: [{ id: 33, label: "Tackle", pp: 35 }] }), "red.sav", "added"],
    ["Game Boy: same moves in another order", gbMon(), "red.sav", gbMon({ moves: [...gbMon().moves].reverse() }), "red.sav", "added"],
    ["Game Boy: identical records (a clone)", gbMon(), "red.sav", gbMon({ slotId: 9 }), "red.sav", "duplicate"],
  ];
  it.each(rows)("%s", (_label, first, firstFile, second, secondFile, expected) => {
    const a = addToVault(first, source({ fileName: firstFile }));
    expect(a.status).toBe("added");
    const b = addToVault(second, source({ fileName: secondFile }));
    expect(b.status).toBe(expected);
    if (a.status === "added" && b.status === "duplicate") expect(b.existing).toEqual(a.entry);
    expect(loadVault().entries).toHaveLength(expected === "added" ? 2 : 1);
  });

  it("never matches an entry without a source", () => {
    const entry = { ...(addToVault(boxMon(), source()) as { entry: VaultEntry }).entry } as Partial<VaultEntry>;
    delete entry.source;
    saveVault({ ...loadVault(), entries: [entry as VaultEntry] });
    expect(addToVault(boxMon(), source()).status).toBe("added");
  });

  it.each([
    ["an existing box", "b2", "b2"],
    ["a box that does not exist", "nope", "b1"],
    ["an empty id", "", "b1"],
    ["no id", undefined, "b1"],
  ])("into %s lands in the right box", (_label, boxId, expected) => {
    vaultWithBoxes("Inbox", "Second");
    const r = addToVault(boxMon(), source(), boxId);
    expect(r.status === "added" && r.entry.boxId).toBe(expected);
  });

  it("stores the fields of a party creature in order, and a box creature without battle fields", () => {
    const party = addToVault(partyMon(), source({ slotType: "party", boxIndex: null }));
    const box = addToVault(boxMon({ personality: 99 }), source());
    const [p, b] = storedDoc().entries;
    const head = ["boxId", "source", "speciesId", "displayName", "nickname", "nature", "heldItemId", "experience", "otName",
      "personality", "abilitySlot", "isHiddenAbility", "heldItemLabel", "friendship", "isEgg", "isBadEgg", "isShiny", "moves"];
    const battle = ["level", "currentHp", "maxHp", "attack", "defense", "speed", "spAttack", "spDefense"];
    expect(Object.keys(p)).toEqual([...head, ...battle, "ivs", "evs", "id", "addedAt"]);
    expect(Object.keys(b)).toEqual([...head, "ivs", "evs", "id", "addedAt"]);
    expect(p.moves).toEqual([{ id: 84, pp: 30 }, { id: 45, pp: 40 }]);
    expect(p.source.boxIndex).toBeNull();
    expect(party.status === "added" && party.entry).toEqual(p);
    expect(box.status === "added" && box.entry).toEqual(b);
  });

  it("stores Game Boy creatures with null IVs and EVs", () => {
    addToVault(gbMon(), source());
    expect(storedJsonText(localStorage.getItem(VAULT_KEY))).toContain('"ivs":null,"evs":null');
  });

  it("badges only entries whose transferred flag is true", () => {
    const e = (addToVault(boxMon(), source()) as { entry: VaultEntry }).entry;
    const key = duplicateKey(boxMon(), "emerald.sav");
    expect(isTransferredInVault(loadVault().entries, key)).toBe(false);
    markTransferred(e.id, false);
    expect(isTransferredInVault(loadVault().entries, key)).toBe(false);
    markTransferred(e.id);
    expect(isTransferredInVault(loadVault().entries, key)).toBe(true);
    expect(isTransferredInVault(loadVault().entries, duplicateKey(boxMon(), "other.sav"))).toBe(false);
  });
});

describe("boxes", () => {
  const pair = "\u{1F3C6}"; // two UTF-16 units
  it.each([
    ["a padded name", "  Ranch  ", "Ranch"],
    ["a name of 50 letters", "x".repeat(50), "x".repeat(40)],
    ["a surrogate pair across the limit", "x".repeat(39) + pair + "y", "x".repeat(39)],
    ["a surrogate pair just inside the limit", "x".repeat(38) + pair + "y", "x".repeat(38) + pair],
    ["spaces only on a vault of three boxes", "   ", "Box 4"],
  ])("createBox with %s", (_label, name, expected) => {
    vaultWithBoxes("Inbox", "B", "C");
    expect(createBox(name)?.name).toBe(expected);
    expect(storedDoc().boxes.map((b) => b.name)).toEqual(["Inbox", "B", "C", expected]);
  });

  it("renameBox keeps the old name for a blank one and still writes; unknown ids change nothing", () => {
    vaultWithBoxes("Inbox", "Old");
    const listener = vi.fn();
    setVaultChangeListener(listener);
    expect(renameBox("b2", "  ")).toEqual({ id: "b2", name: "Old", createdAt: 1 });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(renameBox("b2", " New ")?.name).toBe("New");
    expect(renameBox("zz", "X")).toBeNull();
    expect(listener).toHaveBeenCalledTimes(2);
    expect(storedDoc().boxes.map((b) => b.name)).toEqual(["Inbox", "New"]);
  });

  it("deleteBox refuses the only box, moves entries of the first box to the next, and falls back to the first", () => {
    vaultWithBoxes("Only");
    const listener = vi.fn();
    setVaultChangeListener(listener);
    expect(deleteBox("b1")).toEqual({ ok: false });
    expect(listener).not.toHaveBeenCalled();

    vaultWithBoxes("First", "Second");
    addToVault(boxMon({ personality: 1 }), source(), "b1");
    addToVault(boxMon({ personality: 2 }), source(), "b2");
    expect(deleteBox("b1")).toEqual({ ok: true, fallbackBoxId: "b2" });
    expect(storedDoc().boxes.map((b) => b.id)).toEqual(["b2"]);
    expect(storedDoc().entries.map((e) => e.boxId)).toEqual(["b2", "b2"]);

    vaultWithBoxes("First", "Second");
    const before = localStorage.getItem(VAULT_KEY);
    listener.mockClear();
    expect(deleteBox("none")).toEqual({ ok: true, fallbackBoxId: "b1" });
    expect(localStorage.getItem(VAULT_KEY)).toBe(before);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("moveToBox needs both ids and keeps the entry's place", () => {
    vaultWithBoxes("A", "B");
    const ids = [1, 2, 3].map((p) => (addToVault(boxMon({ personality: p }), source()) as { entry: VaultEntry }).entry.id);
    expect(moveToBox(ids[1], "nope")).toBeNull();
    expect(moveToBox("nope", "b2")).toBeNull();
    expect(moveToBox(ids[1], "b2")?.boxId).toBe("b2");
    expect(storedDoc().entries.map((e) => [e.id, e.boxId])).toEqual([[ids[0], "b1"], [ids[1], "b2"], [ids[2], "b1"]]);
  });
});

describe("removing, marking and snapshots", () => {
  it("markTransferred of an unknown id writes nothing; removeFromVault of one still writes", () => {
    loadVault();
    const listener = vi.fn();
    setVaultChangeListener(listener);
    storage.writes = [];
    expect(markTransferred("nope")).toBe(false);
    expect(storage.writes).not.toContain(VAULT_KEY);
    expect(listener).not.toHaveBeenCalled();
    expect(removeFromVault("nope")).toBe(true);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("removeFromVault drops the entry", () => {
    const ids = [1, 2].map((p) => (addToVault(boxMon({ personality: p }), source()) as { entry: VaultEntry }).entry.id);
    expect(removeFromVault(ids[0])).toBe(true);
    expect(storedDoc().entries.map((e) => e.id)).toEqual([ids[1]]);
  });

  it("snapshotVault is independent of later changes both ways", () => {
    addToVault(boxMon(), source());
    const snap = snapshotVault();
    const text = JSON.stringify(snap);
    addToVault(boxMon({ personality: 5 }), source());
    expect(JSON.stringify(snap)).toBe(text);
    // No one can change it in place, so nothing reaches the stored vault through it.
    expect(() => { snap.entries[0].nickname = "changed"; }).toThrow(TypeError);
    expect(() => { (snap.entries as VaultEntry[]).push(snap.entries[0]); }).toThrow(TypeError);
    expect(loadVault().entries.map((e) => e.nickname)).toEqual(["PIKACHU", "PIKACHU"]);
  });
});

describe("a write that local storage refuses", () => {
  const cases: [string, () => unknown, unknown][] = [
    ["addToVault", () => addToVault(boxMon({ personality: 77 }), source()), { status: "failed" }],
    ["createBox", () => createBox("New"), null],
    ["renameBox", () => renameBox("b2", "Renamed"), null],
    ["moveToBox", () => moveToBox("e1", "b2"), null],
    ["removeFromVault", () => removeFromVault("e1"), false],
    ["markTransferred", () => markTransferred("e1"), false],
    ["deleteBox", () => deleteBox("b2"), { ok: false }],
    // An import words its own refusal in its answer, for the file the user picked.
    ["importVault (replace)", () => importVault(JSON.stringify({ boxes: [], entries: [] }), "replace"),
      { ok: false, error: MSG_IMPORT_TOO_LARGE, addedBoxes: 0, addedEntries: 0 }],
    ["importVault (merge)", () => importVault(JSON.stringify({ boxes: [{ id: "b9", name: "N", createdAt: 1 }], entries: [] }), "merge"),
      { ok: false, error: MSG_MERGE_TOO_LARGE, addedBoxes: 0, addedEntries: 0 }],
  ];
  it.each(cases)("%s answers failure, says why once, notifies nobody and keeps the vault", (label, run, expected) => {
    vaultWithBoxes("Inbox", "Second");
    addToVault(boxMon(), source());
    const doc = loadVault();
    saveVault({ ...doc, entries: [{ ...doc.entries[0], id: "e1" }] });
    const before = localStorage.getItem(VAULT_KEY);
    const reports: string[] = [];
    setVaultErrorReporter((m) => reports.push(m));
    const listener = vi.fn();
    setVaultChangeListener(listener);
    storage.refuse = refuseKey(VAULT_KEY);
    expect(run()).toEqual(expected);
    expect(reports).toEqual(label.startsWith("importVault") ? [] : [MSG_STORAGE_FULL]);
    expect(listener).not.toHaveBeenCalled();
    expect(localStorage.getItem(VAULT_KEY)).toBe(before);
  });
});

describe("record identifiers", () => {
  it("are UUIDs where the platform makes them, else lm- + base-36 time + random tail", () => {
    expect(platformRecordId(0)).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const id = fallbackRecordId(1_700_000_000_000, () => 0.999999);
    expect(id).toBe(`lm-${(1_700_000_000_000).toString(36)}-zzzzzzzz`);
    expect(fallbackRecordId(36, () => 0)).toBe("lm-10-00000000");
  });
});
