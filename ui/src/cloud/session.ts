// The interface's session handling: every session report (the stored one at start and each
// change) goes to one handler, which merges the vault once per new user and reads the profile
// beside it.
import { authStorageKey, setRefreshRefusedListener } from "./client";
import { fetchProfile, readSession, signOutWasAsked, watchSession, type Session, type UserProfile } from "./account";
import { startRevoking } from "./revoke";
import { initialSync, noteSessionUser, setSyncStatusListener, startAutoSync, stopAutoSync, type SyncStatus } from "./sync";

export interface SessionState {
  setSession(session: Session | null): void;
  setProfile(profile: UserProfile | null): void;
  setSyncStatus(status: SyncStatus, message: string | null): void;
  // The service ended this device's session (its refresh was refused), here or while closed.
  signedOutByService?(): void;
}

export const sessionTexts = {
  endedByService: "You were signed out. Sign in again to keep syncing.",
};

// The account this device was signed in to when last seen, kept across restarts, so that a
// session the service ended while the window was closed is told about too.
export const SIGNED_IN_KEY = "lumivarrent.account.v1";

function remembered(): string | null {
  try {
    return globalThis.localStorage?.getItem(SIGNED_IN_KEY) ?? null;
  } catch {
    return null;
  }
}

function remember(userId: string | null): void {
  try {
    if (userId === null) globalThis.localStorage?.removeItem(SIGNED_IN_KEY);
    else if (remembered() !== userId) globalThis.localStorage?.setItem(SIGNED_IN_KEY, userId);
  } catch {
    // Without storage only the message after a restart is lost.
  }
}

// The library removes its stored session only when the service refused it; one it could not
// refresh for want of network stays, and is no sign-out.
function sessionRemoved(): boolean {
  try {
    return globalThis.localStorage?.getItem(authStorageKey) === null;
  } catch {
    return false;
  }
}

// Ends on the device the session whose refresh token the service refused, unless another tab has
// since replaced it. Answers whether there was one to end.
function dropRefusedSession(refreshToken: string): boolean {
  try {
    const stored = globalThis.localStorage?.getItem(authStorageKey);
    if (!stored || (JSON.parse(stored) as { refresh_token?: unknown }).refresh_token !== refreshToken) return false;
    for (const key of [authStorageKey, `${authStorageKey}-user`, `${authStorageKey}-code-verifier`]) globalThis.localStorage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

// Answers the function that ends it all: the handler, the subscription, the status listener and
// automatic pushing.
export function startSessionHandling(state: SessionState): () => void {
  let gone = false;
  let mergedLast: string | null = null;
  let latestUser: string | null = null;
  setSyncStatusListener((status, message) => {
    if (!gone) state.setSyncStatus(status, message);
  });

  const merge = async (userId: string) => {
    mergedLast = userId;
    await initialSync(userId);
    // A merge that failed is retried by automatic sync, with its backoff, while the session lasts.
    if (!gone && mergedLast === userId) startAutoSync(userId);
  };

  const handle = async (session: Session | null) => {
    if (gone) return;
    const userId = session?.user?.id ?? null;
    latestUser = userId;
    noteSessionUser(userId);
    // Until this session's first merge has ended the status is "syncing", never "Synced".
    if (userId !== null && mergedLast !== userId) state.setSyncStatus("syncing", null);
    state.setSession(session);
    // Another user without a sign-out between: the old user's pushing ends before anything else.
    if (mergedLast !== null && mergedLast !== userId) {
      mergedLast = null;
      stopAutoSync();
    }
    if (userId === null) {
      state.setProfile(null);
      const asked = signOutWasAsked();
      if (remembered() !== null && sessionRemoved()) {
        remember(null);
        if (!asked) state.signedOutByService?.();
      }
      return;
    }
    remember(userId);
    // The profile read (which the library retries while the service fails) does not hold the merge back.
    const merging = mergedLast === userId ? null : merge(userId);
    const profile = await fetchProfile(userId);
    if (!gone && latestUser === userId) state.setProfile(profile);
    await merging;
  };

  // Sessions signed out of while the service could not be told are ended there now.
  startRevoking();
  void readSession().then(handle);
  const unwatch = watchSession((session) => void handle(session));
  // The library would go on for up to a minute with a session the service ended, pushing
  // without an access token and telling no one.
  setRefreshRefusedListener((refreshToken) => {
    if (dropRefusedSession(refreshToken)) void handle(null);
  });
  return () => {
    gone = true;
    setRefreshRefusedListener(null);
    unwatch();
    setSyncStatusListener(null);
    stopAutoSync();
  };
}
