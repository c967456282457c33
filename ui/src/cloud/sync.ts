// The vault's mirror in the signed-in user's account: a merge at sign-in, then every change is
// pushed 800 ms after the last one. The device's document stays the source of truth; the
// baseline is what this layer believes the cloud holds, as compact JSON per record.
import { loadVault, saveVault, setVaultChangeListener, type VaultBox, type VaultDocument, type VaultEntry } from "../vault";
import { cloudClient } from "./client";

export type SyncStatus = "syncing" | "idle" | "error";
export type SyncStatusListener = (status: SyncStatus, message: string | null) => void;
export interface RowResult { error?: string; status?: number; unsendable?: boolean }
export interface CloudVault { boxes: VaultBox[]; entries: VaultEntry[]; error?: string; status?: number }
export interface SyncBaseline { boxesById: Map<string, string>; entriesById: Map<string, string> }
export type SyncResult = { ok: true } | { ok: false; error: string };

// The rows of the two vault tables; the page's form talks to the backend client, tests hand in
// a double with injected failures.
export interface CloudRows {
  fetchCloudVault(userId: string): Promise<CloudVault>;
  upsertCloudBox(userId: string, box: VaultBox): Promise<RowResult>;
  upsertCloudEntry(userId: string, entry: VaultEntry): Promise<RowResult>;
  deleteCloudBox(boxId: string): Promise<RowResult>;
  deleteCloudEntry(entryId: string): Promise<RowResult>;
}

export const pushDebounceMs = 800;
export const retryFirstMs = 2000;
export const retryMaxMs = 60000;
const pageRows = 1000;

export const syncTexts = {
  unknown: "Unknown sync error",
  notSyncing: "Not syncing",
  noBackend: "No backend configured",
  notStored: "Could not save the merged vault on this device.",
  skipped: (n: number) => `${n} ${n === 1 ? "record" : "records"} could not be synced.`,
  badTime: (what: string, id: string) => `${what} ${id} has no valid time stamp.`,
};

// ---- rows over the backend client ----

// The time stamp of a row, YYYY-MM-DDTHH:MM:SS.sssZ; none for a value that is not a time.
export function isoTime(ms: unknown): string | null {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return null;
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) return null;
  const text = d.toISOString();
  return /^\d{4}-/.test(text) ? text : null;
}

function messageOf(err: unknown): string {
  if (err && typeof err === "object" && "message" in err) {
    const m = String((err as { message: unknown }).message ?? "");
    if (m) return m;
  }
  return typeof err === "string" && err ? err : syncTexts.unknown;
}

type Reply = { error: { message: string } | null; status: number };
function rowResult(r: Reply): RowResult {
  return r.error ? { error: r.error.message || syncTexts.unknown, status: r.status } : {};
}

// A thrown failure inside the client (no network on some paths) counts as status 0.
async function guarded<T extends object>(run: () => PromiseLike<T>, failed: (error: string) => T): Promise<T> {
  try {
    return await run();
  } catch (err) {
    return failed(messageOf(err));
  }
}

function rowToBox(row: { id: string; name: string; created_at: string | null }): VaultBox {
  const t = row.created_at ? Date.parse(row.created_at) : NaN;
  return { id: row.id, name: row.name, createdAt: Number.isFinite(t) ? t : Date.now() };
}

// A cloud row as a vault entry: its data, with the row's own id and box.
export function rowToEntry(row: { id: string; box_id: string; data: unknown }): VaultEntry {
  const data = row.data && typeof row.data === "object" ? (row.data as object) : {};
  return { ...(data as VaultEntry), id: row.id, boxId: row.box_id };
}

// All of the user's rows, in pages: the hosted service answers at most 1,000 rows a request.
async function readAll<T>(table: string, columns: string, userId: string): Promise<{ rows: T[]; error?: string; status?: number }> {
  const c = cloudClient();
  if (!c) return { rows: [], error: syncTexts.noBackend, status: 0 };
  const rows: T[] = [];
  for (let from = 0; ; from += pageRows) {
    const r = await c.from(table).select(columns).eq("user_id", userId).order("id").range(from, from + pageRows - 1);
    if (r.error) return { rows: [], error: r.error.message || syncTexts.unknown, status: r.status };
    const page = (r.data ?? []) as T[];
    rows.push(...page);
    if (page.length < pageRows) return { rows };
  }
}

