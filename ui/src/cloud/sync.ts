// The vault's mirror in the signed-in user's account: a merge at sign-in, then every change is
// pushed 800 ms after the last one. The device's document stays the source of truth; the
// baseline is what this layer believes the cloud holds, as compact JSON per record.
import { formatCount } from "../core";
import { loadVault, newRecordId, saveVault, setVaultChangeListener, type VaultBox, type VaultDocument, type VaultEntry } from "../vault";
import { boxName, entryDisplayName } from "../cards/cards";
import { failureText } from "../common/network";
import { dropAside, keepAside, loadAside } from "./aside";
import {
  ABSENT, asideBaseline, changedSince, compareBoxes, compareEntries, isUncertain, makeSyncBaseline, mergeWithCloud, pendingCount, possibleStates, removedElsewhere, settleRecord,
  splitOwned, stateOf, uncertain, withRecords,
  type CloudRecords, type SyncBaseline,
} from "./merge";
import { backendRows, messageOf, rowTexts, type CloudRows, type CompletedTrade, type RowResult } from "./rows";
import {
  configureSyncStore, dropMadeHere, dropStoredSync, journaledIds, journalSize, keepMadeHere, loadStoredSync, madeHere, madeHereBy, noteAnswer, noteMadeHere, noteRequest,
  openSyncStore, saveStoredSync, setStoreFailureListener, storedSyncOwner, storeWriting, type StoreFailure, type TradeMark,
} from "./stored";

export type SyncStatus = "syncing" | "idle" | "error";
export type SyncStatusListener = (status: SyncStatus, message: string | null) => void;
export type { CloudRevision, CloudRows, CloudVault, CompletedTrade, CompletedTrades, RowResult } from "./rows";
export { backendRows, isoTime, rowToEntry } from "./rows";
export type { SyncBaseline, TradeMark };
export type SyncResult = { ok: true } | { ok: false; error: string };

export const pushDebounceMs = 800;
export const retryFirstMs = 2000;
export const retryMaxMs = 60000;
// During a long push the whole state is written again once the journal holds this many notes,
// or a quarter as many as the baseline has rows: a write of the whole costs what the vault
// holds, so it comes the less often the larger the vault, and a request's share stays the same.
// The journal covers between.
const journalLimit = 200;
const wholeEvery = 1 / 4;
// A push that sends more records than this says in the status how far it is.
const progressFrom = 10;

export const syncTexts = {
  ...rowTexts,
  notSyncing: "Not syncing",
  notStored: "Could not save the merged vault on this device.",
  recordNotKept: "This device's storage is full, so it could not keep its sync record. Free space on this device's disk; the record is kept again at the next sync.",
  recordFailed: (reason: string) => `This device could not keep its sync record (${reason}); it is tried again at the next sync.`,
  skipped: (n: number) => `${n} ${n === 1 ? "record" : "records"} could not be synced.`,
  unsent: (n: number) => `${n} ${n === 1 ? "record" : "records"} not synced yet`,
  waiting: (n: number) => `(${syncTexts.unsent(n)})`,
  failed: (message: string, unsent: number) => (unsent > 0 ? `${message} · ${syncTexts.unsent(unsent)}` : message),
  progress: (done: number, total: number) => `${formatCount(done)} of ${formatCount(total)}`,
  // Names: creatures as their cards show them, boxes as `the box "Name"`.
  removedElsewhere: (names: readonly string[]) => {
    const first = names[0].charAt(0).toUpperCase() + names[0].slice(1);
    if (names.length === 1) return `${first} was removed on another device.`;
    if (names.length === 2) return `${first} and ${names[1]} were removed on another device.`;
    return `${first}, ${names[1]} and ${formatCount(names.length - 2)} more were removed on another device.`;
  },
  setAside: (n: number) =>
    `This device held another account's vault: its ${formatCount(n)} Pokémon stay with that account and come back when it signs in here again.`,
};

// ---- the layer ----

class SyncFailure extends Error {
  constructor(message: string, readonly status?: number) {
    super(message);
  }
}

