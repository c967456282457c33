// PostgREST-style query parameters turned into parameterised SQL. Column names are checked
// against the table and always quoted; every value travels as a bind parameter.
import { HttpError } from "../http.js";
import { quoteIdent, type Table } from "./schema.js";

export type Condition =
  | { kind: "cmp"; column: string; op: string; negate: boolean; value: string }
  | { kind: "logic"; op: "and" | "or"; negate: boolean; items: Condition[] };

export interface SelectItem { column: string; alias: string }

export const reservedParams = new Set(["select", "order", "limit", "offset", "columns", "on_conflict"]);
// Maps, not plain objects: request text must never find an inherited member ("constructor").
const operators = new Map(Object.entries({ eq: "=", neq: "<>", gt: ">", gte: ">=", lt: "<", lte: "<=", like: "like", ilike: "ilike" }));
const isValues = new Map(Object.entries({ null: "null", not_null: "not null", true: "true", false: "false", unknown: "unknown" }));

export const parseError = (message: string, details: string | null = null) =>
  new HttpError(400, { code: "PGRST100", details, hint: null, message });

export function columnError(table: Table, column: string): HttpError {
  return new HttpError(400, {
    code: "42703", details: null, hint: null, message: `column ${table.name}.${column} does not exist`,
  });
}

// Splits at commas that are outside parentheses and double quotes.
function splitTop(text: string): string[] {
  const out: string[] = [];
  let depth = 0, quoted = false, start = 0;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === "\\") i++;
      else if (ch === '"') quoted = false;
    } else if (ch === '"') quoted = true;
    else if (ch === "(") depth++;
    else if (ch === ")") depth--;
    else if (ch === "," && depth === 0) { out.push(text.slice(start, i)); start = i + 1; }
  }
  out.push(text.slice(start));
  return out;
}

function unquote(v: string): string {
  if (v.length >= 2 && v.startsWith('"') && v.endsWith('"')) return v.slice(1, -1).replace(/\\(.)/g, "$1");
  return v;
}

// "[not.]op.value" for the column.
export function parseFilter(column: string, expr: string): Condition {
  let negate = false;
  let rest = expr;
  if (rest.startsWith("not.")) { negate = true; rest = rest.slice(4); }
  const dot = rest.indexOf(".");
  if (dot < 0) throw parseError(`"failed to parse filter (${expr})" (line 1, column 1)`);
  const op = rest.slice(0, dot);
  if (!operators.has(op) && op !== "is" && op !== "in") throw parseError(`"failed to parse filter (${expr})" (line 1, column 1)`, `unknown operator ${op}`);
  return { kind: "cmp", column, op, negate, value: rest.slice(dot + 1) };
}

// "(item,item,...)" of or=/and=, where an item is "col.[not.]op.value" or "[not.]or(...)".
export function parseLogic(op: "and" | "or", negate: boolean, text: string): Condition {
  if (!text.startsWith("(") || !text.endsWith(")")) throw parseError(`"failed to parse logic tree (${text})" (line 1, column 1)`);
  const items = splitTop(text.slice(1, -1)).map((item): Condition => {
    const m = /^(not\.)?(and|or)(\(.*\))$/s.exec(item);
    if (m) return parseLogic(m[2] as "and" | "or", !!m[1], m[3]);
    const dot = item.indexOf(".");
    if (dot <= 0) throw parseError(`"failed to parse logic tree (${text})" (line 1, column 1)`);
    const c = parseFilter(item.slice(0, dot), item.slice(dot + 1));
    if (c.kind === "cmp") c.value = unquote(c.value);
    return c;
  });
  return { kind: "logic", op, negate, items };
}

export class Sql {
  readonly params: unknown[] = [];
  constructor(readonly table: Table, readonly alias = "r") {}

  param(v: unknown): string {
    this.params.push(v);
    return `$${this.params.length}`;
  }

  col(name: string, qualified = true): string {
    if (!this.table.columns.has(name)) throw columnError(this.table, name);
    return qualified ? `${this.alias}.${quoteIdent(name)}` : quoteIdent(name);
  }