export const backendRows: CloudRows = {
  async fetchCloudVault(userId) {
    const fail = (error: string) => ({ rows: [], error, status: 0 });
    const [b, e] = await Promise.all([
      guarded(() => readAll<{ id: string; name: string; created_at: string | null }>("vault_boxes", "id, name, created_at", userId), fail),
      guarded(() => readAll<{ id: string; box_id: string; data: unknown }>("vault_entries", "id, box_id, data", userId), fail),
    ]);
    const failed = b.error !== undefined ? b : e.error !== undefined ? e : null;
    if (failed) return { boxes: [], entries: [], error: failed.error, status: failed.status };
    return { boxes: b.rows.map(rowToBox), entries: e.rows.map(rowToEntry) };
  },
  async upsertCloudBox(userId, box) {
    const createdAt = isoTime(box.createdAt);
    if (createdAt === null) return { error: syncTexts.badTime("Box", box.id), unsendable: true };
    const c = cloudClient();
    if (!c) return { error: syncTexts.noBackend, status: 0 };
    const row = { id: box.id, user_id: userId, name: box.name, created_at: createdAt };
    return guarded(async () => rowResult(await c.from("vault_boxes").upsert(row, { onConflict: "id" })), (error) => ({ error, status: 0 }));
  },
  async upsertCloudEntry(userId, entry) {
    const addedAt = isoTime(entry.addedAt);
    if (addedAt === null) return { error: syncTexts.badTime("Entry", entry.id), unsendable: true };
    const c = cloudClient();
    if (!c) return { error: syncTexts.noBackend, status: 0 };
    const row = { id: entry.id, user_id: userId, box_id: entry.boxId, data: entry, added_at: addedAt, updated_at: new Date().toISOString() };
    return guarded(async () => rowResult(await c.from("vault_entries").upsert(row, { onConflict: "id" })), (error) => ({ error, status: 0 }));
  },
  async deleteCloudBox(boxId) {
    const c = cloudClient();
    if (!c) return { error: syncTexts.noBackend, status: 0 };
    return guarded(async () => rowResult(await c.from("vault_boxes").delete().eq("id", boxId)), (error) => ({ error, status: 0 }));
  },
  async deleteCloudEntry(entryId) {
    const c = cloudClient();
    if (!c) return { error: syncTexts.noBackend, status: 0 };
    return guarded(async () => rowResult(await c.from("vault_entries").delete().eq("id", entryId)), (error) => ({ error, status: 0 }));
  },
};

// Exported under the names the rest of the interface uses for single rows.
export const fetchCloudVault = (userId: string) => backendRows.fetchCloudVault(userId);
export const upsertCloudBox = (userId: string, box: VaultBox) => backendRows.upsertCloudBox(userId, box);
export const upsertCloudEntry = (userId: string, entry: VaultEntry) => backendRows.upsertCloudEntry(userId, entry);
export const deleteCloudBox = (boxId: string) => backendRows.deleteCloudBox(boxId);
export const deleteCloudEntry = (entryId: string) => backendRows.deleteCloudEntry(entryId);

// ---- pure pieces ----

const textOf = (record: VaultBox | VaultEntry) => JSON.stringify(record);

export function makeSyncBaseline(entries: readonly VaultEntry[], boxes: readonly VaultBox[]): SyncBaseline {
  return {
    boxesById: new Map(boxes.map((b) => [b.id, textOf(b)])),
    entriesById: new Map(entries.map((e) => [e.id, textOf(e)])),
  };
}

function appendMissing<T extends { id: string }>(own: readonly T[], other: readonly T[]): T[] {
  const ids = new Set(own.map((r) => r.id));
  return [...own, ...other.filter((r) => !ids.has(r.id))];
}

