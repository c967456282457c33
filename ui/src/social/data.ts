// Friendships and trades over the backend client. Every action answers a result record and never
// throws: rights are the database's, and its refusals come back as text. A list read that fails
// raises, with the text to show, so that what was read before stays on screen instead of an
// empty list; signed out, the lists are empty.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { PlayerSummary } from "../cloud/account";
import { cloudClient } from "../cloud/client";
import { deadlineOf, deadlineSignal } from "../cloud/deadline";
import { actionFailureText, failureText } from "../common/network";
import { idPage, readPages, rowId } from "../cloud/paged";
import { rowToEntry } from "../cloud/rows";
import type { VaultEntry } from "../vault/types";
import { socialTexts as T } from "./texts";

export type { PlayerSummary };

export interface FriendshipView {
  friendshipId: string;
  status: string;
  outgoing: boolean;
  friend: PlayerSummary;
}

// Why a trade cannot go through (or did not): one of its creatures left its owner's vault, or is
// not what was offered any more.
export type TradeProblem = "offerGone" | "offerChanged" | "askedGone" | "askedChanged";

export interface TradeView {
  tradeId: string;
  fromUserId: string;
  toUserId: string;
  fromEntryId: string;
  toEntryId: string;
  status: string;
  createdAt: string;
  completedAt: string | null;
  outgoing: boolean;
  fromEntry: VaultEntry | null;
  toEntry: VaultEntry | null;
  fromUsername: string | null;
  toUsername: string | null;
  // For a pending or failed trade, what its rows show now; none when all is well or unknown.
  problem: TradeProblem | null;
}

export type Result = { ok: true } | { ok: false; error: string };
export type ProposeResult = { ok: true; tradeId: string } | { ok: false; error: string };
export type AcceptTradeResult = { ok: true; swapped: boolean } | { ok: false; error: string; swapped: false };

export interface TradeRequest {
  toUserId: string;
  fromEntryId: string;
  toEntryId: string;
}

export const notSignedIn = "Not signed in.";
export const notSyncedYet = "That Pokémon hasn't synced yet — try again in a moment.";
// An update or delete that the rules let through to no row: the row changed or is not ours.
export const requestGone = "That request is no longer there.";
export const tradeNotPending = "That trade is no longer pending.";
export const tradeRefused = "That trade can no longer be offered: the Pokémon or the friendship has changed.";

const unknownName = "(unknown)";
const friendshipColumns = "id, status, user_a, user_b, requester_id";
const tradeColumns = "id, from_user, to_user, from_entry_id, to_entry_id, status, created_at, completed_at, offered_data, requested_data";
const tradeListLimit = 50;
// Ids per membership filter: the list travels in the address.
const idsPerRequest = 100;

interface FriendshipRow { id: string; status: string; user_a: string; user_b: string; requester_id: string }
interface TradeRow {
  id: string; from_user: string; to_user: string; from_entry_id: string; to_entry_id: string;
  status: string; created_at: string; completed_at: string | null;
  // The entries as they were when the trade was proposed (none on trades older than pinning).
  offered_data?: Record<string, unknown> | null; requested_data?: Record<string, unknown> | null;
}
export interface EntryRow { id: string; box_id: string; data: Record<string, unknown> }
interface OwnedEntryRow extends EntryRow { user_id: string }

type Err = { message?: string; status?: number } | null | undefined;
const messageOf = (e: Err, fallback = "Unknown error") => e?.message || fallback;
// What the player reads of a failed request: the service's own message, or plain words when it
// could not be reached. A list read is tried again by the poll; an action, by the player.
const readError = (e: Err, fallback?: string, status?: number) => failureText(messageOf(e, fallback), status ?? e?.status);
const shownError = (r: { error: Err; status?: number }, fallback?: string) => actionFailureText(messageOf(r.error, fallback), r.status ?? r.error?.status);
// A throw inside the client: the fetch's own error when the network failed (status 0).
const thrown = (e: unknown) => ({ message: e instanceof TypeError ? String(e) : e instanceof Error ? e.message : String(e) });

