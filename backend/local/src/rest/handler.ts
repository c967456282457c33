// The REST side: each request becomes one statement, run in one transaction under the caller's
// role with the caller's claims set, so the database's own rules decide every right.
import type { IncomingMessage, ServerResponse } from "node:http";
import type pg from "pg";
import { HttpError, readBody, send } from "../http.js";
import type { Claims } from "../jwt.js";
import { Sql, filtersOf, orderBy, parseSelect, selectList } from "./query.js";
import { contentRange, defaultMaxRows, pageAnswer, requestedPage } from "./range.js";
import { quoteIdent, type Func, type Schema, type Table } from "./schema.js";

export interface Caller { role: string; claims: Claims }

interface Prefer { representation: boolean; count: boolean; resolution: "merge" | "ignore" | null; rollback: boolean }

function prefer(req: IncomingMessage): Prefer {
  const raw = ([] as string[]).concat(req.headers.prefer ?? []).join(",");
  const items = new Set(raw.split(",").map((s) => s.trim()).filter(Boolean));
  return {
    representation: items.has("return=representation"),
    count: items.has("count=exact") || items.has("count=planned") || items.has("count=estimated"),
    resolution: items.has("resolution=merge-duplicates") ? "merge" : items.has("resolution=ignore-duplicates") ? "ignore" : null,
    rollback: items.has("tx=rollback"),
  };
}

// Whether the caller asked for one object rather than an array.
function wantsObject(req: IncomingMessage): boolean {
  const accept = req.headers.accept ?? "";
  if (accept.includes("application/vnd.pgrst.object+json")) return true;
  const ok = accept === "" || accept.split(",").some((a) => /^\s*(\*\/\*|application\/json|application\/\*|application\/vnd\.pgrst\.array\+json)/.test(a));
  if (!ok) throw new HttpError(406, { code: "PGRST107", details: null, hint: null, message: `None of these media types are available: ${accept}` });
  return false;
}

const singleError = (rows: number) => new HttpError(406, {
  code: "PGRST116", details: `The result contains ${rows} rows`, hint: null,
  message: "JSON object requested, multiple (or no) rows returned",
});

// PostgreSQL's error as the REST service reports it, with its status code.
export function pgErrorResponse(e: pg.DatabaseError, role: string): HttpError {
  const code = e.code ?? "";
  let status = 400;
  if (code === "42501") status = role === "anon" ? 401 : 403;
  else if (code === "23503" || code === "23505") status = 409;
  else if (code === "42883" || code === "42P01") status = 404;
  else if (code === "25006") status = 405;
  else if (/^(08|53|54|55|57|58)/.test(code)) status = 503;
  else if (/^(09|0L|0P|28)/.test(code)) status = 403;
  else if (/^(25|2D|38|39|3B|40|XX)/.test(code) || (/^P0/.test(code) && code !== "P0001")) status = 500;
  return new HttpError(status, { code, details: e.detail ?? null, hint: e.hint ?? null, message: e.message });
}

interface Outcome { status: number; body: string | null; headers: Record<string, string> }

export class RestService {
  constructor(private readonly pool: pg.Pool, private readonly schema: Schema, private readonly maxRows = defaultMaxRows) {}

