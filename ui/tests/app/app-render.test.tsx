import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { App } from "../../src/app/App";
import { ErrorBoundary } from "../../src/app/ErrorBoundary";
import { VAULT_KEY } from "../../src/vault/store";
import { loadCoreForTests } from "../helpers/core";

beforeAll(loadCoreForTests);

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
  localStorage.clear();
  vi.restoreAllMocks();
});

const texts = (sel: string) => [...root.querySelectorAll(sel)].map((e) => e.textContent);
const navButton = (label: string) =>
  [...root.querySelectorAll("button")].find((b) => b.querySelector(".lm-nav-label")?.textContent === label)!;

describe("App over a damaged stored vault", () => {
  it("renders every card, and mistyped fields read as missing", async () => {
    const base = { boxId: "b1", speciesId: 25, displayName: "Species #25" };
    localStorage.setItem(VAULT_KEY, JSON.stringify({
      version: 2,
      boxes: [{ id: "b1", name: { not: "a text" }, createdAt: 1 }, { id: "b2", name: "Second", createdAt: 2 }],
      entries: [
        { ...base, id: "a", addedAt: 3, source: { fileName: {}, gameName: 5, trainerName: "RED", trainerId: "7", slotType: "box", boxIndex: 0, slotId: {} } },
        { ...base, id: "b", addedAt: 2, speciesId: "25", moves: "Tackle", ivs: 5, evs: { hp: "1" }, source: "text" },
        { ...base, id: "c", addedAt: 1, speciesId: 25.5, moves: [null, 1, { id: "3" }], currentHp: 0, maxHp: null },
      ],
    }));
    vi.spyOn(console, "error").mockImplementation(() => {});
    root = document.createElement("div");
    document.body.appendChild(root);
    await act(() => render(<ErrorBoundary><App /></ErrorBoundary>, root));
    await act(() => navButton("Vault").click());

    // A box name that is not a text is shown as none.
    expect(texts(".lm-box-title")).toEqual(["Vault"]);
    expect(texts(".lm-vault-box-tab-name")).toEqual(["", "Second"]);
    const slots = [...root.querySelectorAll<HTMLElement>(".lm-slot")];
    expect(slots).toHaveLength(3);
    for (const slot of slots) {
      await act(() => slot.click());
      expect(root.querySelector(".lm-error-screen")).toBeNull();
    }
    await act(() => slots[0].click());
    const rows = texts(".lm-detail-card .lm-info-row");
    expect(rows).toEqual(expect.arrayContaining(["From Save--", "Game--", "TrainerRED", "Origin--", "ID No.--"]));
    expect(rows.join(" ")).not.toContain("[object Object]");
  });
});

describe("App over a vault of hundreds of boxes", () => {
  const boxCount = 300;
  const activeTab = () => root.querySelector(".lm-vault-box-tab-active .lm-vault-box-tab-name")?.textContent;
  const drawn = () => root.querySelectorAll(".lm-vault-box-tab").length;
  const key = (k: string) => act(() => { window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })); });
  const open = async () => {
    const boxes = Array.from({ length: boxCount }, (_, i) => ({ id: `b${i}`, name: `Box ${i + 1}`, createdAt: i }));
    const entries = boxes.map((b, i) => ({ id: `e${i}`, boxId: b.id, speciesId: 1 + (i % 151), displayName: `MON${i}`, addedAt: i }));
    localStorage.setItem(VAULT_KEY, JSON.stringify({ version: 2, boxes, entries }));
    root = document.createElement("div");
    document.body.appendChild(root);
    await act(() => render(<App />, root));
    await act(() => navButton("Vault").click());
  };

  // Without layout the row draws its first tabs; the tabs it leaves out stand in a spacer.
  it("draws the first tabs and always the current box's, in box order, with one spacer for the rest", async () => {
    await open();
    expect(activeTab()).toBe("Box 1");
    expect(drawn()).toBeLessThan(100);
    expect(texts(".lm-vault-box-tab-name").slice(0, 3)).toEqual(["Box 1", "Box 2", "Box 3"]);
    expect(root.querySelectorAll(".lm-vault-box-tabs-space")).toHaveLength(1);
    // "[" from the first box goes to the last: its tab is drawn after a spacer, and current.
    await key("[");
    expect(activeTab()).toBe(`Box ${boxCount}`);
    expect(texts(".lm-box-title")).toEqual([`Box ${boxCount}`]);
    expect(texts(".lm-vault-box-tab-name").at(-1)).toBe(`Box ${boxCount}`);
    expect(drawn()).toBeLessThan(100);
    expect(root.querySelector(".lm-vault-box-tabs")!.lastElementChild!.classList.contains("lm-vault-box-tab-active")).toBe(true);
    await key("]");
    expect(activeTab()).toBe("Box 1");
    expect(texts(".lm-vault-box-tab-count").every((n) => n === "1")).toBe(true);
  });
});

