// The interface's one backend client. Auth only: no real-time channels, storage or functions.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { backendConfig } from "./config";

export const authStorageKey = "lumivarrent.auth.v1";

function makeClient(): SupabaseClient | null {
  if (!backendConfig) return null;
  return createClient(backendConfig.url, backendConfig.key, {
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
