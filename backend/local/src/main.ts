// Starts the local backend in the foreground: prints its address and publishable key, and on
// Ctrl-C or SIGTERM stops the server and its PostgreSQL cluster.
import os from "node:os";
import path from "node:path";
import { defaultMaxRows } from "./rest/range.js";
import { startBackend } from "./server.js";

function defaultDataRoot(): string {
  if (process.env.LUMIVARRENT_BACKEND_DIR) return process.env.LUMIVARRENT_BACKEND_DIR;
  // root's home is closed to the cluster's own user, so root keeps the cluster under /var/lib.
  if (process.getuid?.() === 0) return "/var/lib/lumivarrent/backend";
  const data = process.env.XDG_DATA_HOME || path.join(os.homedir(), ".local", "share");
  return path.join(data, "lumivarrent", "backend");
}

function parseArgs(argv: string[]) {
  const opts = {
    dataRoot: defaultDataRoot(), port: Number(process.env.LUMIVARRENT_BACKEND_PORT ?? 54321),
    confirmEmail: process.env.LUMIVARRENT_BACKEND_CONFIRM_EMAIL === "1", fast: false,
    maxRows: process.env.LUMIVARRENT_BACKEND_MAX_ROWS ? Number(process.env.LUMIVARRENT_BACKEND_MAX_ROWS) : defaultMaxRows,
    // How long an access token lasts; a short life lets a test see refreshes (and refused ones).
    accessTokenSeconds: process.env.LUMIVARRENT_BACKEND_ACCESS_TOKEN_SECONDS ? Number(process.env.LUMIVARRENT_BACKEND_ACCESS_TOKEN_SECONDS) : 3600,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--data") opts.dataRoot = argv[++i];
    else if (a === "--port") opts.port = Number(argv[++i]);
    else if (a === "--confirm-email") opts.confirmEmail = true;
    else if (a === "--fast") opts.fast = true;
    else if (a === "--max-rows") opts.maxRows = Number(argv[++i]);
    else if (a === "--access-token-seconds") opts.accessTokenSeconds = Number(argv[++i]);
    else throw new Error(`unknown argument ${a} (use --data DIR, --port N, --max-rows N, --access-token-seconds N, --confirm-email, --fast)`);
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) throw new Error("--port takes 0 to 65535");
  if (!Number.isInteger(opts.maxRows) || opts.maxRows < 1) throw new Error("--max-rows (LUMIVARRENT_BACKEND_MAX_ROWS) takes a whole number of at least 1");
  if (!Number.isInteger(opts.accessTokenSeconds) || opts.accessTokenSeconds < 1) {
    throw new Error("--access-token-seconds (LUMIVARRENT_BACKEND_ACCESS_TOKEN_SECONDS) takes a whole number of at least 1");
  }
  return opts;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const backend = await startBackend({ ...opts, siteUrl: process.env.LUMIVARRENT_BACKEND_SITE_URL || null });
  console.log(`Local backend for development and tests (data in ${path.resolve(opts.dataRoot)})`);
  console.log(`URL: ${backend.url}`);
  console.log(`Publishable key: ${backend.publishableKey}`);
  console.log("Press Ctrl-C to stop.");
  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    console.log("stopping the local backend");
    await backend.close();
    process.exit(0);
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
  process.on("SIGHUP", stop);
  process.on("exit", () => backend.cluster.killNow());
}

main().catch((e) => {
  console.error(`local backend: ${(e as Error).message}`);
  process.exit(1);
});
