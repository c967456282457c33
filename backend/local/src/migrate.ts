// The bootstrap (what the hosted service provides) and the migrations, in file-name order. Each
// migration runs once, in its own transaction, and is recorded with its digest; a recorded file
// that changed afterwards stops the start rather than leaving two databases that differ.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type pg from "pg";

const here = path.dirname(fileURLToPath(import.meta.url));
// dist/src/ -> backend/local/
const localRoot = path.resolve(here, "../..");
export const bootstrapFile = path.join(localRoot, "sql", "bootstrap.sql");
export const migrationsDir = path.resolve(localRoot, "../migrations");

export async function applyBootstrap(client: pg.Client): Promise<void> {
  await client.query(readFileSync(bootstrapFile, "utf8"));
}

export async function setLoginPasswords(client: pg.Client, passwords: Record<string, string>): Promise<void> {
  for (const [role, password] of Object.entries(passwords)) {
    // ALTER ROLE takes no bind parameters; role names are ours and the value is a quoted literal.
    await client.query(`alter role ${client.escapeIdentifier(role)} with login password ${client.escapeLiteral(password)}`);
  }
}

export function migrationFiles(dir = migrationsDir): string[] {
  return readdirSync(dir).filter((f) => /^\d+_[a-z0-9_]+\.sql$/.test(f)).sort();
}

// Answers the names of the migrations applied by this call.
export async function applyMigrations(client: pg.Client, dir = migrationsDir): Promise<string[]> {
  await client.query(`create schema if not exists local_migrations;
    create table if not exists local_migrations.applied (
      name text primary key, sha256 text not null, applied_at timestamptz not null default now())`);
  const done = new Map<string, string>(
    (await client.query<{ name: string; sha256: string }>("select name, sha256 from local_migrations.applied")).rows
      .map((r) => [r.name, r.sha256]));
  const applied: string[] = [];
  for (const name of migrationFiles(dir)) {
    const sql = readFileSync(path.join(dir, name), "utf8");
    const digest = createHash("sha256").update(sql).digest("hex");
    const known = done.get(name);
    if (known !== undefined) {
      if (known !== digest) throw new Error(`migration ${name} changed after it was applied; add a new migration instead`);
      continue;
    }
    await client.query("begin");
    try {
      await client.query(sql);
      await client.query("insert into local_migrations.applied (name, sha256) values ($1, $2)", [name, digest]);
      await client.query("commit");
    } catch (e) {
      await client.query("rollback");
      throw new Error(`migration ${name} failed: ${(e as Error).message}`);
    }
    applied.push(name);
  }
  return applied;
}
