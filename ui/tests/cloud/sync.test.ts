import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { addManyToVault, addToVault, clearVault, createBox, loadVault, moveToBox, MSG_STORAGE_FULL, removeFromVault, renameBox, saveVault, setVaultErrorReporter } from "../../src/vault/store";
import type { VaultBox, VaultEntry } from "../../src/vault/types";
import {
  configureSync,
  flushSync,
  followCloud,
  forgetStoredSync,
  hasUnsentChanges,
  hasUnsettledTrades,
  initialSync,
  isoTime,
  noteSessionUser,
  pullAfterTrade,
  pushDebounceMs,
  resetSync,
  retryFirstMs,
  retryMaxMs,
  setSyncNoticeListener,
  setSyncStatusListener,
  setVaultRewriteListener,
  startAutoSync,
  stopAutoSync,
  syncTexts,
  type CloudRows,
  type CompletedTrade,
  type RowResult,
  type TradeMark,
} from "../../src/cloud/sync";
import { boxMon, freshStore, quotaError, refuseKey, source, type TestStorage } from "../vault/fixtures";
import { SYNC_ASIDE_KEY } from "../../src/cloud/aside";
import { VAULT_KEY } from "../../src/vault/store";
import { networkTexts } from "../../src/common/network";
import { configureSyncStore, SYNC_JOURNAL_KEY, SYNC_MADE_KEY, SYNC_STATE_KEY } from "../../src/cloud/stored";
import { quotaRefusal, RecordDouble } from "./record-double";
import { loadCoreForTests } from "../helpers/core";

const USER = "user-a";

type Op = "fetch" | "records" | "trades" | "revision" | "upsertBox" | "upsertEntry" | "updateBox" | "updateEntry" | "deleteBox" | "deleteEntry";
interface Call { op: Op; id: string }

// What the access rules answer a write of a row that another user holds.
const ownedElsewhere = { error: 'new row violates row-level security policy for table "vault_entries"', status: 403 };

// The two vault tables in memory, with failures and held requests on demand. Each user's
// revision rises with every row a write or delete through the double touches, as the database's
// does; a test that changes the maps directly raises it with `touch`.
class CloudDouble implements CloudRows {
  boxes = new Map<string, { userId: string; box: VaultBox }>();
  entries = new Map<string, { userId: string; entry: VaultEntry }>();
  trades: CompletedTrade[] = [];
  revisions = new Map<string, number>();
  touch(userId: string, rows = 1) {
    this.revisions.set(userId, (this.revisions.get(userId) ?? 0) + rows);
  }
  calls: Call[] = [];
  fail: ((op: Op, id: string) => RowResult | undefined) | null = null;
  hold: ((op: Op, id: string) => Promise<void> | undefined) | null = null;

  private async step(op: Op, id: string): Promise<RowResult | undefined> {
    this.calls.push({ op, id });
    await this.hold?.(op, id);
    return this.fail?.(op, id);
  }
  async fetchCloudVault(userId: string) {
    const f = await this.step("fetch", userId);
    if (f?.error) return { boxes: [], entries: [], error: f.error, status: f.status };
    return {
      boxes: [...this.boxes.values()].filter((r) => r.userId === userId).map((r) => structuredClone(r.box)),
      entries: [...this.entries.values()].filter((r) => r.userId === userId).map((r) => structuredClone(r.entry)),
    };
  }
  async fetchCloudRecords(userId: string, boxIds: readonly string[], entryIds: readonly string[]) {
    const f = await this.step("records", [...boxIds, ...entryIds].join(","));
    if (f?.error) return { boxes: [], entries: [], error: f.error, status: f.status };
    const mine = <T>(rows: Map<string, { userId: string } & T>, ids: readonly string[]) => ids.map((id) => rows.get(id)).filter((r) => r?.userId === userId) as T[];
    return {
      boxes: mine<{ box: VaultBox }>(this.boxes, boxIds).map((r) => structuredClone(r.box)),
      entries: mine<{ entry: VaultEntry }>(this.entries, entryIds).map((r) => structuredClone(r.entry)),
    };
  }
  async fetchCompletedTrades(userId: string, since: TradeMark | null) {
    const f = await this.step("trades", userId);
    if (f?.error) return { trades: [], error: f.error, status: f.status };
    const mine = this.trades.filter((t) => t.fromUser === userId || t.toUser === userId)
      .filter((t) => !since || t.completedAt > since.at || (t.completedAt === since.at && !since.ids.includes(t.id)));
    return { trades: [...mine].sort((a, b) => a.completedAt.localeCompare(b.completedAt)) };
  }
  async fetchRevision(userId: string) {
    const f = await this.step("revision", userId);
    if (f?.error) return { revision: 0, error: f.error, status: f.status };
    return { revision: this.revisions.get(userId) ?? 0 };
  }
  // A trade of two entries, done as the backend's procedure does it.
  trade(id: string, from: { user: string; entry: string }, to: { user: string; entry: string }, completedAt: string) {
    const a = this.entries.get(from.entry)!;
    const b = this.entries.get(to.entry)!;
    a.userId = to.user;
    b.userId = from.user;
    this.touch(from.user, 2);
    this.touch(to.user, 2);
    this.trades.push({ id, completedAt, fromUser: from.user, toUser: to.user, fromEntryId: from.entry, toEntryId: to.entry });
  }
  // An upsert makes the row when there is none; an update changes only a row the user holds.
  private async write(op: "upsert" | "update", userId: string, kind: "box" | "entry", record: VaultBox | VaultEntry, time: unknown) {
    if (isoTime(time) === null) return { error: "bad time", unsendable: true };
    const f = await this.step(`${op}${kind === "box" ? "Box" : "Entry"}` as Op, record.id);
    if (f) return f;
    const rows = (kind === "box" ? this.boxes : this.entries) as Map<string, { userId: string }>;
    const held = rows.get(record.id);
    if (op === "update" && held?.userId !== userId) return { rows: 0 };
    if (held && held.userId !== userId) return ownedElsewhere;
    rows.set(record.id, { userId, [kind]: structuredClone(record) });
    this.touch(userId);
    return { rows: 1 };
  }
  upsertCloudBox = (userId: string, box: VaultBox) => this.write("upsert", userId, "box", box, box.createdAt);
  upsertCloudEntry = (userId: string, entry: VaultEntry) => this.write("upsert", userId, "entry", entry, entry.addedAt);
  updateCloudBox = (userId: string, box: VaultBox) => this.write("update", userId, "box", box, box.createdAt);
  updateCloudEntry = (userId: string, entry: VaultEntry) => this.write("update", userId, "entry", entry, entry.addedAt);
  async deleteCloudBox(id: string) {
    const f = await this.step("deleteBox", id);
    if (f) return f;
    const row = this.boxes.get(id);
    this.boxes.delete(id);
    if (row) this.touch(row.userId);
    return { rows: row ? 1 : 0 };
  }
  async deleteCloudEntry(id: string) {
    const f = await this.step("deleteEntry", id);
    if (f) return f;
    const row = this.entries.get(id);
    this.entries.delete(id);
    if (row) this.touch(row.userId);
    return { rows: row ? 1 : 0 };
  }
  writes(): Call[] {
    return this.calls.filter((c) => c.op !== "fetch" && c.op !== "records" && c.op !== "trades" && c.op !== "revision");
  }
  entryIds(): string[] {
    return [...this.entries.keys()].sort();
  }
}

function deferred() {
  let open!: () => void;
  const promise = new Promise<void>((r) => (open = r));
  return { promise, open };
}

let cloud: CloudDouble;
let storage: TestStorage;
let statuses: [string, string | null][];
let record: RecordDouble;
const lastStatus = () => statuses[statuses.length - 1];

function addMon(n: number, boxId?: string): VaultEntry {
  const r = addToVault(boxMon({ personality: 1000 + n, slotId: n }), source({ slotId: n }), boxId);
  if (r.status !== "added") throw new Error("not added");
  return r.entry;
}

async function signIn(userId = USER) {
  noteSessionUser(userId);
  const r = await initialSync(userId);
  // As the session handling does: a failed merge is retried by automatic sync.
  startAutoSync(userId);
  await vi.advanceTimersByTimeAsync(0);
  return r;
}

// Creatures are named in what the player is told as their cards name them.
beforeAll(loadCoreForTests);

