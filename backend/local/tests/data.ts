import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { asSuperuser, ctx, newUser, putEntry, raw, snapshot, type User } from "./harness.js";

const setName = (u: User, username: string) => u.sb.from("profiles").update({ username }).eq("id", u.id);
const nameOf = async (id: string) => (await asSuperuser("select username from public.profiles where id = $1", [id]))[0].username;

export function dataSuite() {
  describe("tables through the REST interface", () => {
    it("keeps the username rule and case-insensitive uniqueness, with the duplicate-key message", async () => {
      const a = await newUser("name-a");
      const b = await newUser("name-b");
      const tag = a.id.slice(0, 8);
      assert.equal((await setName(a, `Ash_${tag}`)).error, null);
      assert.equal(await nameOf(a.id), `Ash_${tag}`);
      for (const bad of ["ab", "x".repeat(21), "has-hyphen", "has space", "ünï"]) {
        const r = await setName(b, bad);
        assert.equal(r.error?.code, "23514", bad);
        assert.equal(await nameOf(b.id), null);
      }
      const taken = await setName(b, `ASH_${tag}`);
      assert.match(taken.error!.message, /duplicate key/);
      assert.equal(taken.status, 409);
      assert.equal(await nameOf(b.id), null);
      const rawTaken = await raw("PATCH", `/rest/v1/profiles?id=eq.${b.id}`, { token: b.token, body: { username: `ash_${tag}` } });
      assert.equal(rawTaken.status, 409);
      assert.equal(rawTaken.json.code, "23505");
    });

    it("searches a literal prefix: % and _ match only themselves", async () => {
      const users = await Promise.all(["s1", "s2", "s3", "s4"].map((t) => newUser(t)));
      const p = "q" + users[0].id.slice(0, 4).replace(/-/g, "");
      const names = [`${p}_one`, `${p}Xtwo`, `${p.toUpperCase()}_three`, `${p}__four`];
      for (const [i, u] of users.entries()) assert.equal((await setName(u, names[i])).error, null);
      const escape = (t: string) => t.replace(/[\\%_]/g, (c) => "\\" + c);
      const search = async (text: string) => {
        const r = await users[0].sb.from("profiles").select("id, username").ilike("username", `${escape(text)}%`).not("username", "is", null).limit(20);
        assert.equal(r.error, null);
        return r.data!.map((x) => x.username).sort();
      };
      assert.deepEqual(await search(`${p}_`), [names[0], names[2], names[3]].sort());
      assert.deepEqual(await search(`${p}__`), [names[3]]);
      assert.deepEqual(await search(`${p}%`), []);
      assert.deepEqual(await search(p.toUpperCase()), [...names].sort());
    });

    it("upserts by id, replacing the row, and keeps the entry's JSON text exactly as sent", async () => {
      const u = await newUser("upsert");
      const id = `e-${u.id}`;
      await putEntry(u, id, { species: 1 });
      await putEntry(u, id, { species: 2, nickname: "Bulba" });
      const rows = await asSuperuser("select data::text as data from public.vault_entries where id = $1", [id]);
      assert.equal(rows.length, 1);
      assert.deepEqual(JSON.parse(rows[0].data), { id, boxId: `box-${u.id}`, species: 2, nickname: "Bulba" });
      // Key order and spacing survive, numeric-looking keys included.
      const text = `{"zeta":1,"10":{"b":2,"a":1},"alpha":[3,2,1]}`;
      const body = `[{"id":"${id}","user_id":"${u.id}","box_id":"b","data":${text}}]`;
      const up = await raw("POST", "/rest/v1/vault_entries", { token: u.token, body, headers: { prefer: "resolution=merge-duplicates" } });
      assert.equal(up.status, 201);
      const back = await raw("GET", `/rest/v1/vault_entries?select=data&id=eq.${id}`, { token: u.token });
      assert.equal(back.text, `[{"data":${text}}]`);
      const viaClient = await u.sb.from("vault_entries").select("id, box_id, data").eq("user_id", u.id);
      assert.deepEqual(Object.keys(viaClient.data![0].data), ["10", "zeta", "alpha"]);
    });

    it("refuses an entry over 64 KiB and leaves the stored one", async () => {
      const u = await newUser("big");
      const id = `big-${u.id}`;
      await putEntry(u, id, { note: "small" });
      const r = await u.sb.from("vault_entries").upsert({ id, user_id: u.id, box_id: "b", data: { note: "x".repeat(65536) } });
      assert.equal(r.error?.code, "23514");
      const [row] = await asSuperuser("select data->>'note' as note from public.vault_entries where id = $1", [id]);
      assert.equal(row.note, "small");
    });

    it("answers 406 for a single object when no row or several match", async () => {
      const u = await newUser("single");
      const none = await u.sb.from("vault_boxes").select("id").eq("user_id", u.id).single();
      assert.equal(none.status, 406);
      assert.equal(none.error?.code, "PGRST116");
      const maybe = await u.sb.from("vault_boxes").select("id").eq("user_id", u.id).maybeSingle();
      assert.equal(maybe.error, null);
      assert.equal(maybe.data, null);
      for (const n of [1, 2]) await u.sb.from("vault_boxes").insert({ id: `b${n}-${u.id}`, user_id: u.id, name: `Box ${n}` });
      const two = await raw("GET", `/rest/v1/vault_boxes?select=id&user_id=eq.${u.id}`, { token: u.token, headers: { accept: "application/vnd.pgrst.object+json" } });
      assert.equal(two.status, 406);
      assert.equal(two.json.details, "The result contains 2 rows");
      const one = await u.sb.from("vault_boxes").select("name").eq("id", `b1-${u.id}`).single();
      assert.deepEqual(one.data, { name: "Box 1" });
    });

    it("counts exactly with HEAD, and filters, orders and limits as asked", async () => {
      const u = await newUser("count");
      const boxes = ["Inbox", "Gifts", "Shiny", "Eggs"].map((name, i) => ({
        id: `${name}-${u.id}`, user_id: u.id, name, created_at: new Date(Date.UTC(2024, 0, 1 + i)).toISOString(),
      }));
      assert.equal((await u.sb.from("vault_boxes").insert(boxes)).error, null);
      const head = await u.sb.from("vault_boxes").select("id", { count: "exact", head: true }).eq("user_id", u.id).neq("name", "Eggs");
      assert.equal(head.error, null);
      assert.equal(head.count, 3);
      assert.equal(head.data, null);
      const rawHead = await raw("HEAD", `/rest/v1/vault_boxes?select=id&user_id=eq.${u.id}`, { token: u.token, headers: { prefer: "count=exact" } });
      assert.equal(rawHead.status, 200);
      assert.equal(rawHead.text, "");
      assert.equal(rawHead.headers.get("content-range"), "0-3/4");
      const newest = await u.sb.from("vault_boxes").select("name").eq("user_id", u.id).order("created_at", { ascending: false }).limit(2);
      assert.deepEqual(newest.data!.map((b) => b.name), ["Eggs", "Shiny"]);
      const some = await u.sb.from("vault_boxes").select("name").in("id", [boxes[0].id, boxes[2].id, "none"]).order("name");
      assert.deepEqual(some.data!.map((b) => b.name), ["Inbox", "Shiny"]);
      const either = await u.sb.from("vault_boxes").select("name").or("name.eq.Gifts,name.eq.Eggs").eq("user_id", u.id).order("name");
      assert.deepEqual(either.data!.map((b) => b.name), ["Eggs", "Gifts"]);
      const nested = await raw("GET", `/rest/v1/vault_boxes?select=name&user_id=eq.${u.id}&or=(name.eq.Inbox,and(name.like.S*,created_at.gt.2024-01-02))&order=name.desc`, { token: u.token });
      assert.deepEqual(nested.json.map((b: { name: string }) => b.name), ["Shiny", "Inbox"]);
    });

    it("answers a browser's preflight, since the page's origin is not the backend's", async () => {
      const asked = "apikey, authorization, content-type, prefer, x-client-info, accept-profile";
      const r = await fetch(ctx.backend.url + "/rest/v1/vault_entries", {
        method: "OPTIONS",
        headers: { origin: "lumi://app", "access-control-request-method": "POST", "access-control-request-headers": asked },
      });
      assert.equal(r.status, 200);
      assert.equal(r.headers.get("access-control-allow-origin"), "*");
      assert.equal(r.headers.get("access-control-allow-headers"), asked);
      assert.match(r.headers.get("access-control-allow-methods")!, /PATCH/);
      assert.match(r.headers.get("access-control-expose-headers")!, /content-range/);
    });

    it("refuses, as unknown, operators and is. values named like members every object inherits, changing nothing", async () => {
      const u = await newUser("proto");
      await putEntry(u, `proto-${u.id}`);
      const before = await snapshot();
      for (const member of ["constructor", "toString", "__proto__", "hasOwnProperty", "valueOf", "isPrototypeOf"]) {
        for (const filter of [`id=${member}.x`, `id=not.${member}.x`, `id=is.${member}`, `id=is.${member.toUpperCase()}`, `or=(id.${member}.x,id.eq.y)`, `and=(id.is.${member})`]) {
          for (const method of ["GET", "HEAD", "PATCH", "DELETE"]) {
            const r = await raw(method, `/rest/v1/vault_entries?${filter}`, { token: u.token, body: method === "PATCH" ? { box_id: "moved" } : undefined });
            assert.equal(r.status, 400, `${method} ${filter}: ${r.text}`);
            if (method !== "HEAD") assert.equal(r.json.code, "PGRST100", `${method} ${filter}: ${r.text}`);
          }
        }
        const viaClient = await u.sb.from("vault_entries").select("id").filter("id", member, "x");
        assert.deepEqual([viaClient.status, viaClient.error?.code], [400, "PGRST100"], member);
        const deleted = await u.sb.from("vault_entries").delete().is("id", member as never);
        assert.deepEqual([deleted.status, deleted.error?.code], [400, "PGRST100"], member);
      }
      assert.deepEqual(await snapshot(), before);
    });

    it("treats request text as names to check or values to bind, never as SQL", async () => {
      const u = await newUser("inject");
      await u.sb.from("vault_boxes").insert({ id: `x-${u.id}`, user_id: u.id, name: "Mine" });
      const q = (s: string) => encodeURIComponent(s);
      const refused: [string, string, number][] = [
        ["GET", `/rest/v1/vault_boxes?select=${q('id,"name";drop table public.vault_boxes;--')}`, 400],
        ["GET", `/rest/v1/vault_boxes?select=${q("name::text")}`, 400],
        ["GET", `/rest/v1/vault_boxes?${q('name" = name or "1')}=eq.x`, 400],
        ["GET", `/rest/v1/vault_boxes?order=${q("name;drop table public.vault_boxes")}`, 400],
        ["GET", `/rest/v1/vault_boxes?limit=${q("1;drop table public.vault_boxes")}`, 400],
        ["GET", `/rest/v1/vault_boxes?name=${q("sql.x")}`, 400],
        ["GET", `/rest/v1/${q("vault_boxes;drop table public.vault_boxes")}`, 404],
        ["GET", `/rest/v1/${q("auth.users")}`, 404],
        ["GET", "/rest/v1/%zz", 404],
        ["POST", `/rest/v1/rpc/${q("pg_sleep")}`, 404],
        ["POST", `/rest/v1/rpc/handle_new_user`, 404],
        ["PATCH", `/rest/v1/vault_boxes`, 400],
        ["DELETE", `/rest/v1/vault_boxes`, 400],
      ];
      for (const [method, url, status] of refused) {
        const r = await raw(method, url, { token: u.token, body: method === "PATCH" ? { name: "All" } : undefined });
        assert.equal(r.status, status, `${method} ${url}: ${r.text}`);
      }
      const literal = await raw("GET", `/rest/v1/vault_boxes?select=id&name=eq.${q("x' or '1'='1")}`, { token: u.token });
      assert.deepEqual(literal.json, []);
      const unknownColumn = await raw("POST", "/rest/v1/vault_boxes", { token: u.token, body: { id: "y", user_id: u.id, name: "n", "name\"; drop": 1 } });
      assert.equal(unknownColumn.status, 400);
      assert.equal(unknownColumn.json.code, "PGRST204");
      const [row] = await asSuperuser("select count(*)::int as n from public.vault_boxes where id = $1 and name = 'Mine'", [`x-${u.id}`]);
      assert.equal(row.n, 1);
    });
  });
}
