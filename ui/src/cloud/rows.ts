// The rows of the account's vault tables over the backend client: what the sync reads and writes,
// each request answering in plain values (an error's text and status) instead of throwing.
import type { VaultBox, VaultEntry } from "../vault";
import { cloudClient } from "./client";
import { idPage, pageRows, readPages, rowId } from "./paged";
import type { TradeMark } from "./stored";

// `rows`: how many of the user's rows a request that went through changed (one for a write, the
// rows a delete removed); absent when the answer does not say.
export interface RowResult { error?: string; status?: number; unsendable?: boolean; rows?: number }
export interface CloudRevision { revision: number; error?: string; status?: number }
export interface CloudVault { boxes: VaultBox[]; entries: VaultEntry[]; error?: string; status?: number }
// A completed trade as the sync reads it: which entry each side gave.
export interface CompletedTrade { id: string; completedAt: string; fromUser: string; toUser: string; fromEntryId: string; toEntryId: string }
export interface CompletedTrades { trades: CompletedTrade[]; error?: string; status?: number }
// The rows of the two vault tables; the page's form talks to the backend client, tests hand in
// a double with injected failures.
export interface CloudRows {
  fetchCloudVault(userId: string): Promise<CloudVault>;
  // The user's rows with these ids (those the cloud holds).
  fetchCloudRecords(userId: string, boxIds: readonly string[], entryIds: readonly string[]): Promise<CloudVault>;
  upsertCloudBox(userId: string, box: VaultBox): Promise<RowResult>;
  upsertCloudEntry(userId: string, entry: VaultEntry): Promise<RowResult>;
  // The user's row as it stands now, never made anew: `rows` 0 when the user has no such row.
  updateCloudBox(userId: string, box: VaultBox): Promise<RowResult>;
  updateCloudEntry(userId: string, entry: VaultEntry): Promise<RowResult>;
  deleteCloudBox(boxId: string): Promise<RowResult>;
  deleteCloudEntry(entryId: string): Promise<RowResult>;
  // The user's completed trades after the mark (all of them without one), oldest first.
  fetchCompletedTrades(userId: string, since: TradeMark | null): Promise<CompletedTrades>;
  // The user's vault revision: raised by one for every row any change of the user's vault touches.
  fetchRevision(userId: string): Promise<CloudRevision>;
}

// The sync says these in its own status as well.
export const rowTexts = {
  unknown: "Unknown sync error",
  noBackend: "No backend configured",
  badTime: (what: string, id: string) => `${what} ${id} has no valid time stamp.`,
};

// The time stamp of a row, YYYY-MM-DDTHH:MM:SS.sssZ; none for a value that is not a time.
export function isoTime(ms: unknown): string | null {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return null;
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) return null;
  const text = d.toISOString();
  return /^\d{4}-/.test(text) ? text : null;
}

export function messageOf(err: unknown): string {
  if (err && typeof err === "object" && "message" in err) {
    const m = String((err as { message: unknown }).message ?? "");
    if (m) return m;
  }
  return typeof err === "string" && err ? err : rowTexts.unknown;
}

type Reply = { error: { message: string } | null; status: number; count?: number | null };
function rowResult(r: Reply): RowResult {
  return r.error ? { error: r.error.message || rowTexts.unknown, status: r.status } : {};
}
// An upsert that went through wrote its one row.
const written = (r: Reply): RowResult => (r.error ? rowResult(r) : { rows: 1 });
const removed = (r: Reply): RowResult => (r.error ? rowResult(r) : typeof r.count === "number" ? { rows: r.count } : {});
const updated = removed;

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

type Rows<T> = { rows: T[]; error?: string; status?: number };
type BoxRow = { id: string; name: string; created_at: string | null };
type EntryRow = { id: string; box_id: string; data: unknown };
// Ids per read of chosen rows: the list goes into the address.
const idsPerRead = 100;

// All of the user's rows of one table, in pages; with `ids`, only the rows with those ids.
async function readAll<T extends { id: string }>(table: string, columns: string, userId: string, ids?: readonly string[]): Promise<Rows<T>> {
  const c = cloudClient();
  if (!c) return { rows: [], error: rowTexts.noBackend, status: 0 };
  const read = (chosen?: readonly string[]) => readPages<T>((after) => {
    const q = c.from(table).select(columns, { count: "exact" }).eq("user_id", userId);
    return idPage(chosen ? q.in("id", chosen) : q, after);
  }, rowId);
  if (!ids) return read();
  const rows: T[] = [];
  for (let i = 0; i < ids.length; i += idsPerRead) {
    const r = await read(ids.slice(i, i + idsPerRead));
    if (r.error !== undefined) return r;
    rows.push(...r.rows);
  }
  return { rows };
}

async function readVault(userId: string, ids?: { boxes: readonly string[]; entries: readonly string[] }): Promise<CloudVault> {
  const fail = (error: string): Rows<never> => ({ rows: [], error, status: 0 });
  const none = async (): Promise<Rows<never>> => ({ rows: [] });
  const [b, e] = await Promise.all([
    ids?.boxes.length === 0 ? none() : guarded(() => readAll<BoxRow>("vault_boxes", "id, name, created_at", userId, ids?.boxes), fail),
    ids?.entries.length === 0 ? none() : guarded(() => readAll<EntryRow>("vault_entries", "id, box_id, data", userId, ids?.entries), fail),
  ]);
  const failed = b.error !== undefined ? b : e.error !== undefined ? e : null;
  if (failed) return { boxes: [], entries: [], error: failed.error, status: failed.status };
  return { boxes: b.rows.map(rowToBox), entries: e.rows.map(rowToEntry) };
}

