import { deflateSync } from "node:zlib";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  GEN3_MARKER_KEY,
  LEGACY_VAULT_KEY,
  MSG_RECORDS_DROPPED,
  MSG_RECORDS_TWICE,
  MSG_SAVE_FAILED,
  MSG_STORAGE_FULL,
  MSG_UNREADABLE_KEPT,
  MSG_UNREADABLE_OLDER_SHOWN,
  MSG_WRITES_BLOCKED,
  UNREADABLE_KEY_PREFIX,
  VAULT_KEY,
  addToVault,
  clearVault,
  configureVaultStore,
  loadVault,
  markTransferred,
  removeFromVault,
  saveVault,
  setVaultChangeListener,
  setVaultErrorReporter,
  unreadableVaultCopies,
} from "../../src/vault/store";
import type { VaultDocument } from "../../src/vault/types";
import { type TestStorage, boxMon, freshStore, quotaError, refuseKey, source, storedJsonText } from "./fixtures";

let storage: TestStorage;
let reports: string[];
const stored = (key = VAULT_KEY) => (key === VAULT_KEY ? storedJsonText(localStorage.getItem(key)) : localStorage.getItem(key));
const storedDoc = () => JSON.parse(stored()!) as VaultDocument;
const backups = () =>
  Object.keys(localStorage)
    .filter((k) => k.startsWith(UNREADABLE_KEY_PREFIX))
    .map((k) => localStorage.getItem(k));

function entryText(id: string, boxId: string, over: Record<string, unknown> = {}) {
  return {
    boxId,
    source: source(),
    speciesId: 25,
    displayName: "PIKACHU",
    otName: "ASH",
    personality: 7,
    nature: "Hardy",
    experience: 10,
    moves: [],
    ivs: null,
    evs: null,
    id,
    addedAt: 5,
    ...over,
  };
}

const packedText = (json: string) => "zlib:" + deflateSync(Buffer.from(json)).toString("base64");

function storeDoc(doc: unknown) {
  localStorage.setItem(VAULT_KEY, typeof doc === "string" ? doc : JSON.stringify(doc));
}

