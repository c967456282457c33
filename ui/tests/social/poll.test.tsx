import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setCloudClientForTests } from "../../src/cloud/client";
import type { Session } from "../../src/cloud/account";
import { pollIntervalMs, useSocial, type SocialState } from "../../src/social/useSocial";
import { SocialDialog } from "../../src/social/SocialDialog";
import { fakeBackend, filterValue, type FakeBackend } from "../helpers/fake-backend";
import { loadCoreForTests } from "../helpers/core";

const ME = "55555555-0000-0000-0000-000000000000";
const MISTY = "99999999-0000-0000-0000-000000000000";

let root: HTMLElement;
let fb: FakeBackend;
let state: SocialState;
const showToast = vi.fn();
const reloadVault = vi.fn();

function Probe({ session }: { session: Session | null }) {
  state = useSocial(session, showToast, reloadVault);
  return null;
}
const session = (id: string) => ({ user: { id } }) as unknown as Session;
const show = (s: Session | null) => act(() => render(<Probe session={s} />, root));
const advance = (ms: number) => act(async () => { await vi.advanceTimersByTimeAsync(ms); });

beforeAll(loadCoreForTests);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "debug").mockImplementation(() => {});
  root = document.createElement("div");
  document.body.appendChild(root);
  fb = fakeBackend(ME, (r) => {
    if (r.table === "friendships") {
      return { data: r.filters[0][1] === "user_a" ? [{ id: "f1", status: "accepted", user_a: ME, user_b: MISTY, requester_id: ME }]
        : [{ id: "f2", status: "pending", user_a: "1", user_b: ME, requester_id: "1" }] };
    }
    if (r.table === "profiles") return { data: [{ id: MISTY, username: "misty" }] };
    // Two offers waiting, whose creatures are where they were offered.
    if (r.table === "trades") return { data: ["a", "b"].map((id) => ({ id, from_user: MISTY, to_user: ME, from_entry_id: id, to_entry_id: "mine" })), count: 2 };
    if (r.table === "vault_entries") return { data: [...["a", "b"].map((id) => ({ id, user_id: MISTY, data: {} })), { id: "mine", user_id: ME, data: {} }] };
  });
  setCloudClientForTests(fb.client);
});
afterEach(() => {
  render(null, root);
  root.remove();
  setCloudClientForTests(undefined);
  vi.useRealTimers();
  vi.restoreAllMocks();
  showToast.mockReset();
  reloadVault.mockReset();
});

describe("the poll", () => {
  it("reads the accepted friends and the count at sign-in and every 60 s, and holds nothing signed out", async () => {
    await show(session(ME));
    await advance(0);
    expect(state.friends).toEqual([{ userId: MISTY, username: "misty" }]);
    expect(state.pendingTradeCount).toBe(2);
    // Two halves of the friendships, their names, the offers and their creatures (the check for
    // trades completed elsewhere waits until automatic pushing runs, which it does not here).
    const perTick = fb.requests.length;
    expect(perTick).toBe(5);
    await advance(pollIntervalMs - 1);
    expect(fb.requests.length).toBe(perTick);
    await advance(1);
    expect(fb.requests.length).toBe(2 * perTick);

    // A refreshed session restarts the clock.
    await advance(pollIntervalMs / 2);
    await show(session(ME));
    await advance(0);
    expect(fb.requests.length).toBe(3 * perTick);
    await advance(pollIntervalMs / 2);
    expect(fb.requests.length).toBe(3 * perTick);

    await act(() => state.openFriends());
    await show(null);
    expect([state.friends, state.pendingTradeCount, state.friendsOpen]).toEqual([[], 0, false]);
    await advance(pollIntervalMs * 3);
    expect(fb.requests.length).toBe(3 * perTick);
  });

  it("a reading that gets no answer keeps the friends and the badge as last read", async () => {
    await show(session(ME));
    await advance(0);
    const handler = fb.handler;
    fb.handler = () => ({ error: { message: "TypeError: Failed to fetch" }, status: 0 });
    await advance(pollIntervalMs);
    expect([state.friends, state.pendingTradeCount]).toEqual([[{ userId: MISTY, username: "misty" }], 2]);
    fb.handler = handler;
    await advance(pollIntervalMs);
    expect(state.pendingTradeCount).toBe(2);
  });

  it("keeps the friend chosen in the Friends tab for the next Trade…, and forgets both on close", async () => {
    await show(session(ME));
    await act(() => state.proposeWith({ userId: MISTY, username: "misty" }));
    expect(showToast).toHaveBeenCalledWith({ kind: "info", message: "Pick a Pokémon from your vault to offer @misty." });
    await act(() => state.offerEntry("e1"));
    expect([state.tradeFromEntryId, state.tradeFriend?.username]).toEqual(["e1", "misty"]);
    await act(() => state.closeProposal());
    expect([state.tradeFromEntryId, state.tradeFriend]).toEqual([null, null]);
  });

  it("after an accepted trade re-reads the vault and says when the pull failed", async () => {
    await show(session(ME));
    // Automatic pushing is off in this test, so the pull answers "Not syncing".
    await act(() => state.tradeAccepted());
    expect(reloadVault).toHaveBeenCalled();
    expect(showToast).toHaveBeenCalledWith({ kind: "info", message: "Trade accepted, but cloud refresh failed." });
  });
});