beforeEach(() => {
  vi.useFakeTimers();
  storage = freshStore();
  configureSyncStore((record = new RecordDouble()));
  resetSync();
  cloud = new CloudDouble();
  configureSync({ rows: cloud });
  statuses = [];
  setSyncStatusListener((s, m) => statuses.push([s, m]));
});

afterEach(() => {
  resetSync();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the merge at sign-in", () => {
  it("unites both sides in the one order, keeps the device's versions, and pushes device edits the cloud lacks", async () => {
    const inbox = loadVault().boxes[0];
    const mine = addMon(1);
    const shared = addMon(2);
    // The cloud holds an older version of the shared entry and a box and entry of its own.
    cloud.entries.set(shared.id, { userId: USER, entry: { ...shared, nickname: "OLD" } });
    cloud.boxes.set("cloud-box", { userId: USER, box: { id: "cloud-box", name: "Elsewhere", createdAt: 5 } });
    const theirs = { ...shared, id: "cloud-entry", boxId: "cloud-box", personality: 77 };
    cloud.entries.set("cloud-entry", { userId: USER, entry: theirs });
    cloud.entries.set("other-user", { userId: "user-b", entry: { ...shared, id: "other-user" } });

    expect(await signIn()).toEqual({ ok: true });

    const doc = loadVault();
    // Boxes by creation; entries by when they were added, then by their slot, then by id.
    expect(doc.boxes.map((b) => b.id)).toEqual(["cloud-box", inbox.id]);
    expect(doc.entries.map((e) => e.id)).toEqual([mine.id, "cloud-entry", shared.id]);
    expect(doc.entries[2].nickname).toBe(shared.nickname);
    // The first push after the start sends the device's version of the shared entry.
    expect(cloud.entries.get(shared.id)!.entry.nickname).toBe(shared.nickname);
    expect(cloud.writes().filter((c) => c.id === shared.id)).toEqual([{ op: "updateEntry", id: shared.id }]);
    expect(cloud.entryIds()).toEqual(["cloud-entry", mine.id, "other-user", shared.id].sort());
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("a merge this device cannot store is said once while it is tried again, leaves both sides as they were, and goes through once there is room", async () => {
    const mine = addMon(1);
    cloud.entries.set("cloud-entry", { userId: USER, entry: { ...mine, id: "cloud-entry", personality: 77 } });
    const told: string[] = [];
    setVaultErrorReporter((m) => told.push(m));
    const before = JSON.stringify(loadVault());
    storage.refuse = refuseKey(VAULT_KEY);
    expect(await signIn()).toEqual({ ok: false, error: syncTexts.notStored });
    // Its retries, refused alike, say nothing more.
    await vi.advanceTimersByTimeAsync(retryMaxMs * 2);
    expect(cloud.calls.filter((c) => c.op === "fetch").length).toBeGreaterThan(4);
    expect(told).toEqual([MSG_STORAGE_FULL]);
    expect(lastStatus()).toEqual(["error", syncTexts.failed(syncTexts.notStored, 0)]);
    expect(JSON.stringify(loadVault())).toBe(before);
    expect(cloud.writes()).toEqual([]);
    storage.refuse = null;
    await vi.advanceTimersByTimeAsync(retryMaxMs);
    expect(loadVault().entries.map((e) => e.id).sort()).toEqual(["cloud-entry", mine.id].sort());
    expect(cloud.entryIds()).toEqual(["cloud-entry", mine.id].sort());
    expect(lastStatus()).toEqual(["idle", null]);
    // Refused again later, after a merge that went through: said again.
    storage.refuse = refuseKey(VAULT_KEY);
    cloud.entries.set("later", { userId: USER, entry: { ...mine, id: "later", personality: 78 } });
    cloud.touch(USER);
    await followCloud(USER);
    expect(told).toEqual([MSG_STORAGE_FULL, MSG_STORAGE_FULL]);
  });

  it("a failed read leaves the device untouched and writes nothing", async () => {
    addMon(1);
    const before = JSON.stringify(loadVault());
    cloud.fail = (op) => (op === "fetch" ? { error: "FetchError: connection refused", status: 0 } : undefined);
    expect(await signIn()).toEqual({ ok: false, error: "FetchError: connection refused" });
    expect(JSON.stringify(loadVault())).toBe(before);
    expect(lastStatus()).toEqual(["error", networkTexts.unreachable]);
    addMon(2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(cloud.writes()).toEqual([]);
  });

  it("changes made while the merge talks to the service survive and go out with the first push", async () => {
    addMon(1);
    const gate = deferred();
    cloud.hold = (op) => (op === "fetch" ? gate.promise : undefined);
    noteSessionUser(USER);
    const merging = initialSync(USER);
    await vi.advanceTimersByTimeAsync(0);
    const late = addMon(2);
    gate.open();
    expect(await merging).toEqual({ ok: true });
    cloud.hold = null;
    expect(loadVault().entries.map((e) => e.id)).toContain(late.id);
    expect(cloud.entries.has(late.id)).toBe(false);
    startAutoSync(USER);
    await vi.advanceTimersByTimeAsync(0);
    expect(cloud.entries.has(late.id)).toBe(true);
  });
});

describe("a sync record this device cannot keep", () => {
  it.each([
    ["full", quotaRefusal(), syncTexts.recordNotKept],
    ["failing otherwise", new DOMException("Disk I/O error", "UnknownError"), syncTexts.recordFailed("Disk I/O error")],
  ])("storage %s: never shows Synced, says why, and Synced follows once the record is stored (at a change or a check)", async (_name, refusal, said) => {
    addMon(1);
    // The record's state is refused; the vault and the journal's notes still fit.
    record.refuse = (puts) => (puts.has(SYNC_STATE_KEY) ? refusal : undefined);
    await signIn();
    expect(lastStatus()).toEqual(["error", said]);
    expect(statuses.some(([s]) => s === "idle")).toBe(false);
    // A push after a change, whose own report comes before it writes the record.
    addMon(2);
    await vi.advanceTimersByTimeAsync(pushDebounceMs);
    expect(cloud.entryIds()).toHaveLength(2);
    expect(lastStatus()).toEqual(["error", said]);
    expect(statuses.some(([s]) => s === "idle")).toBe(false);
    record.refuse = null;
    await followCloud(USER);
    await vi.advanceTimersByTimeAsync(0);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(Object.keys((record.rows.get(SYNC_STATE_KEY) as { entries: object }).entries)).toHaveLength(2);
  });
});

describe("a restart with the sync record kept", () => {
  async function restart() {
    resetSync();
    configureSync({ rows: cloud });
    setSyncStatusListener((st, m) => statuses.push([st, m]));
    cloud.calls = [];
    return signIn();
  }

  it("reads no rows and sends nothing while the account is where this device left it; a removal made before it stands", async () => {
    const gone = addMon(1);
    addMon(2);
    await signIn();
    removeFromVault(gone.id);
    await vi.advanceTimersByTimeAsync(pushDebounceMs);
    expect(cloud.entryIds()).toHaveLength(1);
    await restart();
    expect(cloud.calls.map((c) => c.op)).toEqual(["revision", "trades"]);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(loadVault().entries.map((e) => e.id)).not.toContain(gone.id);
    // Changed elsewhere meanwhile: the vault is read again.
    cloud.entries.get(cloud.entryIds()[0])!.entry.nickname = "ELSEWHERE";
    cloud.touch(USER);
    await restart();
    expect(cloud.calls.map((c) => c.op)).toEqual(["revision", "trades", "fetch"]);
    expect(loadVault().entries.map((e) => e.nickname)).toEqual(["ELSEWHERE"]);
    expect(cloud.writes()).toEqual([]);
  });

  it("reads the vault again when the record ends in notes of requests whose answers it missed", async () => {
    addMon(1);
    await signIn();
    // The page closes with a request on its way: its note is the record's last word.
    cloud.hold = (op) => (op === "upsertEntry" ? new Promise<void>(() => {}) : undefined);
    addMon(2);
    await vi.advanceTimersByTimeAsync(pushDebounceMs);
    cloud.hold = null;
    await restart();
    expect(cloud.calls.map((c) => c.op)).toContain("fetch");
  });
});

describe("pushes", () => {
  it("three changes 300 ms apart make one push 800 ms after the last; a change during a push makes one more", async () => {
    await signIn();
    const before = cloud.writes().length;
    addMon(1);
    await vi.advanceTimersByTimeAsync(300);
    addMon(2);
    await vi.advanceTimersByTimeAsync(300);
    addMon(3);
    await vi.advanceTimersByTimeAsync(799);
    expect(cloud.writes().length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(cloud.writes().length).toBe(before + 3);

    const gate = deferred();
    cloud.hold = (op) => (op === "upsertEntry" ? gate.promise : undefined);
    addMon(4);
    await vi.advanceTimersByTimeAsync(800);
    addMon(5); // while the push waits for the service
    addMon(6);
    cloud.hold = null;
    gate.open();
    await vi.advanceTimersByTimeAsync(0);
    const afterFirst = cloud.writes().length;
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.writes().length).toBe(afterFirst + 2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(cloud.writes().length).toBe(afterFirst + 2);
  });

  it("a rename, a move and a box deletion reach the rows in the order boxes, box deletes, entries", async () => {
    const inbox = loadVault().boxes[0];
    const second = createBox("Second")!;
    const third = createBox("Third")!;
    const e = addMon(1, inbox.id);
    const moved = addMon(2, third.id);
    await signIn();
    cloud.calls = [];
    renameBox(second.id, "Renamed");
    moveToBox(e.id, second.id);
    saveVault({ ...loadVault(), boxes: loadVault().boxes.filter((b) => b.id !== third.id) });
    await vi.advanceTimersByTimeAsync(800);
    // Rows the cloud holds are changed in place, never made anew.
    expect(cloud.writes()).toEqual([
      { op: "updateBox", id: second.id },
      { op: "deleteBox", id: third.id },
      { op: "updateEntry", id: e.id },
      // The orphan moved to the first box at the store's next read.
      { op: "updateEntry", id: moved.id },
    ]);
    expect(cloud.boxes.get(second.id)!.box.name).toBe("Renamed");
    expect(cloud.entries.get(e.id)!.entry.boxId).toBe(second.id);
    expect(cloud.entries.get(moved.id)!.entry.boxId).toBe(inbox.id);
  });

  it("clearing the vault empties the cloud copy", async () => {
    addMon(1);
    addMon(2);
    await signIn();
    expect(cloud.entries.size).toBe(2);
    clearVault();
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.entries.size).toBe(0);
    expect([...cloud.boxes.values()].map((r) => r.box.id)).toEqual(loadVault().boxes.map((b) => b.id));
  });

  it.each([
    ["status 0", { error: "TypeError: Failed to fetch", status: 0 }],
    ["status 503", { error: "Service Unavailable", status: 503 }],
  ])("a failure at %s is an error, retried with backoff until it goes through", async (_name, failure) => {
    await signIn();
    let failing = true;
    cloud.fail = (op) => (failing && op === "upsertEntry" ? failure : undefined);
    const e1 = addMon(1);
    addMon(2);
    await vi.advanceTimersByTimeAsync(800);
    // The network's failure in plain words; the service's own message as it comes.
    const said = `${failure.status === 0 ? "Can't reach the server — will retry" : failure.error} · 2 records not synced yet`;
    expect(lastStatus()).toEqual(["error", said]);
    // Never "idle" since the change.
    expect(statuses.slice(statuses.map(([s]) => s).lastIndexOf("syncing"))).toEqual([["syncing", null], ["error", said]]);
    // One attempt each time: the push stops at the first failure.
    const attempts = () => cloud.calls.filter((c) => c.op === "upsertEntry" && c.id === e1.id).length;
    expect(attempts()).toBe(1);
    const waits = [2000, 4000, 8000, 16000, 32000, 60000, 60000];
    expect(waits[0]).toBe(retryFirstMs);
    for (const [i, ms] of waits.entries()) {
      await vi.advanceTimersByTimeAsync(ms - 1);
      expect(attempts()).toBe(i + 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(attempts()).toBe(i + 2);
    }
    expect(Math.max(...waits)).toBe(retryMaxMs);
    failing = false;
    await vi.advanceTimersByTimeAsync(retryMaxMs);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(cloud.entries.size).toBe(2);
    // A later failure starts from the first delay again.
    failing = true;
    addMon(3);
    await vi.advanceTimersByTimeAsync(800);
    const n = cloud.writes().length;
    await vi.advanceTimersByTimeAsync(retryFirstMs);
    expect(cloud.writes().length).toBe(n + 1);
  });

  it("a failed push is retried after the next change without waiting for the backoff", async () => {
    await signIn();
    let failing = true;
    cloud.fail = (op) => (failing && op === "upsertEntry" ? { error: "Bad Gateway", status: 502 } : undefined);
    addMon(1);
    await vi.advanceTimersByTimeAsync(800 + 2000 + 4000);
    failing = false;
    addMon(2);
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.entries.size).toBe(2);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("refused records and bad time stamps are skipped, counted, and never block the records after them", async () => {
    await signIn();
    const refused = addMon(1);
    const a = addMon(2);
    const bad = addMon(3);
    const b = addMon(4);
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === bad.id ? { ...e, addedAt: Number.NaN } : e)) });
    cloud.fail = (op, id) => (op === "upsertEntry" && id === refused.id ? { error: "violates check constraint", status: 400 } : undefined);
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.entryIds()).toEqual([a.id, b.id].sort());
    expect(lastStatus()).toEqual(["error", syncTexts.skipped(2)]);
    // Not a failure of the service: no retry until the next change or flush.
    const n = cloud.calls.length;
    await vi.advanceTimersByTimeAsync(retryMaxMs * 2);
    expect(cloud.calls.length).toBe(n);
    cloud.fail = null;
    await flushSync();
    expect(cloud.entryIds()).toEqual([refused.id, a.id, b.id].sort());
    expect(lastStatus()).toEqual(["error", syncTexts.skipped(1)]);
  });

  it("a bad time stamp in the merge is skipped and counted, and pushing still starts", async () => {
    const good = addMon(1);
    const bad = addMon(2);
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === bad.id ? { ...e, addedAt: 1e300 } : e)) });
    expect(await signIn()).toEqual({ ok: true });
    expect(lastStatus()).toEqual(["error", syncTexts.skipped(1)]);
    expect(cloud.entryIds()).toEqual([good.id]);
  });

  it("a push whose session user changed is abandoned at its next step", async () => {
    await signIn();
    for (let i = 1; i <= 4; i++) addMon(i);
    const gate = deferred();
    let held = false;
    cloud.hold = (op) => (op === "upsertEntry" && !held ? ((held = true), gate.promise) : undefined);
    await vi.advanceTimersByTimeAsync(800);
    noteSessionUser("user-b");
    gate.open();
    await vi.advanceTimersByTimeAsync(0);
    expect(cloud.calls.filter((c) => c.op === "upsertEntry").length).toBe(1);
    // Stopping abandons it the same way.
    noteSessionUser(USER);
    await flushSync();
    expect(cloud.entries.size).toBe(4);
  });

  it("stopping forgets the user: later changes are not pushed and flush does nothing", async () => {
    await signIn();
    stopAutoSync();
    addMon(1);
    await flushSync();
    await vi.advanceTimersByTimeAsync(5000);
    expect(cloud.entries.size).toBe(0);
  });
});

