import { beforeEach, describe, expect, it, vi } from "vitest";
import { authStorageKey } from "../../src/cloud/client";

// The account and sync layers as doubles: the handler's own decisions are under test.
const calls: string[] = [];
let watcher: ((s: unknown) => void) | null = null;
let stored: unknown = null;
let mergeAnswer = { ok: true };
let profileGate: Promise<void> | null = null;
let ownSignOut = false;
vi.mock("../../src/cloud/account", () => ({
  readSession: async () => stored,
  watchSession: (cb: (s: unknown) => void) => { watcher = cb; return () => { calls.push("unwatch"); watcher = null; }; },
  fetchProfile: async (id: string) => {
    calls.push(`profile ${id}`);
    await profileGate;
    calls.push(`profile read ${id}`);
    return { id, username: null, createdAt: null };
  },
  signOutWasAsked: () => { const a = ownSignOut; ownSignOut = false; return a; },
}));
vi.mock("../../src/cloud/sync", () => ({
  initialSync: async (id: string) => { calls.push(`merge ${id}`); return mergeAnswer; },
  startAutoSync: (id: string) => calls.push(`start ${id}`),
  stopAutoSync: () => calls.push("stop"),
  noteSessionUser: () => {},
  setSyncStatusListener: (l: unknown) => calls.push(l ? "listen" : "unlisten"),
}));
const { sessionTexts, startSessionHandling } = await import("../../src/cloud/session");

const session = (id: string) => ({ user: { id, email: `${id}@example.test` } });
const settle = () => new Promise((r) => setTimeout(r, 0));
const state = () => {
  const s = {
    setSession: vi.fn((x: unknown) => calls.push(x ? "session" : "no session")),
    setProfile: vi.fn(),
    setSyncStatus: vi.fn((status: string) => calls.push(`status ${status}`)),
    signedOutByService: vi.fn(),
  };
  return s;
};
const ofMerge = (c: string) => !c.startsWith("profile") && !c.startsWith("status") && !c.includes("session");

beforeEach(() => {
  calls.length = 0;
  stored = null;
  mergeAnswer = { ok: true };
  profileGate = null;
  ownSignOut = false;
  localStorage.clear();
});

describe("session handling", () => {
  it("the stored session arriving twice merges once, beside the profile read; a token refresh reads the profile only", async () => {
    stored = session("a");
    const s = state();
    const stop = startSessionHandling(s);
    watcher!(session("a"));
    await settle();
    watcher!(session("a"));
    await settle();
    expect(calls.filter(ofMerge)).toEqual(["listen", "merge a", "start a"]);
    expect(calls.filter((c) => c.startsWith("profile read"))).toHaveLength(3);
    stop();
    expect(calls.slice(-3)).toEqual(["unwatch", "unlisten", "stop"]);
  });

  it("a new user's status is syncing before the session shows, and the merge does not wait for the profile", async () => {
    let open!: () => void;
    profileGate = new Promise((r) => (open = r));
    const s = state();
    startSessionHandling(s);
    await settle();
    watcher!(session("a"));
    await settle();
    // The profile read still waits (the library retries it while the service fails).
    expect(calls.slice(calls.indexOf("no session") + 1)).toEqual(["status syncing", "session", "merge a", "profile a", "start a"]);
    open();
    await settle();
    expect(s.setProfile).toHaveBeenCalledWith({ id: "a", username: null, createdAt: null });
    // A refresh of the same user's token sets no status of its own.
    watcher!(session("a"));
    await settle();
    expect(calls.filter((c) => c === "status syncing")).toHaveLength(1);
  });

  it("sign-out stops pushing and signing in again merges again; after a failed merge automatic sync still starts, to retry it", async () => {
    const s = state();
    startSessionHandling(s);
    await settle();
    watcher!(session("a"));
    await settle();
    watcher!(null);
    await settle();
    expect(s.setProfile).toHaveBeenLastCalledWith(null);
    mergeAnswer = { ok: false };
    watcher!(session("a"));
    await settle();
    watcher!(session("a"));
    await settle();
    expect(calls.filter(ofMerge)).toEqual(["listen", "merge a", "start a", "stop", "merge a", "start a"]);
  });

  it("another user without a sign-out between stops the first user's pushing before merging", async () => {
    startSessionHandling(state());
    await settle();
    watcher!(session("a"));
    await settle();
    watcher!(session("b"));
    await settle();
    expect(calls.filter(ofMerge)).toEqual(["listen", "merge a", "start a", "stop", "merge b", "start b"]);
  });

  // How the session ended: the library removed its stored session (the service refused it) or
  // kept it (it could not reach the service), and whether this device asked to sign out.
  it.each([
    ["the service refused the refresh: told once", true, false, true],
    ["this device signed out: not told", true, true, false],
    ["the refresh could not reach the service: not told", false, false, false],
  ])("a report without a session after %s", async (_name, removed, asked, told) => {
    const s = state();
    startSessionHandling(s);
    await settle();
    localStorage.setItem(authStorageKey, "{}");
    watcher!(session("a"));
    await settle();
    if (removed) localStorage.removeItem(authStorageKey);
    ownSignOut = asked;
    watcher!(null);
    await settle();
    watcher!(null);
    await settle();
    expect(s.signedOutByService).toHaveBeenCalledTimes(told ? 1 : 0);
  });

  it("a session the service ended while the window was closed is told at the next start", async () => {
    const first = state();
    const stop = startSessionHandling(first);
    await settle();
    watcher!(session("a"));
    await settle();
    stop();
    // Started again: the library found its session refused and removed it before reporting.
    const again = state();
    startSessionHandling(again);
    watcher!(null);
    await settle();
    expect(again.signedOutByService).toHaveBeenCalledTimes(1);
    expect(sessionTexts.endedByService).toBe("You were signed out. Sign in again to keep syncing.");
    // And only once: the start after that is an ordinary signed-out one.
    const third = state();
    startSessionHandling(third);
    watcher!(null);
    await settle();
    expect(third.signedOutByService).not.toHaveBeenCalled();
  });
});