beforeEach(() => {
  storage = freshStore();
  reports = [];
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("reading the stored vault", () => {
  it("creates and writes one Inbox on a new device, and writes the marker at the next read", () => {
    const doc = loadVault();
    expect(doc).toEqual({ version: 2, boxes: [{ id: "id-1", name: "Inbox", createdAt: expect.any(Number) }], entries: [] });
    expect(stored()).toBe(JSON.stringify(doc));
    expect(stored(GEN3_MARKER_KEY)).toBeNull();

    storage.writes = [];
    expect(loadVault()).toEqual(doc);
    expect(storage.writes).toEqual([GEN3_MARKER_KEY]);
    expect(stored(GEN3_MARKER_KEY)).toMatch(/^\d+$/);
  });

  it("gives a stored document without boxes a new Inbox at every read without writing it", () => {
    storeDoc({ version: 2, boxes: [], entries: [] });
    const a = loadVault().boxes;
    const b = loadVault().boxes;
    expect(a.map((x) => x.name)).toEqual(["Inbox"]);
    expect(a[0].id).not.toBe(b[0].id);
    expect(storage.writes).not.toContain(VAULT_KEY);
  });

  it("keeps the stored text exactly: key order, null versus absent, unknown fields", () => {
    const text =
      '{"version":2,"extra":{"a":1},"boxes":[{"id":"b1","name":"Inbox","createdAt":1,"color":"red"}],' +
      '"entries":[{"boxId":"b1","source":{"fileName":"red.sav","gameName":"Pokemon Red","trainerName":"RED",' +
      '"trainerId":null,"slotType":"party","boxIndex":null,"slotId":1},"speciesId":25,"ivs":null,"evs":null,' +
      '"id":"e1","addedAt":3,"future":[1,2]}]}';
    storeDoc(text);
    expect(markTransferred("e1")).toBe(true);
    expect(stored()).toBe(text.replace('"future":[1,2]}', '"future":[1,2],"transferred":true}'));
  });

  it("moves orphan entries to the first box and says so", () => {
    storeDoc({
      version: 2,
      boxes: [{ id: "b1", name: "Main", createdAt: 1 }, { id: "b2", name: "Two", createdAt: 2 }],
      entries: [entryText("e1", "gone"), entryText("e2", "b2"), entryText("e3", "also-gone")],
    });
    expect(loadVault().entries.map((e) => e.boxId)).toEqual(["b1", "b2", "b1"]);
    expect(storedDoc().entries.map((e) => e.boxId)).toEqual(["b1", "b2", "b1"]);
    expect(console.log).toHaveBeenCalledWith('Rehomed 2 orphan vault entries to "Main".');
  });

  it("never fails when the first box's name has no text form", () => {
    // Possible after a replace import of a hand-edited file: boxes are kept as they stand.
    storeDoc({ version: 2, boxes: [{ id: "b1", name: { toString: 0 }, createdAt: 1 }], entries: [entryText("e1", "gone")] });
    expect(() => loadVault()).not.toThrow();
    expect(storedDoc().entries.map((e) => e.boxId)).toEqual(["b1"]);
    expect(console.log).toHaveBeenCalledWith('Rehomed 1 orphan vault entries to "{"toString":0}".');
  });

  it.each([
    ["absent", null],
    ["not JSON (kept aside first)", "{oops"],
  ])("migrates a legacy list into a new Inbox when the document is %s", (_label, v2) => {
    if (v2 !== null) storeDoc(v2);
    const legacy = JSON.stringify([{ id: "a", speciesId: 1 }, { id: "b", speciesId: 4 }, { id: "c", speciesId: 7 }]);
    localStorage.setItem(LEGACY_VAULT_KEY, legacy);
    const doc = loadVault();
    expect(doc.boxes.map((b) => b.name)).toEqual(["Inbox"]);
    expect(doc.entries).toEqual([
      { id: "a", speciesId: 1, boxId: doc.boxes[0].id },
      { id: "b", speciesId: 4, boxId: doc.boxes[0].id },
      { id: "c", speciesId: 7, boxId: doc.boxes[0].id },
    ]);
    expect(storedDoc()).toEqual(doc);
    expect(stored(LEGACY_VAULT_KEY)).toBe(legacy);
  });

  it("gives legacy entries without an id their own, so removing one keeps the others", () => {
    localStorage.setItem(LEGACY_VAULT_KEY, JSON.stringify([{ speciesId: 1 }, { id: "", speciesId: 4 }, { id: "c", speciesId: 7 }]));
    const ids = loadVault().entries.map((e) => e.id);
    expect(ids[2]).toBe("c");
    expect(new Set(ids).size).toBe(3);
    expect(ids.every((id) => typeof id === "string" && id !== "")).toBe(true);
    expect(removeFromVault(ids[0])).toBe(true);
    expect(loadVault().entries.map((e) => e.speciesId)).toEqual([4, 7]);
  });
});

describe("the one-time generation-3 species repair", () => {
  const seed = (entries: unknown[]) =>
    storeDoc({ version: 2, boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }], entries });

  it("converts internal numbers of generation-3 entries only", () => {
    const rows: [string | undefined, number, number][] = [
      ["Pokemon Emerald", 304, 276],
      ["Pokemon FireRed", 411, 358],
      ["Pokemon Leaf Green", 277, 252],
      ["Pokemon Emerald", 25, 25],
      ["Pokemon Omega Ruby", 300, 300],
      ["Pokemon Alpha Sapphire", 304, 304],
      ["Pokemon Platinum", 304, 304],
      [undefined, 304, 304],
    ];
    seed(rows.map(([game, species], i) => entryText(`e${i}`, "b1", { speciesId: species, source: game === undefined ? undefined : source({ gameName: game }) })));
    const expected = rows.map(([, , after]) => after);
    expect(loadVault().entries.map((e) => e.speciesId)).toEqual(expected);
    expect(storedDoc().entries.map((e) => e.speciesId)).toEqual(expected);
    expect(stored(GEN3_MARKER_KEY)).toMatch(/^\d+$/);
    expect(console.log).toHaveBeenCalledWith("Migrated 3 Gen 3 vault entries from internal IDs to national dex.");
  });

  it("never runs twice, also over entries added later", () => {
    // A converter that changes every number it is given shows any second run.
    configureVaultStore({ gen3ToNational: (i) => i - 20 });
    seed([entryText("e1", "b1", { speciesId: 380 })]);
    expect(loadVault().entries[0].speciesId).toBe(360);
    storeDoc({ ...storedDoc(), entries: [...storedDoc().entries, entryText("e2", "b1", { speciesId: 304 })] });
    expect(loadVault().entries.map((e) => e.speciesId)).toEqual([360, 304]);
    expect(loadVault().entries.map((e) => e.speciesId)).toEqual([360, 304]);
  });

  it("is undone when the repaired document cannot be written, and runs again at the next read", () => {
    seed([entryText("e1", "b1", { speciesId: 304 })]);
    const before = stored();
    storage.refuse = refuseKey(VAULT_KEY, quotaError, 1);
    expect(loadVault().entries[0].speciesId).toBe(304);
    expect(stored()).toBe(before);
    expect(stored(GEN3_MARKER_KEY)).toBeNull();
    expect(loadVault().entries[0].speciesId).toBe(276);
    expect(loadVault().entries[0].speciesId).toBe(276);
    expect(stored(GEN3_MARKER_KEY)).toMatch(/^\d+$/);
  });

  it.each([
    ["the marker cannot be written", () => { storage.refuse = refuseKey(GEN3_MARKER_KEY, quotaError, 1); }],
    ["the reference data is not loaded", () => configureVaultStore({ gen3ToNational: () => { throw new Error("core.wasm is not loaded"); } })],
  ])("waits for a later read when %s", (_label, breakIt) => {
    seed([entryText("e1", "b1", { speciesId: 304 })]);
    const before = stored();
    breakIt();
    expect(loadVault().entries[0].speciesId).toBe(304);
    expect(stored()).toBe(before);
    expect(stored(GEN3_MARKER_KEY)).toBeNull();
    storage.refuse = null;
    configureVaultStore({ gen3ToNational: (i) => (i === 304 ? 276 : null) });
    expect(loadVault().entries[0].speciesId).toBe(276);
  });
});