describe("a push after a request whose answer was lost", () => {
  // The device wrote (or deleted) the creature and never heard back: the request may or may not
  // have arrived, and another device may have written or removed the row since. What the cloud
  // holds by the retry: "B" the baseline's text, "S" what this device sent, "C" another text,
  // or nothing. The answer is what the device and the cloud hold after the retry, and whether
  // the retry sent anything for the creature.
  type Side = "B" | "S" | "C" | "D" | null;
  it.each<[string, "write" | "edit" | "delete", Side, Side, Side, boolean]>([
    // name, what the device did, cloud by the retry, device after, cloud after, sent again
    ["a write that never arrived is sent again", "write", "B", "S", "S", true],
    ["a write that arrived is not sent again", "write", "S", "S", "S", false],
    ["a write overtaken by another device's edit takes that edit", "write", "C", "C", "C", false],
    ["a write overtaken by another device's removal is removed", "write", null, null, null, false],
    ["an edit made since the lost write gives way to a removal elsewhere", "edit", null, null, null, false],
    ["a delete that never arrived is sent again", "delete", "B", null, null, true],
    ["a delete that arrived is not sent again", "delete", null, null, null, false],
    ["a delete overtaken by another device's edit takes that edit", "delete", "C", "C", "C", false],
  ])("%s", async (_name, did, cloudThen, deviceAfter, cloudAfter, sentAgain) => {
    const nick = { B: "BASE", S: "SENT", C: "CLOUD", D: "EDITED" } as const;
    const x = { ...addMon(1), nickname: nick.B };
    saveVault({ ...loadVault(), entries: [x] });
    await signIn();
    const op = did === "delete" ? "deleteEntry" : "updateEntry";
    cloud.fail = (o) => (o === op ? { error: "TypeError: Failed to fetch", status: 0 } : undefined);
    saveVault({ ...loadVault(), entries: did === "delete" ? [] : [{ ...x, nickname: nick.S }] });
    await vi.advanceTimersByTimeAsync(800);
    expect(lastStatus()[0]).toBe("error");
    cloud.fail = null;
    if (did === "edit") saveVault({ ...loadVault(), entries: [{ ...x, nickname: nick.D }] });
    if (cloudThen) cloud.entries.set(x.id, { userId: USER, entry: { ...x, nickname: nick[cloudThen] } });
    else cloud.entries.delete(x.id);
    cloud.calls = [];
    await vi.advanceTimersByTimeAsync(retryFirstMs);
    const nickOf = (e: VaultEntry | undefined) => e?.nickname ?? null;
    expect([nickOf(loadVault().entries.find((e) => e.id === x.id)), nickOf(cloud.entries.get(x.id)?.entry)])
      .toEqual([deviceAfter && nick[deviceAfter], cloudAfter && nick[cloudAfter]]);
    expect(cloud.writes().some((c) => c.id === x.id)).toBe(sentAgain);
    expect(cloud.calls.filter((c) => c.op === "records")).toEqual([{ op: "records", id: x.id }]);
    expect(lastStatus()).toEqual(["idle", null]);
    // Settled: the next push reads no vault rows, only the revision that tells nobody else wrote.
    cloud.calls = [];
    addMon(2);
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.calls.map((c) => c.op)).toEqual(["upsertEntry", "revision"]);
  });

  it("a push with no uncertain row reads nothing; the read waits, like the write, until the service answers", async () => {
    const boxes = [createBox("Alpha")!, createBox("Beta")!];
    for (let i = 1; i <= 5; i++) addMon(i, boxes[i % 2].id);
    await signIn();
    renameBox(boxes[0].id, "Renamed");
    moveToBox(loadVault().entries[0].id, boxes[0].id);
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.calls.filter((c) => c.op === "records" || c.op === "fetch").length).toBe(1);
    // Answers lost on the way back, for every request, the read too: nothing goes out blindly.
    cloud.fail = (op) => (op === "trades" || op === "fetch" ? undefined : { error: "TypeError: Failed to fetch", status: 0 });
    const moved = loadVault().entries.find((e) => e.boxId !== boxes[0].id)!;
    moveToBox(moved.id, boxes[0].id);
    await vi.advanceTimersByTimeAsync(800);
    cloud.calls = [];
    await vi.advanceTimersByTimeAsync(retryFirstMs + retryFirstMs * 2);
    expect(cloud.calls.map((c) => c.op)).toEqual(["records", "records"]);
    cloud.fail = null;
    await vi.advanceTimersByTimeAsync(retryFirstMs * 4);
    expect(cloud.entries.get(moved.id)!.entry.boxId).toBe(boxes[0].id);
    expect(lastStatus()).toEqual(["idle", null]);
  });
});

