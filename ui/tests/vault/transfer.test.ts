import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  VAULT_KEY,
  addToVault,
  exportVault,
  importVault,
  loadVault,
  saveVault,
} from "../../src/vault/store";
import { IMPORT_NOT_EXPORT, IMPORT_NOT_JSON } from "../../src/vault/transfer";
import type { VaultDocument, VaultEntry } from "../../src/vault/types";
import { type TestStorage, boxMon, freshStore, gbMon, source } from "./fixtures";

let storage: TestStorage;
const stored = () => localStorage.getItem(VAULT_KEY);

function entry(id: string, boxId: string, over: Partial<VaultEntry> = {}): VaultEntry {
  return { boxId, source: source(), speciesId: 25, otName: "ASH", personality: 1, nature: "Hardy", experience: 0, moves: [], id, addedAt: 1, ...over } as VaultEntry;
}

function seed(doc: Partial<VaultDocument>) {
  saveVault({ version: 2, boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }], entries: [], ...doc });
}

beforeEach(() => {
  storage = freshStore();
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("exporting", () => {
  it("is the stored document as two-space JSON with its characters kept", () => {
    seed({ entries: [entry("e1", "b1", { nickname: "Nidoran♀", transferred: true })] });
    const text = exportVault();
    expect(text).toBe(JSON.stringify(loadVault(), null, 2));
    expect(text.startsWith('{\n  "version": 2,\n  "boxes": [\n    {\n      "id": "b1",')).toBe(true);
    expect(text).toContain('"nickname": "Nidoran♀"');
    expect(text).toContain('"moves": [],');
    expect(text.endsWith("}")).toBe(true);
  });

  it("imported back into the same vault by merge adds nothing", () => {
    seed({ boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }, { id: "b2", name: "Two", createdAt: 2 }] });
    addToVault(boxMon(), source(), "b2");
    addToVault(gbMon(), source({ fileName: "red.sav" }));
    const text = exportVault();
    const before = stored();
    expect(importVault(text, "merge")).toEqual({ ok: true, addedBoxes: 0, addedEntries: 0 });
    expect(stored()).toBe(before);
  });
});

