// The local PostgreSQL cluster (Debian's postgresql package): created on first start, listening
// on loopback only, run as an unprivileged user because PostgreSQL refuses root. The cluster is a
// child of the backend, so stopping the backend stops it.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { chownSync, closeSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import pg from "pg";

// The account the cluster runs as when the backend runs as root (scripts/setup.sh creates it).
export const clusterUser = process.env.LUMIVARRENT_PG_USER || "lumivarrent-pg";

export function postgresBinDir(): string {
  if (process.env.LUMIVARRENT_PG_BIN) return process.env.LUMIVARRENT_PG_BIN;
  const root = "/usr/lib/postgresql";
  const versions = existsSync(root) ? readdirSync(root).filter((v) => /^\d+$/.test(v)).sort((a, b) => +b - +a) : [];
  for (const v of versions) if (existsSync(path.join(root, v, "bin", "postgres"))) return path.join(root, v, "bin");
  throw new Error("PostgreSQL is not installed (Debian package postgresql; run scripts/setup.sh)");
}

interface RunAs { uid?: number; gid?: number }

function runAs(): RunAs {
  if (process.getuid?.() !== 0) return {};
  const id = (flag: string) => spawnSync("id", [flag, clusterUser], { encoding: "utf8" });
  const u = id("-u"), g = id("-g");
  if (u.status !== 0 || g.status !== 0) {
    throw new Error(`PostgreSQL refuses to run as root and the user "${clusterUser}" does not exist (run scripts/setup.sh)`);
  }
  return { uid: Number(u.stdout.trim()), gid: Number(g.stdout.trim()) };
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => resolve(port));
    });
  });
}

function alive(pid: number): boolean {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

export class Cluster {
  readonly dir: string;
  port = 0;
  private child: ChildProcess | null = null;
  private exited: Promise<void> = Promise.resolve();

  constructor(readonly dataRoot: string, private readonly superuserPassword: string, private readonly fast = false) {
    this.dir = path.join(dataRoot, "pgdata");
  }

  get created(): boolean {
    return existsSync(path.join(this.dir, "PG_VERSION"));
  }

  // The cluster's own user must reach its folder; a home folder closed to others is refused here
  // with the reason rather than by PostgreSQL later.
  private checkReachable(who: RunAs): void {
    if (who.uid === undefined) return;
    const r = spawnSync("test", ["-x", this.dataRoot], { uid: who.uid, gid: who.gid });
    if (r.status !== 0) {
      throw new Error(`the user "${clusterUser}" cannot reach ${this.dataRoot}: choose a folder whose parents others may enter (LUMIVARRENT_BACKEND_DIR or --data)`);
    }
  }

  // initdb with password logins only; the superuser's password comes in through a file that
  // only the cluster's user can read, removed right after.
  init(): void {
    const who = runAs();
    this.checkReachable(who);
    mkdirSync(this.dir, { recursive: true, mode: 0o700 });
    const pwFile = path.join(this.dataRoot, ".initdb-pw");
    writeFileSync(pwFile, this.superuserPassword + "\n", { mode: 0o600 });
    try {
      if (who.uid !== undefined) {
        chownSync(this.dir, who.uid, who.gid!);
        chownSync(pwFile, who.uid, who.gid!);
      }
      const r = spawnSync(path.join(postgresBinDir(), "initdb"),
        ["-D", this.dir, "-U", "postgres", "-A", "scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", `--pwfile=${pwFile}`],
        { ...who, encoding: "utf8", cwd: "/" });
      if (r.status !== 0) throw new Error(`initdb failed: ${r.stderr || r.stdout || r.error}`);
    } finally {
      rmSync(pwFile, { force: true });
    }
  }

  async start(): Promise<void> {
    this.stopOrphan();
    this.port = await freePort();
    const who = runAs();
    this.checkReachable(who);
    const log = openSync(path.join(this.dataRoot, "postgres.log"), "a", 0o600);
    const settings = [
      "listen_addresses=127.0.0.1", `port=${this.port}`, "unix_socket_directories=",
      "TimeZone=UTC", "log_timezone=UTC", "max_connections=50",
      ...(this.fast ? ["fsync=off", "synchronous_commit=off", "full_page_writes=off"] : []),
    ];
    const child = spawn(path.join(postgresBinDir(), "postgres"), ["-D", this.dir, ...settings.flatMap((s) => ["-c", s])],
      { ...who, stdio: ["ignore", log, log], cwd: "/" });
    closeSync(log);
    this.child = child;
    this.exited = new Promise((resolve) => child.once("exit", () => { this.child = null; resolve(); }));
    await this.waitReady();
  }

  private async waitReady(): Promise<void> {
    const deadline = Date.now() + 30_000;
    for (;;) {
      if (!this.child) throw new Error(`PostgreSQL did not start; see ${path.join(this.dataRoot, "postgres.log")}:\n${this.logTail()}`);
      const c = new pg.Client(this.connection("postgres", this.superuserPassword));
      try {
        await c.connect();
        await c.end();
        return;
      } catch {
        await c.end().catch(() => {});
        if (Date.now() > deadline) throw new Error("PostgreSQL did not accept connections within 30 s");
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }

  private logTail(): string {
    try { return readFileSync(path.join(this.dataRoot, "postgres.log"), "utf8").split("\n").slice(-15).join("\n"); } catch { return ""; }
  }

  // A postmaster left behind by a backend that was killed outright: stopped before starting anew.
  private stopOrphan(): void {
    const pidFile = path.join(this.dir, "postmaster.pid");
    if (!existsSync(pidFile)) return;
    const pid = Number(readFileSync(pidFile, "utf8").split("\n")[0]);
    if (pid > 0 && alive(pid)) {
      process.kill(pid, "SIGINT");
      const deadline = Date.now() + 20_000;
      while (alive(pid) && Date.now() < deadline) spawnSync("sleep", ["0.1"]);
    }
  }

  connection(user: string, password: string): pg.ClientConfig {
    return { host: "127.0.0.1", port: this.port, user, password, database: "postgres" };
  }

  // Fast shutdown: open transactions are rolled back, the cluster is left consistent.
  async stop(): Promise<void> {
    if (!this.child) return;
    this.child.kill("SIGINT");
    const timer = setTimeout(() => this.child?.kill("SIGQUIT"), 15_000);
    await this.exited;
    clearTimeout(timer);
  }

  // Last resort when the backend exits without stopping: the cluster must not outlive it.
  killNow(): void {
    this.child?.kill("SIGINT");
  }
}