describe("a device that has not heard of a removal elsewhere", () => {
  // Another device of the account removed a creature or a box; this device, not told yet,
  // changes it: its push must not make the row again. It learns of the removal, the record
  // leaves it, and the player is told once. What it made itself since still goes out.
  it.each<[string, "entry" | "box", string]>([
    ["a creature moved to another box", "entry", "PIKACHU was removed on another device."],
    ["a box renamed", "box", 'The box "Johto 2" was removed on another device.'],
  ])("%s: the removal stands everywhere, said once", async (_name, what, said) => {
    const notices: string[] = [];
    setSyncNoticeListener((m) => notices.push(m));
    const inbox = loadVault().boxes[0];
    const johto = createBox("Johto")!;
    const x = addMon(1, johto.id);
    const other = addMon(2);
    await signIn();
    // The other device: the entry's row goes, or the box's, with its creature moved to Inbox.
    if (what === "entry") cloud.entries.delete(x.id);
    else {
      cloud.boxes.delete(johto.id);
      cloud.entries.set(x.id, { userId: USER, entry: { ...x, boxId: inbox.id } });
      cloud.touch(USER, 2);
    }
    if (what === "entry") cloud.touch(USER);
    cloud.calls = [];
    if (what === "entry") moveToBox(x.id, inbox.id);
    else renameBox(johto.id, "Johto 2");
    const made = addMon(3);
    await vi.advanceTimersByTimeAsync(800);
    // Changed in place only; the row that is gone is not made again.
    expect(cloud.writes().filter((c) => c.op.startsWith("upsert"))).toEqual([{ op: "upsertEntry", id: made.id }]);
    const doc = loadVault();
    if (what === "entry") {
      expect(doc.entries.map((e) => e.id).sort()).toEqual([other.id, made.id].sort());
      expect(cloud.entries.has(x.id)).toBe(false);
    } else {
      expect(doc.boxes.map((b) => b.id)).toEqual([inbox.id]);
      expect(cloud.boxes.has(johto.id)).toBe(false);
      expect(doc.entries.find((e) => e.id === x.id)!.boxId).toBe(inbox.id);
    }
    expect(cloud.entryIds()).toEqual(doc.entries.map((e) => e.id).sort());
    expect(notices).toEqual([said]);
    expect(lastStatus()).toEqual(["idle", null]);
    // Nothing more goes out, and the player is not told again.
    cloud.calls = [];
    await flushSync();
    await vi.advanceTimersByTimeAsync(retryMaxMs);
    expect(cloud.writes()).toEqual([]);
    expect(notices).toEqual([said]);
  });

  it("a creature the device changed while closed, removed elsewhere meanwhile, leaves it at the next start with the same word", async () => {
    const notices: string[] = [];
    const x = addMon(1);
    await signIn();
    stopAutoSync();
    saveVault({ ...loadVault(), entries: [{ ...x, nickname: "MOVED" }] });
    cloud.entries.delete(x.id);
    resetSync();
    configureSync({ rows: cloud });
    setSyncNoticeListener((m) => notices.push(m));
    await signIn();
    expect(loadVault().entries).toEqual([]);
    expect(cloud.entries.size).toBe(0);
    expect(notices).toEqual(["PIKACHU was removed on another device."]);
  });
});

describe("push, pull and flush never overlap", () => {
  it("flush waits for a running push and then sends what remains", async () => {
    await signIn();
    const gate = deferred();
    let inFlight = 0;
    let most = 0;
    cloud.hold = async (op) => {
      if (op === "fetch") return;
      inFlight++;
      most = Math.max(most, inFlight);
      await gate.promise;
      inFlight--;
    };
    addMon(1);
    await vi.advanceTimersByTimeAsync(800);
    addMon(2);
    const flushed = flushSync();
    gate.open();
    await flushed;
    expect(most).toBe(1);
    expect(cloud.entries.size).toBe(2);
  });

  it("a push that the timer starts while a pull waits for the service runs after the pull", async () => {
    await signIn();
    const gate = deferred();
    cloud.hold = (op) => (op === "fetch" ? gate.promise : undefined);
    const pulling = pullAfterTrade(USER);
    await vi.advanceTimersByTimeAsync(0);
    const e = addMon(1);
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.entries.has(e.id)).toBe(false);
    gate.open();
    expect(await pulling).toEqual({ ok: true });
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.entries.has(e.id)).toBe(true);
    expect(loadVault().entries.map((x) => x.id)).toEqual([e.id]);
  });
});