  async handle(req: IncomingMessage, res: ServerResponse, route: string, query: URLSearchParams, caller: Caller): Promise<void> {
    const profile = req.headers["accept-profile"] ?? req.headers["content-profile"];
    if (profile !== undefined && profile !== "public") {
      throw new HttpError(406, { code: "PGRST106", details: null, hint: null, message: "The schema must be one of the following: public" });
    }
    const method = req.method ?? "GET";
    const body = method === "GET" || method === "HEAD" ? "" : await readBody(req);
    const rpc = /^\/rpc\/([^/]+)$/.exec(route);
    const tableName = /^\/([^/]+)$/.exec(route)?.[1];
    const name = (text: string) => {
      try { return decodeURIComponent(text); } catch { return text; }
    };
    const readOnly = method === "GET" || method === "HEAD";
    let build: (c: pg.PoolClient) => Promise<Outcome>;
    if (rpc) {
      if (method !== "POST" && !readOnly) throw new HttpError(405, { code: "PGRST101", details: null, hint: null, message: "Only GET, HEAD or POST are allowed for functions" });
      const args = readOnly ? Object.fromEntries([...query].filter(([k]) => !["select", "order", "limit", "offset"].includes(k))) : parseArgs(body);
      const fn = this.findFunction(name(rpc[1]), args);
      build = (c) => this.call(c, fn, args, method === "HEAD");
    } else if (tableName) {
      const table = this.schema.tables.get(name(tableName));
      if (!table) {
        throw new HttpError(404, { code: "PGRST205", details: null, hint: null, message: `Could not find the table 'public.${name(tableName)}' in the schema cache` });
      }
      const p = prefer(req);
      const one = wantsObject(req);
      if (readOnly) build = (c) => this.read(c, table, req, query, p, one, method === "HEAD");
      else if (method === "POST") build = (c) => this.insert(c, table, query, body, p, one);
      else if (method === "PATCH") build = (c) => this.update(c, table, query, body, p, one);
      else if (method === "DELETE") build = (c) => this.remove(c, table, query, p, one);
      else throw new HttpError(405, { code: "PGRST117", details: null, hint: null, message: `Unsupported HTTP method: ${method}` });
    } else {
      throw new HttpError(404, { code: "PGRST125", details: null, hint: null, message: `Invalid path specified in request URL` });
    }
    const out = await this.inTransaction(caller, readOnly, prefer(req).rollback, method, route, build);
    send(res, out.status, method === "HEAD" ? null : out.body, out.headers);
  }

  private async inTransaction(caller: Caller, readOnly: boolean, rollback: boolean, method: string, route: string,
    fn: (c: pg.PoolClient) => Promise<Outcome>): Promise<Outcome> {
    const c = await this.pool.connect();
    try {
      await c.query(readOnly ? "begin read only" : "begin");
      await c.query(
        `select set_config('role', $1, true), set_config('request.jwt.claims', $2, true),
           set_config('request.method', $3, true), set_config('request.path', $4, true)`,
        [caller.role, JSON.stringify(caller.claims), method, route]);
      const out = await fn(c);
      await c.query(rollback || out.status >= 400 ? "rollback" : "commit");
      return out;
    } catch (e) {
      await c.query("rollback").catch(() => {});
      if (e instanceof HttpError) throw e;
      if ((e as pg.DatabaseError).code) throw pgErrorResponse(e as pg.DatabaseError, caller.role);
      throw e;
    } finally {
      c.release();
    }
  }

  private async read(c: pg.PoolClient, table: Table, req: IncomingMessage, query: URLSearchParams, p: Prefer, one: boolean, head: boolean): Promise<Outcome> {
    const sql = new Sql(table);
    const filters = filtersOf(query);
    const cols = selectList(sql, parseSelect(table, query.get("select")));
    const where = sql.where(filters);
    const { offset, limit } = requestedPage(req, query, this.maxRows);
    const from = `${quoteIdent("public")}.${quoteIdent(table.name)} as r`;
    const page = `select ${cols} from ${from}${where}${orderBy(sql, query.get("order"))}` +
      ` limit ${sql.param(limit)}` + (offset ? ` offset ${sql.param(offset)}` : "");
    const total = p.count ? `(select count(*) from ${from}${where})::int` : "null";
    const r = await c.query<{ total: number | null; rows: number; body: string; one: string | null }>(
      `with pgrst_source as (${page})
       select ${total} as total, count(*)::int as rows, coalesce(json_agg(s), '[]')::text as body,
         case when count(*) = 1 then (json_agg(s) -> 0)::text end as one
       from pgrst_source s`, sql.params);
    const row = r.rows[0];
    const { status, headers } = pageAnswer(offset, row.rows, row.total);
    if (one && row.rows !== 1) throw singleError(row.rows);
    return { status, body: head ? null : one ? row.one : row.body, headers };
  }

