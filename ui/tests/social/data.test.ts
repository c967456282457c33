import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, filterValue, type FakeBackend, type FakeRequest } from "../helpers/fake-backend";

import { setCloudClientForTests } from "../../src/cloud/client";

const current = {
  get fb(): FakeBackend | null { return this._fb; },
  set fb(fb: FakeBackend | null) { this._fb = fb; setCloudClientForTests(fb ? fb.client : undefined); },
  _fb: null as FakeBackend | null,
};

import {
  acceptFriendRequest, acceptTrade, cancelTrade, countPendingTrades, deleteFriendship, incomingOffers, listCloudVault, listFriendships,
  listTrades, notSyncedYet, proposeTrade, rejectTrade, requestGone, sendFriendRequest, tradeNotPending, tradeRefused,
  tradesHolding,
} from "../../src/social/data";
import { networkTexts } from "../../src/common/network";

const LOW = "11111111-0000-0000-0000-000000000000";
const MID = "55555555-0000-0000-0000-000000000000";
const HIGH = "99999999-0000-0000-0000-000000000000";

function use(user: string | null, handler: (r: FakeRequest) => any = () => undefined) {
  current.fb = fakeBackend(user, handler);
  return current.fb;
}

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "debug").mockImplementation(() => {});
});
afterEach(() => { current.fb = null; vi.restoreAllMocks(); });

describe("sendFriendRequest", () => {
  it.each([
    ["current id sorts first", MID, HIGH, { user_a: MID, user_b: HIGH, status: "pending", requester_id: MID }],
    ["current id sorts after the other", MID, LOW, { user_a: LOW, user_b: MID, status: "pending", requester_id: MID }],
  ])("writes the ordered pair when the %s", async (_n, me, other, row) => {
    const fb = use(me);
    expect(await sendFriendRequest(other)).toEqual({ ok: true });
    expect(fb.requests).toHaveLength(1);
    expect(fb.requests[0]).toMatchObject({ table: "friendships", op: "insert", values: row });
  });

  it.each([
    ["to oneself", MID, MID, null, { ok: false, error: "You can't friend yourself." }, 0],
    ["signed out", null, MID, null, { ok: false, error: "Not signed in." }, 0],
    // The other user asked first: the pair's row exists, and it stays the one that counts.
    ["crossing an existing request", MID, LOW, 'duplicate key value violates unique constraint "friendships_pair_key"', { ok: true }, 1],
    ["refused by the rules", MID, LOW, 'new row violates row-level security policy for table "friendships"',
      { ok: false, error: 'new row violates row-level security policy for table "friendships"' }, 1],
  ])("%s", async (_n, me, other, failure, result, requests) => {
    const fb = use(me, () => (failure ? { error: { message: failure } } : {}));
    expect(await sendFriendRequest(other)).toEqual(result);
    expect(fb.requests).toHaveLength(requests);
  });

});

describe("a connection that breaks", () => {
  const tryAgain = "Can't reach the server — check your connection and try again.";
  it.each<[string, () => Promise<unknown>, object]>([
    ["sendFriendRequest", () => sendFriendRequest(LOW), { ok: false, error: tryAgain }],
    ["acceptFriendRequest", () => acceptFriendRequest("f1"), { ok: false, error: tryAgain }],
    ["cancelTrade", () => cancelTrade("t1"), { ok: false, error: tryAgain }],
    ["acceptTrade", () => acceptTrade("t1"), { ok: false, error: tryAgain, swapped: false }],
    ["proposeTrade", () => proposeTrade({ toUserId: LOW, fromEntryId: "e1", toEntryId: "e2" }), { ok: false, error: tryAgain }],
  ])("%s answers it in plain words, not the browser's text, and does not throw", async (_n, run, result) => {
    for (const text of ["Failed to fetch", "Load failed"]) {
      use(MID, () => { throw new TypeError(text); });
      expect(await run()).toEqual(result);
    }
  });
});