describe("the pull after a trade", () => {
  it("takes the cloud's records and keeps device edits since the baseline, in the one order", async () => {
    const inbox = loadVault().boxes[0];
    const gifts = createBox("Gifts")!;
    const given = addMon(1, inbox.id);
    const kept = addMon(2, gifts.id);
    const edited = addMon(3, gifts.id);
    await signIn();
    // The trade: the given entry leaves, a new one arrives; the cloud renamed a box elsewhere.
    cloud.entries.delete(given.id);
    const received = { ...kept, id: "received", personality: 999 };
    cloud.entries.set("received", { userId: USER, entry: received });
    cloud.boxes.set(gifts.id, { userId: USER, box: { ...gifts, name: "Gifts (cloud)" } });
    // Device edits the service has not seen yet, held back from the pull's own flush.
    cloud.fail = (op, id) => (op === "upsertEntry" && id === edited.id ? { error: "refused", status: 400 } : undefined);
    renameBox(inbox.id, "Home");
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === edited.id ? { ...e, nickname: "EDITED" } : e)) });
    const local = addMon(4, inbox.id);
    cloud.fail = (op, id) => (op === "upsertEntry" && (id === edited.id || id === local.id) ? { error: "refused", status: 400 } : undefined);

    expect(await pullAfterTrade(USER)).toEqual({ ok: true });
    const after = loadVault();
    expect(after.boxes.map((b) => [b.id, b.name])).toEqual([[inbox.id, "Home"], [gifts.id, "Gifts (cloud)"]]);
    // The received entry was added when the one it copies was: it comes right after it.
    expect(after.entries.map((e) => e.id)).toEqual([kept.id, "received", edited.id, local.id]);
    expect(after.entries.find((e) => e.id === edited.id)!.nickname).toBe("EDITED");

    cloud.fail = null;
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.entries.get(edited.id)!.entry.nickname).toBe("EDITED");
    expect(cloud.entryIds()).toEqual([kept.id, edited.id, local.id, "received"].sort());
    expect(cloud.boxes.get(inbox.id)!.box.name).toBe("Home");
  });

  it("answers Not syncing without pushing for that user, and the read's error otherwise", async () => {
    expect(await pullAfterTrade(USER)).toEqual({ ok: false, error: "Not syncing" });
    await signIn();
    expect(await pullAfterTrade("user-b")).toEqual({ ok: false, error: "Not syncing" });
    cloud.fail = (op) => (op === "fetch" ? { error: "Service Unavailable", status: 503 } : undefined);
    const before = JSON.stringify(loadVault());
    expect(await pullAfterTrade(USER)).toEqual({ ok: false, error: "Service Unavailable" });
    expect(JSON.stringify(loadVault())).toBe(before);
    expect(lastStatus()).toEqual(["error", "Service Unavailable"]);
  });
});

describe("after a trade completed elsewhere", () => {
  const owned = { error: 'new row violates row-level security policy for table "vault_entries"', status: 403 };

  it("an entry whose row belongs to another user is tried once, and the status says so until it changes", async () => {
    const given = addMon(1);
    const other = addMon(2);
    // The row is someone else's, with no trade of ours to explain it.
    cloud.entries.set(given.id, { userId: "user-b", entry: given });
    cloud.fail = (op, id) => (op === "upsertEntry" && id === given.id && cloud.entries.get(id)?.userId !== USER ? owned : undefined);
    await signIn();
    expect(lastStatus()).toEqual(["error", syncTexts.skipped(1)]);
    expect(cloud.entries.get(other.id)?.userId).toBe(USER);
    const tries = () => cloud.calls.filter((c) => c.op === "upsertEntry" && c.id === given.id).length;
    expect(tries()).toBe(1);
    addMon(3);
    await vi.advanceTimersByTimeAsync(800);
    await flushSync();
    expect(tries()).toBe(1);
    // Never "Synced" while a record is not.
    expect(statuses.filter(([s]) => s === "idle")).toEqual([]);
    expect(lastStatus()).toEqual(["error", syncTexts.skipped(1)]);
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === given.id ? { ...e, nickname: "NEW" } : e)) });
    await vi.advanceTimersByTimeAsync(800);
    expect(tries()).toBe(2);
    // Removed on the device: nothing is left unsynced, and the status clears.
    saveVault({ ...loadVault(), entries: loadVault().entries.filter((e) => e.id !== given.id) });
    await vi.advanceTimersByTimeAsync(800);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("every completed trade since the last settled one takes its given entry off the device, more than 50 of them too", async () => {
    const mons = Array.from({ length: 60 }, (_, i) => addMon(i + 1));
    await signIn();
    const theirs = mons.map((m, i) => ({ ...m, id: `theirs-${i}`, personality: 5000 + i }));
    for (const t of theirs) cloud.entries.set(t.id, { userId: "user-b", entry: t });
    // While this device is closed: 60 trades complete, and one given entry was edited here.
    stopAutoSync();
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === mons[7].id ? { ...e, nickname: "EDITED" } : e)) });
    mons.forEach((m, i) => cloud.trade(`t${i}`, { user: USER, entry: m.id }, { user: "user-b", entry: theirs[i].id }, `2026-12-16T10:00:${String(i).padStart(2, "0")}.000000+00:00`));
    cloud.calls = [];
    await signIn();
    expect(loadVault().entries.map((e) => e.id).sort()).toEqual(theirs.map((t) => t.id).sort());
    expect(cloud.writes().filter((c) => c.op === "upsertEntry" && c.id.startsWith("id-"))).toEqual([]);
    expect(lastStatus()).toEqual(["idle", null]);
    // Settled: the poll finds nothing new until another trade completes.
    expect(await hasUnsettledTrades(USER)).toBe(false);
    const more = addMon(99);
    await vi.advanceTimersByTimeAsync(800);
    cloud.entries.set("theirs-late", { userId: "user-b", entry: { ...more, id: "theirs-late", personality: 7777 } });
    cloud.trade("t-late", { user: USER, entry: more.id }, { user: "user-b", entry: "theirs-late" }, "2026-12-16T10:00:59.000000+00:00");
    expect(await hasUnsettledTrades(USER)).toBe(true);
    expect(await pullAfterTrade(USER)).toEqual({ ok: true });
    expect(loadVault().entries.some((e) => e.id === more.id)).toBe(false);
    expect(await hasUnsettledTrades(USER)).toBe(false);
  });
});

