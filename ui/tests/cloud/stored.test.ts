// The sync record in IndexedDB (an in-memory implementation of it): moved from the local storage
// of an earlier build, kept whole or with its journal, and its failures told as they are.
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  configureSyncStore, dropMadeHere, dropStoredSync, indexedRecordDatabase, journaledIds, keepMadeHere, loadStoredSync, madeHere, madeHereBy, noteAnswer,
  noteMadeHere, noteRequest, openSyncStore, saveStoredSync, setStoreFailureListener, storeFailure, SYNC_JOURNAL_KEY, SYNC_MADE_KEY, SYNC_STATE_KEY,
} from "../../src/cloud/stored";
import type { SyncBaseline } from "../../src/cloud/merge";

const USER = "user-a";
let factory: IDBFactory;
let told: (string | null)[];

// A page started afresh on the same device: nothing in memory, the same database.
async function startPage() {
  configureSyncStore(indexedRecordDatabase(() => factory));
  setStoreFailureListener((f) => told.push(f && (f.full ? "full" : f.message)));
  await openSyncStore();
}

// Every write handed over so far has ended, and been told of: a read begun after them on the
// same store runs only once they have ended (a fixed wait did not, on a loaded machine).
async function settled() {
  const db = await new Promise<IDBDatabase>((done, fail) => {
    const r = factory.open("lumivarrent");
    r.onsuccess = () => done(r.result);
    r.onerror = () => fail(r.error);
  });
  // A page without IndexedDB made none.
  if (db.objectStoreNames.contains("sync")) await new Promise<void>((done) => {
    const t = db.transaction("sync", "readonly");
    t.objectStore("sync").count();
    t.oncomplete = t.onabort = () => done();
  });
  db.close();
  await new Promise((r) => setTimeout(r, 0));
}
const baselineOf = (entries: Record<string, string>, boxes: Record<string, string> = {}): SyncBaseline =>
  ({ boxesById: new Map(Object.entries(boxes)), entriesById: new Map(Object.entries(entries)) });
const entriesOf = () => Object.fromEntries(loadStoredSync(USER)?.baseline.entriesById ?? []);
const syncKeys = () => Object.keys(localStorage).filter((k) => k.startsWith(SYNC_STATE_KEY)).sort();

beforeEach(() => {
  factory = new IDBFactory();
  told = [];
  localStorage.clear();
});

afterEach(() => {
  setStoreFailureListener(null);
  vi.restoreAllMocks();
});

describe("a record an earlier build left in local storage", () => {
  const earlier = () => {
    localStorage.setItem(SYNC_STATE_KEY, JSON.stringify({ user: USER, boxes: { b1: "sb" }, entries: { e1: "s1", e2: "s2" }, trades: { at: "2026-12-01T00:00:00Z", ids: ["t1"] } }));
    localStorage.setItem(SYNC_JOURNAL_KEY, JSON.stringify({ user: USER, b: {}, e: { e2: "?s2|s2x" } }));
    localStorage.setItem(`${SYNC_JOURNAL_KEY}.1`, JSON.stringify({ user: USER, b: {}, e: { e3: "s3" } }));
    localStorage.setItem("lumivarrent.vault.v2", "the vault");
  };

  it("is read once, leaves local storage, and is what later pages read", async () => {
    earlier();
    await startPage();
    const stored = loadStoredSync(USER)!;
    expect(Object.fromEntries(stored.baseline.entriesById)).toEqual({ e1: "s1", e2: "?s2|s2x", e3: "s3" });
    expect(stored.trades).toEqual({ at: "2026-12-01T00:00:00Z", ids: ["t1"] });
    expect(stored.revision).toBeNull();
    expect(journaledIds(USER)).toEqual({ b: new Set(), e: new Set(["e2", "e3"]) });
    expect(syncKeys()).toEqual([]);
    expect(localStorage.getItem("lumivarrent.vault.v2")).toBe("the vault");
    await startPage();
    expect(entriesOf()).toEqual({ e1: "s1", e2: "?s2|s2x", e3: "s3" });
    expect(told).toEqual([]);
  });

  it("stays in local storage, and is used, when the database refuses it", async () => {
    earlier();
    vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    await startPage();
    expect(entriesOf()).toEqual({ e1: "s1", e2: "?s2|s2x", e3: "s3" });
    expect(syncKeys()).toEqual([SYNC_STATE_KEY, SYNC_JOURNAL_KEY, `${SYNC_JOURNAL_KEY}.1`].sort());
    expect(storeFailure()?.full).toBe(true);
    expect(told).toEqual(["full"]);
  });
});