// The device's records in their order, then the cloud's that the device lacks; the device wins.
export function mergeVaults(device: VaultDocument, boxes: readonly VaultBox[], entries: readonly VaultEntry[]): VaultDocument {
  return { version: 2, boxes: appendMissing(device.boxes, boxes), entries: appendMissing(device.entries, entries) };
}

// After a trade: the cloud's records, except where the device changed a record since the last
// baseline (its edit wins and goes out with the next push). A device record the cloud lacks stays
// when it never reached the cloud; one that did has left the account (the trade took it). Boxes
// only the device has always stay. The device's order is kept; the cloud's new records follow.
export function pulledDocument(device: VaultDocument, cloud: CloudVault, before: SyncBaseline): VaultDocument {
  const pick = <T extends VaultBox | VaultEntry>(own: readonly T[], theirs: readonly T[], known: Map<string, string>, keepGone: boolean): T[] => {
    const byId = new Map(theirs.map((r) => [r.id, r]));
    const kept: T[] = [];
    for (const r of own) {
      const c = byId.get(r.id);
      if (c) kept.push(known.get(r.id) !== textOf(r) ? r : c);
      else if (keepGone || !known.has(r.id)) kept.push(r);
    }
    return appendMissing(kept, theirs);
  };
  return {
    version: 2,
    boxes: pick(device.boxes, cloud.boxes, before.boxesById, true),
    entries: pick(device.entries, cloud.entries, before.entriesById, false),
  };
}

// ---- the layer ----

class SyncFailure extends Error {}

let rows: CloudRows = backendRows;
let listener: SyncStatusListener | null = null;
let rewriteListener: (() => void) | null = null;
let syncUser: string | null = null;
let baseline: SyncBaseline | null = null;
// The merge's baseline, taken over by the start of automatic pushing for the same user.
let merged: { userId: string; baseline: SyncBaseline } | null = null;
// Bumped whenever pushing starts or stops: work of an older generation stops at its next step.
let generation = 0;
// The session's user as last reported; a push for anyone else is abandoned.
let sessionUser: string | null | undefined;
let timer: ReturnType<typeof setTimeout> | null = null;
let pushRunning = false;
let changedDuringPush = false;
let retryMs = 0;
// Records the access rules refused, by "b:" or "e:" and id, with the text refused: sent again
// only once they change, so a row that belongs to another user (an entry a trade gave away) is
// reported once instead of at every push.
const refused = new Map<string, string>();
const refusedByRules = (r: RowResult) => r.status === 403;
// Push, pull, merge and flush run one at a time, in the order asked.
let lock: Promise<unknown> = Promise.resolve();

function exclusive<T>(work: () => Promise<T>): Promise<T> {
  const run = lock.then(work, work);
  lock = run.catch(() => undefined);
  return run;
}

function report(status: SyncStatus, message: string | null = null): void {
  try {
    listener?.(status, message);
  } catch (err) {
    console.error("Sync status listener failed:", err);
  }
}

export function setSyncStatusListener(callback: SyncStatusListener | null | undefined): void {
  listener = callback ?? null;
}

// Called after the merge and the pull wrote the device's vault: the interface re-reads it and
// forgets its undo history (an older snapshot would take back what they brought in).
export function setVaultRewriteListener(callback: (() => void) | null | undefined): void {
  rewriteListener = callback ?? null;
}

export function noteSessionUser(userId: string | null): void {
  sessionUser = userId;
}

// Tests only: swap the rows and start from nothing.
export function configureSync(overrides: { rows?: CloudRows }): void {
  if (overrides.rows) rows = overrides.rows;
}
export function resetSync(): void {
  stopAutoSync();
  rows = backendRows;
  listener = null;
  rewriteListener = null;
  sessionUser = undefined;
  lock = Promise.resolve();
  pushRunning = false;
}

// "refused": the service turned this one record down (or it cannot be formed): skip it and go
// on. "failed": the network or the service failed; nothing more can be sent now.
function outcome(r: RowResult): "ok" | "refused" | "failed" {
  if (r.error === undefined) return "ok";
  if (r.unsendable) return "refused";
  const s = r.status ?? 0;
  return s >= 400 && s < 500 && s !== 401 && s !== 408 && s !== 429 ? "refused" : "failed";
}