let rows: CloudRows = backendRows;
let listener: SyncStatusListener | null = null;
let rewriteListener: (() => void) | null = null;
let noticeListener: ((message: string) => void) | null = null;
// Automatic sync is on for this user (none: off).
let syncUser: string | null = null;
// What the cloud holds for `baselineUser`, as last confirmed; none until a merge succeeded in
// this session, and then the merge is what the next sync step runs.
let baseline: SyncBaseline | null = null;
let baselineUser: string | null = null;
let tradeMark: TradeMark | null = null;
// The account changed beyond what this device knows, or a pull failed after the session's
// merge: the next sync step merges again before it pushes.
let mergeNeeded = false;
// The account's vault revision as this device knows it: what the last read of it said and how
// many row changes this device's own requests made since. None when that is not known (an answer
// was lost): the next check then merges.
let revision: { read: number; own: number } | null = null;
// A check of the revision failed: the next step reads it before the status may say "idle".
let checkDue = false;
// While a failed step is retried: its reason, and the baseline the waiting records count against.
let failure: { reason: string; base: SyncBaseline | null; noted: Noted } | null = null;
// Bumped whenever automatic sync starts or stops: work of an older generation stops at its next step.
let generation = 0;
// The session's user as last reported; a push for anyone else is abandoned.
let sessionUser: string | null | undefined;
let timer: ReturnType<typeof setTimeout> | null = null;
let pushRunning = false;
let changedDuringPush = false;
let retryMs = 0;
// The last merge could not store the merged vault here, and the player was told: its retries,
// refused alike until there is room, say it no more.
let mergeNotStored = false;
// Records the access rules refused, by "b:" or "e:" and id, with the state refused: sent again
// only once they change, so a row that belongs to another user is tried once, not at every push.
const refused = new Map<string, string>();
const refusedByRules = (r: RowResult) => r.status === 403;
// Push, pull, merge, check and flush run one at a time, in the order asked.
let lock: Promise<unknown> = Promise.resolve();

function exclusive<T>(work: () => Promise<T>): Promise<T> {
  const run = lock.then(work, work);
  lock = run.catch(() => undefined);
  return run;
}

// Why the last write of the sync record did not take: what this device knows of the cloud
// then lives in memory only, and a restart would take creatures removed elsewhere for new ones.
let recordNotKept: StoreFailure | null = null;
// The last report was "idle", as the sync saw it, whatever the record made of it; held back
// until the record being written is known to be kept.
let lastIdle = false;
// The account whose records the player's changes here are, from its sign-in's merge until
// automatic sync stops, and the vault as last looked at for them.
let maker: { user: string; seen: VaultDocument } | null = null;

function startMaking(userId: string): void {
  if (maker?.user !== userId) maker = { user: userId, seen: loadVault() };
}

// The records made or changed since the vault was last looked at are the signed-in account's.
function lookAtVault(): void {
  if (!maker) return;
  const doc = loadVault();
  if (doc !== maker.seen) noteMadeHere(maker.user, changedSince(maker.seen, doc));
  maker.seen = doc;
}

// What reached the cloud as the device holds it, or left the device, is no longer held for it.
function settleMade(userId: string, base: SyncBaseline): void {
  const made = madeHere(userId);
  if (made.b.size + made.e.size === 0) return;
  const doc = loadVault();
  const held = { b: new Map(doc.boxes.map((r) => [r.id, r])), e: new Map(doc.entries.map((r) => [r.id, r])) };
  keepMadeHere(userId, (kind, id) => {
    const r = held[kind].get(id);
    return r !== undefined && (kind === "b" ? base.boxesById : base.entriesById).get(id) !== stateOf(r);
  });
}
let idleHeld = false;

function report(status: SyncStatus, message: string | null = null): void {
  lastIdle = status === "idle";
  idleHeld = lastIdle && !recordNotKept && storeWriting();
  if (idleHeld) return;
  if (lastIdle && recordNotKept) {
    status = "error";
    message = recordNotKept.full ? syncTexts.recordNotKept : syncTexts.recordFailed(recordNotKept.message);
  }
  try {
    listener?.(status, message);
  } catch (err) {
    console.error("Sync status listener failed:", err);
  }
}

export function setSyncStatusListener(callback: SyncStatusListener | null | undefined): void {
  listener = callback ?? null;
}

// Called after the merge and the pull changed the device's vault: the interface re-reads it and
// forgets its undo history (an older snapshot would take back what they brought in).
export function setVaultRewriteListener(callback: (() => void) | null | undefined): void {
  rewriteListener = callback ?? null;
}

// Told once, in words for the player, what a sign-in did to the device's vault beyond the merge.
export function setSyncNoticeListener(callback: ((message: string) => void) | null | undefined): void {
  noticeListener = callback ?? null;
}

