// The interface's one backend client. Auth only: no real-time channels, storage or functions.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { backendConfig } from "./config";
import { deadlineFetch, urlOf } from "./deadline";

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
