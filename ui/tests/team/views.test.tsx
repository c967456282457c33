import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../src/app/App";
import { buildVaultEntry, resetVaultStore, VAULT_KEY } from "../../src/vault";
import { loadCoreForTests } from "../helpers/core";
import { pickerLines } from "../../src/team/parts";
import { pickerRows } from "../../src/team/matchups";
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
  it("lays its list out box by box in lines of whole columns: a box's heading, then its entries, a new line for each box", () => {
    const boxes = [{ id: "a", name: "Inbox", createdAt: 0 }, { id: "b", name: "Gym", createdAt: 1 }, { id: "c", name: "Empty", createdAt: 2 }];
    const entry = (id: string, boxId: string) => ({ ...buildVaultEntry(boxMon({ speciesId: 1 }), source(), boxId), id, addedAt: 0 });
    const entries = ["a1", "b1", "a2", "a3", "b2", "a4", "a5"].map((id) => entry(id, id.startsWith("a") ? "a" : "b"));
    const shape = (cols: number) => pickerLines(pickerRows(entries, boxes), cols).map((l) => (l.kind === "box" ? `${l.box.name} ${l.count}` : l.entries.map((e) => e.id).join(" ")));
    expect(shape(2)).toEqual(["Inbox 5", "a1 a2", "a3 a4", "a5", "Gym 2", "b1 b2"]);
    expect(shape(4)).toEqual(["Inbox 5", "a1 a2 a3 a4", "a5", "Gym 2", "b1 b2"]);
    // One box: no heading.
    expect(pickerLines(pickerRows(entries.slice(0, 3), boxes.slice(0, 1)), 2).map((l) => l.kind === "entries" && l.entries.map((e) => e.id))).toEqual([["a1", "b1"], ["a2"]]);
  });

  it("opens on its first lines, team members disabled, and a click on an entry takes it", async () => {
    const boxes = Array.from({ length: 10 }, (_, i) => ({ id: `b${i}`, name: `Box ${i + 1}`, createdAt: i }));
    const entries = Array.from({ length: 300 }, (_, i) => ({
      ...buildVaultEntry(boxMon({ speciesId: 1 + (i % 151), displayName: `MON${i}`, personality: i }), source(), `b${Math.floor(i / 30)}`), id: `m${i}`, addedAt: i,
    }));
    localStorage.setItem(VAULT_KEY, JSON.stringify({ version: 2, boxes, entries }));
    await act(() => render(<App />, root));
    await click(nav("Team Builder"));
    await click(all(".lm-team-slot-add")[0]);
    const items = () => all(".lm-modal-picker .lm-picker-item") as HTMLButtonElement[];
    expect(items().length).toBeLessThan(100);
    expect(q(".lm-modal-picker .lm-picker-group")!.textContent).toBe("Box 130");
    expect(items().slice(0, 3).map((b) => b.textContent)).toEqual(["MON0", "MON1", "MON2"].map((n) => expect.stringContaining(n)));
    // The rest of the list stands in a spacer after what is drawn.
    expect(q(".lm-modal-picker .lm-picker-grid")!.lastElementChild!.classList.contains("lm-picker-space")).toBe(true);
    await click(items()[1]);
    expect(q(".lm-team-slot-name")!.textContent).toBe("MON1");
    await click(all(".lm-team-slot-add")[0]);
    expect(items().filter((b) => b.disabled).map((b) => b.querySelector(".lm-picker-name")!.textContent)).toEqual(["MON1"]);
  });
});
