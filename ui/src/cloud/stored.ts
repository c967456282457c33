// The sync's memory across restarts, per user, in the page's local storage: the last confirmed
// baseline and the newest completed trade this device has settled. A journal beside it holds
// what changed in the baseline since: each request is noted before it is sent (its row then
// counts as either what it was or what was sent), and its answer with the next note, so a page
// closed mid-push knows which rows may have changed. The journal is kept in short pieces, each
// under a key of its own, so a note costs the same whatever the size of the vault; the state is
// written whole only now and then (see sync.ts).
import type { SyncBaseline } from "./merge";
import { ABSENT } from "./merge";

export const SYNC_STATE_KEY = "lumivarrent.sync.v1";
// The journal's first piece; the later ones add ".1", ".2", … to it.
export const SYNC_JOURNAL_KEY = "lumivarrent.sync.v1.journal";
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
}

type Kind = "b" | "e";
interface StateText { user: string; boxes: Record<string, string>; entries: Record<string, string>; trades: TradeMark | null }
interface JournalText { user: string; b: Record<string, string>; e: Record<string, string> }

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function read<T>(key: string): T | null {
  try {
    const text = storage()?.getItem(key);
    return text ? (JSON.parse(text) as T) : null;
  } catch {
    return null;
  }
}

function write(key: string, value: unknown): boolean {
  try {
    const s = storage();
    if (!s) return false;
    s.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}

function remove(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // The next read sees what is there; a stale state only makes the next merge more careful.
  }
}

const isMap = (v: unknown): v is Record<string, string> =>
  typeof v === "object" && v !== null && !Array.isArray(v) && Object.values(v).every((x) => typeof x === "string");

// The journal as this page writes it: the piece being written (its number and rows) and how many
// notes were made since the state was last written whole (or that write was last tried).
let journal: { user: string; piece: number; rows: JournalText; dirty: boolean; notes: number } | null = null;

const pieceKey = (n: number) => (n === 0 ? SYNC_JOURNAL_KEY : `${SYNC_JOURNAL_KEY}.${n}`);

// The numbers of the journal's pieces in storage, in the order they were written.
function storedPieces(): number[] {
  const out: number[] = [];
  try {
    const s = storage();
    if (!s) return out;
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (k === SYNC_JOURNAL_KEY) out.push(0);
      else if (k?.startsWith(`${SYNC_JOURNAL_KEY}.`) && /^\d+$/.test(k.slice(SYNC_JOURNAL_KEY.length + 1))) out.push(Number(k.slice(SYNC_JOURNAL_KEY.length + 1)));
    }
  } catch {
    // What cannot be listed cannot be read either.
  }
  return out.sort((a, b) => a - b);
}

// This user's readable pieces of the stored journal, in the order they were written.
function journalPieces(userId: string): JournalText[] {
  return storedPieces()
    .map((n) => read<JournalText>(pieceKey(n)))
    .filter((p): p is JournalText => !!p && p.user === userId && isMap(p.b) && isMap(p.e));
}

function dropJournal(): void {
  journal = null;
  for (const n of storedPieces()) remove(pieceKey(n));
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
  return { baseline, trades };
}

// The whole state; the journal's notes are in it now. False when storage refused it.
export function saveStoredSync(userId: string, baseline: SyncBaseline, trades: TradeMark | null): boolean {
  const ok = write(SYNC_STATE_KEY, {
    user: userId,
    boxes: Object.fromEntries(baseline.boxesById),
    entries: Object.fromEntries(baseline.entriesById),
    trades,
  } satisfies StateText);
  if (ok) dropJournal();
  // Refused: the notes stay, and the next try waits for as many new ones.
  else if (journal) journal.notes = 0;
  return ok;
}

function startPiece(userId: string): NonNullable<typeof journal> {
  const pieces = journal && journal.user === userId ? [journal.piece] : storedPieces();
  const piece = pieces.length === 0 ? 0 : pieces[pieces.length - 1] + 1;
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
    if (j.dirty) write(pieceKey(j.piece), rows);
    j = startPiece(userId);
  }
  j.rows[kind][id] = value ?? ABSENT;
  j.dirty = false;
  j.notes++;
  write(pieceKey(j.piece), j.rows);
}

// The row's value once its request was answered: written with the next note, or in the state.
export function noteAnswer(userId: string, kind: Kind, id: string, value: string | undefined): void {
  const j = journal && journal.user === userId ? journal : startPiece(userId);
  j.rows[kind][id] = value ?? ABSENT;
  j.dirty = true;
}

// The rows of this user that the stored journal notes, in any of its pieces: requests sent
// since the state was last stored whole, which the stored state does not hold.
export function journaledIds(userId: string): { b: Set<string>; e: Set<string> } | null {
  const pieces = journalPieces(userId);
  if (pieces.length === 0) return null;
  return { b: new Set(pieces.flatMap((p) => Object.keys(p.b))), e: new Set(pieces.flatMap((p) => Object.keys(p.e))) };
}

// Notes made since the state was last written whole, or since such a write was refused.
export function journalSize(): number {
  return journal ? journal.notes : 0;
}

// "Clear vault…" and another user's sign-in: the next merge on this device is a first one.
export function dropStoredSync(): void {
  remove(SYNC_STATE_KEY);
  dropJournal();
}
