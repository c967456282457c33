// Small helpers over node:http shared by the auth and REST handlers.
import type { IncomingMessage, ServerResponse } from "node:http";

// The largest request the interface sends is one row of at most 64 KiB of data.
export const maxBodyBytes = 1024 * 1024;
// What is left of a refused body is read and dropped, so that a client still sending gets the
// answer rather than a reset connection; past this much, or this long, the connection is cut.
const discardBytes = 64 * 1024 * 1024;
const discardMs = 10_000;

export class HttpError extends Error {
  constructor(readonly status: number, readonly body: unknown, readonly headers: Record<string, string> = {}) {
    super(typeof body === "object" && body && "message" in body ? String((body as { message: unknown }).message) : `HTTP ${status}`);
  }
}

export const bodyTooLarge = () => new HttpError(413, {
  code: "request_too_large", details: null, hint: null, message: "Request body too large: at most 1 MiB is accepted",
});

// A body whose declared length is over the limit is refused before any of it is read.
export function declaredTooLarge(req: IncomingMessage): boolean {
  return Number(req.headers["content-length"] ?? 0) > maxBodyBytes;
}

export function discardBody(req: IncomingMessage): void {
  let dropped = 0;
  const timer = setTimeout(() => req.socket.destroy(), discardMs).unref();
  req.on("data", (c: Buffer) => {
    dropped += c.length;
    if (dropped > discardBytes) req.socket.destroy();
  });
  req.once("close", () => clearTimeout(timer));
  req.resume();
}

// Refuses on the first byte over the limit, also for a body without a declared length.
export function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    const take = (c: Buffer) => {
      size += c.length;
      if (size > maxBodyBytes) {
        req.off("data", take);
        chunks.length = 0;
        discardBody(req);
        reject(bodyTooLarge());
        return;
      }
      chunks.push(c);
    };
    req.on("data", take);
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

export const corsHeaders: Record<string, string> = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS",
  "access-control-allow-headers":
    "authorization, apikey, content-type, prefer, accept, accept-profile, content-profile, range, range-unit, x-client-info, x-supabase-api-version",
  "access-control-expose-headers": "content-range, content-location, location, x-supabase-api-version",
  "access-control-max-age": "86400",
};

// A preflight gets back the headers it asks for, so a client library that adds one (tracing,
// for one) is not refused by the browser.
export function preflight(req: IncomingMessage, res: ServerResponse): void {
  const asked = req.headers["access-control-request-headers"];
  send(res, 200, null, asked ? { "access-control-allow-headers": asked } : {});
}

export function send(res: ServerResponse, status: number, body: string | null, headers: Record<string, string> = {}): void {
  const h: Record<string, string> = { ...corsHeaders, ...headers };
  if (body !== null && !h["content-type"]) h["content-type"] = "application/json; charset=utf-8";
  res.writeHead(status, h);
  res.end(body ?? undefined);
}

export function sendJson(res: ServerResponse, status: number, value: unknown, headers: Record<string, string> = {}): void {
  send(res, status, JSON.stringify(value), headers);
}

export function bearer(req: IncomingMessage): string | null {
  const h = req.headers.authorization;
  if (!h) return null;
  const m = /^Bearer\s+(\S+)\s*$/i.exec(h);
  return m ? m[1] : null;
}