interface TradeRow { id: string; from_user: string; to_user: string; from_entry_id: string; to_entry_id: string; completed_at: string }

export const backendRows: CloudRows = {
  fetchCloudVault: (userId) => readVault(userId),
  fetchCloudRecords: (userId, boxes, entries) => readVault(userId, { boxes, entries }),
  async upsertCloudBox(userId, box) {
    const createdAt = isoTime(box.createdAt);
    if (createdAt === null) return { error: rowTexts.badTime("Box", box.id), unsendable: true };
    const c = cloudClient();
    if (!c) return { error: rowTexts.noBackend, status: 0 };
    const row = { id: box.id, user_id: userId, name: box.name, created_at: createdAt };
    return guarded(async () => written(await c.from("vault_boxes").upsert(row, { onConflict: "id" })), (error) => ({ error, status: 0 }));
  },
  async upsertCloudEntry(userId, entry) {
    const addedAt = isoTime(entry.addedAt);
    if (addedAt === null) return { error: rowTexts.badTime("Entry", entry.id), unsendable: true };
    const c = cloudClient();
    if (!c) return { error: rowTexts.noBackend, status: 0 };
    const row = { id: entry.id, user_id: userId, box_id: entry.boxId, data: entry, added_at: addedAt, updated_at: new Date().toISOString() };
    return guarded(async () => written(await c.from("vault_entries").upsert(row, { onConflict: "id" })), (error) => ({ error, status: 0 }));
  },
  async updateCloudBox(userId, box) {
    const createdAt = isoTime(box.createdAt);
    if (createdAt === null) return { error: rowTexts.badTime("Box", box.id), unsendable: true };
    const c = cloudClient();
    if (!c) return { error: rowTexts.noBackend, status: 0 };
    const row = { name: box.name, created_at: createdAt };
    return guarded(async () => updated(await c.from("vault_boxes").update(row, { count: "exact" }).eq("id", box.id).eq("user_id", userId)), (error) => ({ error, status: 0 }));
  },
  async updateCloudEntry(userId, entry) {
    const addedAt = isoTime(entry.addedAt);
    if (addedAt === null) return { error: rowTexts.badTime("Entry", entry.id), unsendable: true };
    const c = cloudClient();
    if (!c) return { error: rowTexts.noBackend, status: 0 };
    const row = { box_id: entry.boxId, data: entry, added_at: addedAt, updated_at: new Date().toISOString() };
    return guarded(async () => updated(await c.from("vault_entries").update(row, { count: "exact" }).eq("id", entry.id).eq("user_id", userId)), (error) => ({ error, status: 0 }));
  },
  async deleteCloudBox(boxId) {
    const c = cloudClient();
    if (!c) return { error: rowTexts.noBackend, status: 0 };
    return guarded(async () => removed(await c.from("vault_boxes").delete({ count: "exact" }).eq("id", boxId)), (error) => ({ error, status: 0 }));
  },
  async deleteCloudEntry(entryId) {
    const c = cloudClient();
    if (!c) return { error: rowTexts.noBackend, status: 0 };
    return guarded(async () => removed(await c.from("vault_entries").delete({ count: "exact" }).eq("id", entryId)), (error) => ({ error, status: 0 }));
  },
  async fetchCompletedTrades(userId, since) {
    const c = cloudClient();
    if (!c) return { trades: [], error: rowTexts.noBackend, status: 0 };
    // Each page from the time of the last trade read on: trades completed meanwhile come later.
    const read = () => readPages<TradeRow>((after) => {
      let q = c.from("trades").select("id, from_user, to_user, from_entry_id, to_entry_id, completed_at", { count: "exact" })
        .eq("status", "completed").or(`from_user.eq.${userId},to_user.eq.${userId}`).not("completed_at", "is", null);
      const from = after?.completed_at ?? since?.at;
      if (from !== undefined) q = q.gte("completed_at", from);
      return q.order("completed_at").order("id").limit(pageRows);
    }, rowId);
    const r = await guarded(read, (error) => ({ rows: [] as TradeRow[], error, status: 0 }));
    if (r.error !== undefined) return { trades: [], error: r.error, status: r.status };
    const settled = new Set(since?.ids ?? []);
    return {
      trades: r.rows.filter((t) => !(since && t.completed_at === since.at && settled.has(t.id))).map((t) => ({
        id: t.id, completedAt: t.completed_at, fromUser: t.from_user, toUser: t.to_user, fromEntryId: t.from_entry_id, toEntryId: t.to_entry_id,
      })),
    };
  },
  async fetchRevision(userId) {
    const c = cloudClient();
    if (!c) return { revision: 0, error: rowTexts.noBackend, status: 0 };
    return guarded(async () => {
      const r = await c.from("vault_revisions").select("revision").eq("user_id", userId).maybeSingle();
      if (r.error) return { revision: 0, error: r.error.message || rowTexts.unknown, status: r.status };
      // No row yet: nothing of the user's vault ever changed.
      return { revision: r.data ? Number((r.data as { revision: unknown }).revision) : 0 };
    }, (error) => ({ revision: 0, error, status: 0 }));
  },
};