describe("updates and deletes that reach no row are not success", () => {
  const cases: [string, () => Promise<unknown>, string, string, string][] = [
    ["acceptFriendRequest", () => acceptFriendRequest("f1"), "friendships", "update", requestGone],
    ["deleteFriendship", () => deleteFriendship("f1"), "friendships", "delete", requestGone],
    ["cancelTrade", () => cancelTrade("t1"), "trades", "update", tradeNotPending],
    ["rejectTrade", () => rejectTrade("t1"), "trades", "update", tradeNotPending],
  ];
  it.each(cases)("%s", async (name, call, table, op, gone) => {
    const fb = use(MID, () => ({ data: [{ id: "x" }] }));
    expect(await call()).toEqual({ ok: true });
    const r = fb.requests[0];
    expect(r).toMatchObject({ table, op, returning: "id" });
    expect(filterValue(r, "eq", "id")).toMatch(/^[ft]1$/);
    if (op === "update") expect(filterValue(r, "eq", "status")).toBe("pending");
    if (name === "cancelTrade" || name === "rejectTrade") {
      const v = r.values as { status: string; completed_at: string };
      expect(v.status).toBe(name === "cancelTrade" ? "cancelled" : "rejected");
      expect(Number.isNaN(Date.parse(v.completed_at))).toBe(false);
    }
    fb.handler = () => ({ data: [] });
    expect(await call()).toEqual({ ok: false, error: gone });
    fb.handler = () => ({ error: { message: "permission denied for table trades" } });
    expect(await call()).toEqual({ ok: false, error: "permission denied for table trades" });
  });
});

describe("listFriendships", () => {
  const rows = {
    a: [
      { id: "f1", status: "accepted", user_a: MID, user_b: HIGH, requester_id: HIGH },
      { id: "f2", status: "pending", user_a: MID, user_b: "aaaa", requester_id: MID },
    ],
    b: [
      { id: "f3", status: "pending", user_a: LOW, user_b: MID, requester_id: LOW },
      { id: "f1", status: "accepted", user_a: MID, user_b: HIGH, requester_id: HIGH },
    ],
  };

  it("joins both halves in order, once per id, with the other user's name or \"(unknown)\"", async () => {
    const fb = use(MID, (r) => {
      if (r.table === "friendships") return { data: filterValue(r, "eq", "user_a") === MID ? rows.a : rows.b };
      if (r.table === "profiles") return { data: [{ id: HIGH, username: "misty" }, { id: LOW, username: "brock" }] };
    });
    expect(await listFriendships()).toEqual([
      { friendshipId: "f1", status: "accepted", outgoing: false, friend: { userId: HIGH, username: "misty" } },
      { friendshipId: "f2", status: "pending", outgoing: true, friend: { userId: "aaaa", username: "(unknown)" } },
      { friendshipId: "f3", status: "pending", outgoing: false, friend: { userId: LOW, username: "brock" } },
    ]);
    const profiles = fb.requests.find((r) => r.table === "profiles")!;
    expect(profiles.columns).toBe("id, username");
    expect(filterValue(profiles, "in", "id")).toEqual([HIGH, "aaaa", LOW]);
    expect(profiles.filters).toContainEqual(["not", "username", "is", null]);
  });

  it("raises when a half cannot be read, so the list read before stays; a failed name look-up gives no names", async () => {
    const fb = use(MID, (r) => {
      if (r.table === "friendships") return filterValue(r, "eq", "user_a") ? { error: { message: "boom" } } : { data: rows.b };
      return { error: { message: "boom" } };
    });
    await expect(listFriendships()).rejects.toThrow("boom");
    expect(console.warn).toHaveBeenCalledWith("listFriendships(a) error:", "boom");
    fb.handler = (r) => (r.table === "friendships" ? { data: filterValue(r, "eq", "user_a") ? [] : rows.b } : { error: { message: "boom" } });
    const list = await listFriendships();
    expect(list.map((f) => [f.friendshipId, f.friend.username])).toEqual([["f3", "(unknown)"], ["f1", "(unknown)"]]);
  });

  it("is empty when signed out, and asks for no names when there are no rows", async () => {
    const fb = use(null);
    expect(await listFriendships()).toEqual([]);
    expect(fb.requests).toHaveLength(0);
    const fb2 = use(MID, () => ({ data: [] }));
    expect(await listFriendships()).toEqual([]);
    expect(fb2.requests.map((r) => r.table)).toEqual(["friendships", "friendships"]);
  });
});

