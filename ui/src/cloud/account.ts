// Accounts and profiles over the one backend client. Every operation answers the service's own
// message as its error (a service it cannot reach in plain words); nothing here retries.
import type { Session, SupabaseClient } from "@supabase/supabase-js";
import { isUnreachable, networkTexts } from "../common/network";
import { authStorageKey, cloudClient as accountClient } from "./client";
import { holdForRevoking, revokeHeld, storedSession } from "./revoke";

export type { Session };
export type AuthMode = "signin" | "signup" | "forgot";

export interface UserProfile { id: string; username: string | null; createdAt: string | null }
export interface PlayerSummary { userId: string; username: string }
export type AccountResult = { error?: string };
export type UsernameResult = { ok: true; username: string } | { ok: false; error: string };

export const usernamePattern = /^[A-Za-z0-9_]{3,20}$/;
export const accountTexts = {
  badUsername: "Username must be 3-20 letters, numbers, or underscores.",
  notSignedIn: "Not signed in.",
  usernameTaken: "That username is already taken.",
  noBackend: "Cloud accounts are not available in this build.",
};
const searchLimit = 20;


function messageOf(err: unknown): string {
  if (err && typeof err === "object" && "message" in err) return String((err as { message: unknown }).message);
  return String(err);
}

function unreachable(err: unknown): boolean {
  const status = err && typeof err === "object" && "status" in err ? (err as { status: unknown }).status : undefined;
  return isUnreachable(messageOf(err), typeof status === "number" ? status : undefined);
}

// The text a player reads for a failure of what they asked for.
const shownError = (err: unknown) => (unreachable(err) ? networkTexts.unreachableTryAgain : messageOf(err));

// Calls the client and turns a thrown failure (no network, a broken reply) into its message.
async function attempt(run: (c: SupabaseClient) => Promise<{ error: unknown }>): Promise<AccountResult> {
  const c = accountClient();
  if (!c) return { error: accountTexts.noBackend };
  try {
    const { error } = await run(c);
    return error ? { error: shownError(error) } : {};
  } catch (err) {
    return { error: shownError(err) };
  }
}

// Subscribes to session changes; the library reports the current session once soon after.
export function watchSession(callback: (session: Session | null) => void): () => void {
  const c = accountClient();
  if (!c) return () => {};
  const { data } = c.auth.onAuthStateChange((_event, session) => callback(session ?? null));
  return () => data.subscription.unsubscribe();
}

export async function readSession(): Promise<Session | null> {
  const c = accountClient();
  if (!c) return null;
  try {
    const { data } = await c.auth.getSession();
    return data.session ?? null;
  } catch {
    return null;
  }
}

export async function fetchProfile(userId: string): Promise<UserProfile | null> {
  const c = accountClient();
  if (!c) return null;
  try {
    const { data, error } = await c.from("profiles").select("id, username, created_at").eq("id", userId).maybeSingle();
    if (error) {
      console.warn("fetchProfile failed:", error.message);
      return null;
    }
    if (!data) return null;
    return { id: data.id, username: data.username ?? null, createdAt: data.created_at ?? null };
  } catch (err) {
    console.warn("fetchProfile failed:", messageOf(err));
    return null;
  }
}

// `signedIn`: the service confirms accounts without an e-mail and opened the session at once.
export async function signUpWithEmail(email: string, password: string): Promise<AccountResult & { signedIn?: true }> {
  let signedIn = false;
  const r = await attempt(async (c) => {
    const answer = await c.auth.signUp({ email, password });
    signedIn = !!answer.data?.session;
    return answer;
  });
  return r.error || !signedIn ? r : { signedIn: true };
}

export function signInWithEmail(email: string, password: string): Promise<AccountResult> {
  return attempt((c) => c.auth.signInWithPassword({ email, password }));
}

// Set while this device's own sign-out runs: the session report it causes is not one the
// service made.
let signOutAsked = false;

// Ends this device's session only: the account's other devices stay signed in. It ends here at
// once, whether or not the service can be reached: the session's tokens are taken out of the
// library's keeping (which then signs out without a request) and kept only to tell the service,
// now or when it can be reached.
export async function signOutUser(): Promise<AccountResult> {
  const c = accountClient();
  if (!c) return { error: accountTexts.noBackend };
  signOutAsked = true;
  const held = storedSession(authStorageKey);
  try {
    if (held && holdForRevoking(held)) globalThis.localStorage.removeItem(authStorageKey);
  } catch {
    // Storage that cannot be written leaves the library to sign out through the service.
  }
  const r = await attempt((c) => c.auth.signOut({ scope: "local" }));
  if (r.error) signOutAsked = false;
  else void revokeHeld();
  return r;
}

// Whether the session ended because this device signed out; asked once per report without one.
export function signOutWasAsked(): boolean {
  const asked = signOutAsked;
  signOutAsked = false;
  return asked;
}

// No return address: the service's own setting decides where the link leads.
export function sendPasswordReset(email: string): Promise<AccountResult> {
  return attempt((c) => c.auth.resetPasswordForEmail(email));
}

async function currentUserId(c: SupabaseClient): Promise<string | null> {
  return (await whoAsks(c)).userId;
}

// The signed-in user as the service confirms it; a failure to ask is not "signed out".
async function whoAsks(c: SupabaseClient): Promise<{ userId: string | null; error?: unknown }> {
  const { data, error } = await c.auth.getUser();
  return error ? { userId: null, error } : { userId: data.user?.id ?? null };
}

export async function setUsername(wanted: string): Promise<UsernameResult> {
  const name = wanted.trim();
  if (!usernamePattern.test(name)) return { ok: false, error: accountTexts.badUsername };
  const c = accountClient();
  if (!c) return { ok: false, error: accountTexts.noBackend };
  try {
    const who = await whoAsks(c);
    if (!who.userId) return { ok: false, error: who.error !== undefined && unreachable(who.error) ? networkTexts.unreachableTryAgain : accountTexts.notSignedIn };
    const r = await c.from("profiles").update({ username: name }).eq("id", who.userId);
    if (r.error) {
      const taken = /duplicate key|unique constraint/i.test(r.error.message);
      return { ok: false, error: taken ? accountTexts.usernameTaken : shownError({ message: r.error.message, status: r.status }) };
    }
    return { ok: true, username: name };
  } catch (err) {
    return { ok: false, error: shownError(err) };
  }
}

// The service's pattern syntax: "%" and "_" are wildcards (escaped with "\"), and the REST layer
// also reads "*" as "%" with no way to escape it. No username holds "*", "%" or "\", so a text
// with a character outside the username alphabet can match no one and is not sent at all.
export function prefixPattern(text: string): string | null {
  if (!/^[A-Za-z0-9_]+$/.test(text)) return null;
  return text.replace(/[\\%_]/g, (ch) => "\\" + ch) + "%";
}

export async function searchProfiles(typed: string): Promise<PlayerSummary[]> {
  const text = typed.trim();
  if (text.length < 2) return [];
  const pattern = prefixPattern(text);
  const c = accountClient();
  if (pattern === null || !c) return [];
  try {
    const { data, error } = await c
      .from("profiles")
      .select("id, username")
      .not("username", "is", null)
      .ilike("username", pattern)
      .limit(searchLimit);
    if (error) {
      console.warn("searchProfiles error:", error.message);
      return [];
    }
    if (!data || data.length === 0) return [];
    const me = await currentUserId(c);
    return data
      .filter((row) => row.id !== me && typeof row.username === "string")
      .map((row) => ({ userId: row.id as string, username: row.username as string }));
  } catch (err) {
    console.warn("searchProfiles error:", messageOf(err));
    return [];
  }
}
