import assert from "node:assert/strict";
import { describe, it, before } from "node:test";
import { asSuperuser, client, friends, newUser, putEntry, raw, snapshot, type User } from "./harness.js";

interface Outcome { status: number; error?: string | null; rows?: number }
const viaRaw = async (p: Promise<{ status: number; json: any }>): Promise<Outcome> => {
  const r = await p;
  return { status: r.status, error: r.status >= 400 ? r.json?.message : null, rows: Array.isArray(r.json) ? r.json.length : undefined };
};
const viaClient = async (p: PromiseLike<{ status: number; error: { message: string } | null; data: unknown }>): Promise<Outcome> => {
  const r = await p;
  return { status: r.status, error: r.error?.message ?? null, rows: Array.isArray(r.data) ? r.data.length : undefined };
};
// Refused outright, or (for updates and deletes whose rows the caller may not touch) no row hit.
const refused = (o: Outcome) => o.status >= 400 || o.rows === 0;

export function accessSuite() {
  describe("access rules under attack", () => {
    let a: User, b: User, stranger: User;
    let tradeId: string;
    const rep = { prefer: "return=representation" };
    before(async () => {
      [a, b, stranger] = await Promise.all([newUser("owner"), newUser("friend"), newUser("stranger")]);
      await friends(a, b);
      await a.sb.from("vault_boxes").insert({ id: `box-${a.id}`, user_id: a.id, name: "Inbox" });
      await putEntry(a, `ea-${a.id}`);
      await putEntry(b, `eb-${b.id}`);
      await putEntry(stranger, `es-${stranger.id}`);
      const t = await a.sb.from("trades").insert({ from_user: a.id, to_user: b.id, from_entry_id: `ea-${a.id}`, to_entry_id: `eb-${b.id}`, status: "pending" }).select("id").single();
      assert.equal(t.error, null);
      tradeId = t.data!.id;
    });

    it("shows a vault to its owner and accepted friends only, and nothing to callers without a session", async () => {
      const read = (u: User | null, owner: User) => raw("GET", `/rest/v1/vault_entries?select=id&user_id=eq.${owner.id}`, { token: u?.token });
      assert.equal((await read(a, a)).json.length, 1);
      assert.equal((await read(b, a)).json.length, 1);
      assert.deepEqual((await read(stranger, a)).json, []);
      assert.deepEqual((await stranger.sb.from("vault_entries").select("id").eq("user_id", b.id)).data, []);
      assert.deepEqual((await stranger.sb.from("vault_boxes").select("id").eq("user_id", a.id)).data, []);
      assert.deepEqual((await b.sb.from("vault_boxes").select("id").eq("user_id", a.id)).data, [], "friends see entries, not boxes");
      assert.deepEqual((await stranger.sb.from("trades").select("id")).data, []);
      assert.deepEqual((await stranger.sb.from("friendships").select("id")).data, []);
      for (const table of ["profiles", "vault_entries", "vault_boxes", "friendships", "trades"]) {
        const anon = await raw("GET", `/rest/v1/${table}?select=*`);
        assert.equal(anon.status, 401, table);
        const anonClient = await client().from(table).select("*");
        assert.equal(anonClient.status, 401, table);
      }
      const names = await stranger.sb.from("profiles").select("id, username").eq("id", a.id);
      assert.equal(names.data!.length, 1, "every signed-in user reads names");
    });

    it("refuses every attack on others' rows, by raw request and by the client, and changes nothing", async () => {
      const before = await snapshot();
      const ea = `ea-${a.id}`;
      const [lo, hi] = b.id < stranger.id ? [b, stranger] : [stranger, b];
      const attacks: [string, () => Promise<Outcome>][] = [
        ["friend upserts the owner's entry as their own (raw)", () => viaRaw(raw("POST", "/rest/v1/vault_entries", { token: b.token, headers: { prefer: "resolution=merge-duplicates" }, body: { id: ea, user_id: b.id, box_id: "x", data: { stolen: true } } }))],
        ["friend upserts the owner's entry as their own (client)", () => viaClient(b.sb.from("vault_entries").upsert({ id: ea, user_id: b.id, box_id: "x", data: { stolen: true } }))],
        ["stranger upserts the owner's entry", () => viaClient(stranger.sb.from("vault_entries").upsert({ id: ea, user_id: stranger.id, box_id: "x", data: {} }))],
        ["friend writes an entry in the owner's name", () => viaClient(b.sb.from("vault_entries").upsert({ id: `new-${b.id}`, user_id: a.id, box_id: "x", data: {} }))],
        ["friend updates the owner's entry (raw)", () => viaRaw(raw("PATCH", `/rest/v1/vault_entries?id=eq.${ea}`, { token: b.token, headers: rep, body: { box_id: "moved" } }))],
        ["friend moves the owner's entry to themselves", () => viaClient(b.sb.from("vault_entries").update({ user_id: b.id }).eq("id", ea).select())],
        ["friend deletes the owner's entry (raw)", () => viaRaw(raw("DELETE", `/rest/v1/vault_entries?id=eq.${ea}`, { token: b.token, headers: rep }))],
        ["stranger deletes the owner's entry (client)", () => viaClient(stranger.sb.from("vault_entries").delete().eq("id", ea).select())],
        ["stranger deletes the owner's box", () => viaClient(stranger.sb.from("vault_boxes").delete().eq("user_id", a.id).select())],
        ["stranger renames the owner's box (raw)", () => viaRaw(raw("PATCH", `/rest/v1/vault_boxes?user_id=eq.${a.id}`, { token: stranger.token, headers: rep, body: { name: "Mine" } }))],
        ["inserts an accepted friendship (raw)", () => viaRaw(raw("POST", "/rest/v1/friendships", { token: stranger.token, body: { user_a: lo.id, user_b: hi.id, status: "accepted", requester_id: stranger.id } }))],
        ["inserts an accepted friendship (client)", () => viaClient(stranger.sb.from("friendships").insert({ user_a: lo.id, user_b: hi.id, status: "accepted", requester_id: stranger.id }))],
        ["requests in another user's name", () => viaClient(stranger.sb.from("friendships").insert({ user_a: lo.id, user_b: hi.id, status: "pending", requester_id: b.id }))],
        ["requests with the pair out of order", () => viaClient(stranger.sb.from("friendships").insert({ user_a: hi.id, user_b: lo.id, status: "pending", requester_id: stranger.id }))],
        ["makes a friendship between two others", () => viaClient(stranger.sb.from("friendships").insert({ user_a: a.id < b.id ? a.id : b.id, user_b: a.id < b.id ? b.id : a.id, status: "pending", requester_id: a.id }))],
        ["stranger deletes a friendship", () => viaClient(stranger.sb.from("friendships").delete().eq("user_a", a.id < b.id ? a.id : b.id).select())],
        ["inserts a profile", () => viaClient(stranger.sb.from("profiles").insert({ id: stranger.id, username: "second" }))],
        ["deletes a profile", () => viaRaw(raw("DELETE", `/rest/v1/profiles?id=eq.${a.id}`, { token: stranger.token }))],
        ["renames another user", () => viaClient(stranger.sb.from("profiles").update({ username: "renamed" }).eq("id", a.id).select())],
        ["changes a profile's id", () => viaClient(stranger.sb.from("profiles").update({ id: a.id }).eq("id", stranger.id))],
        ["trades for a stranger's entry", () => viaClient(stranger.sb.from("trades").insert({ from_user: stranger.id, to_user: a.id, from_entry_id: `es-${stranger.id}`, to_entry_id: ea, status: "pending" }))],
        ["trades from another user (raw)", () => viaRaw(raw("POST", "/rest/v1/trades", { token: b.token, body: { from_user: a.id, to_user: b.id, from_entry_id: ea, to_entry_id: `eb-${b.id}`, status: "pending" } }))],
        ["offers an entry one does not own", () => viaClient(b.sb.from("trades").insert({ from_user: b.id, to_user: a.id, from_entry_id: ea, to_entry_id: ea, status: "pending" }))],
        ["asks for an entry the friend does not own", () => viaClient(b.sb.from("trades").insert({ from_user: b.id, to_user: a.id, from_entry_id: `eb-${b.id}`, to_entry_id: `es-${stranger.id}`, status: "pending" }))],
        ["inserts a completed trade", () => viaClient(b.sb.from("trades").insert({ from_user: b.id, to_user: a.id, from_entry_id: `eb-${b.id}`, to_entry_id: ea, status: "completed" }))],
        ["back-dates a trade", () => viaClient(b.sb.from("trades").insert({ from_user: b.id, to_user: a.id, from_entry_id: `eb-${b.id}`, to_entry_id: ea, status: "pending", created_at: "2000-01-01T00:00:00Z" }))],
        ["marks a trade completed (recipient)", () => viaClient(b.sb.from("trades").update({ status: "completed" }).eq("id", tradeId).select())],
        ["marks a trade completed (raw, proposer)", () => viaRaw(raw("PATCH", `/rest/v1/trades?id=eq.${tradeId}`, { token: a.token, headers: rep, body: { status: "completed" } }))],
        ["proposer rejects", () => viaClient(a.sb.from("trades").update({ status: "rejected" }).eq("id", tradeId).select())],
        ["recipient cancels", () => viaClient(b.sb.from("trades").update({ status: "cancelled" }).eq("id", tradeId).select())],
        ["stranger cancels", () => viaClient(stranger.sb.from("trades").update({ status: "cancelled" }).eq("id", tradeId).select())],
        ["redirects a trade", () => viaClient(a.sb.from("trades").update({ to_user: stranger.id }).eq("id", tradeId))],
        ["deletes a trade", () => viaRaw(raw("DELETE", `/rest/v1/trades?id=eq.${tradeId}`, { token: a.token }))],
        ["proposer executes (client)", () => viaClient(a.sb.rpc("execute_trade", { trade_id: tradeId }))],
        ["stranger executes (raw)", () => viaRaw(raw("POST", "/rest/v1/rpc/execute_trade", { token: stranger.token, body: { trade_id: tradeId } }))],
        ["executes without a session (raw)", () => viaRaw(raw("POST", "/rest/v1/rpc/execute_trade", { body: { trade_id: tradeId } }))],
        ["executes without a session (client)", () => viaClient(client().rpc("execute_trade", { trade_id: tradeId }))],
      ];
      for (const [name, attack] of attacks) {
        const o = await attack();
        assert.ok(refused(o), `${name}: ${JSON.stringify(o)}`);
      }
      assert.deepEqual(await snapshot(), before);
    });

    it("lets only the party that did not ask accept a request", async () => {
      const [x, y] = await Promise.all([newUser("req"), newUser("resp")]);
      const [lo, hi] = x.id < y.id ? [x, y] : [y, x];
      assert.equal((await x.sb.from("friendships").insert({ user_a: lo.id, user_b: hi.id, status: "pending", requester_id: x.id })).error, null);
      const own = await x.sb.from("friendships").update({ status: "accepted" }).eq("user_a", lo.id).eq("user_b", hi.id).select();
      assert.deepEqual(own.data, []);
      const rawOwn = await raw("PATCH", `/rest/v1/friendships?user_a=eq.${lo.id}&user_b=eq.${hi.id}`, { token: x.token, body: { status: "accepted" }, headers: { prefer: "return=representation" } });
      assert.deepEqual(rawOwn.json, []);
      const again = await y.sb.from("friendships").insert({ user_a: lo.id, user_b: hi.id, status: "pending", requester_id: y.id });
      assert.match(again.error!.message, /duplicate|unique/);
      const [row] = await asSuperuser("select status, requester_id from public.friendships where user_a = $1 and user_b = $2", [lo.id, hi.id]);
      assert.deepEqual(row, { status: "pending", requester_id: x.id });
      const accept = await y.sb.from("friendships").update({ status: "accepted" }).eq("user_a", lo.id).eq("user_b", hi.id).eq("status", "pending").select("status");
      assert.deepEqual(accept.data, [{ status: "accepted" }]);
      const back = await y.sb.from("friendships").update({ status: "pending" }).eq("user_a", lo.id).select();
      assert.deepEqual(back.data, [], "an accepted friendship does not go back to pending");
      assert.equal((await x.sb.from("friendships").delete().eq("user_a", lo.id).eq("user_b", hi.id)).error, null);
      assert.equal((await asSuperuser("select count(*)::int as n from public.friendships where user_a = $1 and user_b = $2", [lo.id, hi.id]))[0].n, 0);
    });

    it("stops showing a former friend's entries, except those their trades name", async () => {
      const [x, y] = await Promise.all([newUser("ex1"), newUser("ex2")]);
      await friends(x, y);
      await putEntry(x, `named-${x.id}`);
      await putEntry(x, `other-${x.id}`);
      await putEntry(y, `mine-${y.id}`);
      const t = await x.sb.from("trades").insert({ from_user: x.id, to_user: y.id, from_entry_id: `named-${x.id}`, to_entry_id: `mine-${y.id}`, status: "pending" });
      assert.equal(t.error, null);
      await x.sb.from("friendships").delete().or(`user_a.eq.${x.id},user_b.eq.${x.id}`);
      const seen = await y.sb.from("vault_entries").select("id").eq("user_id", x.id);
      assert.deepEqual(seen.data, [{ id: `named-${x.id}` }]);
    });
  });
}
