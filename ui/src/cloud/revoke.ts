// Sessions this device signed out of whose end the service has not confirmed yet. Sign-out ends
// the session here at once, network or not; its tokens are kept here only to tell the service,
// which is asked when it can be reached (at once, at each start, when the network comes back,
// and again after a while), and they are never used for anything else.
import { deadlineFetch } from "./deadline";
import { backendConfig } from "./config";

export const REVOKE_KEY = "lumivarrent.signedout.v1";

export interface HeldSession { accessToken: string; refreshToken: string; expiresAt: number | null }

const retryFirstMs = 2000;
const retryMaxMs = 60_000;
// An access token this close to its end is not sent: it may expire on the way.
const expiryMarginMs = 30_000;

function readHeld(): HeldSession[] {
  try {
    const v = JSON.parse(globalThis.localStorage?.getItem(REVOKE_KEY) ?? "[]") as unknown;
    return Array.isArray(v) ? v.filter((s): s is HeldSession => !!s && typeof s.accessToken === "string" && typeof s.refreshToken === "string") : [];
  } catch {
    return [];
  }
}

function writeHeld(held: HeldSession[]): boolean {
  try {
    if (held.length === 0) globalThis.localStorage.removeItem(REVOKE_KEY);
    else globalThis.localStorage.setItem(REVOKE_KEY, JSON.stringify(held));
    return true;
  } catch {
    return false;
  }
}

// The session the client library stores, as its tokens; none when there is none.
export function storedSession(key: string): HeldSession | null {
  try {
    const s = JSON.parse(globalThis.localStorage?.getItem(key) ?? "null") as { access_token?: unknown; refresh_token?: unknown; expires_at?: unknown } | null;
    if (!s || typeof s.access_token !== "string" || typeof s.refresh_token !== "string") return null;
    return { accessToken: s.access_token, refreshToken: s.refresh_token, expiresAt: typeof s.expires_at === "number" ? s.expires_at : null };
  } catch {
    return null;
  }
}

// False when storage refused it: the service can then be told only now.
export function holdForRevoking(session: HeldSession): boolean {
  const held = readHeld().filter((s) => s.refreshToken !== session.refreshToken);
  return writeHeld([...held, session]);
}

export const heldSessions = (): readonly HeldSession[] => readHeld();

function replaceHeld(old: HeldSession, next: HeldSession | null): void {
  const held = readHeld().filter((s) => s.refreshToken !== old.refreshToken);
  writeHeld(next ? [...held, next] : held);
}

// "done": the session is over on the service (now, or it was already). "later": no answer, or
// not one that settles it. With `next` the refresh went through and the new tokens stand in for
// the old ones until their logout is answered.
type Outcome = { done: true } | { done: false; next?: HeldSession };

async function send(path: string, init: RequestInit): Promise<Response | null> {
  if (!backendConfig) return null;
  try {
    return await deadlineFetch(`${backendConfig.url}/auth/v1/${path}`, {
      ...init,
      headers: { apikey: backendConfig.key, "content-type": "application/json", ...(init.headers as Record<string, string>) },
    });
  } catch {
    return null;
  }
}

async function errorCode(r: Response): Promise<string> {
  try {
    const body = (await r.json()) as { error_code?: unknown; code?: unknown };
    const code = body.error_code ?? body.code;
    return typeof code === "string" ? code : "";
  } catch {
    return "";
  }
}

// The logout of one session by its access token. Null: the token was not good for it (expired).
async function logout(accessToken: string): Promise<Outcome | null> {
  const r = await send("logout?scope=local", { method: "POST", headers: { authorization: `Bearer ${accessToken}` } });
  if (!r) return { done: false };
  if (r.ok || r.status === 404) return { done: true };
  if (r.status === 401 || r.status === 403) return (await errorCode(r)) === "session_not_found" ? { done: true } : null;
  return { done: false };
}

async function revokeOne(s: HeldSession): Promise<Outcome> {
  const fresh = s.expiresAt === null || s.expiresAt * 1000 - Date.now() > expiryMarginMs;
  if (fresh) {
    const out = await logout(s.accessToken);
    if (out) return out;
  }
  // The access token is past its use: the refresh token is spent once more, for a token that
  // can end the session. A refresh the service refuses means the session is over already.
  const r = await send("token?grant_type=refresh_token", { method: "POST", body: JSON.stringify({ refresh_token: s.refreshToken }) });
  if (!r) return { done: false };
  if (r.status >= 400 && r.status < 500 && r.status !== 408 && r.status !== 429) return { done: true };
  if (!r.ok) return { done: false };
  let next: HeldSession;
  try {
    const b = (await r.json()) as { access_token: string; refresh_token: string; expires_at?: number };
    next = { accessToken: b.access_token, refreshToken: b.refresh_token, expiresAt: typeof b.expires_at === "number" ? b.expires_at : null };
  } catch {
    return { done: false };
  }
  const out = await logout(next.accessToken);
  return out?.done ? out : { done: false, next };
}

let running: Promise<void> | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let retryMs = 0;

// Tells the service of every held session it can be told of now; those it could not be told of
// are tried again after 2 s, doubling to a minute.
export function revokeHeld(): Promise<void> {
  if (running) return running;
  if (timer !== null) clearTimeout(timer);
  timer = null;
  running = (async () => {
    let left = 0;
    for (const s of readHeld()) {
      const out = await revokeOne(s);
      if (out.done) replaceHeld(s, null);
      else {
        left++;
        if (out.next) replaceHeld(s, out.next);
      }
    }
    retryMs = left === 0 ? 0 : retryMs === 0 ? retryFirstMs : Math.min(retryMs * 2, retryMaxMs);
    if (left > 0) timer = setTimeout(() => void revokeHeld(), retryMs);
  })().finally(() => {
    running = null;
  });
  return running;
}

let watching = false;
// At start: the sessions held from before are told of, and again whenever the network comes back.
export function startRevoking(): void {
  if (!watching && typeof globalThis.addEventListener === "function") {
    watching = true;
    globalThis.addEventListener("online", () => void revokeHeld());
  }
  if (readHeld().length > 0) void revokeHeld();
}