describe("the open social dialog", () => {
  // The App's wiring of the dialog to the poll: the same props the App hands it.
  function Live({ session }: { session: Session }) {
    state = useSocial(session, showToast, reloadVault);
    return state.friendsOpen ? (
      <SocialDialog
        profile={{ id: ME, username: "ash" }}
        account={{ usernamePattern: /^\w{3,20}$/, setUsername: async (n) => ({ ok: true, username: n }), searchProfiles: async () => [] }}
        ask={async () => true}
        onClose={state.closeFriends}
        refreshEpoch={state.socialListsEpoch}
        onListsLoaded={state.socialListsLoaded}
        onProfileChanged={() => {}}
        onTradeAccepted={() => {}}
        onProposeTrade={() => {}}
      />
    ) : null;
  }
  const q = (sel: string) => root.querySelector<HTMLElement>(sel);
  const texts = (sel: string) => [...root.querySelectorAll<HTMLElement>(sel)].map((e) => e.textContent);
  const button = (text: string) => [...root.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === text)!;

  it("shows what the poll learns while it stays open, and the badge is always the Trades tab's count", async () => {
    // Misty has not answered the request yet; then she accepts it and offers a trade.
    const world = {
      friendship: { id: "f1", status: "pending", user_a: ME, user_b: MISTY, requester_id: ME },
      trades: [] as Record<string, unknown>[],
    };
    fb.handler = (r) => {
      if (r.table === "friendships") return { data: filterValue(r, "eq", "user_a") === ME ? [world.friendship] : [] };
      if (r.table === "profiles") return { data: [{ id: MISTY, username: "misty" }] };
      if (r.table === "trades" && r.op === "update") {
        const t = world.trades.find((x) => x.id === filterValue(r, "eq", "id"))!;
        Object.assign(t, r.values);
        return { data: [{ id: t.id }] };
      }
      if (r.table === "trades") {
        const shown = filterValue(r, "eq", "status") === "pending" ? world.trades.filter((t) => t.to_user === ME && t.status === "pending") : world.trades;
        return { data: shown, count: shown.length };
      }
      if (r.table === "vault_entries") return { data: [{ id: "a", user_id: MISTY, data: {} }, { id: "b", user_id: ME, data: {} }] };
    };
    await act(() => render(<Live session={session(ME)} />, root));
    await advance(0);
    await act(() => state.openFriends());
    await advance(0);
    expect(texts(".lm-social-section h3")).toEqual(["Find players", "Pending invites", "Friends (0)"]);
    // What the player types stays through the poll's reading.
    const search = q(".lm-social-search") as HTMLInputElement;
    await act(() => { search.value = "br"; search.dispatchEvent(new Event("input", { bubbles: true })); });

    world.friendship = { ...world.friendship, status: "accepted" };
    world.trades.push({ id: "t1", from_user: MISTY, to_user: ME, from_entry_id: "a", to_entry_id: "b", status: "pending", created_at: "1", completed_at: null });
    await advance(pollIntervalMs);
    await advance(0);
    expect(texts(".lm-social-section h3")).toEqual(["Find players", "Friends (1)"]);
    expect((q(".lm-social-search") as HTMLInputElement).value).toBe("br");
    expect(texts('[role="tab"]')).toEqual(["Friends", "Trades1"]);
    expect([state.pendingTradeCount, state.friends]).toEqual([1, [{ userId: MISTY, username: "misty" }]]);

    // Declining brings the badge down with the tab's count, while the dialog is still open.
    await act(() => button("Trades1").click());
    await act(() => button("Decline").click());
    await advance(0);
    expect(texts('[role="tab"]')).toEqual(["Friends", "Trades"]);
    expect(texts(".lm-social-section h3")).toEqual(["Active trades", "History"]);
    expect(state.pendingTradeCount).toBe(0);
    expect(state.friendsOpen).toBe(true);
  });
});
