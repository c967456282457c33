// Small helpers over node:http shared by the auth and REST handlers.
import type { IncomingMessage, ServerResponse } from "node:http";

export const maxBodyBytes = 32 * 1024 * 1024;

export class HttpError extends Error {
  constructor(readonly status: number, readonly body: unknown, readonly headers: Record<string, string> = {}) {
    super(typeof body === "object" && body && "message" in body ? String((body as { message: unknown }).message) : `HTTP ${status}`);
  }
}

export function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (c: Buffer) => {
      size += c.length;
      if (size > maxBodyBytes) {
        reject(new HttpError(413, { message: "Request body too large" }));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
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