describe("listTrades", () => {
  const entry = (id: string, box: string, name: string) => ({ id, box_id: box, data: { id: "stale", boxId: "stale", displayName: name, speciesId: 25 } });

  it("builds each trade with both entries and names, newest first as the service sorted them", async () => {
    const fb = use(MID, (r) => {
      if (r.table === "trades") return { data: [
        { id: "t2", from_user: HIGH, to_user: MID, from_entry_id: "gone", to_entry_id: "e-mine", status: "pending", created_at: "2026-02-02", completed_at: null },
        { id: "t1", from_user: MID, to_user: MID, from_entry_id: "e-mine", to_entry_id: "e-mine", status: "completed", created_at: "2026-01-01", completed_at: "2026-01-02" },
        { id: "t0", from_user: MID, to_user: "nameless", from_entry_id: "e-mine", to_entry_id: "e-theirs", status: "rejected", created_at: "2025-12-01", completed_at: "2025-12-02" },
      ] };
      if (r.table === "profiles") return { data: [{ id: HIGH, username: "misty" }] };
      if (r.table === "vault_entries") return { data: [entry("e-mine", "b1", "Pikachu"), entry("e-theirs", "b9", "Eevee")] };
    });
    const list = await listTrades();
    expect(list.map((t) => [t.tradeId, t.outgoing, t.fromUsername, t.toUsername, t.fromEntry?.displayName ?? null, t.toEntry?.displayName ?? null])).toEqual([
      ["t2", false, "misty", "you", null, "Pikachu"],
      ["t1", true, "you", "you", "Pikachu", "Pikachu"],
      ["t0", true, "you", null, "Pikachu", "Eevee"],
    ]);
    expect(list[0]).toMatchObject({ fromUserId: HIGH, toUserId: MID, fromEntryId: "gone", status: "pending", createdAt: "2026-02-02", completedAt: null });
    // The row's id and box win over what the stored record says.
    expect(list[2].toEntry).toMatchObject({ id: "e-theirs", boxId: "b9" });
    const [trades, ...lookups] = fb.requests;
    expect(trades.filters).toEqual([["or", `from_user.eq.${MID},to_user.eq.${MID}`], ["order", "created_at", { ascending: false }], ["limit", 50]]);
    const byTable = Object.fromEntries(lookups.map((r) => [r.table, r]));
    expect(filterValue(byTable.profiles, "in", "id")).toEqual([HIGH, "nameless"]);
    expect(filterValue(byTable.vault_entries, "in", "id")).toEqual(["gone", "e-mine", "e-theirs"]);
  });

  it("shows each side of a pinned trade as it was offered, and reads a settled trade's unpinned sides only", async () => {
    const offered = { id: "stale", boxId: "b1", displayName: "Pikachu", speciesId: 25 };
    const fb = use(MID, (r) => {
      if (r.table === "trades") return { data: [
        { id: "t1", from_user: HIGH, to_user: MID, from_entry_id: "e-theirs", to_entry_id: "e-mine", status: "pending", created_at: "c", completed_at: null,
          offered_data: offered, requested_data: null },
      ] };
      if (r.table === "profiles") return { data: [{ id: HIGH, username: "misty" }] };
      // The row now holds another creature: the trade still shows the one it pinned.
      if (r.table === "vault_entries") return { data: [entry("e-theirs", "b2", "Magikarp"), entry("e-mine", "b9", "Eevee")] };
    });
    const [t] = await listTrades();
    expect(t.fromEntry).toEqual({ ...offered, id: "e-theirs" });
    expect(t.toEntry).toMatchObject({ id: "e-mine", boxId: "b9", displayName: "Eevee" });
    // An open trade's rows are all read: they say whether it can still go through.
    expect(filterValue(fb.requests.find((r) => r.table === "vault_entries")!, "in", "id")).toEqual(["e-theirs", "e-mine"]);
    fb.requests.length = 0;
    fb.handler = (r) => (r.table === "trades"
      ? { data: [{ id: "t1", from_user: HIGH, to_user: MID, from_entry_id: "e-theirs", to_entry_id: "e-mine", status: "completed", created_at: "c", completed_at: "d", offered_data: offered, requested_data: null }] }
      : { data: [] });
    await listTrades();
    expect(filterValue(fb.requests.find((r) => r.table === "vault_entries")!, "in", "id")).toEqual(["e-mine"]);
  });

  it("says of an open or failed trade whose creature left its owner's vault or changed that it cannot go through", async () => {
    const pin = { id: "x", boxId: "b1", displayName: "Staryu", speciesId: 120, moves: [{ id: 33, pp: 35 }] };
    const trade = (id: string, status: string, extra: object = {}) => ({
      id, from_user: HIGH, to_user: MID, from_entry_id: "theirs", to_entry_id: "mine", status, created_at: id, completed_at: null,
      offered_data: pin, requested_data: null, ...extra,
    });
    const owned = (id: string, user: string, data: object) => ({ id, user_id: user, box_id: "b", data });
    const cases: [string, object[], string | null][] = [
      // The same creature in another box, its keys in another order: nothing stands in the way.
      ["the same creature", [owned("theirs", HIGH, { moves: [{ pp: 35, id: 33 }], speciesId: 120, displayName: "Staryu", id: "x", boxId: "b7" }), owned("mine", MID, {})], null],
      ["the offered row gone", [owned("mine", MID, {})], "offerGone"],
      ["the offered row rewritten", [owned("theirs", HIGH, { ...pin, speciesId: 129 }), owned("mine", MID, {})], "offerChanged"],
      ["the asked row traded away", [owned("theirs", HIGH, pin), owned("mine", LOW, {})], "askedGone"],
    ];
    for (const [name, rowsNow, problem] of cases) {
      use(MID, (r) => (r.table === "trades" ? { data: [trade("t1", "pending"), trade("t2", "failed"), trade("t3", "rejected")] } : r.table === "vault_entries" ? { data: rowsNow } : { data: [] }));
      expect((await listTrades()).map((t) => t.problem), name).toEqual([problem, problem, null]);
    }
    // Rows that could not be read say nothing about the trade.
    use(MID, (r) => (r.table === "trades" ? { data: [trade("t1", "pending")] } : r.table === "vault_entries" ? { error: { message: "boom" } } : { data: [] }));
    expect((await listTrades()).map((t) => t.problem)).toEqual([null]);
  });

  it("skips the name look-up when only the current user is involved, and raises on failure", async () => {
    const fb = use(MID, (r) => (r.table === "trades"
      ? { data: [{ id: "t1", from_user: MID, to_user: MID, from_entry_id: "x", to_entry_id: "y", status: "pending", created_at: "c", completed_at: null }] }
      : { error: { message: "boom" } }));
    const [t] = await listTrades();
    expect([t.fromUsername, t.toUsername, t.fromEntry, t.toEntry]).toEqual(["you", "you", null, null]);
    expect(fb.requests.map((r) => r.table)).toEqual(["trades", "vault_entries"]);
    fb.handler = () => ({ error: { message: "boom" } });
    await expect(listTrades()).rejects.toThrow("boom");
  });
});