// The client and the signed-in user's id, or none. The session is the client's own copy; the
// database checks the token on every request anyway.
async function signedIn(): Promise<{ sb: SupabaseClient; me: string } | null> {
  const sb = cloudClient();
  if (!sb) return null;
  try {
    const { data } = await sb.auth.getSession();
    const me = data.session?.user?.id;
    return me ? { sb, me } : null;
  } catch {
    return null;
  }
}

// The session for a list read: none when signed out; a session that could not be read (its
// refresh got no answer) is a failed read, not an empty list.
async function reader(): Promise<{ sb: SupabaseClient; me: string } | null> {
  const sb = cloudClient();
  if (!sb) return null;
  let answer: Awaited<ReturnType<SupabaseClient["auth"]["getSession"]>>;
  try {
    answer = await sb.auth.getSession();
  } catch (e) {
    throw new Error(failureText(thrown(e).message, 0));
  }
  if (answer.error) throw new Error(readError(answer.error, T.loadFailed));
  const me = answer.data.session?.user?.id;
  return me ? { sb, me } : null;
}

// Runs a request; a throw (network down, a bad answer) becomes an error like the service's.
async function attempt<T extends { error: Err }>(run: () => PromiseLike<T>): Promise<T | { error: { message: string }; data?: undefined; count?: undefined; status: number }> {
  try {
    return await run();
  } catch (e) {
    return { error: thrown(e), status: 0 };
  }
}

// Every row of a list read, in pages (a throw counts as an error, as in `attempt`); the error is
// the text to show.
async function allRows<T extends { id: string }>(page: (after: T | null) => PromiseLike<{ data: unknown; error: Err; count?: number | null }>): Promise<{ rows: T[]; error?: string }> {
  try {
    const r = await readPages<T>((after) => page(after) as PromiseLike<{ data: unknown; error: { message: string } | null; count?: number | null }>, rowId);
    return r.error === undefined ? r : { rows: [], error: readError({ message: r.error }, "Unknown error", r.status) };
  } catch (e) {
    return { rows: [], error: readError(thrown(e), undefined, 0) };
  }
}

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

// An update or delete answered with the rows it touched: none means it was refused or came late.
async function changeOne(run: () => PromiseLike<{ data: unknown[] | null; error: Err }>, gone: string): Promise<Result> {
  const r = await attempt(run);
  if (r.error) return { ok: false, error: shownError(r) };
  return Array.isArray(r.data) && r.data.length > 0 ? { ok: true } : { ok: false, error: gone };
}

export async function sendFriendRequest(otherUserId: string): Promise<Result> {
  const s = await signedIn();
  if (!s) return { ok: false, error: notSignedIn };
  if (otherUserId === s.me) return { ok: false, error: "You can't friend yourself." };
  const [a, b] = s.me < otherUserId ? [s.me, otherUserId] : [otherUserId, s.me];
  const r = await attempt(() => s.sb.from("friendships").insert({ user_a: a, user_b: b, status: "pending", requester_id: s.me }));
  if (!r.error) return { ok: true };
  const message = messageOf(r.error);
  console.warn("sendFriendRequest error:", message);
  // The pair already has a row (possibly the other user's own request): that one stands.
  if (/duplicate|unique/i.test(message)) return { ok: true };
  return { ok: false, error: shownError(r) };
}

export async function acceptFriendRequest(friendshipId: string): Promise<Result> {
  const sb = cloudClient();
  if (!sb) return { ok: false, error: notSignedIn };
  return changeOne(() => sb.from("friendships").update({ status: "accepted" }).eq("id", friendshipId).eq("status", "pending").select("id"), requestGone);
}

export async function deleteFriendship(friendshipId: string): Promise<Result> {
  const sb = cloudClient();
  if (!sb) return { ok: false, error: notSignedIn };
  return changeOne(() => sb.from("friendships").delete().eq("id", friendshipId).select("id"), requestGone);
}

