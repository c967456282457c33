import assert from "node:assert/strict";
import { request } from "node:http";
import { describe, it, before } from "node:test";
import { ctx, newUser, raw, snapshot, type User } from "./harness.js";

const MiB = 1024 * 1024;

// Sends `bytes` of a body and waits for the answer without ever ending the body: with a declared
// length of `declared`, else in chunks of unknown total.
function partialUpload(path: string, token: string, bytes: number, declared?: number): Promise<{ status: number; json: any }> {
  return new Promise((resolve, reject) => {
    const headers: Record<string, string | number> = { apikey: ctx.backend.publishableKey, authorization: `Bearer ${token}`, "content-type": "application/json" };
    if (declared !== undefined) headers["content-length"] = declared;
    const req = request(ctx.backend.url + path, { method: "POST", headers });
    req.on("response", (res) => {
      let text = "";
      res.on("data", (c) => { text += c; });
      res.on("end", () => { resolve({ status: res.statusCode!, json: JSON.parse(text) }); req.destroy(); });
    });
    req.on("error", reject);
    const chunk = Buffer.alloc(64 * 1024, "x");
    for (let sent = 0; sent < bytes; sent += chunk.length) req.write(chunk);
  });
}

const rowId = (i: number) => `p-${String(i).padStart(4, "0")}`;

export function limitsSuite() {
  describe("the hosted service's row cap", () => {
    let u: User;
    before(async () => {
      u = await newUser("pages");
      const rows = Array.from({ length: 1500 }, (_, i) => ({ id: `${rowId(i)}-${u.id}`, user_id: u.id, box_id: "b", data: { n: i } }));
      const r = await u.sb.from("vault_entries").insert(rows);
      assert.equal(r.error, null, r.error?.message);
    });
    const mine = () => u.sb.from("vault_entries").select("id").eq("user_id", u.id);
    const get = (query: string, headers: Record<string, string> = {}, method = "GET") =>
      raw(method, `/rest/v1/vault_entries?select=id&user_id=eq.${u.id}&order=id${query}`, { token: u.token, headers });

    it("answers 1,500 rows as 1,000 and a second page of 500, counted as the hosted service counts", async () => {
      const first = await mine();
      assert.deepEqual([first.error, first.status, first.data!.length], [null, 200, 1000]);
      const counted = await u.sb.from("vault_entries").select("id", { count: "exact" }).eq("user_id", u.id).order("id").range(0, 999);
      assert.deepEqual([counted.status, counted.count, counted.data!.length], [206, 1500, 1000]);
      const second = await mine().order("id").range(1000, 1999);
      assert.equal(second.data!.length, 500);
      assert.equal(second.data![0].id, `${rowId(1000)}-${u.id}`);
      const head = await u.sb.from("vault_entries").select("id", { count: "exact", head: true }).eq("user_id", u.id);
      assert.deepEqual([head.error, head.status, head.count], [null, 206, 1500]);

      // Paging as the sync layer does, each page after the last id of the one before, with the
      // count of the rows from there on, reads every row once.
      const seen = new Set<string>();
      let after: string | null = null;
      const counts: (number | null)[] = [];
      for (;;) {
        const q = u.sb.from("vault_entries").select("id", { count: "exact" }).eq("user_id", u.id);
        const page = await (after === null ? q : q.gt("id", after)).order("id").limit(1000);
        assert.equal(page.error, null, page.error?.message);
        counts.push(page.count);
        page.data!.forEach((r) => seen.add(r.id));
        if (page.data!.length >= (page.count ?? 0)) break;
        after = page.data![page.data!.length - 1].id;
      }
      assert.deepEqual([seen.size, counts], [1500, [1500, 500]]);
    });

    it("reads the Range header and offset/limit together, under the cap, with Content-Range and status to match", async () => {
      const exact = { prefer: "count=exact" };
      const cases: [string, string, Record<string, string>, number, string, number][] = [
        ["no paging", "", {}, 200, "0-999/*", 1000],
        ["no paging, counted", "", exact, 206, "0-999/1500", 1000],
        ["a second page", "&offset=1000&limit=1000", {}, 200, "1000-1499/*", 500],
        ["a second page, counted", "&offset=1000&limit=1000", exact, 206, "1000-1499/1500", 500],
        ["a limit over the cap", "&limit=5000", {}, 200, "0-999/*", 1000],
        ["a Range", "", { range: "0-19", "range-unit": "items" }, 200, "0-19/*", 20],
        ["an open Range", "", { range: "1490-" }, 200, "1490-1499/*", 10],
        ["a Range over the cap", "", { range: "100-5000" }, 200, "100-1099/*", 1000],
        ["a Range and an offset", "&offset=5", { range: "0-19" }, 200, "5-19/*", 15],
        ["a Range, an offset and a limit", "&offset=12&limit=3", { range: "10-19" }, 200, "12-14/*", 3],
        ["another unit's Range is not heeded", "&limit=2", { range: "5-9", "range-unit": "bytes" }, 200, "0-1/*", 2],
        ["a malformed Range is not heeded", "&limit=2", { range: "items=5-9" }, 200, "0-1/*", 2],
        ["limit=0 counts only", "&limit=0", exact, 206, "*/1500", 0],
        ["an offset at the end", "&offset=1500", exact, 206, "*/1500", 0],
        ["an offset past the end, uncounted", "&offset=9000", {}, 200, "*/*", 0],
      ];
      for (const [name, query, headers, status, range, rows] of cases) {
        const r = await get(query, headers);
        assert.deepEqual([r.status, r.headers.get("content-range"), r.json?.length], [status, range, rows], name);
      }
      const head = await get("", { ...exact, range: "0-9" }, "HEAD");
      assert.deepEqual([head.status, head.headers.get("content-range"), head.text], [206, "0-999/1500", ""], "HEAD reads no Range");
    });

    it("refuses a range that cannot be met with 416, as the hosted service does", async () => {
      const refused: [string, string, Record<string, string>, string][] = [
        ["an offset past the counted end", "&offset=1501", { prefer: "count=exact" }, "An offset of 1501 was requested, but there are only 1500 rows."],
        ["a Range upside down", "", { range: "9-0" }, "The lower boundary must be lower than or equal to the upper boundary in the Range header."],
        ["a Range and an offset that do not meet", "&offset=10", { range: "0-4" }, "Limit should be greater than or equal to zero."],
        ["limit=0 past an offset", "&offset=3&limit=0", {}, "Limit should be greater than or equal to zero."],
      ];
      for (const [name, query, headers, details] of refused) {
        const r = await get(query, headers);
        assert.equal(r.status, 416, name);
        assert.deepEqual(r.json, { code: "PGRST103", details, hint: null, message: "Requested range not satisfiable" }, name);
      }
      assert.equal((await get("&offset=1501", { prefer: "count=exact" })).headers.get("content-range"), "*/1500");
    });

    it("names the rows a write touched in Content-Range", async () => {
      const ids = [0, 1].map((i) => `${rowId(i)}-${u.id}`);
      const path = `/rest/v1/vault_entries?id=in.(${ids.join(",")})`;
      const cases: [string, string, Record<string, string>, unknown, string][] = [
        ["PATCH", path, { prefer: "count=exact" }, { box_id: "c" }, "0-1/2"],
        ["PATCH", path, { prefer: "return=representation" }, { box_id: "d" }, "0-1/*"],
        ["PATCH", `/rest/v1/vault_entries?id=eq.none`, { prefer: "count=exact" }, { box_id: "e" }, "*/0"],
        ["POST", "/rest/v1/vault_boxes", { prefer: "count=exact" }, { id: `w-${u.id}`, user_id: u.id, name: "W" }, "*/1"],
        ["DELETE", `/rest/v1/vault_boxes?id=eq.w-${u.id}`, { prefer: "count=exact,return=representation" }, undefined, "0-0/1"],
      ];
      for (const [method, url, headers, body, range] of cases) {
        const r = await raw(method, url, { token: u.token, headers, body });
        assert.ok(r.status < 300, `${method} ${url}: ${r.text}`);
        assert.equal(r.headers.get("content-range"), range, `${method} ${url} ${JSON.stringify(headers)}`);
      }
    });
  });
}

