import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../src/app/App";
import { buildVaultEntry, resetVaultStore, VAULT_KEY } from "../../src/vault";
import { loadCoreForTests } from "../helpers/core";
import { boxMon, partyMon, source } from "../vault/fixtures";

beforeAll(loadCoreForTests);

let root: HTMLElement;
beforeEach(() => {
  resetVaultStore();
  localStorage.clear();
  const entries = [
    { ...buildVaultEntry(partyMon({ speciesId: 25, displayName: "SPARKY", level: 30 }), source({ slotType: "party" }), "b1"), id: "p", addedAt: 2 },
    { ...buildVaultEntry(boxMon({ speciesId: 7, displayName: "SHELLY", experience: 125_000 }), source(), "b1"), id: "w", addedAt: 1 },
  ];
  localStorage.setItem(VAULT_KEY, JSON.stringify({ version: 2, boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }], entries }));
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
  localStorage.clear();
});

const q = <T extends Element = HTMLElement>(sel: string) => root.querySelector(sel) as T | null;
const all = (sel: string) => [...root.querySelectorAll<HTMLElement>(sel)];
const button = (text: string) => all("button").find((b) => b.textContent?.trim() === text)!;
const nav = (label: string) => all(".lm-nav-item").find((b) => b.querySelector(".lm-nav-label")?.textContent === label)!;
const click = (el: HTMLElement) => act(() => el.click());

describe("Team Builder and Compare views", () => {
  it("fill a team slot from the picker, with the counts and coverage following", async () => {
    await act(() => render(<App />, root));
    await click(nav("Team Builder"));
    expect(q(".lm-box-count")!.textContent).toBe("0 / 6 chosen");
    expect(all(".lm-team-slot-add")).toHaveLength(6);
    await click(all(".lm-team-slot-add")[1]);
    const picks = all(".lm-modal-picker .lm-picker-item");
    expect(picks.map((p) => p.textContent)).toEqual(["SPARKYElectric", "SHELLYWater"]);
    await click(picks[1]);
    expect(q(".lm-modal-picker")).toBeNull();
    expect(q(".lm-box-count")!.textContent).toBe("1 / 6 chosen");
    expect(nav("Team Builder").querySelector(".lm-nav-count")!.textContent).toBe("1 / 6");
    expect(all(".lm-team-slot-num")[1].nextElementSibling).not.toBeNull();
    expect(q(".lm-coverage-row[data-type='Grass']")!.className).toContain("lm-coverage-row-weak");
    expect(q(".lm-coverage-row[data-type='Fire']")!.className).toContain("lm-coverage-row-safe");
    // An entry already on the team cannot be picked again.
    await click(all(".lm-team-slot-add")[0]);
    expect(all(".lm-modal-picker .lm-picker-item").map((p) => (p as HTMLButtonElement).disabled)).toEqual([false, true]);
    await click(q(".lm-modal-close")!);
    await click(button("Remove"));
    expect(q(".lm-box-count")!.textContent).toBe("0 / 6 chosen");
  });

  it("add opponents through the search and get counter picks", async () => {
    await act(() => render(<App />, root));
    await click(nav("Team Builder"));
    expect(q(".lm-opponent-card")!.textContent).toContain("Add up to 6 opposing Pokémon");
    await click(button("+ Add opponent"));
    const input = q<HTMLInputElement>(".lm-modal-picker input")!;
    expect(document.activeElement).toBe(input);
    expect(q(".lm-modal-picker")!.textContent).toContain("Type at least 2 characters to search.");
    await act(() => {
      input.value = "gyarados";
      input.dispatchEvent(new Event("input"));
    });
    await click(q(".lm-modal-picker .lm-picker-item")!);
    expect(all(".lm-opponent-chip strong").map((e) => e.textContent)).toEqual(["Gyarados"]);
    // Electric on Water/Flying is ×4: SPARKY scores 4 > 1.
    expect(all(".lm-recommend-vault .lm-recommend-card").map((c) => c.textContent)).toEqual(["SPARKY score 4.0ElectricLv 30"]);
    expect(all(".lm-recommend-wishlist .lm-recommend-card")).toHaveLength(5);
    await click(all("button").find((b) => b.getAttribute("aria-label") === "Remove Gyarados")!);
    expect(q(".lm-opponent-chip")).toBeNull();
    // A box creature's card names the level its experience gives, as the grid does.
    await click(button("+ Add opponent"));
    await act(() => {
      const field = q<HTMLInputElement>(".lm-modal-picker input")!;
      field.value = "charmander";
      field.dispatchEvent(new Event("input"));
    });
    await click(q(".lm-modal-picker .lm-picker-item")!);
    expect(all(".lm-recommend-vault .lm-recommend-card").map((c) => c.textContent)).toEqual(["SHELLY score 2.0WaterLv 50"]);
  });

  it("compare a party creature with a box creature, at the level each one's card shows", async () => {
    await act(() => render(<App />, root));
    await click(nav("Compare"));
    expect(all(".lm-compare-card h2").map((h) => h.textContent)).toEqual(["Choose Pokémon", "Choose Pokémon"]);
    for (const [side, name] of [[0, "SPARKY"], [1, "SHELLY"]] as const) {
      await click(all(".lm-compare-card")[side].querySelector<HTMLElement>(".lm-primary-action")!);
      expect(q(".lm-modal h2")!.textContent).toBe(`Pick for slot ${side === 0 ? "A" : "B"}`);
      await click(all(".lm-picker-item").find((p) => p.textContent?.startsWith(name))!);
    }
    expect(q(".lm-box-count")!.textContent).toBe("2 / 2 picked");
    const rows = all(".lm-compare-verdict .lm-info-row").map((r) => r.textContent);
    expect(rows[0]).toBe("Stat totalno party stats — tie");
    // SHELLY, from a box, has 125,000 exp: level 50 on the medium-slow table.
    expect(rows[1]).toBe("Level30 vs 50 → SHELLY");
    const levelRow = (side: number) => [...all(".lm-compare-card")[side].querySelectorAll(".lm-info-row")].find((r) => r.firstElementChild?.textContent === "Level")!.textContent;
    expect([levelRow(0), levelRow(1)]).toEqual(["Level30", "Level50"]);
    expect(rows.slice(2)).toEqual(["Type matchupSPARKY has the edge", "SPARKY hits hard withElectric", "Overall recommendationSPARKY"]);
    expect(all(".lm-compare-card")[0].textContent).toContain("Stats");
    expect(all(".lm-compare-card")[1].textContent).not.toContain("Stats");
  });
});