function finalReport(skipped: number): void {
  if (skipped > 0) report("error", syncTexts.skipped(skipped));
  else report("idle");
}

function clearTimer(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function armTimer(ms: number): void {
  clearTimer();
  timer = setTimeout(() => {
    timer = null;
    if (syncUser !== null) void exclusive(() => pushOnce(syncUser!));
  }, ms);
}

// The first merge of a user who has just signed in. Never deletes anything on either side.
export function initialSync(userId: string): Promise<SyncResult> {
  return exclusive(() => mergeOnce(userId));
}

async function mergeOnce(userId: string): Promise<SyncResult> {
  merged = null;
  refused.clear();
  report("syncing");
  try {
    const device = loadVault();
    const cloud = await rows.fetchCloudVault(userId);
    if (cloud.error !== undefined) {
      const error = cloud.error || syncTexts.unknown;
      report("error", error);
      return { ok: false, error };
    }
    // What the cloud holds, so device records that differ from it go out with the first push.
    const base = makeSyncBaseline(cloud.entries, cloud.boxes);
    let skipped = 0;
    let failure: string | null = null;
    const write = async <T extends VaultBox | VaultEntry>(kind: "b" | "e", own: readonly T[], have: Map<string, string>, send: (r: T) => Promise<RowResult>) => {
      const cloudIds = new Set(have.keys());
      for (const r of own) {
        if (cloudIds.has(r.id) || failure !== null) continue;
        const res = await send(r);
        const k = outcome(res);
        if (k === "ok") have.set(r.id, textOf(r));
        else if (k === "refused") {
          skipped++;
          if (refusedByRules(res)) refused.set(`${kind}:${r.id}`, textOf(r));
        }
        // The rest is left to the pushes, which retry.
        else failure = res.error ?? syncTexts.unknown;
      }
    };
    await write("b", device.boxes, base.boxesById, (b) => rows.upsertCloudBox(userId, b));
    await write("e", device.entries, base.entriesById, (e) => rows.upsertCloudEntry(userId, e));
    // Read again: changes made while the merge talked to the service survive.
    if (!saveVault(mergeVaults(loadVault(), cloud.boxes, cloud.entries))) {
      report("error", syncTexts.notStored);
      return { ok: false, error: syncTexts.notStored };
    }
    merged = { userId, baseline: base };
    rewriteListener?.();
    if (failure !== null) report("error", failure);
    else finalReport(skipped);
    return { ok: true };
  } catch (err) {
    const error = messageOf(err);
    report("error", error);
    return { ok: false, error };
  }
}

// One push: boxes written, boxes deleted, entries written, entries deleted, each record on its
// own and one after another.
async function pushOnce(userId: string): Promise<void> {
  const base = baseline;
  if (!base || syncUser !== userId) return;
  const mine = generation;
  const current = () => generation === mine && (sessionUser === undefined || sessionUser === userId);
  pushRunning = true;
  let skipped = 0;
  let abandoned = false;
  report("syncing");
  try {
    const doc = loadVault();
    const send = async (run: () => Promise<RowResult>, done: () => void, refuse: (r: RowResult) => void = () => {}): Promise<boolean> => {
      if (!current()) return false;
      const r = await run();
      if (!current()) return false;
      const k = outcome(r);
      if (k === "failed") throw new SyncFailure(r.error || syncTexts.unknown);
      if (k === "ok") done();
      else {
        skipped++;
        refuse(r);
      }
      return true;
    };
    const records = async <T extends VaultBox | VaultEntry>(kind: "b" | "e", own: readonly T[], known: Map<string, string>, upsert: (r: T) => Promise<RowResult>, remove: (id: string) => Promise<RowResult>) => {
      for (const r of own) {
        const text = textOf(r);
        const key = `${kind}:${r.id}`;
        if (known.get(r.id) === text || refused.get(key) === text) continue;
        const sent = await send(() => upsert(r), () => { known.set(r.id, text); refused.delete(key); }, (res) => { if (refusedByRules(res)) refused.set(key, text); });
        if (!sent) return false;
      }
      const present = new Set(own.map((r) => r.id));
      for (const id of [...known.keys()]) {
        if (!present.has(id) && !(await send(() => remove(id), () => known.delete(id)))) return false;
      }
      return true;
    };
    abandoned =
      !(await records("b", doc.boxes, base.boxesById, (b) => rows.upsertCloudBox(userId, b), (id) => rows.deleteCloudBox(id))) ||
      !(await records("e", doc.entries, base.entriesById, (e) => rows.upsertCloudEntry(userId, e), (id) => rows.deleteCloudEntry(id)));
    if (!abandoned) {
      retryMs = 0;
      finalReport(skipped);
    }
  } catch (err) {
    if (current()) {
      report("error", messageOf(err));
      // Retried with backoff, and at once after the next change.
      retryMs = retryMs === 0 ? retryFirstMs : Math.min(retryMs * 2, retryMaxMs);
      if (syncUser !== null) armTimer(retryMs);
    }
  } finally {
    pushRunning = false;
    if (changedDuringPush) {
      changedDuringPush = false;
      schedulePush();
    }
  }
}

export function pushChanges(userId: string): Promise<void> {
  return exclusive(() => pushOnce(userId));
}

// The vault store's change listener while automatic pushing is on.
export function schedulePush(): void {
  if (syncUser === null) return;
  if (pushRunning) {
    changedDuringPush = true;
    return;
  }
  armTimer(pushDebounceMs);
}

// Pushing for the user starts with one push at once: edits made during the merge, and device
// records that differ from the cloud's, go out without waiting for the next change.
export function startAutoSync(userId: string): void {
  generation++;
  syncUser = userId;
  baseline = merged && merged.userId === userId ? merged.baseline : null;
  merged = null;
  retryMs = 0;
  changedDuringPush = false;
  setVaultChangeListener(schedulePush);
  clearTimer();
  void exclusive(() => pushOnce(userId));
}

export function stopAutoSync(): void {
  generation++;
  refused.clear();
  syncUser = null;
  baseline = null;
  merged = null;
  retryMs = 0;
  changedDuringPush = false;
  clearTimer();
  setVaultChangeListener(null);
}

// Sends every pending change now; ends when that push has ended (after any push already running).
export async function flushSync(): Promise<void> {
  clearTimer();
  const userId = syncUser;
  if (userId === null || !baseline) return;
  await exclusive(() => pushOnce(userId));
}

// After an accepted trade: pending changes go out, then the vault is taken from the cloud.
// `gone`: entries the trade took away that the device holds without the baseline knowing them
// (an older copy kept through a restart); they leave the device too.
export async function pullAfterTrade(userId: string, gone: readonly string[] = []): Promise<SyncResult> {
  const notSyncing: SyncResult = { ok: false, error: syncTexts.notSyncing };
  if (syncUser !== userId || !baseline) return notSyncing;
  clearTimer();
  return exclusive(async () => {
    await pushOnce(userId);
    const before = baseline;
    const mine = generation;
    if (syncUser !== userId || !before) return notSyncing;
    report("syncing");
    const cloud = await rows.fetchCloudVault(userId);
    if (generation !== mine) return notSyncing;
    if (cloud.error !== undefined) {
      const error = cloud.error || syncTexts.unknown;
      report("error", error);
      return { ok: false, error };
    }
    baseline = makeSyncBaseline(cloud.entries, cloud.boxes);
    // Its change notice schedules the push of what only the device has.
    const device = loadVault();
    const dropped = new Set(gone.filter((id) => !cloud.entries.some((e) => e.id === id)));
    for (const id of dropped) refused.delete(`e:${id}`);
    const kept = dropped.size === 0 ? device : { ...device, entries: device.entries.filter((e) => !dropped.has(e.id)) };
    if (!saveVault(pulledDocument(kept, cloud, before))) {
      report("error", syncTexts.notStored);
      return { ok: false, error: syncTexts.notStored };
    }
    rewriteListener?.();
    report("idle");
    return { ok: true };
  });
}

// For the interface and tests: whether automatic pushing is on, and for whom.
export function syncingUser(): string | null {
  return syncUser;
}
