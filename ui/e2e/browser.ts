// What the end-to-end tests share: Debian's Chromium through playwright-core (never a
// downloaded browser) and a small static server on the loopback address.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer, type OutgoingHttpHeaders } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, resolve, sep } from "node:path";
import { type Browser, type LaunchOptions, chromium } from "playwright-core";

export const CHROMIUM_PATH = process.env.LUMI_CHROMIUM ?? "/usr/bin/chromium";

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

// Each launch gets a fresh temporary profile from playwright-core.
export function launchBrowser(options: LaunchOptions = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    ...options,
    args: [...CHROMIUM_ARGS, ...(options.args ?? [])],
  });
}

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

export interface ServeOptions {
  // Added to every response (a content-security policy, for example).
  headers?: OutgoingHttpHeaders;
  // Answered for paths with no file; none gives 404.
  fallback?: string;
}

export interface ServedDir {
  url: string; // "http://127.0.0.1:PORT/"
  close(): Promise<void>;
}

// Serves the files below dir on 127.0.0.1 at a free port; "/" is index.html. Paths that
// resolve outside dir are refused.
export async function serveDir(dir: string, options: ServeOptions = {}): Promise<ServedDir> {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    let path: string;
    try {
      path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    } catch {
      res.writeHead(400, options.headers).end();
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    let file = resolve(root, "." + path);
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403, options.headers).end();
      return;
    }
    let found = await stat(file).then((s) => s.isFile(), () => false);
    if (!found && options.fallback) {
      file = resolve(root, options.fallback);
      found = await stat(file).then((s) => s.isFile(), () => false);
    }
    if (!found) {
      res.writeHead(404, options.headers).end();
      return;
    }
    res.writeHead(200, {
      "content-type": TYPES[extname(file).toLowerCase()] ?? "application/octet-stream",
      "cache-control": "no-store",
      ...options.headers,
    });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
