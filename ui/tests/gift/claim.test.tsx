import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../src/app/App";
import { defaultPreferences, loadPreferences, loadVault, resetVaultStore, setVaultErrorReporter, VAULT_KEY, type Preferences } from "../../src/vault";
import { useMysteryGift, type MysteryGift } from "../../src/gift/useMysteryGift";
import { giftCooldownMs } from "../../src/gift/gift";
import { loadCoreForTests } from "../helpers/core";
import { freshStore, refuseKey, type TestStorage } from "../vault/fixtures";

beforeAll(loadCoreForTests);

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
  resetVaultStore();
  localStorage.clear();
  vi.useRealTimers();
});

const all = (sel: string) => [...root.querySelectorAll<HTMLElement>(sel)];
const q = (sel: string) => root.querySelector<HTMLElement>(sel);
const nav = (label: string) => all(".lm-nav-item").find((b) => b.querySelector(".lm-nav-label")?.textContent === label)!;
const button = (text: string) => all("button").find((b) => b.textContent?.trim() === text)!;

describe("claiming through the App", () => {
  it("shows the rolled level everywhere, starts the cooldown and keeps it after a reload", async () => {
    await act(() => render(<App />, root));
    expect(nav("Mystery Gift").querySelector(".lm-nav-badge-ready")!.textContent).toBe("Ready!");
    await act(() => nav("Mystery Gift").click());
    expect(q(".lm-modal-gift h2")!.textContent).toBe("A wild gift appeared!");
    const meta = q(".lm-gift-meta")!.textContent!;
    const level = Number(/^Lv (\d+) · #\d{4}$/.exec(meta)![1]);
    const name = q(".lm-gift-name")!.textContent!;
    await act(() => button("Claim gift").click());
    expect(q(".lm-modal-gift")).toBeNull();
    expect(q(".lm-toast")!.textContent).toMatch(new RegExp(`^(★ Shiny )?${name} added to your Gifts box!$`));
    expect(nav("Mystery Gift").querySelector(".lm-nav-count")!.textContent).toBe("30d 0h");
    expect(loadVault().boxes.map((b) => b.name)).toEqual(["Inbox", "Gifts"]);

    await act(() => nav("Vault").click());
    await act(() => all(".lm-vault-box-tab").find((t) => t.textContent?.includes("Gifts"))!.click());
    expect(q(".lm-slot-level")!.textContent).toBe(`Lv. ${level}`);
    expect(q(".lm-detail-note")!.textContent).toContain(`Lv. ${level}`);
    // Undo never takes the gift back.
    await act(() => { window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })); });
    expect(q(".lm-toast")!.textContent).toBe("Nothing to undo.");

    render(null, root);
    await act(() => render(<App />, root));
    await act(() => nav("Mystery Gift").click());
    expect(q(".lm-modal-gift h2")!.textContent).toBe("Already claimed");
    expect(q(".lm-gift-countdown")!.textContent).toMatch(/^(30d 0h|29d 23h)$/);
    expect(loadPreferences().lastGiftAt).toBeGreaterThan(0);
  });
});

function Harness({ deps, out }: { deps: Parameters<typeof useMysteryGift>[0]; out: { gift?: MysteryGift } }) {
  out.gift = useMysteryGift(deps);
  return null;
}

describe("the claim's effects", () => {
  let storage: TestStorage;
  beforeEach(() => {
    storage = freshStore();
    loadVault(); // the new vault is written before any write is refused
  });

  async function mount(prefs: Partial<Preferences> = {}) {
    const deps = {
      preferences: { ...defaultPreferences, ...prefs },
      updatePreferences: vi.fn(),
      entries: [],
      reloadVault: vi.fn(),
      showToast: vi.fn(),
      forgetUndoHistory: vi.fn(),
      random: () => 0.5,
    };
    const out: { gift?: MysteryGift } = {};
    await act(() => render(<Harness deps={deps} out={out} />, root));
    return { deps, out };
  }

  it("uses nothing up when the vault write fails", async () => {
    const reported: string[] = [];
    setVaultErrorReporter((m) => reported.push(m));
    const { deps, out } = await mount();
    await act(() => out.gift!.openMysteryGift());
    storage.refuse = refuseKey(VAULT_KEY);
    await act(() => out.gift!.claimMysteryGift());
    expect(reported).toEqual(["Vault storage is full — export your vault and delete old entries to free space."]);
    expect(deps.updatePreferences).not.toHaveBeenCalled();
    expect(deps.showToast).not.toHaveBeenCalled();
    expect(deps.forgetUndoHistory).not.toHaveBeenCalled();
    expect([out.gift!.giftOpen, out.gift!.giftRoll !== undefined]).toEqual([true, true]);

    storage.refuse = null;
    await act(() => out.gift!.claimMysteryGift());
    expect(deps.forgetUndoHistory).toHaveBeenCalledOnce();
    expect(deps.updatePreferences).toHaveBeenCalledWith({ lastGiftAt: expect.any(Number) });
    expect(deps.showToast).toHaveBeenCalledWith({ kind: "added", message: "Riolu added to your Gifts box!" });
    expect(out.gift!.giftOpen).toBe(false);
  });

  it("a duplicate still starts the cooldown; while cooling down nothing is rolled", async () => {
    const first = await mount();
    await act(() => first.out.gift!.openMysteryGift());
    await act(() => first.out.gift!.claimMysteryGift());
    await act(() => first.out.gift!.openMysteryGift());
    await act(() => first.out.gift!.claimMysteryGift());
    expect(loadVault().entries).toHaveLength(1);
    expect(first.deps.updatePreferences).toHaveBeenCalledTimes(2);

    const cooling = await mount({ lastGiftAt: Date.now() - giftCooldownMs + 60_000 });
    await act(() => cooling.out.gift!.openMysteryGift());
    expect([cooling.out.gift!.giftOpen, cooling.out.gift!.giftRoll, cooling.out.gift!.giftStatus.available]).toEqual([true, undefined, false]);
  });

  it("the one-minute clock turns the status to available", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const { out } = await mount({ lastGiftAt: Date.now() - giftCooldownMs + 30_000 });
    expect(out.gift!.giftStatus).toEqual({ available: false, msUntilNext: 30_000 });
    await act(() => { vi.advanceTimersByTime(60_000); });
    expect(out.gift!.giftStatus.available).toBe(true);
  });
});