  private payload(table: Table, body: string, query: URLSearchParams, allowArray: boolean): { rows: Record<string, unknown>[]; columns: string[] } {
    let value: unknown;
    try {
      value = JSON.parse(body);
    } catch (e) {
      throw new HttpError(400, { code: "PGRST102", details: null, hint: null, message: `Empty or invalid json: ${(e as Error).message}` });
    }
    const rows = Array.isArray(value) && allowArray ? value : [value];
    if (!rows.every((r) => r && typeof r === "object" && !Array.isArray(r))) {
      throw new HttpError(400, { code: "PGRST102", details: null, hint: null, message: "All object keys must match" });
    }
    const listed = query.get("columns");
    const columns = listed !== null
      ? listed.split(",").map((s) => s.trim().replace(/^"(.*)"$/, "$1")).filter(Boolean)
      : [...new Set(rows.flatMap((r) => Object.keys(r as object)))];
    for (const col of columns) {
      if (!table.columns.has(col)) {
        throw new HttpError(400, { code: "PGRST204", details: null, hint: null, message: `Could not find the '${col}' column of '${table.name}' in the schema cache` });
      }
    }
    return { rows: rows as Record<string, unknown>[], columns };
  }

  // Rows come from the request's own JSON text through json_populate_recordset, so a json
  // column keeps the text exactly as sent.
  private async insert(c: pg.PoolClient, table: Table, query: URLSearchParams, body: string, p: Prefer, one: boolean): Promise<Outcome> {
    const { columns } = this.payload(table, body, query, true);
    const sql = new Sql(table);
    const arr = body.trimStart().startsWith("[") ? `${sql.param(body)}::json` : `json_build_array(${sql.param(body)}::json)`;
    const names = columns.map((n) => sql.col(n, false)).join(", ");
    let stmt = `insert into ${quoteIdent("public")}.${quoteIdent(table.name)} as r (${names}) ` +
      (columns.length ? `select ${names} from json_populate_recordset(null::${quoteIdent("public")}.${quoteIdent(table.name)}, ${arr})`
        : `select from json_array_elements(${arr})`);
    if (p.resolution) {
      const target = query.get("on_conflict")?.split(",").map((s) => s.trim()) ?? table.primaryKey;
      const targetSql = target.map((n) => sql.col(n, false)).join(", ");
      const updates = columns.filter((n) => !target.includes(n));
      stmt += p.resolution === "ignore" || !updates.length
        ? ` on conflict (${targetSql}) do nothing`
        : ` on conflict (${targetSql}) do update set ${updates.map((n) => `${sql.col(n, false)} = excluded.${sql.col(n, false)}`).join(", ")}`;
    }
    return this.mutate(c, sql, stmt, query, p, one, 201);
  }

  private async update(c: pg.PoolClient, table: Table, query: URLSearchParams, body: string, p: Prefer, one: boolean): Promise<Outcome> {
    const { columns } = this.payload(table, body, query, false);
    const filters = filtersOf(query);
    const sql = new Sql(table);
    if (!filters.length) throw new HttpError(400, { code: "21000", details: null, hint: null, message: "UPDATE requires a WHERE clause" });
    if (!columns.length) {
      return { status: p.representation ? 200 : 204, body: p.representation ? "[]" : null, headers: { "content-range": contentRange(0, -1, p.count ? 0 : null) } };
    }
    const src = `json_populate_record(null::${quoteIdent("public")}.${quoteIdent(table.name)}, ${sql.param(body)}::json)`;
    const sets = columns.map((n) => `${sql.col(n, false)} = s.${sql.col(n, false)}`).join(", ");
    const stmt = `update ${quoteIdent("public")}.${quoteIdent(table.name)} as r set ${sets} from ${src} as s${sql.where(filters)}`;
    return this.mutate(c, sql, stmt, query, p, one, p.representation ? 200 : 204);
  }

