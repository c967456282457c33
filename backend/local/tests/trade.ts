import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { asSuperuser, friends, newUser, putEntry, raw, snapshot, type User } from "./harness.js";

async function pair() {
  const [a, b] = await Promise.all([newUser("trader-a"), newUser("trader-b")]);
  await friends(a, b);
  return { a, b };
}

async function propose(from: User, to: User, fromEntry: string, toEntry: string): Promise<string> {
  const r = await from.sb.from("trades").insert({ from_user: from.id, to_user: to.id, from_entry_id: fromEntry, to_entry_id: toEntry, status: "pending" }).select("id").single();
  assert.equal(r.error, null, r.error?.message);
  return r.data!.id;
}

const trade = async (id: string) => (await asSuperuser("select status, completed_at, created_at from public.trades where id = $1", [id]))[0];
const owner = async (entry: string) => (await asSuperuser("select user_id, box_id from public.vault_entries where id = $1", [entry]))[0];

export function tradeSuite() {
  describe("execute_trade", () => {
    it("swaps the owners for the recipient, lands each entry in its new owner's first box, and completes", async () => {
      const { a, b } = await pair();
      await b.sb.from("vault_boxes").insert([
        { id: `later-${b.id}`, user_id: b.id, name: "Later", created_at: "2024-02-01T00:00:00.000Z" },
        { id: `first-${b.id}`, user_id: b.id, name: "First", created_at: "2024-01-01T00:00:00.000Z" },
      ]);
      await putEntry(a, `ta-${a.id}`);
      await putEntry(b, `tb-${b.id}`);
      const id = await propose(a, b, `ta-${a.id}`, `tb-${b.id}`);
      const created = await trade(id);
      assert.equal(created.status, "pending");
      assert.ok(Math.abs(created.created_at.getTime() - Date.now()) < 60_000, "created_at is set at insert");
      const listed = await b.sb.from("trades").select("id, status").or(`from_user.eq.${b.id},to_user.eq.${b.id}`).order("created_at", { ascending: false }).limit(50);
      assert.deepEqual(listed.data, [{ id, status: "pending" }]);
      const pending = await b.sb.from("trades").select("id", { count: "exact", head: true }).eq("to_user", b.id).eq("status", "pending");
      assert.equal(pending.count, 1);

      const r = await b.sb.rpc("execute_trade", { trade_id: id });
      assert.equal(r.error, null);
      assert.equal(r.data, true);
      assert.deepEqual(await owner(`ta-${a.id}`), { user_id: b.id, box_id: `first-${b.id}` });
      assert.deepEqual(await owner(`tb-${b.id}`), { user_id: a.id, box_id: `box-${b.id}` }, "a has no box: the box id stays");
      const done = await trade(id);
      assert.equal(done.status, "completed");
      assert.ok(done.completed_at);
      const again = await b.sb.rpc("execute_trade", { trade_id: id });
      assert.equal(again.error?.message, "Trade is not pending.");
    });

    it("fails the trade, answering false, when an entry left its side or the two are no longer friends", async () => {
      const { a, b } = await pair();
      await putEntry(a, `gone-${a.id}`);
      await putEntry(a, `kept-${a.id}`);
      await putEntry(b, `want-${b.id}`);
      const moved = await propose(a, b, `gone-${a.id}`, `want-${b.id}`);
      const unfriended = await propose(a, b, `kept-${a.id}`, `want-${b.id}`);
      assert.equal((await a.sb.from("vault_entries").delete().eq("id", `gone-${a.id}`)).error, null);
      const r1 = await b.sb.rpc("execute_trade", { trade_id: moved });
      assert.deepEqual([r1.error, r1.data], [null, false]);
      assert.equal((await trade(moved)).status, "failed");
      await b.sb.from("friendships").delete().or(`user_a.eq.${b.id},user_b.eq.${b.id}`);
      const r2 = await b.sb.rpc("execute_trade", { trade_id: unfriended });
      assert.deepEqual([r2.error, r2.data], [null, false]);
      assert.equal((await trade(unfriended)).status, "failed");
      assert.equal((await owner(`kept-${a.id}`)).user_id, a.id);
      assert.equal((await owner(`want-${b.id}`)).user_id, b.id);
    });

    it("refuses a cancelled or rejected trade and one meant for someone else, changing nothing", async () => {
      const { a, b } = await pair();
      await putEntry(a, `c-${a.id}`);
      await putEntry(b, `c-${b.id}`);
      const cancelled = await propose(a, b, `c-${a.id}`, `c-${b.id}`);
      const cancel = await a.sb.from("trades").update({ status: "cancelled", completed_at: new Date().toISOString() }).eq("id", cancelled).eq("status", "pending").select("status");
      assert.deepEqual(cancel.data, [{ status: "cancelled" }]);
      const rejected = await propose(a, b, `c-${a.id}`, `c-${b.id}`);
      const reject = await b.sb.from("trades").update({ status: "rejected", completed_at: new Date().toISOString() }).eq("id", rejected).eq("status", "pending").select("status");
      assert.deepEqual(reject.data, [{ status: "rejected" }]);
      for (const id of [cancelled, rejected]) {
        assert.equal((await b.sb.rpc("execute_trade", { trade_id: id })).error?.message, "Trade is not pending.");
      }
      const open = await propose(a, b, `c-${a.id}`, `c-${b.id}`);
      assert.equal((await a.sb.rpc("execute_trade", { trade_id: open })).error?.message, "Trade not found.");
      assert.equal((await b.sb.rpc("execute_trade", { trade_id: "00000000-0000-0000-0000-000000000000" })).error?.message, "Trade not found.");
      assert.equal((await trade(open)).status, "pending");
      assert.equal((await owner(`c-${a.id}`)).user_id, a.id);
    });

    it("performs one of two trades racing for the same entry, and a trade accepted twice at once only once", async () => {
      const { a, b } = await pair();
      const c = await newUser("trader-c");
      await friends(a, c);
      await putEntry(a, `race-${a.id}`);
      await putEntry(b, `race-${b.id}`);
      await putEntry(c, `race-${c.id}`);
      const toB = await propose(a, b, `race-${a.id}`, `race-${b.id}`);
      const toC = await propose(a, c, `race-${a.id}`, `race-${c.id}`);
      const results = await Promise.all([b.sb.rpc("execute_trade", { trade_id: toB }), c.sb.rpc("execute_trade", { trade_id: toC }),
        b.sb.rpc("execute_trade", { trade_id: toB })]);
      const swapped = results.filter((r) => r.data === true).length;
      assert.equal(swapped, 1, JSON.stringify(results.map((r) => [r.data, r.error?.message])));
      const statuses = [(await trade(toB)).status, (await trade(toC)).status].sort();
      assert.deepEqual(statuses, ["completed", "failed"]);
      const newOwner = (await owner(`race-${a.id}`)).user_id;
      assert.ok(newOwner === b.id || newOwner === c.id);
    });

    it("changes only the two entries' owners and boxes and the trade's status, whoever else holds rows", async () => {
      const { a, b } = await pair();
      await b.sb.from("vault_boxes").insert({ id: `inbox-${b.id}`, user_id: b.id, name: "Inbox" });
      await a.sb.from("vault_boxes").insert({ id: `inbox-${a.id}`, user_id: a.id, name: "Inbox" });
      await putEntry(a, `give-${a.id}`, { species: 1, nickname: "Bulby" }, `inbox-${a.id}`);
      await putEntry(a, `stay-${a.id}`, { species: 4 }, `inbox-${a.id}`);
      await putEntry(b, `get-${b.id}`, { species: 7, nickname: "Squirt" }, `inbox-${b.id}`);
      const other = await propose(a, b, `stay-${a.id}`, `get-${b.id}`);
      const id = await propose(a, b, `give-${a.id}`, `get-${b.id}`);
      const before = await snapshot();
      const r = await raw("POST", "/rest/v1/rpc/execute_trade", { token: b.token, body: { trade_id: id } });
      assert.deepEqual([r.status, r.json], [200, true]);
      const after = await snapshot();
      const moved: Record<string, [string, string]> = { [`give-${a.id}`]: [b.id, `inbox-${b.id}`], [`get-${b.id}`]: [a.id, `inbox-${a.id}`] };
      const expected = {
        ...before,
        entries: before.entries.map((e: any) => (moved[e.id] ? { ...e, user_id: moved[e.id][0], box_id: moved[e.id][1] } : e)),
        trades: before.trades.map((t: any) => (t.id === id ? { ...t, status: "completed", completed_at: after.trades.find((x: any) => x.id === id).completed_at } : t)),
      };
      assert.deepEqual(after, expected);
      assert.ok(after.trades.find((x: any) => x.id === id).completed_at);
      // The other offer named an entry b gave away: it can only fail now.
      const late = await b.sb.rpc("execute_trade", { trade_id: other });
      assert.deepEqual([late.error, late.data], [null, false]);
      assert.equal((await trade(other)).status, "failed");
    });

    it("keeps a traded entry from its former owner: an upload or delete from the old device changes nothing", async () => {
      const { a, b } = await pair();
      await putEntry(a, `old-${a.id}`, { species: 1 });
      await putEntry(b, `new-${b.id}`, { species: 2 });
      const id = await propose(a, b, `old-${a.id}`, `new-${b.id}`);
      assert.equal((await b.sb.rpc("execute_trade", { trade_id: id })).data, true);
      const before = await snapshot();
      const row = { id: `old-${a.id}`, user_id: a.id, box_id: `box-${a.id}`, data: { id: `old-${a.id}`, species: 1 } };
      const up = await a.sb.from("vault_entries").upsert(row);
      assert.match(up.error?.message ?? "", /row-level security/);
      const rawUp = await raw("POST", "/rest/v1/vault_entries", { token: a.token, body: row, headers: { prefer: "resolution=merge-duplicates" } });
      assert.ok(rawUp.status >= 400, rawUp.text);
      const del = await a.sb.from("vault_entries").delete().eq("id", `old-${a.id}`).select("id");
      assert.deepEqual([del.error, del.data], [null, []]);
      assert.deepEqual(await snapshot(), before);
    });

    it("refuses, changing nothing, a trade run by a third user, by the proposer, twice, or after it was cancelled or rejected", async () => {
      const { a, b } = await pair();
      const third = await newUser("trader-third");
      await friends(a, third);
      await friends(b, third);
      await putEntry(a, `r-${a.id}`);
      await putEntry(b, `r-${b.id}`);
      const open = await propose(a, b, `r-${a.id}`, `r-${b.id}`);
      const cancelled = await propose(a, b, `r-${a.id}`, `r-${b.id}`);
      const rejected = await propose(a, b, `r-${a.id}`, `r-${b.id}`);
      await a.sb.from("trades").update({ status: "cancelled", completed_at: new Date().toISOString() }).eq("id", cancelled);
      await b.sb.from("trades").update({ status: "rejected", completed_at: new Date().toISOString() }).eq("id", rejected);
      const before = await snapshot();
      const viaRpc = (u: User, id: string) => u.sb.rpc("execute_trade", { trade_id: id }).then((r) => r.error?.message);
      const viaRaw = (u: User, id: string) => raw("POST", "/rest/v1/rpc/execute_trade", { token: u.token, body: { trade_id: id } }).then((r) => r.json?.message);
      const cases: [string, () => PromiseLike<string | undefined>, string][] = [
        ["a third user (client)", () => viaRpc(third, open), "Trade not found."],
        ["a third user (raw)", () => viaRaw(third, open), "Trade not found."],
        ["the proposer (raw)", () => viaRaw(a, open), "Trade not found."],
        ["after a cancel (raw)", () => viaRaw(b, cancelled), "Trade is not pending."],
        ["after a reject (client)", () => viaRpc(b, rejected), "Trade is not pending."],
      ];
      for (const [name, run, message] of cases) assert.equal(await run(), message, name);
      assert.deepEqual(await snapshot(), before);
      assert.equal((await b.sb.rpc("execute_trade", { trade_id: open })).data, true);
      const done = await snapshot();
      assert.equal(await viaRaw(b, open), "Trade is not pending.", "executed twice");
      assert.deepEqual(await snapshot(), done);
    });

    it("fails a trade whose entry was traded elsewhere first, moving nothing further", async () => {
      const { a, b } = await pair();
      const c = await newUser("trader-c2");
      await friends(a, c);
      await putEntry(a, `once-${a.id}`);
      await putEntry(b, `once-${b.id}`);
      await putEntry(c, `once-${c.id}`);
      const toB = await propose(a, b, `once-${a.id}`, `once-${b.id}`);
      const toC = await propose(a, c, `once-${a.id}`, `once-${c.id}`);
      assert.equal((await c.sb.rpc("execute_trade", { trade_id: toC })).data, true);
      const before = (await snapshot()).entries;
      const r = await raw("POST", "/rest/v1/rpc/execute_trade", { token: b.token, body: { trade_id: toB } });
      assert.deepEqual([r.status, r.json], [200, false]);
      assert.equal((await trade(toB)).status, "failed");
      assert.deepEqual((await snapshot()).entries, before);
    });

    it("swaps exactly once when thirty executions of one trade race", async () => {
      const { a, b } = await pair();
      await putEntry(a, `thirty-${a.id}`);
      await putEntry(b, `thirty-${b.id}`);
      const id = await propose(a, b, `thirty-${a.id}`, `thirty-${b.id}`);
      // Half through the client library, half as raw requests, all at once.
      const runs = Array.from({ length: 30 }, (_, i) => (i % 2
        ? b.sb.rpc("execute_trade", { trade_id: id }).then((r) => ({ data: r.data, error: r.error?.message }))
        : raw("POST", "/rest/v1/rpc/execute_trade", { token: b.token, body: { trade_id: id } })
          .then((r) => (r.status === 200 ? { data: r.json, error: undefined } : { data: null, error: r.json?.message }))));
      const results = await Promise.all(runs);
      assert.equal(results.filter((r) => r.data === true).length, 1, JSON.stringify(results));
      assert.deepEqual([...new Set(results.filter((r) => r.data !== true).map((r) => r.error))], ["Trade is not pending."]);
      assert.equal((await owner(`thirty-${a.id}`)).user_id, b.id);
      assert.equal((await owner(`thirty-${b.id}`)).user_id, a.id);
      assert.equal((await trade(id)).status, "completed");
    });

    it("pins both entries at the proposal: a rewrite by either side afterwards fails the trade, moving nothing", async () => {
      const rewrites: [string, (a: User, b: User, offered: string, requested: string) => PromiseLike<{ error: unknown }>][] = [
        ["the proposer rewrites the offered entry", (a, _b, offered) =>
          a.sb.from("vault_entries").update({ data: { id: offered, boxId: `box-${a.id}`, species: 129, level: 1 } }).eq("id", offered)],
        ["the recipient rewrites the requested entry", (_a, b, _o, requested) =>
          b.sb.from("vault_entries").upsert({ id: requested, user_id: b.id, box_id: `box-${b.id}`, data: { id: requested, boxId: `box-${b.id}`, species: 10, level: 2 } })],
      ];
      for (const [name, rewrite] of rewrites) {
        const { a, b } = await pair();
        const [offered, requested] = [`pin-${a.id}`, `pin-${b.id}`];
        await putEntry(a, offered, { species: 25, level: 50 });
        await putEntry(b, requested, { species: 133, level: 30 });
        const id = await propose(a, b, offered, requested);
        assert.equal((await rewrite(a, b, offered, requested)).error, null, name);
        const before = await snapshot();
        const r = await b.sb.rpc("execute_trade", { trade_id: id });
        assert.deepEqual([r.error, r.data], [null, false], name);
        const after = await snapshot();
        const failed = after.trades.find((t: any) => t.id === id);
        assert.equal(failed.status, "failed", name);
        assert.ok(failed.completed_at, name);
        assert.deepEqual(after, { ...before, trades: before.trades.map((t: any) => (t.id === id ? failed : t)) }, `${name}: only the trade's status changed`);
        // The trade still shows both creatures as they were offered.
        assert.deepEqual([failed.offered_data.species, failed.offered_data.level, failed.requested_data.species], [25, 50, 133], name);
      }
    });

    it("still swaps a trade whose entries only moved box or came back with their keys in another order", async () => {
      const { a, b } = await pair();
      const [offered, requested] = [`same-${a.id}`, `same-${b.id}`];
      await putEntry(a, offered, { species: 25, nickname: "Sparky" });
      await putEntry(b, requested, { species: 133 });
      const id = await propose(a, b, offered, requested);
      assert.equal((await a.sb.from("vault_entries").update({ box_id: "moved", data: { boxId: "moved", nickname: "Sparky", species: 25, id: offered } }).eq("id", offered)).error, null);
      const body = `{"id":"${requested}","user_id":"${b.id}","box_id":"b2","data":{ "species" : 133, "boxId": "b2", "id": "${requested}" }}`;
      assert.equal((await raw("POST", "/rest/v1/vault_entries", { token: b.token, body, headers: { prefer: "resolution=merge-duplicates" } })).status, 201);
      assert.equal((await b.sb.rpc("execute_trade", { trade_id: id })).data, true);
      assert.equal((await owner(offered)).user_id, b.id);
      assert.equal((await trade(id)).status, "completed");
    });

    it("fills the pins itself: a proposal cannot bring its own, and nobody changes them later", async () => {
      const { a, b } = await pair();
      const [offered, requested] = [`own-${a.id}`, `own-${b.id}`];
      await putEntry(a, offered, { species: 25 });
      await putEntry(b, requested, { species: 133 });
      const forged = { from_user: a.id, to_user: b.id, from_entry_id: offered, to_entry_id: requested, status: "pending" };
      const before = await snapshot();
      for (const extra of [{ offered_data_sha256: "0".repeat(64) }, { requested_data: { species: 1 } }]) {
        const viaClient = await a.sb.from("trades").insert({ ...forged, ...extra });
        assert.match(viaClient.error?.message ?? "", /permission denied/, JSON.stringify(extra));
        const viaRaw = await raw("POST", "/rest/v1/trades", { token: a.token, body: { ...forged, ...extra } });
        assert.equal(viaRaw.status, 403, viaRaw.text);
      }
      assert.deepEqual(await snapshot(), before);
      const id = await propose(a, b, offered, requested);
      const [pin] = await asSuperuser(`select t.offered_data::text as offered, t.offered_data_sha256 = private.entry_digest(e.data) as matches
        from public.trades t join public.vault_entries e on e.id = t.from_entry_id where t.id = $1`, [id]);
      assert.deepEqual(pin, { offered: (await asSuperuser("select data::text from public.vault_entries where id = $1", [offered]))[0].data, matches: true });
      const pinned = await snapshot();
      for (const u of [a, b]) {
        const r = await raw("PATCH", `/rest/v1/trades?id=eq.${id}`, { token: u.token, body: { offered_data_sha256: null, requested_data: null } });
        assert.ok(r.status >= 400, r.text);
      }
      assert.deepEqual(await snapshot(), pinned);
    });

    it("refuses an offer of an entry that has not reached the cloud", async () => {
      const { a, b } = await pair();
      await putEntry(b, `there-${b.id}`);
      const before = await snapshot();
      const offer = { from_user: a.id, to_user: b.id, from_entry_id: `local-only-${a.id}`, to_entry_id: `there-${b.id}`, status: "pending" };
      const viaClient = await a.sb.from("trades").insert(offer).select("id").single();
      assert.match(viaClient.error?.message ?? "", /row-level security/);
      const viaRaw = await raw("POST", "/rest/v1/trades", { token: a.token, body: offer });
      assert.equal(viaRaw.status, 403, viaRaw.text);
      assert.deepEqual(await snapshot(), before);
    });
  });
}
