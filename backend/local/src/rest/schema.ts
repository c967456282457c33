// What the REST API exposes: the tables and functions of the public schema, read from the
// catalog at start. Every identifier in a generated statement is one of these names.
import type pg from "pg";

export interface Table {
  name: string;
  columns: Set<string>;
  primaryKey: string[];
}

export interface Func {
  name: string;
  args: string[]; // input argument names, in order
  required: number; // how many leading arguments have no default
  returnsSet: boolean;
  returnsRow: boolean;
}

export interface Schema {
  tables: Map<string, Table>;
  functions: Map<string, Func[]>;
}

export const quoteIdent = (name: string) => `"${name.replace(/"/g, '""')}"`;

export async function loadSchema(client: pg.ClientBase): Promise<Schema> {
  const tables = new Map<string, Table>();
  const cols = await client.query<{ table: string; column: string }>(`
    select c.relname as table, a.attname as column
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
    join pg_attribute a on a.attrelid = c.oid
    where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f') and a.attnum > 0 and not a.attisdropped
    order by c.relname, a.attnum`);
  for (const r of cols.rows) {
    let t = tables.get(r.table);
    if (!t) tables.set(r.table, (t = { name: r.table, columns: new Set(), primaryKey: [] }));
    t.columns.add(r.column);
  }
  const pks = await client.query<{ table: string; column: string }>(`
    select c.relname as table, a.attname as column
    from pg_index i join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace
    join lateral unnest(i.indkey) with ordinality as k(attnum, pos) on true
    join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum
    where n.nspname = 'public' and i.indisprimary order by c.relname, k.pos`);
  for (const r of pks.rows) tables.get(r.table)?.primaryKey.push(r.column);

  const functions = new Map<string, Func[]>();
  const fns = await client.query<{ name: string; argnames: string[] | null; argmodes: string[] | null; nargs: number; ndefaults: number; retset: boolean; rowtype: boolean }>(`
    select p.proname as name, p.proargnames as argnames, p.proargmodes::text[] as argmodes, p.pronargs as nargs,
      p.pronargdefaults as ndefaults, p.proretset as retset, t.typtype = 'c' or t.oid = 'record'::regtype as rowtype
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type t on t.oid = p.prorettype
    where n.nspname = 'public' and p.prokind = 'f' and p.prorettype <> 'trigger'::regtype`);
  for (const f of fns.rows) {
    const names = f.argnames ?? [];
    const args = f.argmodes ? names.filter((_, i) => ["i", "b", "v"].includes(f.argmodes![i])) : names.slice(0, f.nargs);
    if (args.length !== f.nargs || args.some((a) => !a)) continue; // unnamed arguments are not callable by name
    const list = functions.get(f.name) ?? [];
    list.push({ name: f.name, args, required: f.nargs - f.ndefaults, returnsSet: f.retset, returnsRow: f.rowtype });
    functions.set(f.name, list);
  }
  return { tables, functions };
}