describe("names of stored entries without a nickname", () => {
  it("read as the species in Team Builder, Compare and the Pokédex's vault entries, as on their cards", async () => {
    const entries = [
      { ...buildVaultEntry(boxMon({ speciesId: 25, displayName: "Unknown" }), source(), "b1"), id: "u", addedAt: 2 },
      { ...buildVaultEntry(boxMon({ speciesId: 25, displayName: "Species #25" }), source(), "b1"), id: "s", addedAt: 1 },
    ];
    localStorage.setItem(VAULT_KEY, JSON.stringify({ version: 2, boxes: [{ id: "b1", name: "Inbox", createdAt: 1 }], entries }));
    await act(() => render(<App />, root));
    await click(nav("Team Builder"));
    await click(all(".lm-team-slot-add")[0]);
    expect(all(".lm-modal-picker .lm-picker-name").map((e) => e.textContent)).toEqual(["Pikachu", "Pikachu"]);
    await click(all(".lm-modal-picker .lm-picker-item")[0]);
    expect(q(".lm-team-slot-name")!.textContent).toBe("Pikachu");
    await click(nav("Compare"));
    await click(all(".lm-compare-card")[0].querySelector<HTMLElement>(".lm-primary-action")!);
    await click(all(".lm-picker-item")[1]);
    expect(all(".lm-compare-card h2")[0].textContent).toBe("Pikachu");
    await click(nav("Pokédex"));
    await click(all(".lm-dex-tile").find((t) => t.textContent?.includes("#025"))!);
    const listed = all(".lm-detail-card-dex .lm-info-card").find((c) => c.textContent?.startsWith("Vault Entries"))!;
    expect([...listed.querySelectorAll(".lm-info-row span")].map((s) => s.textContent)).toEqual(["Pikachu", "Pikachu"]);
  });
});

describe("the vault picker of a large vault", () => {
  // The observer of the list's end, reporting it in view only when the test scrolls.
  const observers: { fire: () => void; live: boolean }[] = [];
  class FakeObserver {
    live = true;
    constructor(private readonly callback: IntersectionObserverCallback) {
      observers.push(this as unknown as { fire: () => void; live: boolean });
    }
    observe() {}
    unobserve() {}
    disconnect() { this.live = false; }
    fire() { if (this.live) this.callback([{ isIntersecting: true } as IntersectionObserverEntry], this as unknown as IntersectionObserver); }
  }
  afterEach(() => {
    vi.unstubAllGlobals();
    observers.length = 0;
  });

  it("opens on its first screens, lists every entry box by box as it scrolls, and picks the last one", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const boxes = Array.from({ length: 10 }, (_, i) => ({ id: `b${i}`, name: `Box ${i + 1}`, createdAt: i }));
    const entries = Array.from({ length: 300 }, (_, i) => ({
      ...buildVaultEntry(boxMon({ speciesId: 1 + (i % 151), displayName: `MON${i}`, personality: i }), source(), `b${i % 10}`), id: `m${i}`, addedAt: i,
    }));
    localStorage.setItem(VAULT_KEY, JSON.stringify({ version: 2, boxes, entries }));
    await act(() => render(<App />, root));
    await click(nav("Team Builder"));
    await click(all(".lm-team-slot-add")[0]);
    expect(all(".lm-modal-picker .lm-picker-item").length).toBeLessThan(100);
    for (let i = 0; i < 20 && q(".lm-modal-picker .lm-grid-more"); i++) await act(() => observers.at(-1)!.fire());
    expect(q(".lm-modal-picker .lm-grid-more")).toBeNull();
    const byBox = boxes.flatMap((b, i) => [`${b.name}30`, ...entries.filter((_, n) => n % 10 === i).map((e) => e.displayName)]);
    expect(all(".lm-modal-picker .lm-picker-grid > *").map((e) => e.querySelector(".lm-picker-name")?.textContent ?? e.textContent)).toEqual(byBox);
    await click(all(".lm-modal-picker .lm-picker-item").at(-1)!);
    expect(q(".lm-team-slot-name")!.textContent).toBe("MON299");
    // A new opening starts again from the first screens; at its end the pick is on the team.
    await click(all(".lm-team-slot-add")[0]);
    expect(all(".lm-modal-picker .lm-picker-item").length).toBeLessThan(100);
    for (let i = 0; i < 20 && q(".lm-modal-picker .lm-grid-more"); i++) await act(() => observers.at(-1)!.fire());
    const items = all(".lm-modal-picker .lm-picker-item") as HTMLButtonElement[];
    expect(items.filter((b) => b.disabled).map((b) => b.textContent)).toEqual([items.at(-1)!.textContent]);
    expect(items).toHaveLength(300);
  });
});