// Usernames of the given users; users without one are missing from the map.
async function usernames(sb: SupabaseClient, ids: string[]): Promise<Map<string, string>> {
  const names = new Map<string, string>();
  const parts = await Promise.all(chunks(ids, idsPerRequest).map((part) =>
    allRows<{ id: string; username: string | null }>((after) =>
      idPage(sb.from("profiles").select("id, username", { count: "exact" }).in("id", part).not("username", "is", null), after))));
  for (const r of parts) for (const p of r.rows) if (p.username) names.set(p.id, p.username);
  return names;
}

export async function listFriendships(): Promise<FriendshipView[]> {
  const s = await reader();
  if (!s) return [];
  const half = async (column: "user_a" | "user_b", tag: string): Promise<FriendshipRow[]> => {
    const r = await allRows<FriendshipRow>((after) =>
      idPage(s.sb.from("friendships").select(friendshipColumns, { count: "exact" }).eq(column, s.me), after));
    if (r.error !== undefined) {
      console.warn(`listFriendships(${tag}) error:`, r.error);
      throw new Error(r.error);
    }
    return r.rows;
  };
  const [first, second] = await Promise.all([half("user_a", "a"), half("user_b", "b")]);
  console.debug("listFriendships rows:", first, second);
  const rows: FriendshipRow[] = [];
  const seen = new Set<string>();
  for (const row of [...first, ...second]) {
    if (seen.has(row.id)) continue;
    seen.add(row.id);
    rows.push(row);
  }
  if (rows.length === 0) return [];
  const otherOf = (row: FriendshipRow) => (row.user_a === s.me ? row.user_b : row.user_a);
  const names = await usernames(s.sb, [...new Set(rows.map(otherOf))]);
  return rows.map((row) => {
    const other = otherOf(row);
    return {
      friendshipId: row.id,
      status: row.status,
      outgoing: row.requester_id === s.me,
      friend: { userId: other, username: names.get(other) ?? unknownName },
    };
  });
}

// Raises when the entries could not be read, as the other list reads do.
export async function listCloudVault(userId: string): Promise<VaultEntry[]> {
  const sb = cloudClient();
  if (!sb) return [];
  const r = await allRows<EntryRow>((after) =>
    idPage(sb.from("vault_entries").select("id, box_id, data", { count: "exact" }).eq("user_id", userId), after));
  if (r.error !== undefined) throw new Error(r.error);
  return r.rows.map(rowToEntry);
}

export async function proposeTrade(request: TradeRequest): Promise<ProposeResult> {
  const s = await signedIn();
  if (!s) return { ok: false, error: notSignedIn };
  const r = await attempt(() => s.sb.from("trades").insert({
    from_user: s.me, to_user: request.toUserId, from_entry_id: request.fromEntryId, to_entry_id: request.toEntryId, status: "pending",
  }).select("id").single());
  if (!r.error && r.data) return { ok: true, tradeId: (r.data as { id: string }).id };
  const message = messageOf(r.error, "Failed to send trade.");
  // The rules refuse an offer of an entry the cloud does not hold for us yet, or one whose
  // creature or friendship changed since the dialog read them: say which, plainly.
  if (/row-level security/i.test(message)) {
    return { ok: false, error: (await ownsCloudEntry(s.sb, s.me, request.fromEntryId)) ? tradeRefused : notSyncedYet };
  }
  return { ok: false, error: shownError(r, "Failed to send trade.") };
}

async function ownsCloudEntry(sb: SupabaseClient, me: string, entryId: string): Promise<boolean> {
  const r = await attempt(() => sb.from("vault_entries").select("id").eq("id", entryId).eq("user_id", me));
  // Unknown counts as held: the refusal is then about the trade, not the sync.
  return r.error ? true : (r.data ?? []).length > 0;
}