function notice(message: string): void {
  try {
    noticeListener?.(message);
  } catch (err) {
    console.error("Sync notice listener failed:", err);
  }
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
  noticeListener = null;
  sessionUser = undefined;
  lock = Promise.resolve();
  pushRunning = false;
  recordNotKept = null;
  lastIdle = false;
  maker = null;
  idleHeld = false;
  configureSyncStore();
}

// A write of the record that ended changes what an "idle" report says.
setStoreFailureListener((failure) => {
  const changed = (failure === null) !== (recordNotKept === null);
  recordNotKept = failure;
  if (lastIdle && (changed || idleHeld)) report("idle");
});

// "refused": the service turned this one record down (or it cannot be formed): skip it and go
// on. "failed": the network or the service failed, and whether the request took effect is not
// known; nothing more can be sent now.
function outcome(r: RowResult): "ok" | "refused" | "failed" {
  if (r.error === undefined) return "ok";
  if (r.unsendable) return "refused";
  const s = r.status ?? 0;
  return s >= 400 && s < 500 && s !== 401 && s !== 408 && s !== 429 ? "refused" : "failed";
}

// While a failed step is being retried the status stays "error" until one succeeds.
function reportSyncing(message: string | null = null): void {
  if (retryMs === 0) report("syncing", message);
}

// How many records differ from the cloud. Before the cloud is read after a start, rows that the
// stored journal notes (requests whose answers the stored state missed: a storage too full to
// keep it whole) count only when the device has moved on from them; the read settles the rest.
type Noted = { b: ReadonlySet<string>; e: ReadonlySet<string> } | null;
const waitingAgainst = (base: SyncBaseline | null, noted: Noted = null) => (base ? pendingCount(loadVault(), base, noted) : 0);

// A failed step: why, in plain words, and how many records differ from the cloud.
function reportFailure(err: unknown, base: SyncBaseline | null, noted: Noted = null): void {
  failure = { reason: failureText(messageOf(err), err instanceof SyncFailure ? err.status : undefined), base, noted };
  report("error", syncTexts.failed(failure.reason, waitingAgainst(base, noted)));
}

// After a push or merge that reached its end: the truth about what is not in the cloud.
function finalReport(unsynced: number): void {
  failure = null;
  if (unsynced > 0) report("error", syncTexts.skipped(unsynced));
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
    const userId = syncUser;
    if (userId !== null) void exclusive(() => syncOnce(userId));
  }, ms);
}

// A failed step is tried again after about 2 s, doubling to a minute, and at once after the next change.
function retryLater(): void {
  retryMs = retryMs === 0 ? retryFirstMs : Math.min(retryMs * 2, retryMaxMs);
  if (syncUser !== null) armTimer(retryMs);
}

// The revision is kept with it only when it is known: a restart then reads nothing more while
// the account is still at that revision.
function persist(): void {
  if (!baseline || baselineUser === null) return;
  const user = baselineUser;
  // The records made here leave their account's hold only once a kept record holds them as
  // written: a copy, as the baseline goes on changing while the write is under way.
  const made = madeHere(user);
  const written = made.b.size + made.e.size > 0 ? { boxesById: new Map(baseline.boxesById), entriesById: new Map(baseline.entriesById) } : null;
  void saveStoredSync(user, baseline, tradeMark, revision ? revision.read + revision.own : null).then((kept) => {
    if (kept && written) settleMade(user, written);
  });
}

const hasBaseline = (userId: string) => baseline !== null && baselineUser === userId;

// Whether anything besides this device's own requests changed the account since the last read
// of its revision: one row. Null when the step was abandoned meanwhile.
async function accountMoved(userId: string, current: () => boolean): Promise<boolean | null> {
  const r = await rows.fetchRevision(userId);
  if (!current()) return null;
  if (r.error !== undefined) throw new SyncFailure(r.error || syncTexts.unknown, r.status);
  checkDue = false;
  const moved = revision === null || r.revision !== revision.read + revision.own;
  if (!moved) revision = { read: r.revision, own: 0 };
  return moved;
}

// The entries this user gave away in those trades.
function givenAway(userId: string, trades: readonly CompletedTrade[]): Set<string> {
  const given = new Set<string>();
  for (const t of trades) {
    if (t.fromUser === t.toUser) continue;
    if (t.fromUser === userId && t.fromEntryId) given.add(t.fromEntryId);
    if (t.toUser === userId && t.toEntryId) given.add(t.toEntryId);
  }
  return given;
}