describe("a list read that got no answer", () => {
  // As the client reports a fetch that failed: status 0 and the fetch's own error.
  const unanswered = { error: { message: "TypeError: Load failed" }, status: 0 };
  it.each([
    ["listFriendships", () => listFriendships()],
    ["listTrades", () => listTrades()],
    ["countPendingTrades", () => countPendingTrades()],
    ["listCloudVault", () => listCloudVault(HIGH)],
  ])("%s raises that the service cannot be reached", async (_n, read) => {
    use(MID, () => unanswered);
    await expect(read()).rejects.toThrow(networkTexts.unreachable);
  });

  it("a session whose refresh got no answer is a failed read, not a signed-out empty list", async () => {
    const fb = use(MID);
    fb.client.auth.getSession = async () => ({ data: { session: null }, error: { name: "AuthRetryableFetchError", message: "Failed to fetch", status: 0 } });
    await expect(listTrades()).rejects.toThrow(networkTexts.unreachable);
    expect(fb.requests).toEqual([]);
  });

  it("an action that got no answer says so instead of the fetch's error", async () => {
    use(MID, () => unanswered);
    expect(await acceptTrade("t1")).toEqual({ ok: false, error: networkTexts.unreachableTryAgain, swapped: false });
    expect(await rejectTrade("t1")).toEqual({ ok: false, error: networkTexts.unreachableTryAgain });
  });
});

