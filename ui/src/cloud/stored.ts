// The sync's memory across restarts, per user: the last confirmed baseline, the account's
// revision it matched and the newest completed trade this device has settled. A journal beside it
// holds what changed in the baseline since: each request is noted before it is sent (its row then
// counts as either what it was or what was sent), and its answer with the next note, so a page
// closed mid-push knows which rows may have changed. The journal is kept in short pieces, each a
// record of its own, so a note costs the same whatever the size of the vault; the state is
// written whole only now and then (see sync.ts).
//
// It lives in the web view's IndexedDB, with the list of records made here (at the end): beside a
// large vault the few MiB of local storage have no room for them. The page reads it once into
// memory (`openSyncStore`) and answers from there; every change is handed to the database at
// once, in order, and its outcome comes later.
import type { SyncBaseline } from "./merge";
import { ABSENT } from "./merge";

// Names of the record's pieces (also its keys in local storage in earlier builds).
export const SYNC_STATE_KEY = "lumivarrent.sync.v1";
// The journal's first piece; the later ones add ".1", ".2", … to it.
export const SYNC_JOURNAL_KEY = "lumivarrent.sync.v1.journal";
// The records made or changed here while an account was signed in (see `noteMadeHere`).
export const SYNC_MADE_KEY = "lumivarrent.sync.v1.made";
// Rows a piece of the journal holds before the next one starts.
const journalPieceRows = 32;

// The completed trades settled so far: the newest `completed_at` (as the service writes it) and
// the ids completed at exactly that time, so a read from that time on skips them.
export interface TradeMark {
  at: string;
  ids: string[];
}

export interface StoredSync {
  baseline: SyncBaseline;
  trades: TradeMark | null;
  // The account's vault revision when this state was confirmed; none when it was not known.
  revision: number | null;
}

// Why a write of the record did not take: the storage is full, or it failed otherwise.
export interface StoreFailure {
  full: boolean;
  message: string;
}

// Where the pieces are kept: one write is every put and delete in one transaction (with
// `dropJournal`, every piece of the journal there is goes first), handed to the database before
// `write` returns, so writes take effect in the order they were made.
export interface RecordDatabase {
  readAll(): Promise<Map<string, unknown>>;
  write(puts: ReadonlyMap<string, unknown>, deletes: readonly string[], dropJournal?: boolean): Promise<void>;
}

type Kind = "b" | "e";
interface StateText { user: string; boxes: Record<string, string>; entries: Record<string, string>; trades: TradeMark | null; revision?: number | null }
interface JournalText { user: string; b: Record<string, string>; e: Record<string, string> }

const DB_NAME = "lumivarrent";
const DB_STORE = "sync";

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export function indexedRecordDatabase(factory: () => IDBFactory | undefined = () => globalThis.indexedDB): RecordDatabase {
  let opened: Promise<IDBDatabase> | null = null;
  let db: IDBDatabase | null = null;
  const open = () => {
    opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      const f = factory();
      if (!f) throw new DOMException("This web view keeps no IndexedDB.", "NotSupportedError");
      const r = f.open(DB_NAME, 1);
      r.onupgradeneeded = () => r.result.createObjectStore(DB_STORE);
      r.onsuccess = () => resolve((db = r.result));
      r.onerror = () => reject(r.error);
      r.onblocked = () => reject(new DOMException("The sync record is held open elsewhere.", "InvalidStateError"));
    }).catch((err) => {
      opened = null;
      throw err;
    });
    return opened;
  };
  return {
    async readAll() {
      const db = await open();
      const store = db.transaction(DB_STORE, "readonly").objectStore(DB_STORE);
      const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
      return new Map(keys.map((k, i) => [String(k), values[i]]));
    },
    write(puts, deletes, dropJournal = false) {
      const run = (db: IDBDatabase) => new Promise<void>((resolve, reject) => {
        const t = db.transaction(DB_STORE, "readwrite");
        t.oncomplete = () => resolve();
        t.onabort = () => reject(t.error ?? new DOMException("The write was aborted.", "AbortError"));
        const store = t.objectStore(DB_STORE);
        try {
          if (dropJournal) store.delete(IDBKeyRange.bound(SYNC_JOURNAL_KEY, `${SYNC_JOURNAL_KEY}\uffff`));
          for (const k of deletes) store.delete(k);
          for (const [k, v] of puts) store.put(v, k);
        } catch (err) {
          // All or nothing: the journal stays beside the state it belongs to.
          t.onabort = () => reject(err);
          t.abort();
          return;
        }
        // At once, not after a round trip to the database's process: a page closed meanwhile
        // would lose the note of a request already sent.
        t.commit?.();
      });
      // Handed over now when the database is open (every write after the first read).
      return db ? run(db) : open().then(run);
    },
  };
}