function advanceMark(mark: TradeMark | null, trades: readonly CompletedTrade[]): TradeMark | null {
  let next = mark;
  for (const t of trades) {
    if (!next || t.completedAt > next.at) next = { at: t.completedAt, ids: [t.id] };
    else if (t.completedAt === next.at && !next.ids.includes(t.id)) next = { at: next.at, ids: [...next.ids, t.id] };
  }
  return next;
}

// Before a user's first merge on this device since it started: the records of the account synced
// here last, and of any other account signed in here since, leave the device (those changed
// since, or made here and never sent, kept aside for it), and those kept aside for this user come
// back, this user's until its cloud holds them. Nothing is read from or written to any account.
// Answers what the player is to be told, once the merge has answered (after the sign-in's own
// words), and what this user's last sync here knew of the records kept aside for it, which stays
// kept until a merge has settled them.
function handOver(userId: string): { told: string | null; known: SyncBaseline | null } {
  const owner = storedSyncOwner();
  let doc = loadVault();
  let changed = false;
  let gone = 0;
  for (const other of new Set([...(owner === null ? [] : [owner]), ...madeHereBy()])) {
    if (other === userId) continue;
    const stored = other === owner ? loadStoredSync(owner) : null;
    const made = madeHere(other);
    if (stored || made.b.size + made.e.size > 0) {
      const split = splitOwned(doc, stored?.baseline ?? makeSyncBaseline([], []), newRecordId, made);
      // What cannot be kept aside stays on the device rather than being lost.
      const kept = keepAside(other, split.aside);
      doc = kept ? split.stays : withRecords(split.stays, split.aside);
      if (!ownWrite(doc)) throw new SyncFailure(syncTexts.notStored);
      changed = true;
      gone += split.entriesGone - (kept ? 0 : split.aside.entries.length);
    }
    if (other === owner) dropStoredSync();
    dropMadeHere(other);
  }
  const told = gone > 0 ? syncTexts.setAside(gone) : null;
  const back = loadAside(userId);
  if (back && back.boxes.length + back.entries.length > 0) {
    if (!ownWrite(withRecords(doc, back))) throw new SyncFailure(syncTexts.notStored);
    noteMadeHere(userId, { b: back.boxes.map((r) => r.id), e: back.entries.map((r) => r.id) });
    dropAside(userId);
    if (back.known) keepAside(userId, { boxes: [], entries: [], known: back.known });
    changed = true;
  }
  if (changed) rewriteListener?.();
  return { told, known: back?.known ? asideBaseline(back.known) : null };
}

// The player's own changes that another device's removal undid are named once, when they leave.
function tellRemoved(lost: CloudRecords): void {
  const names = [...lost.entries.map((e) => entryDisplayName(e)), ...lost.boxes.map((b) => `the box "${boxName(b) ?? ""}"`)];
  if (names.length > 0) notice(syncTexts.removedElsewhere(names));
}

const sameDocument = (a: VaultDocument, b: VaultDocument) => JSON.stringify(a) === JSON.stringify(b);

// The merge's own write of the device's vault is no change for a push of its own: the step that
// merged pushes next. A push a change asked for before it stays due.
function ownWrite(doc: VaultDocument): boolean {
  const due = timer !== null;
  const ok = syncWrite(doc, mergeNotStored);
  mergeNotStored = !ok;
  if (!due) clearTimer();
  return ok;
}

// What the sync itself writes is the cloud's or was the device's already: nothing of it is made
// here. The player's changes before it are.
function syncWrite(doc: VaultDocument, quiet = false): boolean {
  lookAtVault();
  if (maker) maker.seen = doc;
  const ok = saveVault(doc, { quiet });
  if (!ok && maker) maker.seen = loadVault();
  return ok;
}

