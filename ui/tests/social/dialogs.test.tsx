import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, filterValue, type FakeBackend, type FakeRequest } from "../helpers/fake-backend";
import { loadCoreForTests } from "../helpers/core";

import { setCloudClientForTests } from "../../src/cloud/client";

const current = {
  get fb(): FakeBackend | null { return this._fb; },
  set fb(fb: FakeBackend | null) { this._fb = fb; setCloudClientForTests(fb ? fb.client : undefined); },
  _fb: null as FakeBackend | null,
};

import { SocialDialog, searchDebounceMs, type SocialAccount } from "../../src/social/SocialDialog";
import { ProposeTradeDialog, vaultRetryMs } from "../../src/social/ProposeTradeDialog";
import { notSyncedYet } from "../../src/social/data";
import { socialTexts } from "../../src/social/texts";
import type { VaultEntry } from "../../src/vault/types";
import { networkTexts } from "../../src/common/network";

beforeAll(loadCoreForTests);

const ME = "55555555-0000-0000-0000-000000000000";
const MISTY = "99999999-0000-0000-0000-000000000000";
const BROCK = "11111111-0000-0000-0000-000000000000";

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "debug").mockImplementation(() => {});
});
afterEach(() => {
  render(null, root);
  root.remove();
  current.fb = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const all = (sel: string) => [...root.querySelectorAll<HTMLElement>(sel)];
const q = (sel: string) => root.querySelector<HTMLElement>(sel);
const button = (text: string) => all("button").find((b) => b.textContent?.trim() === text);
const texts = (sel: string) => all(sel).map((e) => e.textContent?.trim());
const type = (input: HTMLInputElement, value: string) => {
  input.value = value;
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
const settle = async (ms = 0) => {
  await act(async () => { await vi.advanceTimersByTimeAsync(ms); });
};

// Lets every pending answer run through (real timers).
const flush = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

const entry = (id: string, speciesId: number, displayName: string, extra: Partial<VaultEntry> = {}) =>
  ({ id, boxId: "b", speciesId, displayName, nickname: "", isShiny: false, ...extra }) as VaultEntry;
const row = (e: VaultEntry) => ({ id: e.id, box_id: e.boxId, data: e });

function account(overrides: Partial<SocialAccount> = {}): SocialAccount {
  return {
    usernamePattern: /^[A-Za-z0-9_]{3,20}$/,
    setUsername: vi.fn(async (name: string) => ({ ok: true as const, username: name })),
    searchProfiles: vi.fn(async () => []),
    ...overrides,
  };
}

// Each entry's owner: the player's own ids start with "e-me", all others are Misty's.
interface World { friendships: any[]; trades: any[]; entries: VaultEntry[]; rpc?: (r: FakeRequest) => any; down?: boolean }
const ownerOf = (e: VaultEntry) => (e.id.startsWith("e-me") ? ME : MISTY);
// How the client reports a request that got no answer.
const unanswered = { error: { message: "TypeError: Load failed" }, status: 0 };

function backend(world: World) {
  current.fb = fakeBackend(ME, (r) => {
    if (world.down) return unanswered;
    if (r.op === "rpc") return world.rpc?.(r);
    if (r.table === "friendships" && r.op === "select") {
      const column = filterValue(r, "eq", "user_a") ? "user_a" : "user_b";
      return { data: world.friendships.filter((f) => f[column] === ME) };
    }
    if (r.table === "friendships" && r.op === "delete") {
      world.friendships = world.friendships.filter((f) => f.id !== filterValue(r, "eq", "id"));
      return { data: [{ id: "x" }] };
    }
    if (r.table === "profiles") return { data: [{ id: MISTY, username: "misty" }, { id: BROCK, username: "brock" }] };
    if (r.table === "trades" && r.op === "select") return { data: world.trades };
    if (r.table === "vault_entries") return { data: world.entries.map((e) => ({ ...row(e), user_id: ownerOf(e) })) };
  });
  return current.fb;
}

async function mountSocial(fx: Partial<Parameters<typeof SocialDialog>[0]> = {}) {
  const props = {
    profile: { id: ME, username: "ash" },
    account: account(),
    ask: vi.fn(async () => true),
    onClose: vi.fn(),
    onProfileChanged: vi.fn(),
    onTradeAccepted: vi.fn(),
    onProposeTrade: vi.fn(),
    ...fx,
  };
  await act(() => render(<SocialDialog {...props} />, root));
  return props;
}

describe("the social dialog", () => {
  beforeEach(() => { vi.useFakeTimers({ shouldAdvanceTime: false }); });

  it("searches once, 300 ms after the last keystroke, and drops an answer for an older text", async () => {
    backend({ friendships: [{ id: "f1", status: "accepted", user_a: ME, user_b: MISTY, requester_id: ME }], trades: [], entries: [] });
    const answers: Record<string, (v: any) => void> = {};
    const searchProfiles = vi.fn((text: string) => new Promise<any>((resolve) => { answers[text] = resolve; }));
    await mountSocial({ account: account({ searchProfiles }) });
    await settle();
    const field = q(".lm-social-search") as HTMLInputElement;
    await act(() => type(field, "m"));
    await settle(searchDebounceMs);
    expect(searchProfiles).not.toHaveBeenCalled();
    await act(() => type(field, "mi"));
    expect(texts(".lm-social-body p")).toContain("Searching…");
    await settle(200);
    await act(() => type(field, "mis"));
    await settle(searchDebounceMs - 1);
    expect(searchProfiles).not.toHaveBeenCalled();
    await settle(1);
    expect(searchProfiles.mock.calls).toEqual([["mis"]]);
    // The text changes while "mis" is asked: its answer must not replace the newer search.
    await act(() => type(field, "mist"));
    await settle(searchDebounceMs);
    await act(async () => answers.mis([{ userId: BROCK, username: "brock_wrong" }]));
    expect(texts(".lm-social-row strong")).not.toContain("@brock_wrong");
    await act(async () => answers.mist([{ userId: MISTY, username: "misty" }, { userId: BROCK, username: "brock" }]));
    const found = all(".lm-social-section")[0];
    expect([...found.querySelectorAll(".lm-social-row")].map((r) => r.textContent)).toEqual(["@mistyAlready added", "@brockAdd Friend"]);
    await act(() => type(field, "zz"));
    await settle(searchDebounceMs);
    await act(async () => answers.zz([]));
    expect(texts(".lm-social-body p")).toContain("No players found.");
  });

  it("shows the request counts, asks before removing, and hands a friend to the proposal", async () => {
    const world: World = {
      friendships: [
        { id: "f1", status: "accepted", user_a: ME, user_b: MISTY, requester_id: ME },
        { id: "f2", status: "pending", user_a: BROCK, user_b: ME, requester_id: BROCK },
      ],
      trades: [
        { id: "t1", from_user: MISTY, to_user: ME, from_entry_id: "e-m", to_entry_id: "e-me", status: "pending", created_at: "2", completed_at: null },
        { id: "t0", from_user: ME, to_user: MISTY, from_entry_id: "e-me", to_entry_id: "gone", status: "failed", created_at: "1", completed_at: "1" },
      ],
      entries: [entry("e-m", 133, "Eevee"), entry("e-me", 25, "Pikachu", { isShiny: true })],
    };
    backend(world);
    const ask = vi.fn(async () => false);
    const props = await mountSocial({ ask });
    await settle();
    expect(texts('[role="tab"]')).toEqual(["Friends1", "Trades1"]);
    expect(texts(".lm-social-section h3")).toEqual(["Find players", "Incoming requests", "Friends (1)"]);
    await act(() => button("Remove")!.click());
    await settle();
    expect(ask).toHaveBeenCalledWith("Remove @misty from your friends list?");
    expect(current.fb!.requests.some((r) => r.op === "delete")).toBe(false);
    ask.mockResolvedValueOnce(true);
    await act(() => button("Remove")!.click());
    await settle();
    expect(world.friendships.map((f) => f.id)).toEqual(["f2"]);
    expect(texts(".lm-social-section h3")).toEqual(["Find players", "Incoming requests", "Friends (0)"]);

    world.friendships.push({ id: "f1", status: "accepted", user_a: ME, user_b: MISTY, requester_id: ME });
    render(null, root);
    await mountSocial(props);
    await settle();
    await act(() => button("Trade")!.click());
    expect(props.onClose).toHaveBeenCalled();
    expect(props.onProposeTrade).toHaveBeenCalledWith({ userId: MISTY, username: "misty" });
  });

  it("accepts an offer, reports the swap, and shows a refusal in the backend's words", async () => {
    const world: World = {
      friendships: [],
      trades: [{ id: "t1", from_user: MISTY, to_user: ME, from_entry_id: "e-m", to_entry_id: "e-me", status: "pending", created_at: "2", completed_at: null }],
      entries: [entry("e-m", 133, "Eevee"), entry("e-me", 25, "", { nickname: "Sparky" })],
      rpc: () => ({ data: true }),
    };
    backend(world);
    const props = await mountSocial();
    await settle();
    await act(() => all('[role="tab"]')[1].click());
    const card = q(".lm-social-trade")!;
    expect(card.querySelector(".lm-social-trade-header")!.textContent).toBe("@misty → youpending");
    expect([...card.querySelectorAll(".lm-social-trade-side")].map((s) => s.textContent)).toEqual(["They offerEevee", "You giveSparky"]);
    await act(() => button("Accept")!.click());
    await settle();
    expect(props.onTradeAccepted).toHaveBeenCalledWith(expect.objectContaining({ tradeId: "t1" }));

    world.rpc = () => ({ error: { message: "Trade is not pending." } });
    await act(() => all('[role="tab"]')[1].click());
    await act(() => button("Accept")!.click());
    await settle();
    expect(props.onTradeAccepted).toHaveBeenCalledTimes(1);
    expect(q(".lm-auth-error")!.textContent).toBe("Trade is not pending.");
  });

  it("while the service cannot be reached keeps the lists it read and says so; the first reading failing shows no empty lists", async () => {
    const offer = { id: "t1", from_user: MISTY, to_user: ME, from_entry_id: "e-m", to_entry_id: "e-me", status: "pending", created_at: "2", completed_at: null };
    const world: World = {
      friendships: [{ id: "f1", status: "accepted", user_a: ME, user_b: MISTY, requester_id: ME }],
      trades: [offer], entries: [entry("e-m", 133, "Eevee"), entry("e-me", 25, "Pikachu")], rpc: () => ({ data: true }),
    };
    backend(world);
    const onListsLoaded = vi.fn();
    const props = await mountSocial({ onListsLoaded });
    await settle();
    await act(() => all('[role="tab"]')[1].click());
    world.down = true;
    await act(() => button("Accept")!.click());
    await settle();
    expect(props.onTradeAccepted).not.toHaveBeenCalled();
    // Said once, in the words of what the player asked for, over the lists as they were.
    expect(texts(".lm-auth-error")).toEqual([networkTexts.unreachableTryAgain]);
    expect(texts(".lm-social-trade-side")).toEqual(["They offerEevee", "You givePikachu"]);
    expect(texts('[role="tab"]')).toEqual(["Friends", "Trades1"]);
    expect(onListsLoaded).toHaveBeenCalledTimes(1);
    const lastRead = onListsLoaded.mock.calls[0];

    // Opened again during the outage: what was read last, not "No active trades.".
    render(null, root);
    await mountSocial({ initialLists: { friendships: lastRead[0], trades: lastRead[1] } });
    await settle();
    await act(() => all('[role="tab"]')[1].click());
    expect(texts(".lm-social-trade-side")).toEqual(["They offerEevee", "You givePikachu"]);
    expect(texts(".lm-auth-error")).toEqual([networkTexts.unreachable]);
    // With nothing read before, it says nothing is there neither.
    render(null, root);
    await mountSocial();
    await settle();
    expect(texts(".lm-auth-error")).toEqual([networkTexts.unreachable]);
    expect(root.textContent).not.toContain("No friends yet");
    await act(() => all('[role="tab"]')[1].click());
    expect(root.textContent).not.toContain("No active trades.");
  });

  it("an offer whose creature is gone or changed says so instead of offering Accept; a failed trade says why", async () => {
    const pin = { ...entry("e-m", 120, "Staryu") };
    const world: World = {
      friendships: [],
      trades: [
        { id: "t3", from_user: MISTY, to_user: ME, from_entry_id: "e-gone", to_entry_id: "e-me", status: "pending", created_at: "3", completed_at: null, offered_data: { ...pin, id: "e-gone", displayName: "Horsea" } },
        { id: "t2", from_user: MISTY, to_user: ME, from_entry_id: "e-m", to_entry_id: "e-me", status: "pending", created_at: "2", completed_at: null, offered_data: pin },
        { id: "t1", from_user: ME, to_user: MISTY, from_entry_id: "e-me2", to_entry_id: "e-m", status: "failed", created_at: "1", completed_at: "1" },
      ],
      entries: [entry("e-m", 129, "Magikarp"), entry("e-me", 25, "Pikachu")],
      rpc: () => ({ data: false }),
    };
    backend(world);
    await mountSocial();
    await settle();
    await act(() => all('[role="tab"]')[1].click());
    const cards = all(".lm-social-trade");
    expect(cards.map((c) => c.querySelector(".lm-social-trade-note")?.textContent)).toEqual([
      "@misty's Horsea is no longer available.",
      "@misty's Staryu has changed since the offer.",
      "Not traded: Your Pokémon is no longer available.",
    ]);
    expect(cards.slice(0, 2).map((c) => [...c.querySelectorAll("button")].map((b) => b.textContent))).toEqual([["Decline"], ["Decline"]]);

    // The offered Staryu is back as it was offered, but the trade fails all the same (a race).
    world.entries[0] = entry("e-m", 120, "Staryu");
    render(null, root);
    await mountSocial();
    await settle();
    await act(() => all('[role="tab"]')[1].click());
    await act(() => all(".lm-social-trade")[1].querySelector<HTMLElement>(".lm-primary-action")!.click());
    await settle();
    expect(texts(".lm-auth-error")).toEqual([socialTexts.acceptFailed]);
  });

  it("shows the player's own username in the Friends tab", async () => {
    backend({ friendships: [], trades: [], entries: [] });
    await mountSocial({ profile: { id: ME, username: "ash_k" } });
    await settle();
    expect(q(".lm-social-self")!.textContent).toBe("Friends find you as @ash_k");
  });

  it("checks the username rule before asking, and shows the service's refusal", async () => {
    backend({ friendships: [], trades: [], entries: [] });
    const setUsername = vi.fn(async () => ({ ok: false as const, error: "That username is already taken." }));
    const props = await mountSocial({ profile: { id: ME, username: null }, account: account({ setUsername }) });
    await settle();
    expect(q(".lm-auth-info")!.textContent).toBe("Set a username above before sending or receiving friend requests.");
    expect((q(".lm-social-search") as HTMLInputElement).disabled).toBe(true);
    const name = q(".lm-social-username-input") as HTMLInputElement;
    for (const bad of ["ab", "has-hyphen", " ash "]) {
      await act(() => type(name, bad));
      await act(() => button("Save")!.click());
      expect(q("form .lm-auth-error")!.textContent).toBe("3-20 letters, numbers, or underscores.");
    }
    expect(setUsername).not.toHaveBeenCalled();
    await act(() => type(name, "ash_k"));
    await act(() => button("Save")!.click());
    await settle();
    expect(setUsername).toHaveBeenCalledWith("ash_k");
    expect(q("form .lm-auth-error")!.textContent).toBe("That username is already taken.");
    expect(props.onProfileChanged).not.toHaveBeenCalled();
    setUsername.mockResolvedValueOnce({ ok: true, username: "ash_k" } as never);
    await act(() => button("Save")!.click());
    await settle();
    expect(props.onProfileChanged).toHaveBeenCalledTimes(1);
  });
});

describe("the proposal dialog", () => {
  const mine = entry("mine", 25, "Pikachu");
  const friends = [{ userId: MISTY, username: "misty" }, { userId: BROCK, username: "brock" }];

  async function mountPropose(preselected: (typeof friends)[0] | null = friends[0]) {
    const props = { entry: mine, preselected, friends, onClose: vi.fn(), onSent: vi.fn() };
    await act(() => render(<ProposeTradeDialog {...props} />, root));
    return props;
  }

  it("shows the vault of the friend chosen last, whatever order the answers come in", async () => {
    const pending: Record<string, (v: any) => void> = {};
    current.fb = fakeBackend(ME, (r) => new Promise((resolve) => { pending[filterValue(r, "eq", "user_id") as string] = resolve; }));
    await mountPropose(null);
    await act(() => button("@misty")!.click());
    expect(q(".lm-modal-trade")!.textContent).toContain("Loading their vault…");
    await act(() => button("@brock")!.click());
    await act(async () => pending[BROCK]({ data: [row(entry("b1", 74, "Geodude")), row(entry("b2", 95, "", { nickname: "" }))] }));
    await flush();
    await act(async () => pending[MISTY]({ data: [row(entry("m1", 120, "Staryu"))] }));
    await flush();
    expect(texts(".lm-social-vault-tile")).toEqual(["Geodude", "Onix"]);
    expect(all(".lm-social-vault-tile")[1].title).toBe("Onix");
    expect(button("@brock")!.className).toContain("lm-social-friend-pick-active");
    const filter = q('.lm-modal-trade input[type="search"]') as HTMLInputElement;
    await act(() => type(filter, " ONI "));
    expect(texts(".lm-social-vault-tile")).toEqual(["Onix"]);
    await act(() => type(filter, "zzz"));
    expect(texts(".lm-modal-trade p")).toEqual(["No Pokémon match that filter."]);
  });

  it.each([
    ["a friend picked beforehand", friends[1], friends],
    ["the only friend", null, [friends[1]]],
  ] as const)("loads the vault of %s without a click on the friend", async (_, preselected, list) => {
    current.fb = fakeBackend(ME, (r) => (filterValue(r, "eq", "user_id") === BROCK ? { data: [row(entry("b1", 74, "Geodude"))] } : { data: [] }));
    await act(() => render(<ProposeTradeDialog entry={mine} preselected={preselected} friends={[...list]} onClose={vi.fn()} onSent={vi.fn()} />, root));
    await flush();
    expect(button("@brock")!.getAttribute("aria-pressed")).toBe("true");
    expect(texts(".lm-social-vault-tile")).toEqual(["Geodude"]);
  });

  it("picks the only friend when the friends list arrives after the dialog opened", async () => {
    current.fb = fakeBackend(ME, (r) => (filterValue(r, "eq", "user_id") === BROCK ? { data: [row(entry("b1", 74, "Geodude"))] } : { data: [] }));
    await act(() => render(<ProposeTradeDialog entry={mine} preselected={null} friends={[]} onClose={vi.fn()} onSent={vi.fn()} />, root));
    await act(() => render(<ProposeTradeDialog entry={mine} preselected={null} friends={[friends[1]]} onClose={vi.fn()} onSent={vi.fn()} />, root));
    await flush();
    expect(button("@brock")!.getAttribute("aria-pressed")).toBe("true");
    expect(texts(".lm-social-vault-tile")).toEqual(["Geodude"]);
  });

  it("with several friends and none picked beforehand, picks none and lists nobody's Pokémon", async () => {
    current.fb = fakeBackend(ME, () => ({ data: [] }));
    await mountPropose(null);
    await flush();
    expect(all(".lm-social-friend-pick").map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "false"]);
    expect(current.fb.requests).toEqual([]);
  });

  it("says the friend's vault could not be read, never that it is empty, and reads it again", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    let down = true;
    current.fb = fakeBackend(ME, () => (down ? unanswered : { data: [row(entry("m1", 120, "Staryu"))] }));
    await mountPropose();
    await settle();
    expect(texts(".lm-modal-trade .lm-auth-error")).toEqual([networkTexts.unreachable]);
    expect(root.textContent).not.toContain("Their vault is empty.");
    down = false;
    await settle(vaultRetryMs);
    expect(texts(".lm-social-vault-tile")).toEqual(["Staryu"]);
    expect(q(".lm-modal-trade .lm-auth-error")).toBeNull();
  });

  it("says an entry that has not synced yet cannot be offered, and stays open; a sent offer closes", async () => {
    let refuse = true;
    const fb = fakeBackend(ME, (r) => {
      if (r.table === "vault_entries" && filterValue(r, "eq", "user_id") === MISTY) return { data: [row(entry("m1", 120, "Staryu"))] };
      if (r.table === "vault_entries") return { data: [] };
      if (r.table === "trades") return refuse ? { error: { message: 'new row violates row-level security policy for table "trades"' } } : { data: { id: "t5" } };
    });
    current.fb = fb;
    const props = await mountPropose();
    await flush();
    await act(() => button("Staryu")!.click());
    expect(texts(".lm-social-trade-side")).toEqual(["You offerPikachu", "You receiveStaryu"]);
    await act(() => button("Send offer to @misty")!.click());
    await flush();
    expect(q(".lm-auth-error")!.textContent).toBe(notSyncedYet);
    expect(props.onClose).not.toHaveBeenCalled();
    refuse = false;
    await act(() => button("Send offer to @misty")!.click());
    await flush();
    expect(fb.requests.filter((r) => r.table === "trades").at(-1)!.values).toMatchObject({ to_user: MISTY, from_entry_id: "mine", to_entry_id: "m1" });
    expect(props.onSent).toHaveBeenCalledTimes(1);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });
});