describe("the record in the database", () => {
  it("keeps the state with its revision, the notes after it, and drops the notes with the next whole write", async () => {
    await startPage();
    saveStoredSync(USER, baselineOf({ e1: "s1" }), null, 7);
    for (let i = 0; i < 40; i++) noteRequest(USER, "e", `n${i}`, `?-|x${i}`);
    noteAnswer(USER, "e", "n39", `x39`);
    noteRequest(USER, "e", "n40", "?-|x40");
    await settled();
    await startPage();
    const seen = loadStoredSync(USER)!;
    expect(seen.revision).toBe(7);
    expect(seen.baseline.entriesById.get("n39")).toBe("x39");
    expect(seen.baseline.entriesById.size).toBe(42);
    expect(journaledIds(USER)!.e.size).toBe(41);
    saveStoredSync(USER, seen.baseline, null, 8);
    await settled();
    await startPage();
    expect(journaledIds(USER)).toBeNull();
    expect(loadStoredSync(USER)!.baseline.entriesById.size).toBe(42);
    expect(told).toEqual([null, null]);
  });

  it("a whole write that is refused leaves the last state and every note since in place, and says so until one is kept", async () => {
    await startPage();
    saveStoredSync(USER, baselineOf({ e1: "s1" }), null, 1);
    noteRequest(USER, "e", "e2", "?-|s2");
    await settled();
    const put = IDBObjectStore.prototype.put;
    const refusal = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
      if (key === SYNC_STATE_KEY) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      return put.call(this, value, key);
    });
    saveStoredSync(USER, baselineOf({ e1: "s1", e2: "s2" }), null, 2);
    noteRequest(USER, "e", "e3", "?-|s3");
    await settled();
    expect(told).toEqual([null, "full"]);
    refusal.mockRestore();
    await startPage();
    expect(entriesOf()).toEqual({ e1: "s1", e2: "?-|s2", e3: "?-|s3" });
    expect(loadStoredSync(USER)!.revision).toBe(1);
    saveStoredSync(USER, baselineOf({ e1: "s1", e2: "s2", e3: "s3" }), null, 3);
    await settled();
    expect(told).toEqual([null, "full", null]);
  });

  it("a drop asked for before the record was read takes effect once it is read", async () => {
    await startPage();
    saveStoredSync(USER, baselineOf({ e1: "s1" }), null, 1);
    await settled();
    configureSyncStore(indexedRecordDatabase(() => factory));
    dropStoredSync();
    await openSyncStore();
    expect(loadStoredSync(USER)).toBeNull();
    await settled();
    await startPage();
    expect(loadStoredSync(USER)).toBeNull();
  });

  it("another account's record is dropped when it is asked for", async () => {
    await startPage();
    saveStoredSync("user-b", baselineOf({ e1: "s1" }), null, 1);
    expect(loadStoredSync(USER)).toBeNull();
    await settled();
    await startPage();
    expect(loadStoredSync("user-b")).toBeNull();
  });

  it("without IndexedDB the record lives in memory and the failure is told", async () => {
    configureSyncStore(indexedRecordDatabase(() => undefined));
    setStoreFailureListener((f) => told.push(f && f.message));
    await openSyncStore();
    saveStoredSync(USER, baselineOf({ e1: "s1" }), null, 1);
    expect(entriesOf()).toEqual({ e1: "s1" });
    await settled();
    expect(told).toEqual(["This web view keeps no IndexedDB.", "This web view keeps no IndexedDB."]);
  });
});

describe("the records made here", () => {
  const idsOf = (user: string) => { const m = madeHere(user); return { b: [...m.b].sort(), e: [...m.e].sort() }; };

  it("noted before the record is read, join what is stored; kept across pages, per account, until settled", async () => {
    await startPage();
    noteMadeHere(USER, { b: ["b1"], e: ["e1"] });
    await settled();
    // The next page: a creature caught while the record is still being read.
    configureSyncStore(indexedRecordDatabase(() => factory));
    noteMadeHere(USER, { b: [], e: ["e2"] });
    noteMadeHere("user-b", { b: [], e: ["x1"] });
    await openSyncStore();
    expect(idsOf(USER)).toEqual({ b: ["b1"], e: ["e1", "e2"] });
    await settled();
    await startPage();
    expect(idsOf(USER)).toEqual({ b: ["b1"], e: ["e1", "e2"] });
    expect(madeHereBy().sort()).toEqual([USER, "user-b"]);
    keepMadeHere(USER, (kind, id) => id === "e2");
    dropMadeHere("user-b");
    await settled();
    await startPage();
    expect(idsOf(USER)).toEqual({ b: [], e: ["e2"] });
    expect(madeHereBy()).toEqual([USER]);
    keepMadeHere(USER, () => false);
    await settled();
    await startPage();
    expect(madeHereBy()).toEqual([]);
    expect(told).toEqual([]);
  });

  it("an earlier build's list moves from local storage, and stays there while the database refuses it", async () => {
    localStorage.setItem(SYNC_MADE_KEY, JSON.stringify({ [USER]: { b: ["b1"], e: ["e1"] } }));
    const put = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    await startPage();
    expect(idsOf(USER)).toEqual({ b: ["b1"], e: ["e1"] });
    expect(localStorage.getItem(SYNC_MADE_KEY)).not.toBeNull();
    expect(told).toEqual(["full"]);
    put.mockRestore();
    await startPage();
    expect(localStorage.getItem(SYNC_MADE_KEY)).toBeNull();
    await startPage();
    expect(idsOf(USER)).toEqual({ b: ["b1"], e: ["e1"] });
  });
});
