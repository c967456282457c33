// The local backend: the cluster, the bootstrap and migrations, and the HTTP server in front.
import { appendFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import path from "node:path";
import pg from "pg";
import { AuthService } from "./auth.js";
import { Cluster } from "./cluster.js";
import { HttpError, bearer, bodyTooLarge, declaredTooLarge, discardBody, preflight, sendJson } from "./http.js";
import { JwtError, verifyJwt } from "./jwt.js";
import { applyBootstrap, applyMigrations, setLoginPasswords } from "./migrate.js";
import { RestService, type Caller } from "./rest/handler.js";
import { loadSchema } from "./rest/schema.js";
import { loadOrCreateSecrets } from "./secrets.js";

export interface BackendOptions {
  dataRoot: string;
  port?: number; // 0 picks a free one
  confirmEmail?: boolean;
  accessTokenSeconds?: number;
  siteUrl?: string | null;
  fast?: boolean; // no fsync: for tests and benchmarks
  maxRows?: number; // rows a read answers at most, as the hosted REST layer's cap (1,000)
  log?: (line: string) => void;
}

export interface Backend {
  url: string;
  publishableKey: string;
  cluster: Cluster;
  superuser: () => pg.ClientConfig;
  close: () => Promise<void>;
  // The HTTP server, for tests that watch what reaches it.
  http: Server;
}

const apiRoles = new Set(["anon", "authenticated", "service_role"]);

// A second backend on the same folder would share the cluster; the pid file keeps it to one.
function claimFolder(dataRoot: string): () => void {
  const pidFile = path.join(dataRoot, "backend.pid");
  if (existsSync(pidFile)) {
    const pid = Number(readFileSync(pidFile, "utf8"));
    let running = false;
    try { if (pid > 0 && pid !== process.pid) { process.kill(pid, 0); running = true; } } catch { /* stale */ }
    if (running) throw new Error(`a local backend (pid ${pid}) already runs on ${dataRoot}`);
  }
  writeFileSync(pidFile, String(process.pid));
  return () => rmSync(pidFile, { force: true });
}

export async function startBackend(opts: BackendOptions): Promise<Backend> {
  const log = opts.log ?? ((line: string) => console.log(line));
  const dataRoot = path.resolve(opts.dataRoot);
  // The cluster's user (when started as root) must pass through this folder, not read it.
  mkdirSync(dataRoot, { recursive: true, mode: 0o711 });
  const release = claimFolder(dataRoot);
  const secrets = loadOrCreateSecrets(dataRoot);
  const cluster = new Cluster(dataRoot, secrets.superuserPassword, opts.fast);
  let pools: pg.Pool[] = [];
  let http: Server | null = null;
  try {
    if (!cluster.created) {
      log(`creating the PostgreSQL cluster in ${cluster.dir}`);
      cluster.init();
    }
    await cluster.start();
    const admin = new pg.Client(cluster.connection("postgres", secrets.superuserPassword));
    await admin.connect();
    try {
      await applyBootstrap(admin);
      await setLoginPasswords(admin, { authenticator: secrets.authenticatorPassword, supabase_auth_admin: secrets.authAdminPassword });
      const applied = await applyMigrations(admin);
      if (applied.length) log(`applied migrations: ${applied.join(", ")}`);
    } finally {
      await admin.end();
    }

    const timeZone = "-c TimeZone=UTC";
    const restPool = new pg.Pool({ ...cluster.connection("authenticator", secrets.authenticatorPassword), max: 10, options: timeZone });
    const authPool = new pg.Pool({ ...cluster.connection("supabase_auth_admin", secrets.authAdminPassword), max: 4, options: timeZone });
    pools = [restPool, authPool];
    for (const p of pools) p.on("error", (e) => log(`database connection lost: ${e.message}`));
    const schemaClient = await restPool.connect();
    const rest = new RestService(restPool, await loadSchema(schemaClient).finally(() => schemaClient.release()), opts.maxRows);

    const mailLog = path.join(dataRoot, "mail.log");
    http = createServer();
    await new Promise<void>((resolve, reject) => {
      http!.once("error", reject);
      http!.listen(opts.port ?? 54321, "127.0.0.1", () => resolve());
    });
    const url = `http://127.0.0.1:${(http.address() as { port: number }).port}`;
    const auth = new AuthService(authPool, {
      jwtSecret: secrets.jwtSecret, url, confirmEmail: !!opts.confirmEmail,
      accessTokenSeconds: opts.accessTokenSeconds ?? 3600, siteUrl: opts.siteUrl ?? null,
      // Mails are not sent: they go to the log and to mail.log beside the cluster.
      sendMail: (to, subject, text) => {
        const mail = `---- mail to ${to} at ${new Date().toISOString()}\nSubject: ${subject}\n\n${text}\n`;
        appendFileSync(mailLog, mail, { mode: 0o600 });
        log(mail.trimEnd());
      },
    });
    http.on("request", (req, res) => {
      if (declaredTooLarge(req)) {
        const refused = bodyTooLarge();
        sendJson(res, refused.status, refused.body);
        return discardBody(req);
      }
      route(req, res, secrets.publishableKey, secrets.jwtSecret, auth, rest).catch((e) => {
        if (e instanceof HttpError) return sendJson(res, e.status, e.body, e.headers);
        log(`request failed: ${req.method} ${req.url}: ${(e as Error).stack ?? e}`);
        if (!res.headersSent) sendJson(res, 500, { code: 500, error_code: "unexpected_failure", msg: "Unexpected failure, please check server logs for more information", message: "Unexpected failure" });
        else res.end();
      });
    });
    writeFileSync(path.join(dataRoot, "backend.json"), JSON.stringify({ url, publishableKey: secrets.publishableKey }) + "\n");

    let closing: Promise<void> | null = null;
    const close = () => (closing ??= (async () => {
      await new Promise<void>((r) => { http!.close(() => r()); http!.closeAllConnections(); });
      await Promise.all(pools.map((p) => p.end().catch(() => {})));
      await cluster.stop();
      rmSync(path.join(dataRoot, "backend.json"), { force: true });
      release();
    })());
    return {
      url, publishableKey: secrets.publishableKey, cluster,
      superuser: () => cluster.connection("postgres", secrets.superuserPassword), close, http,
    };
  } catch (e) {
    http?.close();
    await Promise.all(pools.map((p) => p.end().catch(() => {})));
    await cluster.stop();
    release();
    throw e;
  }
}

function jwtFailure(e: unknown): HttpError {
  const expired = e instanceof JwtError && e.expired;
  return new HttpError(401, {
    code: expired ? "PGRST303" : "PGRST301", details: null, hint: null, message: (e as Error).message,
  }, { "www-authenticate": `Bearer error="invalid_token", error_description="${expired ? "JWT expired" : "invalid JWT"}"` });
}

async function route(req: IncomingMessage, res: ServerResponse, publishableKey: string, jwtSecret: string, auth: AuthService, rest: RestService): Promise<void> {
  if (req.method === "OPTIONS") return preflight(req, res);
  const url = new URL(req.url ?? "/", "http://localhost");
  const m = /^\/(auth|rest)\/v1(\/.*)?$/.exec(url.pathname);
  if (!m) return sendJson(res, 404, { message: "no Route matched with those values" });
  // The gateway's key check, before either service sees the request; the links in mails are
  // opened by a browser and carry none.
  const sub = m[2] ?? "/";
  if (m[1] === "auth" && sub === "/verify" && req.method === "GET") return auth.handle(req, res, sub, url.searchParams);
  const key = req.headers.apikey ?? url.searchParams.get("apikey");
  if (!key) return sendJson(res, 401, { message: "No API key found in request", hint: "No `apikey` request header or url param was found." });
  if (key !== publishableKey) return sendJson(res, 401, { message: "Invalid API key", hint: "Double check your Supabase `anon` or `service_role` API key." });
  url.searchParams.delete("apikey");
  if (m[1] === "auth") return auth.handle(req, res, sub, url.searchParams);

  const token = bearer(req);
  let caller: Caller = { role: "anon", claims: { role: "anon" } };
  if (token && token !== publishableKey) {
    let claims;
    try { claims = verifyJwt(token, jwtSecret); } catch (e) { throw jwtFailure(e); }
    const role = typeof claims.role === "string" ? claims.role : "anon";
    if (!apiRoles.has(role)) throw new HttpError(401, { code: "PGRST301", details: null, hint: null, message: `role "${role}" is not allowed` });
    caller = { role, claims };
  }
  return rest.handle(req, res, sub, url.searchParams, caller);
}