export function bodySuite() {
  describe("request bodies", () => {
    const refusal = { code: "request_too_large", details: null, hint: null, message: "Request body too large: at most 1 MiB is accepted" };

    it("refuses a body over 1 MiB with 413 before reading it whole, whether declared or chunked, and serves the next request", async () => {
      const u = await newUser("body");
      const before = await snapshot();
      const row = { id: `big-${u.id}`, user_id: u.id, box_id: "b", data: { note: "x".repeat(2 * MiB) } };
      const viaClient = await u.sb.from("vault_entries").insert(row);
      assert.deepEqual([viaClient.status, viaClient.error?.message], [413, refusal.message]);
      const viaRaw = await raw("POST", "/auth/v1/signup", { body: { email: "big@example.test", password: "x".repeat(2 * MiB) } });
      assert.deepEqual([viaRaw.status, viaRaw.json], [413, refusal]);
      // Answered while the rest of the body was never sent.
      assert.deepEqual(await partialUpload("/rest/v1/vault_entries", u.token, 64 * 1024, 2 * MiB), { status: 413, json: refusal });
      assert.deepEqual(await partialUpload("/rest/v1/rpc/execute_trade", u.token, 1.5 * MiB), { status: 413, json: refusal });
      assert.deepEqual(await snapshot(), before);
      const next = await u.sb.from("vault_entries").select("id").eq("user_id", u.id);
      assert.deepEqual([next.status, next.data], [200, []]);
    });

    it("reads a body of exactly 1 MiB", async () => {
      const u = await newUser("body-edge");
      const body = (pad: number) => `{"id":"edge-${u.id}","user_id":"${u.id}","name":"${"x".repeat(pad)}"}`;
      const fill = MiB - body(0).length;
      assert.equal((await raw("POST", "/rest/v1/vault_boxes", { token: u.token, body: body(fill + 1) })).status, 413);
      assert.equal((await raw("POST", "/rest/v1/vault_boxes", { token: u.token, body: body(fill) })).status, 201);
    });
  });
}
