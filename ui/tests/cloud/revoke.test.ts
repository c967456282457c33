// @vitest-environment node
// Telling the service of a session signed out of without it, against a stand-in of its two auth
// requests: the session is held until the service has ended it, never dropped while it lives.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

type Answer = { status: number; body?: object } | "silent";
let script: Record<string, Answer[]> = {};
const seen: string[] = [];
let server: Server;
let revoke: typeof import("../../src/cloud/revoke");

beforeAll(async () => {
  server = createServer((req, res) => {
    const route = `${req.method} ${req.url?.split("?")[0]}`;
    const auth = req.headers.authorization ?? "";
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      seen.push(route === "POST /auth/v1/logout" ? `logout ${auth.replace("Bearer ", "")}` : `refresh ${JSON.parse(body).refresh_token}`);
      const a = script[route]?.shift() ?? { status: 500 };
      if (a === "silent") return;
      res.writeHead(a.status, { "content-type": "application/json" });
      res.end(a.body ? JSON.stringify(a.body) : "");
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const store = new Map<string, string>();
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, String(v)),
    removeItem: (k: string) => void store.delete(k),
  });
  vi.stubEnv("VITE_LUMIVARRENT_SUPABASE_URL", `http://127.0.0.1:${(server.address() as AddressInfo).port}`);
  vi.stubEnv("VITE_LUMIVARRENT_SUPABASE_KEY", "k".repeat(46));
  // Long enough for a loopback answer on a loaded machine, which can take more than a fifth of a
  // second, and short enough for the silent cases to end soon.
  (globalThis as { __lumiDeadlines?: object }).__lumiDeadlines = { request: 1500 };
  vi.resetModules();
  revoke = await import("../../src/cloud/revoke");
});
afterAll(async () => {
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  delete (globalThis as { __lumiDeadlines?: object }).__lumiDeadlines;
  server.closeAllConnections();
  await new Promise((done) => server.close(done));
});
beforeEach(() => {
  seen.length = 0;
  script = {};
});
// Nothing held: the run asks nothing and leaves no retry behind for the next case.
afterEach(async () => {
  localStorage.removeItem(revoke.REVOKE_KEY);
  await revoke.revokeHeld();
});

const now = () => Math.floor(Date.now() / 1000);
const fresh = { accessToken: "a1", refreshToken: "r1", expiresAt: now() + 3600 };
const expired = { ...fresh, expiresAt: now() - 60 };
const rotated = { status: 200, body: { access_token: "a2", refresh_token: "r2", expires_at: now() + 3600 } };
const left = () => revoke.heldSessions().map((s) => s.refreshToken);

describe("a session signed out of without the service", () => {
  it.each<[string, typeof fresh, Record<string, Answer[]>, string[], string[]]>([
    ["ended by its logout", fresh, { "POST /auth/v1/logout": [{ status: 204 }] }, ["logout a1"], []],
    ["already gone on the service", fresh, { "POST /auth/v1/logout": [{ status: 403, body: { error_code: "session_not_found" } }] }, ["logout a1"], []],
    ["held while the service fails", fresh, { "POST /auth/v1/logout": [{ status: 503 }] }, ["logout a1"], ["r1"]],
    ["held while the service is silent", fresh, { "POST /auth/v1/logout": ["silent"] }, ["logout a1"], ["r1"]],
    // The access token is past its time: the refresh token gets one that can end the session.
    ["ended through a refresh", expired, { "POST /auth/v1/token": [rotated], "POST /auth/v1/logout": [{ status: 204 }] }, ["refresh r1", "logout a2"], []],
    ["refused a refresh: over already", expired, { "POST /auth/v1/token": [{ status: 400, body: { error_code: "refresh_token_not_found" } }] }, ["refresh r1"], []],
    ["refreshed, its logout unanswered: the new tokens stand in", expired, { "POST /auth/v1/token": [rotated], "POST /auth/v1/logout": ["silent"] }, ["refresh r1", "logout a2"], ["r2"]],
    ["an access token the logout does not take", fresh, { "POST /auth/v1/logout": [{ status: 403, body: { error_code: "bad_jwt" } }, { status: 204 }], "POST /auth/v1/token": [rotated] }, ["logout a1", "refresh r1", "logout a2"], []],
  ])("%s", async (_n, session, answers, requests, held) => {
    script = answers;
    expect(revoke.holdForRevoking(session)).toBe(true);
    await revoke.revokeHeld();
    expect(seen).toEqual(requests);
    expect(left()).toEqual(held);
  });
});