describe("a stored vault that cannot be read", () => {
  it.each([
    ["not JSON", "{not json", null, 0, MSG_UNREADABLE_KEPT],
    ["JSON null", "null", null, 0, MSG_UNREADABLE_KEPT],
    ["lists of the wrong kind", '{"boxes":{},"entries":5}', null, 0, MSG_UNREADABLE_KEPT],
    ["no entries field", '{"boxes":[]}', null, 0, MSG_UNREADABLE_KEPT],
    ["a legacy list with a non-record element", "[1,2", "[1,{}]", 1, MSG_UNREADABLE_OLDER_SHOWN],
    ["a packed text cut short", packedText('{"version":2,"boxes":[],"entries":[]}').slice(0, 20), null, 0, MSG_UNREADABLE_KEPT],
    ["a packed text that holds no document", packedText("[1,2]"), '[{"id":"a"}]', 1, MSG_UNREADABLE_OLDER_SHOWN],
  ])("%s: kept under a new key, a vault shown, one report that says which", (_label, text, legacy, entries, message) => {
    if (legacy) localStorage.setItem(LEGACY_VAULT_KEY, legacy);
    storeDoc(text);
    const doc = loadVault();
    expect(doc.entries).toHaveLength(entries);
    expect(backups()).toEqual([text]);
    expect(storedDoc()).toEqual(doc);
    loadVault();
    setVaultErrorReporter((m) => reports.push(m));
    expect(reports).toEqual([message]);
    expect(unreadableVaultCopies().map((c) => c.text)).toEqual([text]);
  });

  it("never overwrites an earlier copy", () => {
    localStorage.setItem(UNREADABLE_KEY_PREFIX + "1700000000000", "older");
    storeDoc("garbage");
    loadVault();
    expect(backups().sort()).toEqual(["garbage", "older"]);
  });

  const b1 = { id: "b1", name: "Inbox", createdAt: 1 };
  it.each<[string, unknown[], unknown[], string[], string[], string[]]>([
    ["elements that are not records", [1, b1], [null, entryText("e1", "b1"), "x"], ["b1"], ["e1"], [MSG_RECORDS_DROPPED]],
    // A build that paged the cloud by offset could store a row twice.
    ["a second record under an id, the first kept", [b1, { ...b1, name: "Again" }],
      [entryText("e1", "b1"), entryText("e2", "b1"), entryText("e1", "b1", { nickname: "SECOND" })], ["b1"], ["e1", "e2"], [MSG_RECORDS_TWICE]],
    ["both", [b1], [entryText("e1", "b1"), 7, entryText("e1", "b1")], ["b1"], ["e1"], [MSG_RECORDS_DROPPED, MSG_RECORDS_TWICE]],
  ])("leaves out %s after keeping a copy, and says so once", (_label, boxes, entries, boxIds, entryIds, said) => {
    const text = JSON.stringify({ version: 2, boxes, entries });
    storeDoc(text);
    setVaultErrorReporter((m) => reports.push(m));
    const doc = loadVault();
    expect(doc.boxes.map((b) => b.id)).toEqual(boxIds);
    expect(doc.entries.map((e) => e.id)).toEqual(entryIds);
    expect(doc.boxes[0].name).toBe("Inbox");
    expect(doc.entries[0]).not.toHaveProperty("nickname", "SECOND");
    expect(backups()).toEqual([text]);
    expect(unreadableVaultCopies().map((c) => c.text)).toEqual([text]);
    expect(storedDoc()).toEqual(doc);
    loadVault();
    expect(reports).toEqual(said);
  });

  it.each([
    ["the copy cannot be written", "{broken", () => { storage.refuse = (k) => (k.startsWith(UNREADABLE_KEY_PREFIX) ? quotaError() : undefined); }],
    ["the copy of a partly readable vault cannot be written", '{"boxes":[1],"entries":[]}', () => { storage.refuse = (k) => (k.startsWith(UNREADABLE_KEY_PREFIX) ? quotaError() : undefined); }],
    ["local storage cannot be read", "{broken", () => { storage.failReads = true; }],
  ])("writes nothing for the session when %s", (_label, text, breakIt) => {
    storeDoc(text);
    breakIt();
    setVaultErrorReporter((m) => reports.push(m));
    const listener = vi.fn();
    setVaultChangeListener(listener);
    expect(() => loadVault()).not.toThrow();
    storage.refuse = null;
    storage.failReads = false;
    expect(addToVault(boxMon(), source())).toEqual({ status: "failed" });
    expect(stored()).toBe(text);
    expect(listener).not.toHaveBeenCalled();
    expect(reports).toEqual([MSG_WRITES_BLOCKED, MSG_WRITES_BLOCKED]);
  });

  it("lets the user clear the vault after all", () => {
    storeDoc("{broken");
    storage.refuse = (k) => (k.startsWith(UNREADABLE_KEY_PREFIX) ? quotaError() : undefined);
    loadVault();
    localStorage.setItem(LEGACY_VAULT_KEY, "[{}]");
    const doc = clearVault();
    expect(doc.entries).toEqual([]);
    expect(storedDoc()).toEqual(doc);
    expect(stored(LEGACY_VAULT_KEY)).toBeNull();
  });
});

