import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { asSuperuser, friends, newUser, putEntry, type User } from "./harness.js";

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
  });
}