describe("tradesHolding", () => {
  it("counts the open trades in which these entries are the player's side, and is unknown on failure", async () => {
    const fb = use(MID, () => ({ data: [
      { id: "t1", from_user: MID, to_user: HIGH, from_entry_id: "a", to_entry_id: "x" },
      { id: "t2", from_user: HIGH, to_user: MID, from_entry_id: "b", to_entry_id: "a" },
      // The friend's creature of the same id is theirs to give, not the player's.
      { id: "t3", from_user: HIGH, to_user: MID, from_entry_id: "c", to_entry_id: "y" },
    ] }));
    expect(await tradesHolding(["a", "c"])).toBe(2);
    expect(fb.requests[0].filters).toEqual([["eq", "status", "pending"], ["or", `from_user.eq.${MID},to_user.eq.${MID}`]]);
    expect(await tradesHolding([])).toBe(0);
    fb.handler = () => ({ error: { message: "boom" } });
    expect(await tradesHolding(["a"])).toBeNull();
    use(null);
    expect(await tradesHolding(["a"])).toBe(0);
  });

  it("is unknown once its deadline passes with the service still silent", async () => {
    const g = globalThis as { __lumiDeadlines?: object };
    g.__lumiDeadlines = { tradeCheck: 20 };
    try {
      use(MID, () => new Promise(() => {}));
      expect(await tradesHolding(["a"])).toBeNull();
    } finally {
      delete g.__lumiDeadlines;
    }
  });
});

describe("countPendingTrades", () => {
  it("counts the offers to the user that can still go through, not those that can only be declined", async () => {
    const offer = (id: string, from: string, pin: object | null = null) =>
      ({ id, from_user: HIGH, to_user: MID, from_entry_id: from, to_entry_id: "mine", offered_data: pin, requested_data: null });
    const owned = (id: string, user: string, data: object = {}) => ({ id, user_id: user, box_id: "b", data });
    const spearow = { displayName: "SPEAROW", speciesId: 21 };
    const fb = use(MID, (r) => (r.table === "trades"
      ? { data: [offer("t1", "ok"), offer("t2", "gone"), offer("t3", "changed", spearow), offer("t4", "same", spearow)], count: 4 }
      : { data: [owned("ok", HIGH), owned("changed", HIGH, { ...spearow, speciesId: 22 }), owned("same", HIGH, spearow), owned("mine", MID)] }));
    expect(await countPendingTrades()).toBe(2);
    const [trades, entries] = fb.requests;
    // Only offers addressed to the user count, not those the user made.
    expect(trades.filters.slice(0, 2)).toEqual([["eq", "to_user", MID], ["eq", "status", "pending"]]);
    expect(filterValue(entries, "in", "id")).toEqual(["ok", "mine", "gone", "changed", "same"]);
    // The offer's own text agrees: the Trades tab's badge counts the same.
    fb.handler = (r) => (r.table === "trades"
      ? { data: [offer("t1", "ok"), offer("t2", "gone")].map((t) => ({ ...t, status: "pending", created_at: t.id, completed_at: null })) }
      : r.table === "vault_entries" ? { data: [owned("ok", HIGH), owned("mine", MID)] } : { data: [] });
    expect(incomingOffers(await listTrades())).toBe(1);
  });

  it("counts every offer when the creatures' rows could not be read", async () => {
    use(MID, (r) => (r.table === "trades"
      ? { data: [{ id: "t1", from_user: HIGH, to_user: MID, from_entry_id: "a", to_entry_id: "b" }], count: 1 }
      : { error: { message: "boom" } }));
    expect(await countPendingTrades()).toBe(1);
  });

  it("raises on an error: a count that could not be read is no zero", async () => {
    use(MID, () => ({ error: { message: "boom" }, count: 7 }));
    await expect(countPendingTrades()).rejects.toThrow("boom");
  });

  it("is 0 signed out, without asking", async () => {
    const fb = use(null);
    expect(await countPendingTrades()).toBe(0);
    expect(fb.requests).toHaveLength(0);
  });
});

