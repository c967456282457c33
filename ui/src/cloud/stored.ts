// The sync's memory across restarts, per user, in the page's local storage: the last confirmed
// baseline and the newest completed trade this device has settled. A journal beside it notes
// each request before it is sent, so a page closed mid-push knows which rows may have changed.
import type { SyncBaseline } from "./merge";
import { uncertain } from "./merge";

export const SYNC_STATE_KEY = "lumivarrent.sync.v1";
export const SYNC_JOURNAL_KEY = "lumivarrent.sync.v1.journal";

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

// Requests noted since the state was last written whole, by kind and id.
let journal: JournalText | null = null;

// Whose state is stored: the account last synced on this device, or none.
export function storedSyncOwner(): string | null {
  const state = read<StateText>(SYNC_STATE_KEY);
  return state && typeof state.user === "string" ? state.user : null;
}

// The stored state of this user, with the journal's rows as uncertain; none for another user's
// (which is dropped) or an unreadable one.
export function loadStoredSync(userId: string): StoredSync | null {
  const state = read<StateText>(SYNC_STATE_KEY);
  const notes = read<JournalText>(SYNC_JOURNAL_KEY);
  if (state && state.user !== userId) {
    dropStoredSync();
    return null;
  }
  if (!state || !isMap(state.boxes) || !isMap(state.entries)) return null;
  const baseline: SyncBaseline = {
    boxesById: new Map(Object.entries(state.boxes)),
    entriesById: new Map(Object.entries(state.entries)),
  };
  if (notes && notes.user === userId && isMap(notes.b) && isMap(notes.e)) {
    for (const [id, v] of Object.entries(notes.b)) baseline.boxesById.set(id, v);
    for (const [id, v] of Object.entries(notes.e)) baseline.entriesById.set(id, v);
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
  if (ok) {
    journal = null;
    remove(SYNC_JOURNAL_KEY);
  }
  return ok;
}

// Before a request for a row is sent: until the state is written again, that row counts as
// either what it was or what was sent.
export function noteRequest(userId: string, kind: Kind, id: string, before: string | undefined, sent: string): void {
  if (!journal || journal.user !== userId) journal = { user: userId, b: {}, e: {} };
  journal[kind][id] = uncertain(journal[kind][id] ?? before, sent);
  write(SYNC_JOURNAL_KEY, journal);
}

// The rows of this user that the stored journal notes: requests sent since the state was last
// stored whole, whose answers the state does not hold.
export function journaledIds(userId: string): { b: Set<string>; e: Set<string> } | null {
  const notes = read<JournalText>(SYNC_JOURNAL_KEY);
  if (!notes || notes.user !== userId || !isMap(notes.b) || !isMap(notes.e)) return null;
  return { b: new Set(Object.keys(notes.b)), e: new Set(Object.keys(notes.e)) };
}

export function journalSize(): number {
  return journal ? Object.keys(journal.b).length + Object.keys(journal.e).length : 0;
}

// "Clear vault…" and another user's sign-in: the next merge on this device is a first one.
export function dropStoredSync(): void {
  journal = null;
  remove(SYNC_STATE_KEY);
  remove(SYNC_JOURNAL_KEY);
}