// The merge of the device's vault with the cloud's: at sign-in against the baseline stored on
// this device (none on this user's first sign-in here), later against the session's. The
// device's vault is written first; only then does the cloud as read become the baseline.
async function mergeOnce(userId: string): Promise<SyncResult> {
  const mine = generation;
  const gone = (): SyncResult | null => (generation !== mine || (sessionUser !== undefined && sessionUser !== userId) ? { ok: false, error: syncTexts.notSyncing } : null);
  let base = hasBaseline(userId) ? baseline : null;
  let mark = hasBaseline(userId) ? tradeMark : null;
  let told: string | null = null;
  // The baseline comes from this device's storage, not from a read in this session.
  const restored = !base;
  let noted: Noted = null;
  let storedRevision: number | null = null;
  try {
    if (!base) {
      await openSyncStore();
      if (gone()) return gone()!;
      const handed = handOver(userId);
      told = handed.told;
      noted = journaledIds(userId);
      const stored = loadStoredSync(userId);
      base = stored?.baseline ?? handed.known;
      mark = stored?.trades ?? null;
      // A state with notes after it may not be what the cloud holds.
      if (noted === null) storedRevision = stored?.revision ?? null;
    }
    // What differs from the last confirmed baseline is known before the service answers.
    const unsent = waitingAgainst(base, noted);
    reportSyncing(unsent > 0 ? syncTexts.waiting(unsent) : null);
    // The revision first: a change after this read is seen by the next check.
    const rev = await rows.fetchRevision(userId);
    if (gone()) return gone()!;
    if (rev.error !== undefined) throw new SyncFailure(rev.error || syncTexts.unknown, rev.status);
    // Trades next: one completed after this read is seen by the next merge.
    const trades = await rows.fetchCompletedTrades(userId, mark);
    if (gone()) return gone()!;
    if (trades.error !== undefined) throw new SyncFailure(trades.error || syncTexts.unknown, trades.status);
    // Nothing changed the account since this device stored what it holds: no need to read it.
    const unchanged = base !== null && storedRevision === rev.revision && trades.trades.length === 0;
    const cloud = unchanged ? null : await rows.fetchCloudVault(userId);
    if (gone()) return gone()!;
    if (cloud?.error !== undefined) throw new SyncFailure(cloud.error || syncTexts.unknown, cloud.status);
    failure = null;
    // Read again: changes made while the merge talked to the service are the device's state.
    const device = loadVault();
    const given = givenAway(userId, trades.trades);
    const doc = cloud ? mergeWithCloud(device, cloud, base, given) : device;
    const changed = doc !== device && !sameDocument(doc, device);
    if (doc !== device && !ownWrite(doc)) throw new SyncFailure(syncTexts.notStored);
    const lost = removedElsewhere(device, doc, base, given);
    baseline = cloud ? makeSyncBaseline(cloud.entries, cloud.boxes) : base!;
    baselineUser = userId;
    tradeMark = advanceMark(mark, trades.trades);
    revision = { read: rev.revision, own: 0 };
    checkDue = false;
    mergeNeeded = false;
    refused.clear();
    if (cloud) persist();
    if (restored) dropAside(userId);
    if (changed) rewriteListener?.();
    tellRemoved(lost);
    // Whatever differs now goes out with the push that follows.
    if (pendingCount(loadVault(), baseline) === 0) report("idle");
    return { ok: true };
  } catch (err) {
    if (!gone()) reportFailure(err, base, noted);
    return { ok: false, error: messageOf(err) };
  } finally {
    if (told !== null) notice(told);
  }
}

// One kind of record after the cloud's rows for its uncertain ids were read: each settled as
// the merge settles it, the baseline's value becoming the cloud's state. The device's records
// come back in its order, one that returns put where the merge's order places it.
function settleKind<T extends VaultBox | VaultEntry>(own: readonly T[], theirs: readonly T[], ids: readonly string[], known: Map<string, string>, compare: (a: T, b: T) => number) {
  const cloudById = new Map(theirs.map((r) => [r.id, r]));
  const ownById = new Map(own.map((r) => [r.id, r]));
  const settled = new Map<string, T | undefined>();
  const next = new Map(known);
  for (const id of ids) {
    const c = cloudById.get(id);
    settled.set(id, settleRecord(ownById.get(id), c, known.get(id)));
    if (c) next.set(id, stateOf(c));
    else next.delete(id);
  }
  let changed = false;
  const out: T[] = [];
  for (const r of own) {
    if (!settled.has(r.id)) out.push(r);
    else {
      const kept = settled.get(r.id);
      if (kept !== r) changed = true;
      if (kept) out.push(kept);
    }
    settled.delete(r.id);
  }
  for (const back of settled.values()) {
    if (!back) continue;
    changed = true;
    const at = out.findIndex((r) => compare(r, back) > 0);
    out.splice(at < 0 ? out.length : at, 0, back);
  }
  return { records: out, changed, known: next };
}