let database: RecordDatabase = indexedRecordDatabase();
// The record as stored, by piece name; none until read.
let pieces: Map<string, unknown> | null = null;
let loading: Promise<void> | null = null;
// What the last write that ended said; the state is kept when none failed since the last whole write.
let lastFailure: StoreFailure | null = null;
let failureListener: ((failure: StoreFailure | null) => void) | null = null;
// The records made here, per account, as stored; and those noted before the record was read.
let made = new Map<string, MadeIds>();
let madeEarly = new Map<string, MadeIds>();

export function failureOf(err: unknown): StoreFailure {
  const name = err && typeof err === "object" && "name" in err ? String((err as { name: unknown }).name) : "";
  const message = err && typeof err === "object" && "message" in err ? String((err as { message: unknown }).message) : String(err);
  return { full: name === "QuotaExceededError", message: message || name || "unknown" };
}

function localPieces(): Map<string, string> {
  const out = new Map<string, string>();
  try {
    const s = globalThis.localStorage;
    for (let i = 0; s && i < s.length; i++) {
      const k = s.key(i);
      if (k !== null && (k === SYNC_STATE_KEY || isJournalKey(k))) out.set(k, s.getItem(k) ?? "");
    }
  } catch {
    // What cannot be listed cannot be moved either.
  }
  return out;
}

// Reads the record once; one that an earlier build left in local storage is moved here first
// (and leaves local storage only once it is stored here). Safe to call again: later calls wait
// for the same read.
export function openSyncStore(): Promise<void> {
  loading ??= (async () => {
    let stored = new Map<string, unknown>();
    try {
      stored = await database.readAll();
    } catch (err) {
      lastFailure = failureOf(err);
    }
    const local = localPieces();
    if (local.size > 0) {
      const moved = new Map<string, unknown>();
      for (const [k, text] of local) {
        try {
          moved.set(k, JSON.parse(text));
        } catch {
          // An unreadable piece is dropped: the next merge only becomes more careful.
        }
      }
      // The earlier build wrote it last: it replaces whatever is here.
      const stale = [...stored.keys()].filter((k) => k === SYNC_STATE_KEY || isJournalKey(k));
      for (const k of stale) stored.delete(k);
      for (const [k, v] of moved) stored.set(k, v);
      try {
        await database.write(moved, stale);
        for (const k of local.keys()) globalThis.localStorage.removeItem(k);
      } catch (err) {
        // Kept where it was, and used from memory meanwhile.
        lastFailure = failureOf(err);
      }
    }
    pieces = stored;
    nextPiece = Math.max(-1, ...storedPieces()) + 1;
    if (lastFailure) failureListener?.(lastFailure);
    await loadMade();
  })();
  return loading;
}

// Tests only: a page that has read nothing yet, on this database (or the same one).
export function configureSyncStore(db?: RecordDatabase): void {
  if (db) database = db;
  pieces = null;
  loading = null;
  journal = null;
  nextPiece = 0;
  lastFailure = null;
  wholeWrites = 0;
  made = new Map();
  madeEarly = new Map();
  storeGeneration++;
}

// Told each time a write ends: its failure, or none once a whole state was kept.
export function setStoreFailureListener(listener: ((failure: StoreFailure | null) => void) | null): void {
  failureListener = listener;
}

