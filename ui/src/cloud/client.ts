// The interface's one backend client. Auth only: no real-time channels, storage or functions.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { NoAnswerInTime } from "../common/network";
import { backendConfig } from "./config";

export const authStorageKey = "lumivarrent.auth.v1";

// The answers by which the service says a refresh token's session is over.
const endedCodes = new Set(["refresh_token_not_found", "refresh_token_already_used", "session_not_found", "session_expired"]);
let refusedListener: ((refreshToken: string) => void) | null = null;

// Told the refresh token the service refused because it ended its session. The library keeps
// such a session while its access token lasts, and then for a minute more without one, and
// says nothing; the interface ends it at once.
export function setRefreshRefusedListener(callback: ((refreshToken: string) => void) | null): void {
  refusedListener = callback;
}

const urlOf = (input: RequestInfo | URL) => (typeof input === "string" ? input : input instanceof URL ? input.href : input.url);

function sentRefreshToken(input: RequestInfo | URL, init?: RequestInit): string | null {
  const url = urlOf(input);
  if (!url.includes("/auth/v1/token") || !url.includes("grant_type=refresh_token") || typeof init?.body !== "string") return null;
  try {
    const token = (JSON.parse(init.body) as { refresh_token?: unknown }).refresh_token;
    return typeof token === "string" ? token : null;
  } catch {
    return null;
  }
}

// How long a request may go unanswered before it counts as a service that cannot be reached:
// a stalled proxy or a frozen service takes the connection and never answers. A page of the
// vault's creatures may be large on a slow line; the check before a removal is waited for by a
// player. Tests set shorter ones on the page (`__lumiDeadlines`).
export const deadlines = { request: 15_000, largeRead: 45_000, tradeCheck: 3_000 };
export type DeadlineKind = keyof typeof deadlines;

export function deadlineOf(kind: DeadlineKind): number {
  const set = (globalThis as { __lumiDeadlines?: Partial<Record<DeadlineKind, unknown>> }).__lumiDeadlines?.[kind];
  return typeof set === "number" && set > 0 ? set : deadlines[kind];
}

// A signal that aborts after the deadline, with the error a late answer is taken for.
export function deadlineSignal(ms: number): AbortSignal {
  const controller = new AbortController();
  setTimeout(() => controller.abort(new NoAnswerInTime()), ms);
  return controller.signal;
}

const isLargeRead = (input: RequestInfo | URL, init?: RequestInit) =>
  (init?.method ?? "GET").toUpperCase() === "GET" && /\/rest\/v1\/vault_entries(?:\?|$)/.test(urlOf(input));
// Statuses whose answer has no body to read.
const bodiless = new Set([101, 204, 205, 304]);

// fetch with a deadline over the whole exchange, the answer's body included (a service can stall
// after its headers too). Past it the request is aborted with `NoAnswerInTime`; whether a write
// took effect is then unknown, as with any answer lost on the way.
export async function deadlineFetch(input: RequestInfo | URL, init: RequestInit = {}, ms?: number): Promise<Response> {
  const limit = ms ?? deadlineOf(isLargeRead(input, init) ? "largeRead" : "request");
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new NoAnswerInTime()), limit);
  const outer = init.signal;
  const follow = () => controller.abort(outer?.reason);
  if (outer?.aborted) follow();
  else outer?.addEventListener("abort", follow, { once: true });
  try {
    const answer = await fetch(input, { ...init, signal: controller.signal });
    const method = (init.method ?? "GET").toUpperCase();
    const body = method === "HEAD" || bodiless.has(answer.status) ? null : await answer.arrayBuffer();
    return new Response(body, { status: answer.status, statusText: answer.statusText, headers: answer.headers });
  } finally {
    clearTimeout(timer);
    outer?.removeEventListener("abort", follow);
  }
}

const watchedFetch: typeof fetch = async (input, init) => {
  const answer = await deadlineFetch(input, init);
  const token = answer.status >= 400 && answer.status < 500 ? sentRefreshToken(input, init) : null;
  if (token !== null) {
    try {
      const body = (await answer.clone().json()) as { error_code?: unknown; code?: unknown };
      const code = body.error_code ?? body.code;
      if (typeof code === "string" && endedCodes.has(code)) refusedListener?.(token);
    } catch {
      // An answer that is not the service's own says nothing about the session.
    }
  }
  return answer;
};

function makeClient(): SupabaseClient | null {
  if (!backendConfig) return null;
  return createClient(backendConfig.url, backendConfig.key, {
    global: { fetch: watchedFetch },
    auth: {
      persistSession: true,
      storageKey: authStorageKey,
      storage: typeof localStorage === "undefined" ? undefined : localStorage,
      autoRefreshToken: true,
      // E-mail links are never handled by the page itself.
      detectSessionInUrl: false,
    },
  });
}

// None when the build names no backend: account, sync and social features stay hidden.
export const backendClient: SupabaseClient | null = makeClient();

// Tests hand in a client of their own (or none); the page always uses the build's one.
let clientOverride: SupabaseClient | null | undefined;
export function setCloudClientForTests(client: SupabaseClient | null | undefined): void {
  clientOverride = client;
}
export function cloudClient(): SupabaseClient | null {
  return clientOverride !== undefined ? clientOverride : backendClient;
}
