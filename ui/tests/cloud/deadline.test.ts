// @vitest-environment node
// Requests to a service that takes the connection and never answers, through the real client
// library: each ends at its deadline, once (no retries of the library's own), as a service that
// cannot be reached.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { createClient } from "@supabase/supabase-js";
import { setCloudClientForTests } from "../../src/cloud/client";
import { deadlineFetch, deadlineSignal } from "../../src/cloud/deadline";
import { signInWithEmail } from "../../src/cloud/account";
import { failureText, networkTexts } from "../../src/common/network";

let server: Server;
let url = "";
const seen: string[] = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    req.resume();
    // Headers, then nothing more: a service that stalls after starting its answer.
    if (req.url?.includes("half")) {
      res.writeHead(200, { "content-type": "application/json" });
      res.write("[");
    }
    // Every other request is taken and never answered.
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(async () => {
  server.closeAllConnections();
  await new Promise((done) => server.close(done));
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  seen.length = 0;
  setCloudClientForTests(undefined);
  delete (globalThis as { __lumiDeadlines?: object }).__lumiDeadlines;
});

class NoWebSocket {}
// WebKit rejects an aborted fetch, and a body read it cut, with an AbortError of its own
// ("Fetch is aborted"), not with the reason the abort was given.
const engineAbort = () => new DOMException("Fetch is aborted", "AbortError");
const nodeFetch = globalThis.fetch;
const webkitFetch: typeof fetch = async (input, init) => {
  let answer: Response;
  try {
    answer = await nodeFetch(input, init);
  } catch {
    throw engineAbort();
  }
  const read = answer.arrayBuffer.bind(answer);
  answer.arrayBuffer = () => read().catch(() => { throw engineAbort(); });
  return answer;
};
const engines: [string, typeof fetch][] = [["an engine that passes the abort's reason", nodeFetch], ["WebKit", webkitFetch]];

describe.each(engines)("a service that never answers, in %s", (_engine, engineFetch) => {
  const stalled = () => {
    vi.stubGlobal("fetch", engineFetch);
    return createClient(url, "k".repeat(46), {
      global: { fetch: (input, init) => deadlineFetch(input, init, 150) },
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: NoWebSocket as never },
    });
  };
  it.each([
    ["a read", () => stalled().from("stalled").select("id")],
    ["a read whose answer stops after its headers", () => stalled().from("half").select("id")],
    ["a write", () => stalled().from("stalled").upsert({ id: "x" }, { onConflict: "id" })],
    ["a delete", () => stalled().from("stalled").delete().eq("id", "x")],
    // A caller's own deadline on the request (the check before a removal).
    ["a read with a deadline of its caller's", () => stalled().from("stalled").select("id").abortSignal(deadlineSignal(100))],
  ])("%s ends at its deadline, sent once, as a server that cannot be reached", async (_n, run) => {
    const r = await run();
    expect(r.status).toBe(0);
    expect(r.error).not.toBeNull();
    expect(r.error!.message).not.toMatch(/abort/i);
    expect(failureText(r.error!.message, r.status)).toBe(networkTexts.unreachable);
    expect(seen).toHaveLength(1);
  });

  it("the sign-in answers in the dialog's words", async () => {
    // The library logs the failed request itself.
    vi.spyOn(console, "error").mockImplementation(() => {});
    setCloudClientForTests(stalled());
    expect(await signInWithEmail("ash@example.test", "pikachu1")).toEqual({ error: networkTexts.unreachableTryAgain });
    expect(seen).toEqual(["POST /auth/v1/token?grant_type=password"]);
  });

  it("a request its caller aborted keeps the engine's own error", async () => {
    vi.stubGlobal("fetch", engineFetch);
    const caller = new AbortController();
    const pending = deadlineFetch(`${url}/stalled`, { signal: caller.signal }, 5_000);
    setTimeout(() => caller.abort(), 50);
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("deadlines", () => {
  it("a deadline set on the page is the one used", async () => {
    (globalThis as { __lumiDeadlines?: object }).__lumiDeadlines = { request: 100 };
    await expect(deadlineFetch(`${url}/stalled`)).rejects.toMatchObject({ name: "TimeoutError" });
  });
});