export function storeFailure(): StoreFailure | null {
  return lastFailure;
}

// Whole states handed to the database whose outcome has not come yet.
let wholeWrites = 0;
// Bumped when a test starts the page afresh: the outcomes of earlier writes are no longer told.
let storeGeneration = 0;
export const storeWriting = (): boolean => wholeWrites > 0;

// Hands one change to the database; memory already holds it. Answers whether it was kept.
function commit(puts: Map<string, unknown>, deletes: string[], whole: boolean): Promise<boolean> {
  if (whole) wholeWrites++;
  const mine = storeGeneration;
  const ended = (failure: StoreFailure | null) => {
    if (mine !== storeGeneration) return false;
    if (whole) wholeWrites--;
    if (failure) lastFailure = failure;
    else if (whole) lastFailure = null;
    if (failure || whole) failureListener?.(lastFailure);
    return failure === null;
  };
  return database.write(puts, deletes, whole || deletes.includes(SYNC_STATE_KEY)).then(() => ended(null), (err) => ended(failureOf(err)));
}

function read<T>(key: string): T | null {
  const v = pieces?.get(key);
  return v && typeof v === "object" ? (v as T) : null;
}

function put(key: string, value: unknown, whole = false): void {
  if (!pieces) return;
  pieces.set(key, value);
  commit(new Map([[key, value]]), [], whole);
}

const isMap = (v: unknown): v is Record<string, string> =>
  typeof v === "object" && v !== null && !Array.isArray(v) && Object.values(v).every((x) => typeof x === "string");

// The journal as this page writes it: the piece being written (its number and rows) and how many
// notes were made since the state was last written whole (or that write was last tried).
let journal: { user: string; piece: number; rows: JournalText; dirty: boolean; notes: number } | null = null;
// Never a number used before in this page: after a whole write that did not take, the pieces
// from before it are still stored, and stay valid beside the later ones.
let nextPiece = 0;

const pieceKey = (n: number) => (n === 0 ? SYNC_JOURNAL_KEY : `${SYNC_JOURNAL_KEY}.${n}`);
function isJournalKey(k: string): boolean {
  return k === SYNC_JOURNAL_KEY || (k.startsWith(`${SYNC_JOURNAL_KEY}.`) && /^\d+$/.test(k.slice(SYNC_JOURNAL_KEY.length + 1)));
}

// The numbers of the journal's pieces, in the order they were written.
function storedPieces(): number[] {
  const out: number[] = [];
  for (const k of pieces?.keys() ?? []) {
    if (k === SYNC_JOURNAL_KEY) out.push(0);
    else if (isJournalKey(k)) out.push(Number(k.slice(SYNC_JOURNAL_KEY.length + 1)));
  }
  return out.sort((a, b) => a - b);
}

// This user's readable pieces of the stored journal, in the order they were written.
function journalPieces(userId: string): JournalText[] {
  return storedPieces()
    .map((n) => read<JournalText>(pieceKey(n)))
    .filter((p): p is JournalText => !!p && p.user === userId && isMap(p.b) && isMap(p.e));
}

// The journal's pieces go with the state that now holds their notes, in the same write.
function forgetJournal(): void {
  journal = null;
  for (const n of storedPieces()) pieces?.delete(pieceKey(n));
}

// Whose state is stored: the account last synced on this device, or none.
export function storedSyncOwner(): string | null {
  const state = read<StateText>(SYNC_STATE_KEY);
  return state && typeof state.user === "string" ? state.user : null;
}

