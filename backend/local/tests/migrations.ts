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

export function migrationSuite() {
  describe("migrations", () => {
    let client: pg.Client;
    const dump = () => {
      const cfg = ctx.backend.superuser();
      return execFileSync(path.join(postgresBinDir(), "pg_dump"), ["--schema-only", "-h", cfg.host!, "-p", String(cfg.port), "-U", cfg.user!, db],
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
