import assert from "node:assert/strict";
import { spawn } from "node:child_process";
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
    it("prints its URL and key, answers, and on SIGTERM stops with its cluster", async () => {
      const dir = `${dataRoot}-command`;
      rmSync(dir, { recursive: true, force: true });
      const child = spawn(process.execPath, [main, "--data", dir, "--port", "0", "--fast"], { stdio: ["ignore", "pipe", "pipe"] });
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
  });
}