// The stored state of this user, with the journal's rows as uncertain; none for another user's
// (which is dropped) or an unreadable one.
export function loadStoredSync(userId: string): StoredSync | null {
  const state = read<StateText>(SYNC_STATE_KEY);
  if (state && state.user !== userId) {
    dropStoredSync();
    return null;
  }
  if (!state || !isMap(state.boxes) || !isMap(state.entries)) return null;
  const baseline: SyncBaseline = {
    boxesById: new Map(Object.entries(state.boxes)),
    entriesById: new Map(Object.entries(state.entries)),
  };
  // Later pieces hold the later notes of a row.
  for (const notes of journalPieces(userId)) {
    for (const [known, rows] of [[baseline.boxesById, notes.b], [baseline.entriesById, notes.e]] as const) {
      for (const [id, v] of Object.entries(rows)) {
        if (v === ABSENT) known.delete(id);
        else known.set(id, v);
      }
    }
  }
  const t = state.trades;
  const trades = t && typeof t.at === "string" && Array.isArray(t.ids) ? { at: t.at, ids: t.ids.map(String) } : null;
  const revision = typeof state.revision === "number" && Number.isFinite(state.revision) ? state.revision : null;
  return { baseline, trades, revision };
}

// The whole state; the journal's notes are in it now, and its pieces go in the same write.
// Whether it was kept comes to the failure listener.
// Answers, once the database has, whether the state was kept.
export function saveStoredSync(userId: string, baseline: SyncBaseline, trades: TradeMark | null, revision: number | null = null): Promise<boolean> {
  if (!pieces) return Promise.resolve(false);
  const state: StateText = {
    user: userId,
    boxes: Object.fromEntries(baseline.boxesById),
    entries: Object.fromEntries(baseline.entriesById),
    trades,
    revision,
  };
  forgetJournal();
  pieces.set(SYNC_STATE_KEY, state);
  return commit(new Map([[SYNC_STATE_KEY, state]]), [], true);
}

function startPiece(userId: string): NonNullable<typeof journal> {
  const piece = nextPiece++;
  const notes = journal && journal.user === userId ? journal.notes : 0;
  journal = { user: userId, piece, rows: { user: userId, b: {}, e: {} }, dirty: false, notes };
  return journal;
}

// A row's value in the baseline (none: the cloud is believed not to hold it), noted before its
// request is sent: until the state is written again, the row counts as this.
export function noteRequest(userId: string, kind: Kind, id: string, value: string | undefined): void {
  let j = journal && journal.user === userId ? journal : startPiece(userId);
  const rows = j.rows;
  if (!(id in rows[kind]) && Object.keys(rows.b).length + Object.keys(rows.e).length >= journalPieceRows) {
    if (j.dirty) put(pieceKey(j.piece), copyRows(rows));
    j = startPiece(userId);
  }
  j.rows[kind][id] = value ?? ABSENT;
  j.dirty = false;
  j.notes++;
  put(pieceKey(j.piece), copyRows(j.rows));
}

// The database takes a copy when handed the value; memory keeps one the page goes on changing.
const copyRows = (rows: JournalText): JournalText => ({ user: rows.user, b: { ...rows.b }, e: { ...rows.e } });

// The row's value once its request was answered: written with the next note, or in the state.
export function noteAnswer(userId: string, kind: Kind, id: string, value: string | undefined): void {
  const j = journal && journal.user === userId ? journal : startPiece(userId);
  j.rows[kind][id] = value ?? ABSENT;
  j.dirty = true;
}

// The rows of this user that the stored journal notes, in any of its pieces: requests sent
// since the state was last stored whole, which the stored state does not hold.
export function journaledIds(userId: string): { b: Set<string>; e: Set<string> } | null {
  const found = journalPieces(userId);
  if (found.length === 0) return null;
  return { b: new Set(found.flatMap((p) => Object.keys(p.b))), e: new Set(found.flatMap((p) => Object.keys(p.e))) };
}

// Notes made since the state was last written whole.
export function journalSize(): number {
  return journal ? journal.notes : 0;
}

// "Clear vault…" and another user's sign-in: the next merge on this device is a first one.
// Before the record was read, the drop waits for that read.
export function dropStoredSync(): void {
  if (!pieces) {
    void openSyncStore().then(dropStoredSync);
    return;
  }
  forgetJournal();
  pieces.delete(SYNC_STATE_KEY);
  commit(new Map(), [SYNC_STATE_KEY], false);
}