describe("writing the vault and its two hooks", () => {
  const doc: VaultDocument = { version: 2, boxes: [{ id: "b", name: "Inbox", createdAt: 1 }], entries: [] };

  it("writes compact JSON and calls the change listener once", () => {
    const listener = vi.fn();
    setVaultChangeListener(listener);
    expect(saveVault(doc)).toBe(true);
    expect(stored()).toBe(JSON.stringify(doc));
    expect(listener).toHaveBeenCalledTimes(1);
    setVaultChangeListener(null);
    saveVault(doc);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a quota error", quotaError, MSG_STORAGE_FULL],
    ["an error naming storage", () => new Error("Storage is disabled"), MSG_STORAGE_FULL],
    ["any other error", () => new Error("boom"), MSG_SAVE_FAILED],
  ])("reports %s once, keeps the stored text and calls no listener", (_label, err, message) => {
    storeDoc('{"version":2,"boxes":[],"entries":[]}');
    storage.refuse = refuseKey(VAULT_KEY, err);
    const listener = vi.fn();
    setVaultChangeListener(listener);
    setVaultErrorReporter((m) => reports.push(m));
    expect(saveVault(doc)).toBe(false);
    expect(reports).toEqual([message]);
    expect(listener).not.toHaveBeenCalled();
    expect(stored()).toBe('{"version":2,"boxes":[],"entries":[]}');
    expect(console.error).toHaveBeenCalledWith("Failed to write vault:", expect.anything());
  });

  it("never stores two records under one id: the write is refused and reported, the stored text kept", () => {
    expect(saveVault(doc)).toBe(true);
    const e = entryText("e1", "b") as unknown as VaultDocument["entries"][number];
    setVaultErrorReporter((m) => reports.push(m));
    for (const twice of [{ ...doc, entries: [e, { ...e, nickname: "TWIN" }] }, { ...doc, boxes: [doc.boxes[0], doc.boxes[0]] }]) {
      expect(saveVault(twice)).toBe(false);
      expect(stored()).toBe(JSON.stringify(doc));
    }
    expect(reports).toEqual([MSG_SAVE_FAILED, MSG_SAVE_FAILED]);
  });

  it("keeps messages until a reporter is registered, and survives a reporter that throws", () => {
    storage.refuse = refuseKey(VAULT_KEY);
    saveVault(doc);
    saveVault(doc);
    setVaultErrorReporter(() => { throw new Error("toast broke"); });
    expect(saveVault(doc)).toBe(false);
    setVaultErrorReporter(null);
    saveVault(doc);
    setVaultErrorReporter((m) => reports.push(m));
    expect(reports).toEqual([MSG_STORAGE_FULL]);
  });
});