async function answerTrade(tradeId: string, status: "cancelled" | "rejected"): Promise<Result> {
  const sb = cloudClient();
  if (!sb) return { ok: false, error: notSignedIn };
  return changeOne(() => sb.from("trades").update({ status, completed_at: new Date().toISOString() })
    .eq("id", tradeId).eq("status", "pending").select("id"), tradeNotPending);
}

export const cancelTrade = (tradeId: string) => answerTrade(tradeId, "cancelled");
export const rejectTrade = (tradeId: string) => answerTrade(tradeId, "rejected");

export async function acceptTrade(tradeId: string): Promise<AcceptTradeResult> {
  const sb = cloudClient();
  if (!sb) return { ok: false, error: notSignedIn, swapped: false };
  const r = await attempt(() => sb.rpc("execute_trade", { trade_id: tradeId }));
  if (r.error) return { ok: false, error: shownError(r), swapped: false };
  return { ok: true, swapped: r.data === true };
}

const pinned = (id: string, data: Record<string, unknown> | null | undefined): VaultEntry | null =>
  data ? rowToEntry({ id, box_id: typeof data.boxId === "string" ? data.boxId : "", data }) : null;

// The creature is as it was offered: the same record, wherever it is kept.
function sameCreature(pin: Record<string, unknown>, now: Record<string, unknown>): boolean {
  const plain = (v: unknown): string => {
    if (Array.isArray(v)) return `[${v.map(plain).join(",")}]`;
    if (v && typeof v === "object") {
      return `{${Object.keys(v).sort().map((k) => `${JSON.stringify(k)}:${plain((v as Record<string, unknown>)[k])}`).join(",")}}`;
    }
    return JSON.stringify(v) ?? "null";
  };
  const { boxId: _a, ...x } = pin;
  const { boxId: _b, ...y } = now;
  return plain(x) === plain(y);
}

// What stands in the way of a trade by its rows as they are now: a creature that left its owner's
// vault, or is not what was offered any more (only pinned trades know what was offered).
function tradeProblem(t: TradeRow, rows: Map<string, OwnedEntryRow>): TradeProblem | null {
  const check = (entryId: string, owner: string, pin: Record<string, unknown> | null | undefined, gone: TradeProblem, changed: TradeProblem) => {
    const row = rows.get(entryId);
    if (!row || row.user_id !== owner) return gone;
    return pin && row.data && !sameCreature(pin, row.data) ? changed : null;
  };
  return check(t.from_entry_id, t.from_user, t.offered_data, "offerGone", "offerChanged")
    ?? check(t.to_entry_id, t.to_user, t.requested_data, "askedGone", "askedChanged");
}

// The rows of these entries as they are now; none when a part could not be read: then nothing is
// known to be gone.
async function entryRowsNow(sb: SupabaseClient, entryIds: ReadonlySet<string>): Promise<Map<string, OwnedEntryRow> | null> {
  const found = new Map<string, OwnedEntryRow>();
  if (entryIds.size === 0) return found;
  const parts = await Promise.all(chunks([...entryIds], idsPerRequest).map((part) =>
    allRows<OwnedEntryRow>((after) => idPage(sb.from("vault_entries").select("id, user_id, box_id, data", { count: "exact" }).in("id", part), after))));
  for (const r of parts) for (const row of r.rows) found.set(row.id, row);
  return parts.some((r) => r.error !== undefined) ? null : found;
}

