import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { asSuperuser, client, friends, newUser, putEntry, raw, type User } from "./harness.js";

// The user's revision as the owner reads it: one row, or none before the first change.
async function revision(u: User): Promise<number> {
  const r = await u.sb.from("vault_revisions").select("revision").eq("user_id", u.id).maybeSingle();
  assert.equal(r.error, null, r.error?.message);
  return r.data ? Number(r.data.revision) : 0;
}

export function revisionSuite() {
  describe("vault revisions", () => {
    it("rise by one for every row a change touches, by the owner's requests and by a trade, and not for a refused one", async () => {
      const [a, b] = await Promise.all([newUser("rev-a"), newUser("rev-b")]);
      await friends(a, b);
      assert.equal(await revision(a), 0);
      const box = { id: `rbox-${a.id}`, user_id: a.id, name: "Inbox", created_at: new Date().toISOString() };
      const steps: [string, () => PromiseLike<{ error: { message: string } | null; count?: number | null }>, number][] = [
        ["a box inserted", () => a.sb.from("vault_boxes").upsert(box), 1],
        ["the same box written again", () => a.sb.from("vault_boxes").upsert({ ...box, name: "Home" }), 1],
        ["two entries in one request", () => a.sb.from("vault_entries").upsert([1, 2].map((n) => ({ id: `re${n}-${a.id}`, user_id: a.id, box_id: box.id, data: {} }))), 2],
        // A change in place of a row that is there, and of one that is not: nothing is made.
        ["an entry changed in place", () => a.sb.from("vault_entries").update({ data: { n: 1 } }, { count: "exact" }).eq("id", `re1-${a.id}`).eq("user_id", a.id), 1],
        ["an entry that is not there changed", () => a.sb.from("vault_entries").update({ data: {} }, { count: "exact" }).eq("id", `re9-${a.id}`).eq("user_id", a.id), 0],
        ["an entry deleted", () => a.sb.from("vault_entries").delete({ count: "exact" }).eq("id", `re1-${a.id}`), 1],
        ["an entry already gone deleted", () => a.sb.from("vault_entries").delete({ count: "exact" }).eq("id", `re1-${a.id}`), 0],
        ["a box deleted", () => a.sb.from("vault_boxes").delete().eq("id", box.id), 1],
      ];
      let expected = 0;
      for (const [name, step, rise] of steps) {
        const r = await step();
        assert.equal(r.error, null, `${name}: ${r.error?.message}`);
        if (r.count !== undefined && r.count !== null) assert.equal(r.count, rise, `${name}: the count a delete or update answers`);
        expected += rise;
        assert.equal(await revision(a), expected, name);
      }
      // Refused writes change nothing: another user's row, a row in another user's name, a bad row.
      await putEntry(b, `rb-${b.id}`);
      const before = [await revision(a), await revision(b)];
      const refused = [
        await a.sb.from("vault_entries").upsert({ id: `rb-${b.id}`, user_id: a.id, box_id: "x", data: {} }),
        await a.sb.from("vault_entries").insert({ id: `new-${a.id}`, user_id: b.id, box_id: "x", data: {} }),
        await a.sb.from("vault_entries").insert({ id: `big-${a.id}`, user_id: a.id, box_id: "x", data: { pad: "x".repeat(70_000) } }),
      ];
      for (const r of refused) assert.notEqual(r.error, null);
      const notTheirs = await a.sb.from("vault_entries").delete({ count: "exact" }).eq("id", `rb-${b.id}`);
      assert.equal(notTheirs.count, 0);
      const notTheirsChanged = await a.sb.from("vault_entries").update({ data: { n: 2 } }, { count: "exact" }).eq("id", `rb-${b.id}`).eq("user_id", a.id);
      assert.deepEqual([notTheirsChanged.error, notTheirsChanged.count], [null, 0]);
      assert.deepEqual([await revision(a), await revision(b)], before);

      // A trade moves a row out of one account and into the other: both rise.
      const t = await a.sb.from("trades").insert({ from_user: a.id, to_user: b.id, from_entry_id: `re2-${a.id}`, to_entry_id: `rb-${b.id}`, status: "pending" }).select("id").single();
      assert.equal(t.error, null, t.error?.message);
      const swap = await b.sb.rpc("execute_trade", { trade_id: t.data!.id });
      assert.deepEqual([swap.error, swap.data], [null, true]);
      assert.deepEqual([await revision(a), await revision(b)], [before[0] + 2, before[1] + 2]);
    });

    it("are read by their own user only and written by no one", async () => {
      const [a, friend, stranger] = await Promise.all([newUser("rev-own"), newUser("rev-friend"), newUser("rev-stranger")]);
      await friends(a, friend);
      await putEntry(a, `ro-${a.id}`);
      const row = async () => (await asSuperuser("select revision::int as revision from public.vault_revisions where user_id = $1", [a.id]))[0];
      assert.deepEqual(await row(), { revision: 1 });
      for (const other of [friend, stranger]) {
        assert.deepEqual((await other.sb.from("vault_revisions").select("*").eq("user_id", a.id)).data, []);
        assert.deepEqual((await raw("GET", `/rest/v1/vault_revisions?select=*`, { token: other.token })).json, []);
      }
      assert.equal((await raw("GET", "/rest/v1/vault_revisions?select=*")).status, 401, "no session");
      assert.equal((await client().from("vault_revisions").select("*")).status, 401);
      const writes: [string, () => PromiseLike<{ status: number; data?: unknown }> | Promise<{ status: number; json?: unknown }>][] = [
        ["the owner sets its revision", () => a.sb.from("vault_revisions").update({ revision: 0 }).eq("user_id", a.id).select()],
        ["the owner deletes its row", () => raw("DELETE", `/rest/v1/vault_revisions?user_id=eq.${a.id}`, { token: a.token })],
        ["a stranger writes the owner's row", () => stranger.sb.from("vault_revisions").upsert({ user_id: a.id, revision: 99 })],
        ["a stranger makes a row of their own", () => raw("POST", "/rest/v1/vault_revisions", { token: stranger.token, body: { user_id: stranger.id, revision: 5 } })],
        ["the bump called as a procedure", () => raw("POST", "/rest/v1/rpc/bump_vault_revision", { token: a.token, body: { owner: a.id } })],
      ];
      for (const [name, write] of writes) {
        const r = await write();
        assert.ok(r.status >= 400, `${name}: ${r.status}`);
      }
      assert.deepEqual(await row(), { revision: 1 });
      assert.deepEqual(await asSuperuser("select user_id from public.vault_revisions where user_id = $1", [stranger.id]), []);
    });

    it("go with their user: an account deleted with its vault leaves no revision behind", async () => {
      const u = await newUser("rev-gone");
      await u.sb.from("vault_boxes").insert({ id: `rg-${u.id}`, user_id: u.id, name: "Inbox" });
      await putEntry(u, `rge-${u.id}`);
      assert.equal(await revision(u), 2);
      await asSuperuser("delete from auth.users where id = $1", [u.id]);
      assert.deepEqual(await asSuperuser("select user_id from public.vault_revisions where user_id = $1", [u.id]), []);
      assert.deepEqual(await asSuperuser("select id from public.vault_entries where user_id = $1", [u.id]), []);
    });
  });
}
