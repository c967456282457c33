import { beforeAll, describe, expect, it } from "vitest";
import { lookupDexSpecies } from "../../src/core";
import {
  buildDexMap,
  completionPlan,
  cycledPage,
  dexCompletion,
  dexPageList,
  dexPercent,
  isDexCellOwned,
  livingDexPageCount,
  shownDexNumbers,
  type DexVariant,
} from "../../src/dex/dex";
import { reconciledPage } from "../../src/dex/useDex";
import type { EncounterEntry } from "../../src/encounters";
import type { VaultEntry } from "../../src/vault";
import { loadCoreForTests } from "../helpers/core";

beforeAll(loadCoreForTests);

let nextId = 0;
export function vaultEntry(over: Partial<VaultEntry> = {}): VaultEntry {
  return {
    boxId: "b1",
    source: { fileName: "a.sav", gameName: "Pokemon FireRed", trainerName: "ASH", trainerId: 1, slotType: "box", boxIndex: 0, slotId: 1 },
    speciesId: 25, displayName: "Pikachu", nickname: "", nature: "Hardy", heldItemId: 0, experience: 1000,
    otName: "ASH", personality: 0, abilitySlot: 0, isHiddenAbility: false, heldItemLabel: "", friendship: 70,
    isEgg: false, isBadEgg: false, isShiny: false, moves: [], ivs: null, evs: null,
    id: `e${nextId++}`, addedAt: 0, level: 10,
    ...over,
  };
}

// Pikachu's gender rate is 4: a personality low byte of 0 is female, 255 male.
const female = 0x00, male = 0xff;

describe("dex map and completion", () => {
  const variants: DexVariant[] = ["all", "male", "female", "shiny"];

  it("an empty vault has nothing caught and the whole range in total", () => {
    const map = buildDexMap([]);
    expect(variants.map((v) => dexPercent(dexCompletion(v, map)))).toEqual([0, 0, 0, 0]);
    expect(dexCompletion("all", map)).toEqual({ caught: 0, total: 1025 });
    expect(dexCompletion("shiny", map, 1)).toEqual({ caught: 0, total: 151 });
  });

  it("an egg counts as caught but never sets a gender", () => {
    const map = buildDexMap([vaultEntry({ isEgg: true, personality: male })]);
    expect(variants.map((v) => dexCompletion(v, map, 1).caught)).toEqual([1, 0, 0, 0]);
  });

  it.each([
    // [entries, variant, caught in gen 1]
    [[vaultEntry({ personality: male })], "male", 1],
    [[vaultEntry({ personality: female })], "male", 0],
    [[vaultEntry({ personality: female, isShiny: true })], "female", 1],
    [[vaultEntry({ personality: female, isShiny: true })], "shiny", 1],
    // Outside 1..1025: not counted at all.
    [[vaultEntry({ speciesId: 5000 })], "all", 0],
  ] as const)("%#: entries count in %s", (entries, variant, caught) => {
    expect(dexCompletion(variant, buildDexMap(entries), 1).caught).toBe(caught);
  });

  it("leaves single-gender and genderless species out of the gendered variants", () => {
    // 29 Nidoran♀ (female only), 32 Nidoran♂ (male only), 81 Magnemite (genderless).
    const rates = [29, 32, 81].map((n) => lookupDexSpecies(n).genderRate);
    expect(rates).toEqual([8, 0, -1]);
    const map = buildDexMap([29, 32, 81].map((speciesId) => vaultEntry({ speciesId, personality: male })));
    const [nf, nm, mag] = [29, 32, 81].map((n) => map.get(n));
    expect([isDexCellOwned(nf, "male", lookupDexSpecies(29)), isDexCellOwned(mag, "male", lookupDexSpecies(81))]).toEqual([false, false]);
    expect(isDexCellOwned(nm, "male", lookupDexSpecies(32))).toBe(true);
    expect(isDexCellOwned(nm, "female", lookupDexSpecies(32))).toBe(false);
    const male1 = dexCompletion("male", map, 1);
    const female1 = dexCompletion("female", map, 1);
    expect(male1.total).toBeLessThan(151);
    expect(female1.total).toBeLessThan(151);
    // Nidoran♀ as female; its gender comes from the species, not the personality.
    expect(female1.caught).toBe(1);
    expect(male1.caught).toBe(1);
  });
});

describe("Living Dex pages", () => {
  it("cuts pages of 30 before the variant's exclusions", () => {
    const all = dexPageList(0);
    expect([all.length, livingDexPageCount(all), livingDexPageCount(dexPageList(1)), livingDexPageCount(dexPageList(2))]).toEqual([1025, 35, 6, 4]);
    expect(shownDexNumbers(all, "living", 0, "all")).toEqual(Array.from({ length: 30 }, (_, i) => i + 1));
    // Page 1 holds 29 to 34 and 81 is on page 3: the male page leaves out 29 and the female page 32.
    const malePage = shownDexNumbers(all, "living", 0, "male");
    expect(malePage.length).toBeLessThan(30);
    expect(malePage).not.toContain(29);
    expect(shownDexNumbers(all, "living", 0, "female")).not.toContain(32);
    expect(shownDexNumbers(all, "compact", 3, "all").length).toBe(1025);
  });

  it.each([
    // [page, pages after the change, expected]
    [19, 6, 0], [3, 4, 3], [0, 1, 0], [5, 6, 5],
  ])("page %i with %i pages stays at %i", (page, pages, want) => {
    expect(reconciledPage(page, pages)).toBe(want);
  });

  it("wraps both ways", () => {
    expect([cycledPage(34, 1, 35), cycledPage(0, -1, 35), cycledPage(2, 1, 6)]).toEqual([0, 34, 3]);
  });
});

describe("completion plan", () => {
  const entry = (area: string): EncounterEntry => ({ area, method: "Walking", minLv: 5, maxLv: 5 });
  const versions = (...keys: string[]) => new Map(keys.map((k) => [k, [entry("Somewhere")]]));

  it("sorts what is missing into easy, game-limited and event-only", () => {
    const map = buildDexMap([vaultEntry({ speciesId: 1 }), vaultEntry({ speciesId: 4, isEgg: true })]);
    const lookup = (dex: number) => {
      if (dex === 2) return versions("red", "blue", "yellow", "gold", "silver");
      if (dex === 3) return versions("red-japan", "green-japan");
      if (dex === 5) return versions("red", "blue", "yellow", "gold", "silver", "crystal");
      if (dex === 6) return versions("x");
      if (dex === 7) return versions("red", "blue", "yellow", "gold", "silver", "crystal");
      return new Map();
    };
    const plan = completionPlan(map, lookup);
    expect(plan.easy.map((r) => [r.dex, r.gameCount])).toEqual([[5, 6], [7, 6], [2, 5]]);
    expect(plan.easy[0].sampleGames).toEqual(["red", "blue", "yellow", "gold"]);
    // Seen only in the Japanese releases: a 2-game species.
    expect(plan.moderate.map((r) => [r.dex, r.gameCount, r.sampleGames])).toEqual([[3, 2, ["red-japan", "green-japan"]], [6, 1, ["x"]]]);
    expect(plan.eventOnly[0].dex).toBe(8);
    expect(plan.eventOnly.length).toBe(1025 - 2 - 5);
    expect(plan.totalMissing).toBe(1023);
    expect(plan.perGenStats.get(1)).toEqual({ caught: 2, total: 151 });
    expect(plan.perGenStats.get(9)).toEqual({ caught: 0, total: 120 });
    expect(plan.easy[0]).toMatchObject({ name: "Charmeleon", types: ["Fire"] });
  });
});