// Before a push writes or deletes a row whose last request got no answer, it reads what the
// cloud holds for it now: another device may have changed or removed it since, and only a row
// still in one of the states this device may have left it in is its own to write again. No
// uncertain row, no read.
async function settleUncertain(userId: string, base: SyncBaseline, current: () => boolean): Promise<boolean> {
  const pick = (known: Map<string, string>) => [...known].filter(([, v]) => isUncertain(v)).map(([id]) => id);
  const boxIds = pick(base.boxesById);
  const entryIds = pick(base.entriesById);
  if (boxIds.length === 0 && entryIds.length === 0) return true;
  const cloud = await rows.fetchCloudRecords(userId, boxIds, entryIds);
  if (!current()) return false;
  if (cloud.error !== undefined) throw new SyncFailure(cloud.error || syncTexts.unknown, cloud.status);
  const doc = loadVault();
  const boxes = settleKind(doc.boxes, cloud.boxes, boxIds, base.boxesById, compareBoxes);
  const entries = settleKind(doc.entries, cloud.entries, entryIds, base.entriesById, compareEntries);
  let lost: CloudRecords | null = null;
  if (boxes.changed || entries.changed) {
    const settled = { ...doc, boxes: boxes.records, entries: entries.records };
    if (!syncWrite(settled)) throw new SyncFailure(syncTexts.notStored);
    lost = removedElsewhere(doc, settled, base);
    rewriteListener?.();
  }
  // Only once the device holds the cloud's version may the baseline say the cloud holds it.
  for (const [known, next] of [[base.boxesById, boxes.known], [base.entriesById, entries.known]] as const) {
    known.clear();
    for (const [id, v] of next) known.set(id, v);
  }
  if (lost) tellRemoved(lost);
  return true;
}

// One request of a push: a record to write (its state), or a row to delete (ABSENT).
interface PushOp { kind: "b" | "e"; id: string; state: string; record?: VaultBox | VaultEntry }

function planKind(kind: "b" | "e", own: readonly (VaultBox | VaultEntry)[], known: Map<string, string>): PushOp[] {
  const ops: PushOp[] = [];
  for (const r of own) {
    const state = stateOf(r);
    if (known.get(r.id) !== state) ops.push({ kind, id: r.id, state, record: r });
  }
  const present = new Set(own.map((r) => r.id));
  for (const id of known.keys()) if (!present.has(id)) ops.push({ kind, id, state: ABSENT });
  return ops;
}

