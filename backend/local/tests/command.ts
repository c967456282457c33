import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, it } from "node:test";
import { dataRoot } from "./harness.js";

const main = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../src/main.js");

const alive = (pid: number) => {
  try { process.kill(pid, 0); return true; } catch { return false; }
};

export function commandSuite() {
  describe("the backend command", () => {
    it("prints its URL and key, answers with its row cap and token life, and on SIGTERM stops with its cluster", async () => {
      const dir = `${dataRoot}-command`;
      rmSync(dir, { recursive: true, force: true });
      // The option wins over the variable.
      const child = spawn(process.execPath, [main, "--data", dir, "--port", "0", "--fast", "--max-rows", "2", "--access-token-seconds", "5"],
        { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, LUMIVARRENT_BACKEND_MAX_ROWS: "5" } });
      let out = "";
      child.stderr.on("data", (d) => { out += d; });
      const exited = new Promise<number | null>((r) => child.once("exit", (code) => r(code)));
      try {
        const printed = await new Promise<string>((resolve, reject) => {
          child.stdout.on("data", (d) => {
            out += d;
            if (/Publishable key: \S+\n/.test(out)) resolve(out);
          });
          child.once("exit", () => reject(new Error(`exited early:\n${out}`)));
        });
        const url = /URL: (\S+)/.exec(printed)![1];
        const key = /Publishable key: (\S+)/.exec(printed)![1];
        assert.equal(key.length, 46);
        assert.deepEqual(JSON.parse(readFileSync(path.join(dir, "backend.json"), "utf8")), { url, publishableKey: key });
        const r = await fetch(`${url}/auth/v1/settings`, { headers: { apikey: key } });
        assert.equal(r.status, 200);
        const signUp = await fetch(`${url}/auth/v1/signup`, { method: "POST", headers: { apikey: key, "content-type": "application/json" }, body: JSON.stringify({ email: "cap@example.test", password: "correct horse" }) });
        const { access_token: token, user, expires_in: life } = await signUp.json();
        assert.equal(life, 5);
        const rest = (method: string, body?: unknown) => fetch(`${url}/rest/v1/vault_boxes?select=id`, {
          method, headers: { apikey: key, authorization: `Bearer ${token}`, "content-type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
        });
        assert.equal((await rest("POST", [1, 2, 3].map((n) => ({ id: `b${n}`, user_id: user.id, name: `Box ${n}` })))).status, 201);
        const capped = await rest("GET");
        assert.deepEqual([(await capped.json()).length, capped.headers.get("content-range")], [2, "0-1/*"]);
        const postmaster = Number(readFileSync(path.join(dir, "pgdata", "postmaster.pid"), "utf8").split("\n")[0]);
        assert.ok(alive(postmaster));
        child.kill("SIGTERM");
        assert.equal(await exited, 0);
        assert.ok(!alive(postmaster), "the cluster stopped with the command");
        assert.ok(!existsSync(path.join(dir, "backend.json")));
      } finally {
        if (child.exitCode === null) {
          child.kill("SIGTERM");
          await exited;
        }
        rmSync(dir, { recursive: true, force: true });
      }
    });

    it("refuses a row cap or a token life that is not a whole number of at least 1, before starting anything", () => {
      const rows = /--max-rows \(LUMIVARRENT_BACKEND_MAX_ROWS\) takes a whole number of at least 1/;
      const life = /--access-token-seconds \(LUMIVARRENT_BACKEND_ACCESS_TOKEN_SECONDS\) takes a whole number of at least 1/;
      for (const [args, env, said] of [
        [["--max-rows", "0"], {}, rows], [["--max-rows", "many"], {}, rows], [[], { LUMIVARRENT_BACKEND_MAX_ROWS: "1.5" }, rows],
        [["--access-token-seconds", "0"], {}, life], [[], { LUMIVARRENT_BACKEND_ACCESS_TOKEN_SECONDS: "soon" }, life],
      ] as const) {
        const r = spawnSync(process.execPath, [main, "--data", `${dataRoot}-never`, ...args], { encoding: "utf8", env: { ...process.env, ...env } });
        assert.equal(r.status, 1, JSON.stringify(args));
        assert.match(r.stderr, said);
        assert.ok(!existsSync(`${dataRoot}-never`));
      }
    });
  });
}
