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