describe("App's vault view laid out ahead", () => {
  it("lays out the vault's first box once, hidden, while the start view shows, and leaves nothing of it behind", async () => {
    const entries = ["Garchomp", "サーフゴー", "Sprigatito"].map((displayName, i) => ({ id: `e${i}`, boxId: "b1", speciesId: 445 + i, displayName, addedAt: i }));
    localStorage.setItem(VAULT_KEY, JSON.stringify({ version: 2, boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }], entries }));
    root = document.createElement("div");
    document.body.appendChild(root);
    const seen: { names: string[]; hidden: string; ariaHidden: string | null }[] = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) {
        if (!(n instanceof HTMLElement) || !n.classList.contains("lm-laid-out-ahead")) continue;
        seen.push({ names: [...n.querySelectorAll(".lm-slot-name")].map((e) => e.textContent ?? ""), hidden: n.style.visibility, ariaHidden: n.getAttribute("aria-hidden") });
      }
    });
    observer.observe(root, { childList: true, subtree: true });
    await act(() => render(<App />, root));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    observer.disconnect();
    expect(seen).toEqual([{ names: expect.any(Array), hidden: "hidden", ariaHidden: "true" }]);
    expect([...seen[0].names].sort()).toEqual(["Garchomp", "Sprigatito", "サーフゴー"]);
    expect(root.querySelector(".lm-laid-out-ahead")).toBeNull();
    expect(root.querySelectorAll(".lm-slot")).toHaveLength(0);

    // The real view's search field is still the one "/" focuses.
    await act(() => navButton("Vault").click());
    await act(() => { window.dispatchEvent(new KeyboardEvent("keydown", { key: "/", bubbles: true })); });
    const search = root.querySelector<HTMLInputElement>(".lm-grid-card input[type=search], .lm-grid-card input");
    expect(search).not.toBeNull();
    expect(document.activeElement).toBe(search);
    // The same cards in the same order as the view itself shows.
    expect(texts(".lm-slot-name")).toEqual(seen[0].names);
  });
});

describe("App's toast", () => {
  it("a toast raised just as the one before it expires stays its own full time", async () => {
    vi.useFakeTimers();
    try {
      root = document.createElement("div");
      document.body.appendChild(root);
      await act(() => render(<App />, root));
      await act(() => navButton("Vault").click());
      const undo = [...root.querySelectorAll("button")].find((b) => b.textContent?.includes("Undo"))!;
      await act(() => undo.click());
      expect(texts(".lm-toast")).toEqual(["Nothing to undo."]);
      await vi.advanceTimersByTimeAsync(2399);
      // Outside act, as in the window: its effects wait for the next frame, after the first
      // toast's time is up.
      undo.click();
      await vi.advanceTimersByTimeAsync(200);
      expect(texts(".lm-toast")).toEqual(["Nothing to undo."]);
      await vi.advanceTimersByTimeAsync(2100);
      expect(texts(".lm-toast")).toEqual(["Nothing to undo."]);
      await vi.advanceTimersByTimeAsync(200);
      expect(texts(".lm-toast")).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});