describe("acceptTrade", () => {
  it.each([
    ["the swap", { data: true }, { ok: true, swapped: true }],
    ["a failed trade", { data: false }, { ok: true, swapped: false }],
    ["an odd answer as no swap", { data: "true" }, { ok: true, swapped: false }],
    ["a refusal", { error: { message: "Trade is not pending." } }, { ok: false, error: "Trade is not pending.", swapped: false }],
  ])("reports %s", async (_n, answer, result) => {
    const fb = use(MID, () => answer);
    expect(await acceptTrade("t1")).toEqual(result);
    expect(fb.requests[0]).toMatchObject({ table: "execute_trade", op: "rpc", values: { trade_id: "t1" } });
  });
});

describe("proposeTrade", () => {
  const request = { toUserId: HIGH, fromEntryId: "mine", toEntryId: "theirs" };
  const rls = { error: { message: 'new row violates row-level security policy for table "trades"', code: "42501" } };

  it("inserts the pending offer and answers its id", async () => {
    const fb = use(MID, () => ({ data: { id: "t9" } }));
    expect(await proposeTrade(request)).toEqual({ ok: true, tradeId: "t9" });
    expect(fb.requests[0]).toMatchObject({
      table: "trades", op: "insert", returning: "id", single: true,
      values: { from_user: MID, to_user: HIGH, from_entry_id: "mine", to_entry_id: "theirs", status: "pending" },
    });
  });

  it.each([
    ["says an offered entry that is not in the cloud has not synced yet", rls, { data: [] }, notSyncedYet],
    ["says plainly that the trade changed when the entry is in the cloud", rls, { data: [{ id: "mine" }] }, tradeRefused],
    ["passes any other error on", { error: { message: "JWT expired" } }, null, "JWT expired"],
  ])("%s", async (_n, insert, lookup, error) => {
    const fb = use(MID, (r) => (r.table === "trades" ? insert : lookup));
    expect(await proposeTrade(request)).toEqual({ ok: false, error });
    const check = fb.requests.find((r) => r.table === "vault_entries");
    if (lookup) expect(check?.filters).toEqual([["eq", "id", "mine"], ["eq", "user_id", MID]]);
    else expect(check).toBeUndefined();
  });

  it("refuses when signed out", async () => {
    expect(await proposeTrade(request)).toEqual({ ok: false, error: "Not signed in." });
  });
});

describe("listCloudVault", () => {
  it("reads every page of the friend's entries as vault entries, each page after the last id of the one before, and nothing on failure", async () => {
    const idOf = (i: number) => `e${String(i).padStart(4, "0")}`;
    const row = (i: number) => ({ id: idOf(i), box_id: "b1", data: { speciesId: 1, id: "old", boxId: "old" } });
    const all = Array.from({ length: 1500 }, (_, i) => row(i));
    // The service's cap: 1,000 rows an answer, whatever was asked; the count is of the rows from the page's start on.
    const fb = use(MID, (r) => {
      const after = filterValue(r, "gt", "id") as string | undefined;
      const rest = all.filter((e) => after === undefined || e.id > after);
      return { data: rest.slice(0, 1000), count: rest.length };
    });
    const entries = await listCloudVault(HIGH);
    expect(entries).toHaveLength(1500);
    expect(entries[1499]).toEqual({ speciesId: 1, id: idOf(1499), boxId: "b1" });
    expect(fb.requests.map((r) => r.filters)).toEqual([
      [["eq", "user_id", HIGH], ["order", "id"], ["limit", 1000]],
      [["eq", "user_id", HIGH], ["gt", "id", idOf(999)], ["order", "id"], ["limit", 1000]],
    ]);
    fb.handler = () => ({ error: { message: "boom" } });
    await expect(listCloudVault(HIGH)).rejects.toThrow("boom");
  });
});