describe("importing", () => {
  it.each([
    ["an empty text", "", IMPORT_NOT_JSON],
    ["a text that breaks off", "{", IMPORT_NOT_JSON],
    ["a list", "[]", IMPORT_NOT_EXPORT],
    ["null", "null", IMPORT_NOT_EXPORT],
    ["no entries", '{"boxes":[]}', IMPORT_NOT_EXPORT],
    ["boxes that are no list", '{"boxes":{},"entries":[]}', IMPORT_NOT_EXPORT],
  ])("refuses %s and writes nothing", (_label, text, error) => {
    seed({});
    storage.writes = [];
    for (const mode of ["replace", "merge"] as const) {
      expect(importVault(text, mode)).toEqual({ ok: false, error, addedBoxes: 0, addedEntries: 0 });
    }
    expect(storage.writes).toEqual([]);
  });

  it("replace with no boxes keeps the entries in one new Inbox", () => {
    seed({ entries: [entry("old", "b1")] });
    const file = { boxes: [], entries: [entry("e1", "x"), entry("e2", "y", { personality: 2 })] };
    expect(importVault(JSON.stringify(file), "replace")).toEqual({ ok: true, addedBoxes: 0, addedEntries: 2 });
    const doc = loadVault();
    expect(doc.boxes.map((b) => b.name)).toEqual(["Inbox"]);
    expect(doc.entries.map((e) => [e.id, e.boxId])).toEqual([["e1", doc.boxes[0].id], ["e2", doc.boxes[0].id]]);
  });

  it("replace keeps only records with a text id, once each", () => {
    const file = {
      boxes: [1, { id: "b1", name: "A", createdAt: 1 }, { id: "b1", name: "again", createdAt: 2 }, { name: "no id" }],
      entries: [entry("e1", "b1"), entry("e1", "b1", { personality: 9 }), { ...entry("", "b1") }, "x", entry("e2", "b1", { personality: 2 })],
    };
    expect(importVault(JSON.stringify(file), "replace")).toEqual({ ok: true, addedBoxes: 1, addedEntries: 2 });
    const doc = loadVault();
    expect(doc.boxes).toEqual([{ id: "b1", name: "A", createdAt: 1 }]);
    expect(doc.entries.map((e) => [e.id, e.personality])).toEqual([["e1", 1], ["e2", 2]]);
  });

  it("merge appends new boxes and entries, keeping their fields, and homes entries of unknown boxes", () => {
    seed({ entries: [entry("v1", "b1", { personality: 1 })] });
    const file = {
      boxes: [{ id: "b1", name: "Renamed?", createdAt: 9 }, { id: "f1", name: "From file", createdAt: 3, extra: true }],
      entries: [
        entry("f-a", "f1", { personality: 2, transferred: true }),
        entry("f-b", "nowhere", { personality: 3 }),
        entry("f-c", "b1", { personality: 1, speciesId: 26 }), // the same creature in the merge's eyes
      ],
    };
    expect(importVault(JSON.stringify(file), "merge")).toEqual({ ok: true, addedBoxes: 1, addedEntries: 2 });
    const doc = loadVault();
    expect(doc.boxes).toEqual([{ id: "b1", name: "Inbox", createdAt: 1 }, { id: "f1", name: "From file", createdAt: 3, extra: true }]);
    expect(doc.entries.map((e) => [e.id, e.boxId])).toEqual([["v1", "b1"], ["f-a", "f1"], ["f-b", "b1"]]);
    expect(doc.entries[1]).toEqual(file.entries[0]);
  });

  it("merge adds entries of one file that share an identity, but never an id twice", () => {
    seed({ entries: [entry("v1", "b1", { personality: 1 })] });
    const file = {
      boxes: [{ id: "n", name: "N", createdAt: 1 }, { id: "n", name: "N again", createdAt: 2 }, 1],
      entries: [
        entry("f1", "n", { personality: 5 }),
        entry("f2", "n", { personality: 5 }),
        entry("v1", "n", { personality: 6 }), // a vault id with another identity
        entry("f1", "n", { personality: 7 }), // an id the file already used
      ],
    };
    expect(importVault(JSON.stringify(file), "merge")).toEqual({ ok: true, addedBoxes: 1, addedEntries: 2 });
    const doc = loadVault();
    expect(doc.boxes.map((b) => b.name)).toEqual(["Inbox", "N"]);
    expect(doc.entries.map((e) => e.id)).toEqual(["v1", "f1", "f2"]);
  });

  it("merge takes an entry without a source as one from no file", () => {
    seed({ entries: [entry("v1", "b1", { personality: 1 }), { ...entry("v2", "b1", { personality: 2 }), source: undefined } as unknown as VaultEntry] });
    const bare = { ...entry("f1", "b1", { personality: 3 }), source: undefined };
    const sameAsV2 = { ...entry("f2", "b1", { personality: 2 }), source: undefined };
    expect(importVault(JSON.stringify({ boxes: [], entries: [bare, sameAsV2] }), "merge")).toEqual({ ok: true, addedBoxes: 0, addedEntries: 1 });
    expect(loadVault().entries.map((e) => e.id)).toEqual(["v1", "v2", "f1"]);
  });

  it("merge never fails over identity fields of the wrong kind, in the file or in the vault", () => {
    // JSON can make an object that has no text form: its toString is not a function.
    const odd = { toString: 0 };
    const hostile = [
      entry("h1", "b1", { personality: odd as unknown as number }),
      entry("h2", "b1", { otName: odd as unknown as string }),
      entry("h3", "b1", { nature: "—", moves: [{ id: odd as unknown as number, pp: 1 }] }),
    ];
    // A replace keeps such entries as they stand; later merges must still work.
    expect(importVault(JSON.stringify({ boxes: [], entries: hostile }), "replace")).toMatchObject({ ok: true, addedEntries: 3 });
    expect(importVault(JSON.stringify({ boxes: [], entries: [entry("f1", "x", { personality: 9 })] }), "merge"))
      .toEqual({ ok: true, addedBoxes: 0, addedEntries: 1 });
    const again = hostile.map((e) => ({ ...e, id: `again-${e.id}` }));
    expect(importVault(JSON.stringify({ boxes: [], entries: again }), "merge")).toEqual({ ok: true, addedBoxes: 0, addedEntries: 0 });
    expect(loadVault().entries.map((e) => e.id)).toEqual(["h1", "h2", "h3", "f1"]);
  });

  it("merge tells Game Boy creatures of one trainer apart", () => {
    const red = source({ fileName: "red.sav", gameName: "Pokemon Red" });
    // Different creatures of one trainer in Red can share the personality value and trainer.
    const mons = [gbMon({ experience: 100 }), gbMon({ experience: 200 }), gbMon({ experience: 300 })];
    for (const m of mons) addToVault(m, red);
    const file = exportVault();
    seed({});
    addToVault(mons[1], red);
    expect(importVault(file, "merge")).toMatchObject({ ok: true, addedEntries: 2 });
    expect(loadVault().entries.map((e) => e.experience).sort()).toEqual([100, 200, 300]);
  });
});
