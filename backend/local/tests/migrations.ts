import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, appendFileSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, it, before, after } from "node:test";
import pg from "pg";
import { postgresBinDir } from "../src/cluster.js";
import { applyBootstrap, applyMigrations, migrationFiles, migrationsDir } from "../src/migrate.js";
import { ctx } from "./harness.js";

const db = "lumi_migrate_check";
const upgradeDb = "lumi_migrate_upgrade";
// The first migration that a database made before trades were pinned lacks.
const pinsMigration = "0004_trade_pins.sql";

export function migrationSuite() {
  describe("migrations", () => {
    let client: pg.Client;
    const dump = (database = db) => {
      const cfg = ctx.backend.superuser();
      return execFileSync(path.join(postgresBinDir(), "pg_dump"), ["--schema-only", "-h", cfg.host!, "-p", String(cfg.port), "-U", cfg.user!, database],
        { env: { ...process.env, PGPASSWORD: String(cfg.password) }, encoding: "utf8" })
        // pg_dump fences its output with a key of its own, new on every run.
        .replace(/^\\(un)?restrict .*$/gm, "");
    };
    const hostedObjects = async () => ({
      roles: (await client.query("select rolname from pg_roles order by 1")).rows,
      auth: (await client.query(`select 'rel' as kind, relname as name from pg_class where relnamespace = 'auth'::regnamespace
        union all select 'fn', proname from pg_proc where pronamespace = 'auth'::regnamespace order by 1, 2`)).rows,
    });

    before(async () => {
      const admin = new pg.Client(ctx.backend.superuser());
      await admin.connect();
      await admin.query(`drop database if exists ${db}`);
      await admin.query(`create database ${db}`);
      await admin.end();
      client = new pg.Client({ ...ctx.backend.superuser(), database: db });
      await client.connect();
      await applyBootstrap(client);
    });
    after(async () => {
      await client.end();
      const admin = new pg.Client(ctx.backend.superuser());
      await admin.connect();
      await admin.query(`drop database if exists ${db}`);
      await admin.end();
    });

    it("apply in order on a database holding only what the hosted service provides, creating none of it", async () => {
      const hosted = await hostedObjects();
      assert.deepEqual(await applyMigrations(client), migrationFiles());
      assert.deepEqual(await hostedObjects(), hosted);
      const triggers = await client.query("select tgname from pg_trigger where tgrelid = 'auth.users'::regclass and not tgisinternal");
      assert.deepEqual(triggers.rows, [{ tgname: "on_auth_user_created" }]);
      const rls = await client.query("select relname from pg_class where relnamespace = 'public'::regnamespace and relkind = 'r' and not relrowsecurity");
      assert.deepEqual(rls.rows, [], "row-level security on every table");
    });

    it("a second run changes nothing, and a bootstrap run again changes nothing either", async () => {
      const first = dump();
      assert.deepEqual(await applyMigrations(client), []);
      await applyBootstrap(client);
      assert.equal(dump(), first);
    });

    it("upgrade a database that holds the earlier migrations and their rows to the same schema; its pending trades are performed as before", async () => {
      const admin = new pg.Client(ctx.backend.superuser());
      await admin.connect();
      await admin.query(`drop database if exists ${upgradeDb}`);
      await admin.query(`create database ${upgradeDb}`);
      await admin.end();
      const old = new pg.Client({ ...ctx.backend.superuser(), database: upgradeDb });
      await old.connect();
      const dir = mkdtempSync(path.join(os.tmpdir(), "lumi-migrations-"));
      try {
        await applyBootstrap(old);
        for (const f of migrationFiles().filter((f) => f < pinsMigration)) cpSync(path.join(migrationsDir, f), path.join(dir, f));
        await applyMigrations(old, dir);
        // Two friends and a trade proposed before trades were pinned.
        const users = (await old.query<{ id: string }>(
          "insert into auth.users (email, encrypted_password) values ('old-a@example.test', 'x'), ('old-b@example.test', 'x') returning id")).rows.map((r) => r.id).sort();
        await old.query("insert into public.friendships (user_a, user_b, requester_id, status) values ($1, $2, $1, 'accepted')", users);
        await old.query(`insert into public.vault_entries (id, user_id, box_id, data) values
          ('old-offered', $1, 'b', '{"species":25}'), ('old-requested', $2, 'b', '{"species":133}')`, users);
        const [{ id }] = (await old.query<{ id: string }>(`insert into public.trades (from_user, to_user, from_entry_id, to_entry_id)
          values ($1, $2, 'old-offered', 'old-requested') returning id`, users)).rows;

        assert.deepEqual(await applyMigrations(old), migrationFiles().filter((f) => f >= pinsMigration));
        assert.equal(dump(upgradeDb), dump(db), "the upgraded schema is the fresh one");
        const [pins] = (await old.query("select offered_data, offered_data_sha256, requested_data, requested_data_sha256 from public.trades where id = $1", [id])).rows;
        assert.deepEqual(pins, { offered_data: null, offered_data_sha256: null, requested_data: null, requested_data_sha256: null });
        // Without pins the trade swaps whatever the entries hold now, as it did.
        await old.query(`update public.vault_entries set data = '{"species":129}' where id = 'old-offered'`);
        await old.query("begin");
        await old.query("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)", [JSON.stringify({ sub: users[1], role: "authenticated" })]);
        const swapped = (await old.query("select public.execute_trade($1) as ok", [id])).rows[0].ok;
        await old.query("commit");
        assert.equal(swapped, true);
        const owners = (await old.query("select id, user_id from public.vault_entries order by id")).rows;
        assert.deepEqual(owners, [{ id: "old-offered", user_id: users[1] }, { id: "old-requested", user_id: users[0] }]);
      } finally {
        rmSync(dir, { recursive: true, force: true });
        await old.end();
        const cleanup = new pg.Client(ctx.backend.superuser());
        await cleanup.connect();
        await cleanup.query(`drop database if exists ${upgradeDb}`);
        await cleanup.end();
      }
    });

    it("refuses a changed migration and rolls back a failing one whole", async () => {
      const dir = mkdtempSync(path.join(os.tmpdir(), "lumi-migrations-"));
      try {
        cpSync(migrationsDir, dir, { recursive: true });
        writeFileSync(path.join(dir, "0999_broken.sql"), "create table public.half_done (id int);\nselect 1 / 0;\n");
        await assert.rejects(applyMigrations(client, dir), /0999_broken\.sql failed: division by zero/);
        const half = await client.query("select to_regclass('public.half_done') as t");
        assert.equal(half.rows[0].t, null);
        rmSync(path.join(dir, "0999_broken.sql"));
        appendFileSync(path.join(dir, migrationFiles()[0]), "\n-- edited\n");
        await assert.rejects(applyMigrations(client, dir), /changed after it was applied/);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    });
  });
}