  private async remove(c: pg.PoolClient, table: Table, query: URLSearchParams, p: Prefer, one: boolean): Promise<Outcome> {
    const filters = filtersOf(query);
    const sql = new Sql(table);
    if (!filters.length) throw new HttpError(400, { code: "21000", details: null, hint: null, message: "DELETE requires a WHERE clause" });
    const stmt = `delete from ${quoteIdent("public")}.${quoteIdent(table.name)} as r${sql.where(filters)}`;
    return this.mutate(c, sql, stmt, query, p, one, p.representation ? 200 : 204);
  }

  // Without return=representation there is no RETURNING, so rows the caller may not read are
  // written without being shown (as the hosted service does). Content-Range names the rows an
  // update or delete touched; an insert's names none.
  private async mutate(c: pg.PoolClient, sql: Sql, stmt: string, query: URLSearchParams, p: Prefer, one: boolean, status: number): Promise<Outcome> {
    const range = (rows: number) => ({
      "content-range": status === 201 ? contentRange(1, 0, p.count ? rows : null) : contentRange(0, rows - 1, p.count ? rows : null),
    });
    if (!p.representation) {
      const r = await c.query(stmt, sql.params);
      if (one && r.rowCount !== 1) throw singleError(r.rowCount ?? 0);
      return { status, body: null, headers: range(r.rowCount ?? 0) };
    }
    const cols = selectList(sql, parseSelect(sql.table, query.get("select")));
    const r = await c.query<{ rows: number; body: string; one: string | null }>(
      `with pgrst_source as (${stmt} returning ${cols})
       select count(*)::int as rows, coalesce(json_agg(s), '[]')::text as body,
         case when count(*) = 1 then (json_agg(s) -> 0)::text end as one
       from pgrst_source s`, sql.params);
    const row = r.rows[0];
    if (one && row.rows !== 1) throw singleError(row.rows);
    return { status, body: one ? row.one : row.body, headers: range(row.rows) };
  }

  private findFunction(name: string, args: Record<string, unknown>): Func {
    const keys = Object.keys(args);
    const fn = (this.schema.functions.get(name) ?? []).find((f) =>
      keys.every((k) => f.args.includes(k)) && f.args.slice(0, f.required).every((a) => keys.includes(a)));
    if (!fn) {
      throw new HttpError(404, {
        code: "PGRST202",
        details: `Searched for the function public.${name} with parameter${keys.length === 1 ? "" : "s"} ${keys.join(", ") || "without parameters"}, but no matches were found in the schema cache.`,
        hint: null, message: `Could not find the function public.${name}(${keys.join(", ")}) in the schema cache`,
      });
    }
    return fn;
  }

  private async call(c: pg.PoolClient, fn: Func, args: Record<string, unknown>, head: boolean): Promise<Outcome> {
    const params: unknown[] = [];
    const named = fn.args.filter((a) => Object.hasOwn(args, a)).map((a) => {
      const v = args[a];
      params.push(v === null || typeof v === "string" ? v : JSON.stringify(v));
      return `${quoteIdent(a)} := $${params.length}`;
    });
    const callSql = `${quoteIdent("public")}.${quoteIdent(fn.name)}(${named.join(", ")})`;
    const stmt = fn.returnsSet || fn.returnsRow
      ? `select coalesce(json_agg(s), '[]')::text as body from ${callSql} s`
      : `select to_json(${callSql})::text as body`;
    const r = await c.query<{ body: string | null }>(stmt, params);
    let body = r.rows[0]?.body ?? "null";
    if (fn.returnsRow && !fn.returnsSet) body = body.replace(/^\[(.*)\]$/s, "$1") || "null";
    return { status: 200, body: head ? null : body, headers: {} };
  }
}

function parseArgs(body: string): Record<string, unknown> {
  if (body.trim() === "") return {};
  try {
    const v = JSON.parse(body);
    if (v && typeof v === "object" && !Array.isArray(v)) return v as Record<string, unknown>;
  } catch { /* answered below */ }
  throw new HttpError(400, { code: "PGRST102", details: null, hint: null, message: "Empty or invalid json" });
}
