// The interface's session handling: every session report (the stored one at start and each
// change) goes to one handler, which reads the profile and merges the vault once per new user.
import { fetchProfile, readSession, watchSession, type Session, type UserProfile } from "./account";
import { initialSync, noteSessionUser, setSyncStatusListener, startAutoSync, stopAutoSync, type SyncStatus } from "./sync";

export interface SessionState {
  setSession(session: Session | null): void;
  setProfile(profile: UserProfile | null): void;
  setSyncStatus(status: SyncStatus, message: string | null): void;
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

  const handle = async (session: Session | null) => {
    if (gone) return;
    const userId = session?.user?.id ?? null;
    latestUser = userId;
    noteSessionUser(userId);
    state.setSession(session);
    // Another user without a sign-out between: the old user's pushing ends before anything else.
    if (mergedLast !== null && mergedLast !== userId) {
      mergedLast = null;
      stopAutoSync();
    }
    if (userId === null) {
      state.setProfile(null);
      return;
    }
    const profile = await fetchProfile(userId);
    if (gone || latestUser !== userId) return;
    state.setProfile(profile);
    if (mergedLast === userId) return;
    mergedLast = userId;
    await initialSync(userId);
    // A merge that failed is retried by automatic sync, with its backoff, while the session lasts.
    if (!gone && mergedLast === userId) startAutoSync(userId);
  };

  void readSession().then(handle);
  const unwatch = watchSession((session) => void handle(session));
  return () => {
    gone = true;
    unwatch();
    setSyncStatusListener(null);
    stopAutoSync();
  };
}
