import { beforeEach, describe, expect, it, vi } from "vitest";

// The account and sync layers as doubles: the handler's own decisions are under test.
const calls: string[] = [];
let watcher: ((s: unknown) => void) | null = null;
let stored: unknown = null;
let mergeAnswer = { ok: true };
vi.mock("../../src/cloud/account", () => ({
  readSession: async () => stored,
  watchSession: (cb: (s: unknown) => void) => { watcher = cb; return () => { calls.push("unwatch"); watcher = null; }; },
  fetchProfile: async (id: string) => { calls.push(`profile ${id}`); return { id, username: null, createdAt: null }; },
}));
vi.mock("../../src/cloud/sync", () => ({
  initialSync: async (id: string) => { calls.push(`merge ${id}`); return mergeAnswer; },
  startAutoSync: (id: string) => calls.push(`start ${id}`),
  stopAutoSync: () => calls.push("stop"),
  noteSessionUser: () => {},
  setSyncStatusListener: (l: unknown) => calls.push(l ? "listen" : "unlisten"),
}));
const { startSessionHandling } = await import("../../src/cloud/session");

const session = (id: string) => ({ user: { id, email: `${id}@example.test` } });
const settle = () => new Promise((r) => setTimeout(r, 0));
const state = () => ({ setSession: vi.fn(), setProfile: vi.fn(), setSyncStatus: vi.fn() });

beforeEach(() => {
  calls.length = 0;
  stored = null;
  mergeAnswer = { ok: true };
});

describe("session handling", () => {
  it("the stored session arriving twice merges once; a token refresh reads the profile only", async () => {
    stored = session("a");
    const s = state();
    const stop = startSessionHandling(s);
    watcher!(session("a"));
    await settle();
    watcher!(session("a"));
    await settle();
    expect(calls).toEqual(["listen", "profile a", "profile a", "merge a", "start a", "profile a"]);
    stop();
    expect(calls.slice(-3)).toEqual(["unwatch", "unlisten", "stop"]);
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
    expect(calls.filter((c) => !c.startsWith("profile"))).toEqual(["listen", "merge a", "start a", "stop", "merge a", "start a"]);
  });

  it("another user without a sign-out between stops the first user's pushing before merging", async () => {
    startSessionHandling(state());
    await settle();
    watcher!(session("a"));
    await settle();
    watcher!(session("b"));
    await settle();
    expect(calls.filter((c) => !c.startsWith("profile"))).toEqual(["listen", "merge a", "start a", "stop", "merge b", "start b"]);
  });
});