  condition(c: Condition): string {
    const sql = c.kind === "logic"
      ? `(${c.items.map((i) => this.condition(i)).join(c.op === "and" ? " and " : " or ") || (c.op === "and" ? "true" : "false")})`
      : this.comparison(c);
    return c.negate ? `not ${sql}` : sql;
  }

  private comparison(c: Extract<Condition, { kind: "cmp" }>): string {
    const col = this.col(c.column);
    if (c.op === "is") {
      const v = c.value.toLowerCase();
      const keyword = isValues.get(v);
      if (!keyword) throw parseError(`"failed to parse filter (is.${c.value})" (line 1, column 4)`);
      return `(${col} is ${keyword})`;
    }
    if (c.op === "in") {
      if (!c.value.startsWith("(") || !c.value.endsWith(")")) throw parseError(`"failed to parse filter (in.${c.value})" (line 1, column 4)`);
      const inner = c.value.slice(1, -1);
      const items = inner === "" ? [] : splitTop(inner).map(unquote);
      return items.length ? `(${col} in (${items.map((v) => this.param(v)).join(", ")}))` : "false";
    }
    // In like patterns "*" stands for "%", so a pattern survives URLs without escaping.
    const value = c.op === "like" || c.op === "ilike" ? c.value.replace(/\*/g, "%") : c.value;
    const op = operators.get(c.op);
    if (!op) throw parseError(`"failed to parse filter (${c.op}.${c.value})" (line 1, column 1)`, `unknown operator ${c.op}`);
    return `(${col} ${op} ${this.param(value)})`;
  }

  where(conditions: Condition[]): string {
    return conditions.length ? ` where ${conditions.map((c) => this.condition(c)).join(" and ")}` : "";
  }
}

export function parseSelect(table: Table, text: string | null): SelectItem[] | "*" {
  if (text === null || text.trim() === "*" || text.trim() === "") return "*";
  return splitTop(text).map((raw) => {
    const item = raw.trim();
    const m = /^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*)$/.exec(item);
    if (!m) {
      if (item === "*") return { column: "*", alias: "*" };
      throw parseError(`"failed to parse select parameter (${text})" (line 1, column 1)`, "only plain columns, optionally renamed, are supported");
    }
    if (!table.columns.has(m[2])) throw columnError(table, m[2]);
    return { column: m[2], alias: m[1] ?? m[2] };
  });
}

export function selectList(sql: Sql, items: SelectItem[] | "*"): string {
  if (items === "*" || items.some((i) => i.column === "*")) {
    if (items !== "*" && items.length > 1) throw parseError("a select of * takes no other columns");
    return `${sql.alias}.*`;
  }
  return items.map((i) => `${sql.col(i.column)} as ${quoteIdent(i.alias)}`).join(", ");
}

export function orderBy(sql: Sql, text: string | null): string {
  if (!text) return "";
  const terms = text.split(",").map((term) => {
    const [column, ...mods] = term.split(".");
    let dir = "", nulls = "";
    for (const m of mods) {
      if (m === "asc" || m === "desc") dir = ` ${m}`;
      else if (m === "nullsfirst") nulls = " nulls first";
      else if (m === "nullslast") nulls = " nulls last";
      else throw parseError(`"failed to parse order (${text})" (line 1, column 1)`);
    }
    return `${sql.col(column)}${dir}${nulls}`;
  });
  return ` order by ${terms.join(", ")}`;
}

export function nonNegative(name: string, text: string | null): number | null {
  if (text === null) return null;
  if (!/^\d{1,9}$/.test(text)) throw parseError(`"failed to parse ${name} parameter (${text})" (line 1, column 1)`);
  return Number(text);
}

export function filtersOf(params: URLSearchParams): Condition[] {
  const out: Condition[] = [];
  for (const [key, value] of params) {
    if (reservedParams.has(key)) continue;
    const logic = /^(not\.)?(and|or)$/.exec(key);
    out.push(logic ? parseLogic(logic[2] as "and" | "or", !!logic[1], value) : parseFilter(key, value));
  }
  return out;
}