describe("a creature once kept is never lost", () => {
  // The page closes and opens again: everything in memory goes, the device's storage stays.
  async function restart() {
    resetSync();
    configureSync({ rows: cloud });
    setSyncStatusListener((st, m) => statuses.push([st, m]));
    return signIn();
  }
  const entryIn = (id: string) => loadVault().entries.find((e) => e.id === id);

  // One creature, three sides: what the baseline stored at the last sync saw, what the device
  // holds after a restart, what the cloud holds by then; each side "B" (the baseline's text),
  // another text, or nothing. The answer is what the device and the cloud hold once it synced.
  type Side = "B" | "D" | "C" | null;
  it.each<[string, Side, Side, Side, boolean, Side, Side]>([
    // name, baseline, device, cloud, given away, device after, cloud after
    ["device unchanged, cloud changed: the cloud's text comes to the device", "B", "B", "C", false, "C", "C"],
    ["cloud unchanged, device changed: the device's text goes to the cloud", "B", "D", "B", false, "D", "D"],
    ["both changed: the cloud's text wins and nothing is deleted", "B", "D", "C", false, "C", "C"],
    ["deleted on the device, cloud unchanged: deleted in the cloud", "B", null, "B", false, null, null],
    ["deleted on the device, cloud changed: it comes back", "B", null, "C", false, "C", "C"],
    ["deleted in the cloud, device unchanged: it leaves the device", "B", "B", null, false, null, null],
    ["deleted in the cloud, device changed: the first to reach the cloud decided, it leaves the device", "B", "D", null, false, null, null],
    ["given away in a trade, device changed: it leaves the device all the same", "B", "D", null, true, null, null],
    ["new on the device: it goes to the cloud", null, "D", null, false, "D", "D"],
    ["new in the cloud: it comes to the device", null, null, "C", false, "C", "C"],
  ])("the merge after a restart, %s", async (_name, base, device, cloudSide, given, deviceAfter, cloudAfter) => {
    const nick = { B: "BASE", D: "DEVICE", C: "CLOUD" } as const;
    const x = addMon(1);
    const as = (side: "B" | "D" | "C") => ({ ...x, nickname: nick[side] });
    const put = (e: VaultEntry | null) => saveVault({ ...loadVault(), entries: e ? [e] : [] });
    put(base ? as("B") : null);
    await signIn();
    stopAutoSync();
    put(device ? as(device) : null);
    if (given) {
      cloud.entries.set("theirs", { userId: "user-b", entry: { ...x, id: "theirs", personality: 9 } });
      cloud.trade("t1", { user: USER, entry: x.id }, { user: "user-b", entry: "theirs" }, "2026-12-16T10:00:00+00:00");
    } else if (cloudSide) cloud.entries.set(x.id, { userId: USER, entry: as(cloudSide) });
    else cloud.entries.delete(x.id);
    if (!given && cloudSide !== base) cloud.touch(USER);
    await restart();
    const nickOf = (e: VaultEntry | undefined) => e?.nickname ?? null;
    const mine = cloud.entries.get(x.id);
    expect([nickOf(entryIn(x.id)), nickOf(mine?.userId === USER ? mine.entry : undefined)])
      .toEqual([deviceAfter && nick[deviceAfter], cloudAfter && nick[cloudAfter]]);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("a restarted device takes the newer edits made elsewhere and sends only its own", async () => {
    const moved = addMon(1);
    const renamed = createBox("Old name")!;
    const marked = addMon(2);
    const mine = addMon(3);
    await signIn();
    await restart();
    // Meanwhile another device of the account moved one, renamed a box and marked one transferred.
    stopAutoSync();
    cloud.entries.get(moved.id)!.entry.boxId = renamed.id;
    cloud.boxes.get(renamed.id)!.box.name = "New name";
    cloud.entries.get(marked.id)!.entry.transferred = true;
    cloud.touch(USER, 3);
    // And this device changed one of its own while closed.
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === mine.id ? { ...e, nickname: "MINE" } : e)) });
    cloud.calls = [];
    await restart();
    expect(entryIn(moved.id)!.boxId).toBe(renamed.id);
    expect(loadVault().boxes.find((b) => b.id === renamed.id)!.name).toBe("New name");
    expect(entryIn(marked.id)!.transferred).toBe(true);
    expect(cloud.writes()).toEqual([{ op: "updateEntry", id: mine.id }]);
    expect(cloud.entries.get(mine.id)!.entry.nickname).toBe("MINE");
    expect(cloud.boxes.get(renamed.id)!.box.name).toBe("New name");
  });

  it("a pull that cannot be stored keeps the old baseline, says so and is retried: the received creature is never deleted", async () => {
    const given = addMon(1);
    await signIn();
    const received = { ...given, id: "received", personality: 4242 };
    cloud.entries.set(received.id, { userId: "user-b", entry: received });
    cloud.trade("t1", { user: USER, entry: given.id }, { user: "user-b", entry: received.id }, "2026-12-16T10:00:00.000000+00:00");
    storage.refuse = refuseKey(VAULT_KEY);
    expect(await pullAfterTrade(USER)).toEqual({ ok: false, error: syncTexts.notStored });
    expect(lastStatus()).toEqual(["error", syncTexts.notStored]);
    // The push that comes anyway (a flush, the backoff) deletes nothing.
    await flushSync();
    await vi.advanceTimersByTimeAsync(retryMaxMs);
    expect(cloud.entries.get(received.id)?.userId).toBe(USER);
    expect(cloud.writes().filter((c) => c.op === "deleteEntry")).toEqual([]);
    storage.refuse = null;
    await vi.advanceTimersByTimeAsync(retryMaxMs);
    expect(loadVault().entries.map((e) => e.id)).toEqual([received.id]);
    expect(cloud.entries.get(received.id)?.userId).toBe(USER);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("a merge that failed for want of network is retried with the backoff while the session lasts", async () => {
    addMon(1);
    let down = true;
    cloud.fail = (op) => (down && op === "fetch" ? { error: "TypeError: Failed to fetch", status: 0 } : undefined);
    await signIn();
    expect(lastStatus()).toEqual(["error", networkTexts.unreachable]);
    const fetches = () => cloud.calls.filter((c) => c.op === "fetch").length;
    expect(fetches()).toBe(1);
    await vi.advanceTimersByTimeAsync(retryFirstMs);
    expect(fetches()).toBe(2);
    expect(lastStatus()[0]).toBe("error");
    down = false;
    await vi.advanceTimersByTimeAsync(retryFirstMs * 2);
    expect(cloud.entries.size).toBe(1);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("a delete that failed inside the pull's flush stays deleted, and its delete goes out", async () => {
    const doomed = addMon(1);
    addMon(2);
    await signIn();
    let down = true;
    cloud.fail = (op) => (down && op === "deleteEntry" ? { error: "TypeError: Failed to fetch", status: 0 } : undefined);
    saveVault({ ...loadVault(), entries: loadVault().entries.filter((e) => e.id !== doomed.id) });
    expect(await pullAfterTrade(USER)).toEqual({ ok: true });
    expect(entryIn(doomed.id)).toBeUndefined();
    down = false;
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.entries.has(doomed.id)).toBe(false);
  });

  it("a delete whose answer was lost, then an undo, then a pull: the creature is still there, on both sides", async () => {
    const kept = addMon(1);
    await signIn();
    const before = loadVault();
    // The delete reaches the service; its answer does not.
    cloud.fail = (op) => {
      if (op !== "deleteEntry") return undefined;
      cloud.entries.delete(kept.id);
      return { error: "TypeError: Failed to fetch", status: 0 };
    };
    saveVault({ ...before, entries: [] });
    await vi.advanceTimersByTimeAsync(800);
    cloud.fail = null;
    saveVault(before);
    expect(await pullAfterTrade(USER)).toEqual({ ok: true });
    await vi.advanceTimersByTimeAsync(800);
    expect(entryIn(kept.id)).toBeDefined();
    expect(cloud.entries.has(kept.id)).toBe(true);
  });

  // The long push writes the record whole several times, and after the last of those writes its
  // journal runs over many pieces.
  it.each([
    ["two creatures, the second's delete held", 2, 1],
    ["a long push, a late delete held", 700, 650],
  ])("a page closed during a push of deletes, after an undo of those that had arrived (%s): every creature stays, on both sides", async (_name, n, at) => {
    addManyToVault(Array.from({ length: n }, (_, i) => ({ creature: boxMon({ personality: 5000 + i, slotId: (i % 30) + 1 }), source: source({ slotId: (i % 30) + 1 }) })));
    await signIn();
    const before = loadVault();
    const held = before.entries[at].id;
    const gate = deferred();
    cloud.hold = (op, id) => (op === "deleteEntry" && id === held ? gate.promise : undefined);
    saveVault({ ...before, entries: [] });
    await vi.advanceTimersByTimeAsync(800);
    // Those before it arrived and were answered; its own waits. The player undoes, and the window closes.
    expect(cloud.entries.size).toBe(n - at);
    saveVault(before);
    stopAutoSync();
    cloud.hold = null;
    gate.open();
    await vi.advanceTimersByTimeAsync(0);
    await restart();
    const all = before.entries.map((e) => e.id).sort();
    expect(loadVault().entries.map((e) => e.id).sort()).toEqual(all);
    expect(cloud.entryIds()).toEqual(all);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("says what is unsent before a sign-out, and sends it at this user's next sign-in here", async () => {
    await signIn();
    const late = addMon(1);
    cloud.fail = () => ({ error: "TypeError: Failed to fetch", status: 0 });
    await flushSync();
    expect(hasUnsentChanges()).toBe(true);
    stopAutoSync();
    cloud.fail = null;
    await restart();
    expect(cloud.entries.has(late.id)).toBe(true);
    expect(hasUnsentChanges()).toBe(false);
  });

  it("another user's sign-in, or Clear vault, makes the next merge a first one that deletes nothing", async () => {
    const a = addMon(1);
    await signIn();
    stopAutoSync();
    clearVault();
    forgetStoredSync();
    await signIn();
    expect(loadVault().entries.map((e) => e.id)).toEqual([a.id]);
    expect(cloud.entries.has(a.id)).toBe(true);
  });
});

describe("a device that stays open follows the account", () => {
  const mine = (m: Map<string, { userId: string }>, user = USER) => [...m].filter(([, r]) => r.userId === user).map(([id]) => id).sort();
  // The device holds exactly the account's boxes and entries.
  const agrees = (user = USER) => {
    const doc = loadVault();
    return JSON.stringify([doc.boxes.map((b) => b.id).sort(), doc.entries.map((e) => e.id).sort()]) === JSON.stringify([mine(cloud.boxes, user), mine(cloud.entries, user)]);
  };

  it("reads one row at a check, none while a push is due, and takes none of its own pushes for another device's", async () => {
    addMon(1);
    await signIn();
    cloud.calls = [];
    await followCloud(USER);
    expect(cloud.calls.map((c) => c.op)).toEqual(["revision"]);
    addMon(2);
    await followCloud(USER);
    expect(cloud.calls.map((c) => c.op)).toEqual(["revision"]);
    await vi.advanceTimersByTimeAsync(800);
    await followCloud(USER);
    expect(cloud.calls.map((c) => c.op)).toEqual(["revision", "upsertEntry", "revision", "revision"]);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("takes what another device did at the next check and shows it at once, Synced only once the two agree; what it then does keeps it", async () => {
    const inbox = loadVault().boxes[0];
    const hoenn = createBox("Hoenn")!;
    const kanto = createBox("Kanto")!;
    const removed = addMon(1);
    const moved = addMon(2);
    const kept = addMon(3, hoenn.id);
    await signIn();
    let shown = 0;
    setVaultRewriteListener(() => shown++);
    const agreedAtIdle: boolean[] = [];
    setSyncStatusListener((st, m) => {
      statuses.push([st, m]);
      if (st === "idle") agreedAtIdle.push(agrees());
    });
    // Device A removes a creature, renames a box, deletes another (its creature moves to the
    // first box) and moves a creature.
    cloud.entries.delete(removed.id);
    cloud.boxes.get(inbox.id)!.box.name = "Home";
    cloud.boxes.delete(hoenn.id);
    cloud.entries.get(kept.id)!.entry.boxId = inbox.id;
    cloud.entries.get(moved.id)!.entry.boxId = kanto.id;
    cloud.touch(USER, 5);
    cloud.calls = [];
    await followCloud(USER);
    const doc = loadVault();
    expect(doc.boxes.map((b) => b.name)).toEqual(["Home", "Kanto"]);
    expect(doc.entries.map((e) => [e.id, e.boxId])).toEqual([[moved.id, kanto.id], [kept.id, inbox.id]]);
    expect(shown).toBe(1);
    expect(cloud.writes()).toEqual([]);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(agreedAtIdle).toEqual([true, true]);
    // The next checks read one row again.
    cloud.calls = [];
    await followCloud(USER);
    expect(cloud.calls.map((c) => c.op)).toEqual(["revision"]);
    // This device's next edits go out on the followed vault: the removed creature and box stay gone.
    moveToBox(kept.id, kanto.id);
    renameBox(kanto.id, "Kanto 2");
    await vi.advanceTimersByTimeAsync(800);
    expect(mine(cloud.entries)).toEqual([moved.id, kept.id].sort());
    expect(mine(cloud.boxes)).toEqual([inbox.id, kanto.id].sort());
    expect(cloud.boxes.get(kanto.id)!.box.name).toBe("Kanto 2");
  });

  it("a push that finds another device's change merges at once, without waiting for the poll", async () => {
    const inbox = loadVault().boxes[0];
    await signIn();
    cloud.boxes.get(inbox.id)!.box.name = "Renamed elsewhere";
    cloud.touch(USER);
    const added = addMon(1);
    await vi.advanceTimersByTimeAsync(800);
    expect(loadVault().boxes.map((b) => b.name)).toEqual(["Renamed elsewhere"]);
    expect(cloud.entries.has(added.id)).toBe(true);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(agrees()).toBe(true);
  });

  it("a check the network fails says so in plain words; the retry reads the revision before it says Synced", async () => {
    await signIn();
    cloud.fail = (op) => (op === "revision" ? { error: "TypeError: Load failed", status: 0 } : undefined);
    await followCloud(USER);
    expect(lastStatus()).toEqual(["error", networkTexts.unreachable]);
    cloud.fail = null;
    cloud.calls = [];
    await vi.advanceTimersByTimeAsync(retryFirstMs);
    expect(cloud.calls.map((c) => c.op)).toEqual(["revision"]);
    expect(lastStatus()).toEqual(["idle", null]);
  });
});

describe("another account signing in on this device", () => {
  const OTHER = "user-c";
  const rowsOf = (user: string) => JSON.stringify([...cloud.boxes, ...cloud.entries].filter(([, r]) => r.userId === user));

  it("sets the last account's records aside, writes nothing of them, keeps every creature, and brings them back at that account's next sign-in", async () => {
    const inbox = loadVault().boxes[0];
    const [a, b, c] = [addMon(1), addMon(2), addMon(3)];
    await signIn();
    stopAutoSync();
    // Signed out: one of account 1's creatures is edited, and a new one is caught into its Inbox.
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === c.id ? { ...e, nickname: "EDITED" } : e)) });
    const caught = addMon(4);
    // Account 3 has a vault of its own.
    cloud.boxes.set("c-box", { userId: OTHER, box: { id: "c-box", name: "Inbox", createdAt: 7 } });
    const theirs = { ...a, id: "c-mon", boxId: "c-box", personality: 99 };
    cloud.entries.set(theirs.id, { userId: OTHER, entry: theirs });
    const account1 = rowsOf(USER);
    const notices: string[] = [];
    setSyncNoticeListener((m) => notices.push(m));
    cloud.calls = [];

    expect(await signIn(OTHER)).toEqual({ ok: true });
    expect(notices).toEqual([syncTexts.setAside(3)]);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(rowsOf(USER)).toBe(account1);
    for (const w of cloud.writes()) expect([a.id, b.id, c.id, inbox.id]).not.toContain(w.id);
    // The device holds what account 3 holds: its own vault, and the creature caught while signed
    // out, in a copy of the box it was caught into.
    const onDevice = loadVault();
    expect(onDevice.entries.map((e) => e.id).sort()).toEqual([caught.id, theirs.id].sort());
    expect(onDevice.boxes.map((x) => x.name)).toEqual(["Inbox", "Inbox"]);
    expect(onDevice.boxes.map((x) => x.id)).not.toContain(inbox.id);
    expect(cloud.entries.get(caught.id)?.userId).toBe(OTHER);
    expect(cloud.boxes.get(onDevice.entries.find((e) => e.id === caught.id)!.boxId)?.userId).toBe(OTHER);

    // Account 1 signs in here again: all of its creatures are back, the edit made here included,
    // and account 3's leave the device.
    stopAutoSync();
    notices.length = 0;
    expect(await signIn()).toEqual({ ok: true });
    expect(notices).toEqual([syncTexts.setAside(2)]);
    const back = loadVault();
    expect(back.entries.map((e) => e.id).sort()).toEqual([a.id, b.id, c.id].sort());
    expect(back.entries.find((e) => e.id === c.id)!.nickname).toBe("EDITED");
    expect(cloud.entries.get(c.id)!.entry.nickname).toBe("EDITED");
    expect(back.boxes.map((x) => x.id)).toEqual([inbox.id]);
    expect(lastStatus()).toEqual(["idle", null]);
  });

  it("a creature or box removed here while signed out stays removed at that account's next sign-in, another account's in between, a failed first try too", async () => {
    const kanto = createBox("Kanto")!;
    const [a, b] = [addMon(1), addMon(2)];
    await signIn();
    stopAutoSync();
    // Signed out: one creature and a box removed.
    saveVault({ ...loadVault(), boxes: loadVault().boxes.filter((x) => x.id !== kanto.id), entries: loadVault().entries.filter((e) => e.id !== b.id) });
    expect(await signIn(OTHER)).toEqual({ ok: true });
    stopAutoSync();
    // Account 1 again, first with the service out of reach, then back.
    cloud.fail = (op) => (op === "fetch" ? { error: "TypeError: Failed to fetch", status: 0 } : undefined);
    expect((await signIn()).ok).toBe(false);
    cloud.fail = null;
    await vi.advanceTimersByTimeAsync(retryMaxMs);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(loadVault().entries.map((e) => e.id)).toEqual([a.id]);
    expect(loadVault().boxes.map((x) => x.id)).not.toContain(kanto.id);
    expect(cloud.entries.has(b.id)).toBe(false);
    expect(cloud.boxes.has(kanto.id)).toBe(false);
    expect(cloud.entries.get(a.id)?.userId).toBe(USER);
    expect(localStorage.getItem(SYNC_ASIDE_KEY)).toBeNull();
  });

  // Sign-out as the session handling does it: the session's user goes, then automatic sync.
  const signOut = () => {
    noteSessionUser(null);
    stopAutoSync();
  };
  // Every request waits until the test lets the held ones through.
  const holdAll = () => {
    const gate = deferred();
    cloud.hold = () => gate.promise;
    return () => {
      cloud.hold = null;
      gate.open();
    };
  };
  const idsOf = (user: string) => [...cloud.entries].filter(([, r]) => r.userId === user).map(([id]) => id).sort();

  it("what this account made or changed here during a stall, its requests never sent, stays this account's across another's sign-in and a restart", async () => {
    const kanto = createBox("Kanto")!;
    const [a, b] = [addMon(1), addMon(2)];
    await signIn();
    const release = holdAll();
    // A move whose request is held, two creatures caught behind it and a box made for them.
    moveToBox(a.id, kanto.id);
    await vi.advanceTimersByTimeAsync(800);
    expect(cloud.calls.at(-1)).toEqual({ op: "updateEntry", id: a.id });
    const later = createBox("Later")!;
    const [c, d] = [addMon(3, later.id), addMon(4, later.id)];
    expect(hasUnsentChanges()).toBe(true);
    signOut();
    release();
    await vi.advanceTimersByTimeAsync(0);
    // Signed out: a creature caught now is the device's.
    const own = addMon(5);
    // The window closes and opens again before the next account signs in.
    resetSync();
    configureSync({ rows: cloud });
    setSyncStatusListener((st, m) => statuses.push([st, m]));
    const notices: string[] = [];
    setSyncNoticeListener((m) => notices.push(m));
    expect(await signIn(OTHER)).toEqual({ ok: true });
    expect(notices).toEqual([syncTexts.setAside(4)]);
    expect(loadVault().entries.map((e) => e.id)).toEqual([own.id]);
    expect(idsOf(OTHER)).toEqual([own.id]);
    expect([...cloud.boxes.values()].filter((r) => r.userId === OTHER).map((r) => r.box.name)).toEqual(["Inbox"]);

    signOut();
    notices.length = 0;
    expect(await signIn()).toEqual({ ok: true });
    expect(notices).toEqual([syncTexts.setAside(1)]);
    const back = loadVault();
    expect(back.entries.map((e) => e.id).sort()).toEqual([a.id, b.id, c.id, d.id].sort());
    expect(back.entries.find((e) => e.id === a.id)!.boxId).toBe(kanto.id);
    expect(idsOf(USER)).toEqual([a.id, b.id, c.id, d.id].sort());
    expect(cloud.entries.get(a.id)!.entry.boxId).toBe(kanto.id);
    expect(cloud.boxes.get(later.id)?.userId).toBe(USER);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(record.rows.has(SYNC_MADE_KEY)).toBe(false);
  });

  it("a creature caught while this account's first merge here waits is this account's; those caught before it signed in go to the next one", async () => {
    const before = addMon(1);
    const release = holdAll();
    noteSessionUser(USER);
    const merging = initialSync(USER);
    const caught = addMon(2);
    expect(hasUnsentChanges()).toBe(true);
    signOut();
    release();
    await merging;
    expect(await signIn(OTHER)).toEqual({ ok: true });
    expect(loadVault().entries.map((e) => e.id)).toEqual([before.id]);
    expect(idsOf(OTHER)).toEqual([before.id]);
    signOut();
    expect(await signIn()).toEqual({ ok: true });
    expect(loadVault().entries.map((e) => e.id)).toEqual([caught.id]);
    expect(idsOf(USER)).toEqual([caught.id]);
  });

  it("a changed record that cannot be kept aside stays on the device rather than being lost", async () => {
    const a = addMon(1);
    await signIn();
    stopAutoSync();
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e) => (e.id === a.id ? { ...e, nickname: "EDITED" } : e)) });
    const write = localStorage.setItem.bind(localStorage);
    vi.spyOn(localStorage, "setItem").mockImplementation((key: string, value: string) => {
      if (key === SYNC_ASIDE_KEY) throw quotaError();
      write(key, value);
    });
    await signIn("user-c");
    expect(loadVault().entries.map((e) => [e.id, e.nickname])).toEqual([[a.id, "EDITED"]]);
    expect(cloud.entries.get(a.id)!.userId).toBe(USER);
  });
});