// One push: boxes written, boxes deleted, entries written, entries deleted, each record on its
// own and one after another. A request that failed at the network leaves its row uncertain,
// settled against the cloud's row before anything is sent for it again. A push that wrote
// anything ends by asking whether the account holds only what it knows of; it answers true when
// something else changed it, and the vault is to be merged again.
async function pushOnce(userId: string): Promise<boolean> {
  const base = baseline;
  if (!base || baselineUser !== userId || syncUser !== userId) return false;
  const mine = generation;
  const current = () => generation === mine && baseline === base && (sessionUser === undefined || sessionUser === userId);
  pushRunning = true;
  let abandoned = false;
  // Records still not as the cloud holds them when the push is through.
  let unsynced = 0;
  let moved: boolean | null = false;
  let removedMeanwhile = false;
  reportSyncing();
  try {
    if (!(await settleUncertain(userId, base, current))) return false;
    const doc = loadVault();
    const ops = [...planKind("b", doc.boxes, base.boxesById), ...planKind("e", doc.entries, base.entriesById)];
    // A record the rules refused in this state is not sent again.
    const skip = (op: PushOp) => op.record !== undefined && refused.get(`${op.kind}:${op.id}`) === op.state;
    const total = ops.filter((op) => !skip(op)).length;
    let sent = 0;
    // Each report re-renders the interface, whose cost grows with the vault: a hundred of them
    // a push, however long, keeps a request's share of that the same.
    const every = Math.max(1, Math.floor(total / 100));
    // How far a long push is; once a request went through, also over a failure being retried.
    const progress = () => {
      if (total > progressFrom && (retryMs === 0 || sent > 0)) report("syncing", syncTexts.progress(sent, total));
    };
    progress();
    for (const op of ops) {
      if (!current()) {
        abandoned = true;
        break;
      }
      const known = op.kind === "b" ? base.boxesById : base.entriesById;
      const key = `${op.kind}:${op.id}`;
      if (!skip(op)) {
        const r = op.record;
        const before = known.get(op.id);
        // A row the cloud held is only changed, never made again: gone now, it was removed elsewhere.
        const held = before !== undefined && !possibleStates(before).includes(ABSENT);
        const run = (): Promise<RowResult> => r === undefined
          ? (op.kind === "b" ? rows.deleteCloudBox(op.id) : rows.deleteCloudEntry(op.id))
          : held
            ? (op.kind === "b" ? rows.updateCloudBox(userId, r as VaultBox) : rows.updateCloudEntry(userId, r as VaultEntry))
            : (op.kind === "b" ? rows.upsertCloudBox(userId, r as VaultBox) : rows.upsertCloudEntry(userId, r as VaultEntry));
        if (journalSize() >= Math.max(journalLimit, (base.boxesById.size + base.entriesById.size) * wholeEvery)) persist();
        noteRequest(userId, op.kind, op.id, uncertain(before, op.state));
        const res = await run();
        if (!current()) {
          abandoned = true;
          break;
        }
        const k = outcome(res);
        if (k === "failed") {
          known.set(op.id, uncertain(before, op.state));
          revision = null;
          throw new SyncFailure(res.error || syncTexts.unknown, res.status);
        }
        if (k === "ok" && held && r !== undefined && res.rows === 0) {
          // The merge that follows takes the removal to this device.
          removedMeanwhile = true;
        } else if (k === "ok") {
          if (op.state === ABSENT) known.delete(op.id);
          else known.set(op.id, op.state);
          refused.delete(key);
          if (revision) revision = res.rows === undefined ? null : { read: revision.read, own: revision.own + res.rows };
        } else if (r !== undefined && refusedByRules(res)) refused.set(key, op.state);
        noteAnswer(userId, op.kind, op.id, known.get(op.id));
        sent++;
        if (sent % every === 0 || sent === total) progress();
      }
      if (op.state === ABSENT ? known.has(op.id) : known.get(op.id) !== op.state) unsynced++;
    }
    if (!abandoned) {
      retryMs = 0;
      moved = removedMeanwhile || (sent > 0 || checkDue || revision === null ? await accountMoved(userId, current) : false);
      if (moved) {
        // Changed elsewhere as well: merged at once, as at a start.
        mergeNeeded = true;
        report("syncing");
      } else if (moved === false) finalReport(unsynced);
    }
  } catch (err) {
    if (current()) {
      // Whatever failed, the step that retries asks about the account before it says "idle".
      checkDue = true;
      reportFailure(err, base);
      retryLater();
    }
  } finally {
    if (baseline === base) persist();
    pushRunning = false;
    if (changedDuringPush) {
      changedDuringPush = false;
      schedulePush();
    }
  }
  return moved === true;
}

// One step of automatic sync: the merge while none has succeeded in this session (or the account
// changed beyond what this device knows), then a push; a push that finds the account changed
// meanwhile is followed by one more merge and push, and any further round by the next step.
async function syncOnce(userId: string): Promise<void> {
  for (let round = 0; round < 2; round++) {
    if (syncUser !== userId) return;
    if (!hasBaseline(userId) || mergeNeeded) {
      const r = await mergeOnce(userId);
      if (!r.ok) {
        if (syncUser === userId && r.error !== syncTexts.notSyncing) retryLater();
        return;
      }
      retryMs = 0;
    }
    if (!(await pushOnce(userId))) return;
  }
  if (syncUser === userId && timer === null) armTimer(pushDebounceMs);
}

// The poll's question, one row: did anything but this device change the account since it last
// knew? If so the vault is merged as at a start (and shown at once), then what the device holds
// that the cloud lacks goes out; if not, and nothing waits to be sent, the status says the two
// agree. A step already due or running ends with the same question, so none is asked beside it.
async function checkOnce(userId: string): Promise<void> {
  if (syncUser !== userId || !hasBaseline(userId) || mergeNeeded || pushRunning || timer !== null) return;
  const base = baseline!;
  const mine = generation;
  const current = () => generation === mine && baseline === base && (sessionUser === undefined || sessionUser === userId);
  let moved: boolean | null;
  try {
    moved = await accountMoved(userId, current);
  } catch (err) {
    if (current()) {
      checkDue = true;
      reportFailure(err, base);
      retryLater();
    }
    return;
  }
  if (moved === null) return;
  if (!moved) {
    // A record the storage refused is tried again.
    if (recordNotKept) persist();
    if (timer === null && pendingCount(loadVault(), base) === 0) finalReport(0);
    return;
  }
  mergeNeeded = true;
  await syncOnce(userId);
}