// ---- records made here ----
// The records made or changed here while an account was signed in, by id ("b" boxes, "e"
// entries), until that account's cloud holds them as they are: that account's, not the
// device's, though its baseline may not name them (their requests never went out). Another
// account's sign-in here keeps them aside for it with the rest. Kept beside the sync record: a
// large import's ids have no room in local storage beside its vault.

export interface MadeIds { b: Set<string>; e: Set<string> }
type MadeText = Record<string, { b: string[]; e: string[] }>;

const idList = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

function addMade(into: Map<string, MadeIds>, user: string, b: Iterable<string>, e: Iterable<string>): void {
  const mine = into.get(user) ?? { b: new Set<string>(), e: new Set<string>() };
  for (const id of b) mine.b.add(id);
  for (const id of e) mine.e.add(id);
  if (mine.b.size + mine.e.size > 0) into.set(user, mine);
}

function joinMade(into: Map<string, MadeIds>, text: unknown): void {
  if (!text || typeof text !== "object" || Array.isArray(text)) return;
  for (const [user, ids] of Object.entries(text as MadeText)) addMade(into, user, idList(ids?.b), idList(ids?.e));
}

const madeText = (all: Map<string, MadeIds>): MadeText =>
  Object.fromEntries([...all].map(([user, ids]) => [user, { b: [...ids.b], e: [...ids.e] }]));

function writeMade(): Promise<boolean> {
  if (!pieces) return Promise.resolve(false);
  if (made.size === 0) {
    pieces.delete(SYNC_MADE_KEY);
    return commit(new Map(), [SYNC_MADE_KEY], false);
  }
  const text = madeText(made);
  pieces.set(SYNC_MADE_KEY, text);
  return commit(new Map([[SYNC_MADE_KEY, text]]), [], false);
}

// At the read: what is stored, an earlier build's list from local storage (which leaves it once
// stored here) and what was noted before the read.
async function loadMade(): Promise<void> {
  made = new Map();
  joinMade(made, pieces?.get(SYNC_MADE_KEY));
  let local: string | null = null;
  try {
    local = globalThis.localStorage?.getItem(SYNC_MADE_KEY) ?? null;
  } catch {
    // Unreadable: nothing to move.
  }
  if (local !== null) {
    try {
      joinMade(made, JSON.parse(local));
    } catch {
      // An unreadable list names nothing.
    }
  }
  for (const [user, ids] of madeEarly) addMade(made, user, ids.b, ids.e);
  const early = madeEarly.size > 0;
  madeEarly = new Map();
  if (local === null && !early) return;
  const kept = await writeMade();
  if (kept && local !== null) globalThis.localStorage.removeItem(SYNC_MADE_KEY);
}

export function madeHere(userId: string): MadeIds {
  const mine = made.get(userId);
  return { b: new Set(mine?.b), e: new Set(mine?.e) };
}

// The accounts that have such records here.
export const madeHereBy = (): string[] => [...made.keys()];

export function noteMadeHere(userId: string, ids: { b: readonly string[]; e: readonly string[] }): void {
  if (ids.b.length + ids.e.length === 0) return;
  addMade(pieces ? made : madeEarly, userId, ids.b, ids.e);
  if (pieces) void writeMade();
}

// Keeps only the ids for which `keep` holds (the others reached the cloud or left the device).
export function keepMadeHere(userId: string, keep: (kind: "b" | "e", id: string) => boolean): void {
  const mine = made.get(userId);
  if (!mine) return;
  const b = new Set([...mine.b].filter((id) => keep("b", id)));
  const e = new Set([...mine.e].filter((id) => keep("e", id)));
  if (b.size === mine.b.size && e.size === mine.e.size) return;
  if (b.size + e.size === 0) made.delete(userId);
  else made.set(userId, { b, e });
  void writeMade();
}

export function dropMadeHere(userId: string): void {
  if (!made.delete(userId)) return;
  void writeMade();
}