describe("what the status says of a long or failing sync", () => {
  it("a push of more than a few records says how far it is, and ends Synced; a short one does not count", async () => {
    await signIn();
    const progress = () => statuses.filter(([st, m]) => st === "syncing" && m !== null).map(([, m]) => m);
    addManyToVault(Array.from({ length: 60 }, (_, i) => ({ creature: boxMon({ personality: 5000 + i, slotId: i + 1 }), source: source({ slotId: i + 1 }) })));
    await vi.advanceTimersByTimeAsync(800);
    const said = progress();
    expect(said[0]).toBe(syncTexts.progress(0, 60));
    expect(said[said.length - 1]).toBe(syncTexts.progress(60, 60));
    expect(said.length).toBeGreaterThan(5);
    expect(syncTexts.progress(1200, 3450)).toBe(`${(1200).toLocaleString()} of ${(3450).toLocaleString()}`);
    expect(lastStatus()).toEqual(["idle", null]);
    statuses = [];
    addMon(100);
    await vi.advanceTimersByTimeAsync(800);
    expect(progress()).toEqual([]);
  });

  it("after a restart whose sync record could not be stored whole, counts only what differs from the cloud", async () => {
    addMon(1);
    await signIn();
    // The storage keeps the journal of requests, not the whole record: 80 creatures go out, their
    // notes over several pieces of the journal.
    record.refuse = (puts) => (puts.has(SYNC_STATE_KEY) ? quotaRefusal() : undefined);
    for (let n = 2; n <= 81; n++) addMon(n);
    await vi.advanceTimersByTimeAsync(pushDebounceMs);
    expect(cloud.entryIds()).toHaveLength(81);
    expect([...record.rows.keys()].filter((k) => k.startsWith(SYNC_JOURNAL_KEY)).length).toBeGreaterThan(1);
    record.refuse = null;
    // The page starts again with the service out of reach: the account holds every creature.
    stopAutoSync();
    resetSync();
    configureSync({ rows: cloud });
    setSyncStatusListener((st, m) => statuses.push([st, m]));
    cloud.fail = () => ({ error: "TypeError: Failed to fetch", status: 0 });
    await signIn();
    expect(lastStatus()).toEqual(["error", networkTexts.unreachable]);
    // One change made now does differ.
    const doc = loadVault();
    saveVault({ ...doc, entries: doc.entries.map((e, i) => (i === 0 ? { ...e, nickname: "CHANGED" } : e)) });
    expect(lastStatus()).toEqual(["error", syncTexts.failed(networkTexts.unreachable, 1)]);
    cloud.fail = null;
    await vi.advanceTimersByTimeAsync(retryMaxMs);
    expect(lastStatus()).toEqual(["idle", null]);
    expect(cloud.entries.get(doc.entries[0].id)!.entry.nickname).toBe("CHANGED");
  });

  it("counts every record that differs from the cloud, one changed while the failing request waited too", async () => {
    const second = createBox("Second")!;
    const mon = addMon(1);
    await signIn();
    stopAutoSync();
    // The page starts again with the service down; its first request takes long to fail.
    resetSync();
    configureSync({ rows: cloud });
    setSyncStatusListener((st, m) => statuses.push([st, m]));
    const gate = deferred();
    cloud.hold = (op) => (op === "revision" ? gate.promise : undefined);
    cloud.fail = () => ({ error: "TypeError: Load failed", status: 0 });
    noteSessionUser(USER);
    const merging = initialSync(USER);
    startAutoSync(USER);
    await vi.advanceTimersByTimeAsync(0);
    renameBox(second.id, "Renamed");
    moveToBox(mon.id, second.id);
    gate.open();
    await merging;
    expect(lastStatus()).toEqual(["error", syncTexts.failed(networkTexts.unreachable, 2)]);
    cloud.hold = null;
    createBox("Third");
    expect(lastStatus()).toEqual(["error", syncTexts.failed(networkTexts.unreachable, 3)]);
  });
});