export function followCloud(userId: string): Promise<void> {
  if (syncUser !== userId || pushRunning || timer !== null) return Promise.resolve();
  return exclusive(() => checkOnce(userId));
}

// The merge of a user who has just signed in. It deletes on either side only what the device's
// stored baseline shows was deleted on the other side since; without one it deletes nothing.
export function initialSync(userId: string): Promise<SyncResult> {
  startMaking(userId);
  return exclusive(() => mergeOnce(userId));
}

export function pushChanges(userId: string): Promise<void> {
  return exclusive(() => syncOnce(userId));
}

// The vault store's change listener while automatic sync is on. While a failed step waits for
// its retry, the status says at once how many records now differ from the cloud.
export function schedulePush(): void {
  lookAtVault();
  if (syncUser === null) return;
  if (failure) report("error", syncTexts.failed(failure.reason, waitingAgainst(failure.base, failure.noted)));
  if (pushRunning) {
    changedDuringPush = true;
    return;
  }
  armTimer(pushDebounceMs);
}

// Automatic sync for the user starts with one step at once after a merge that succeeded (edits
// made during it, and device records that differ from the cloud's, go out without waiting), or
// with the merge's retry after one that failed.
export function startAutoSync(userId: string): void {
  generation++;
  startMaking(userId);
  syncUser = userId;
  if (baselineUser !== userId) {
    baseline = null;
    baselineUser = null;
    tradeMark = null;
    revision = null;
  }
  changedDuringPush = false;
  mergeNeeded = false;
  setVaultChangeListener(schedulePush);
  clearTimer();
  if (hasBaseline(userId)) {
    retryMs = 0;
    void exclusive(() => syncOnce(userId));
  } else {
    retryLater();
  }
}

// The baseline in memory goes; the one stored on the device stays for this user's next sign-in.
export function stopAutoSync(): void {
  lookAtVault();
  maker = null;
  generation++;
  refused.clear();
  mergeNotStored = false;
  syncUser = null;
  baseline = null;
  baselineUser = null;
  tradeMark = null;
  revision = null;
  checkDue = false;
  failure = null;
  mergeNeeded = false;
  retryMs = 0;
  changedDuringPush = false;
  clearTimer();
  setVaultChangeListener(null);
}

// Sends every pending change now (merging first if that has not succeeded yet); ends when that
// step has ended, after any step already running.
export async function flushSync(): Promise<void> {
  clearTimer();
  const userId = syncUser;
  if (userId === null) return;
  await exclusive(() => syncOnce(userId));
}

// Whether anything on the device has not reached the cloud (or is not known to have).
export function hasUnsentChanges(): boolean {
  // While the sign-in's merge still waits for the service, nothing has been sent.
  const userId = syncUser ?? maker?.user ?? null;
  if (userId === null) return false;
  if (!hasBaseline(userId) || mergeNeeded) return true;
  return pendingCount(loadVault(), baseline!) > 0;
}

// "Clear vault…": the emptied vault must not count as deletions at this user's next sign-in
// here; while signed in, the push that follows still empties the cloud copy.
export function forgetStoredSync(): void {
  dropStoredSync();
}

// After an accepted trade, or one that completed elsewhere: pending changes go out, then the
// vault is merged with the cloud's. A failed merge leaves baseline and cloud as they were and is
// tried again.
export async function pullAfterTrade(userId: string): Promise<SyncResult> {
  const notSyncing: SyncResult = { ok: false, error: syncTexts.notSyncing };
  if (syncUser !== userId || !hasBaseline(userId)) return notSyncing;
  clearTimer();
  return exclusive(async () => {
    await pushOnce(userId);
    if (syncUser !== userId) return notSyncing;
    const r = await mergeOnce(userId);
    if (!r.ok && syncUser === userId && r.error !== syncTexts.notSyncing) {
      mergeNeeded = true;
      retryLater();
    }
    // What the device still holds that the cloud lacks goes out with the next push.
    if (r.ok && hasUnsentChanges()) schedulePush();
    return r;
  });
}

// Completed trades this device has not settled yet (the poll's question); false when it cannot tell.
export async function hasUnsettledTrades(userId: string): Promise<boolean> {
  if (syncUser !== userId || !hasBaseline(userId)) return false;
  const r = await rows.fetchCompletedTrades(userId, tradeMark);
  return r.error === undefined && r.trades.length > 0;
}

// For the interface and tests: whether automatic sync is on, and for whom.
export function syncingUser(): string | null {
  return syncUser;
}