export async function listTrades(): Promise<TradeView[]> {
  const s = await reader();
  if (!s) return [];
  const r = await attempt(() => s.sb.from("trades").select(tradeColumns)
    .or(`from_user.eq.${s.me},to_user.eq.${s.me}`).order("created_at", { ascending: false }).limit(tradeListLimit));
  if (r.error) throw new Error(readError(r.error, T.loadFailed, r.status));
  const rows = (r.data ?? []) as TradeRow[];
  const users = new Set<string>();
  const entryIds = new Set<string>();
  // Open and failed trades are checked against their rows as they are now.
  const checked = (t: TradeRow) => t.status === "pending" || t.status === "failed";
  for (const t of rows) {
    for (const u of [t.from_user, t.to_user]) if (u !== s.me) users.add(u);
    if (t.from_entry_id && (!t.offered_data || checked(t))) entryIds.add(t.from_entry_id);
    if (t.to_entry_id && (!t.requested_data || checked(t))) entryIds.add(t.to_entry_id);
  }
  const [names, entryRows] = await Promise.all([usernames(s.sb, [...users]), entryRowsNow(s.sb, entryIds)]);
  const entries = new Map([...(entryRows ?? [])].map(([id, row]) => [id, rowToEntry(row)]));
  const nameOf = (u: string) => (u === s.me ? "you" : names.get(u) ?? null);
  return rows.map((t) => ({
    tradeId: t.id,
    fromUserId: t.from_user,
    toUserId: t.to_user,
    fromEntryId: t.from_entry_id,
    toEntryId: t.to_entry_id,
    status: t.status,
    createdAt: t.created_at,
    completedAt: t.completed_at,
    outgoing: t.from_user === s.me,
    // A trade shows the creatures it pinned, not what their rows hold now.
    fromEntry: pinned(t.from_entry_id, t.offered_data) ?? ((t.from_entry_id && entries.get(t.from_entry_id)) || null),
    toEntry: pinned(t.to_entry_id, t.requested_data) ?? ((t.to_entry_id && entries.get(t.to_entry_id)) || null),
    fromUsername: nameOf(t.from_user),
    toUsername: nameOf(t.to_user),
    problem: entryRows && checked(t) ? tradeProblem(t, entryRows) : null,
  }));
}

// How many open trades hold any of these entries of the player's (the player's side of the
// offer); null when that could not be read. Asked once, without the client's retries, and given
// up on after a short deadline: the player is waiting to remove them.
export function tradesHolding(entryIds: string[]): Promise<number | null> {
  const ms = deadlineOf("tradeCheck");
  return Promise.race([countHolding(entryIds, deadlineSignal(ms)), new Promise<null>((done) => setTimeout(() => done(null), ms))]);
}

async function countHolding(entryIds: string[], signal: AbortSignal): Promise<number | null> {
  const s = await signedIn();
  if (!s || entryIds.length === 0) return 0;
  const r = await attempt(() => s.sb.from("trades").select("id, from_user, to_user, from_entry_id, to_entry_id")
    .eq("status", "pending").or(`from_user.eq.${s.me},to_user.eq.${s.me}`).retry(false).abortSignal(signal));
  if (r.error) return null;
  const ids = new Set(entryIds);
  return ((r.data ?? []) as TradeRow[]).filter((t) =>
    (t.from_user === s.me && ids.has(t.from_entry_id)) || (t.to_user === s.me && ids.has(t.to_entry_id))).length;
}

// The offers waiting for this user's answer that can still go through: one whose creature left
// its owner's vault or changed can only be declined, and waits for nothing.
export async function countPendingTrades(): Promise<number> {
  const s = await reader();
  if (!s) return 0;
  const r = await allRows<TradeRow>((after) => idPage(s.sb.from("trades")
    .select("id, from_user, to_user, from_entry_id, to_entry_id, offered_data, requested_data", { count: "exact" })
    .eq("to_user", s.me).eq("status", "pending"), after));
  if (r.error !== undefined) throw new Error(r.error);
  const rows = await entryRowsNow(s.sb, new Set(r.rows.flatMap((t) => [t.from_entry_id, t.to_entry_id].filter(Boolean))));
  return r.rows.filter((t) => !rows || !tradeProblem(t, rows)).length;
}

// The offers the player can answer with "Accept", as the Trades tab lists them.
export const incomingOffers = (trades: readonly TradeView[]) => trades.filter((t) => t.status === "pending" && !t.outgoing && !t.problem).length;
