// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import { emptyLiveCard, liveCard, vaultCard, type SlotCard } from "../../src/cards/cards";
import {
  buildLiveSlots,
  buildVaultSlots,
  collectionStats,
  entryList,
  filterSlots,
  selectionKey,
  sortSlots,
  type SlotFilter,
} from "../../src/cards/slots";
import type { VaultEntry } from "../../src/vault";
import { loadCoreForTests } from "../helpers/core";
import { boxMon, summary } from "../helpers/save-fixtures";

beforeAll(loadCoreForTests);

const noFilter: SlotFilter = { searchQuery: "", shinyOnly: false, typeFilter: new Set() };

// Slot 1 empty, then Charmander L?, Bulbasaur, empty, Pikachu (shiny), Rotom (#479).
function grid(): SlotCard[] {
  const mons = [
    null,
    boxMon({ speciesId: 4, displayName: "Species #4", experience: 8000, otName: "zed" }),
    boxMon({ speciesId: 1, displayName: "Bulby", experience: 100, otName: "Amy" }),
    null,
    boxMon({ speciesId: 25, displayName: "Species #25", experience: 27000, isShiny: true, otName: "bob" }),
    boxMon({ speciesId: 479, displayName: "Species #479", experience: 100 }),
  ];
  return mons.map((m, i) => (m ? liveCard(m, i + 1, "boxes", false, 3) : emptyLiveCard(i + 1, "boxes")));
}
const ids = (cards: SlotCard[]) => cards.map((c) => c.id);

describe("sorting", () => {
  it.each([
    ["slot", [1, 2, 3, 4, 5, 6]],
    ["dex", [3, 2, 5, 6, 1, 4]],
    ["level", [5, 2, 3, 6, 1, 4]],
    ["name", [3, 2, 5, 6, 1, 4]],
    ["ot", [3, 6, 5, 2, 1, 4]],
    ["recent", [2, 3, 5, 6, 1, 4]],
  ] as const)("%s puts empty slots last in slot order", (key, expected) => {
    expect(ids(sortSlots(grid(), key))).toEqual(expected);
  });

  it("recent puts the newest vault entry first; ties keep their order", () => {
    const cards = [10, 30, 20, 30].map((t, i) => ({ ...vaultCard({ speciesId: 1, id: `e${i}` }, i + 1), vaultAddedAt: t }));
    expect(ids(sortSlots(cards, "recent"))).toEqual([2, 4, 3, 1]);
  });
});

describe("filtering", () => {
  const f = (over: Partial<SlotFilter>) => ids(filterSlots(grid(), { ...noFilter, ...over }));
  it.each([
    ["no filter keeps empty slots", {}, [1, 2, 3, 4, 5, 6]],
    ["shiny only", { shinyOnly: true }, [5]],
    ["type filter (lower-case names)", { typeFilter: new Set(["fire", "electric"]) }, [2, 5, 6]],
    ["search by type name", { searchQuery: "grass" }, [3]],
    ["search by species label under a nickname", { searchQuery: "bulbasaur" }, [3]],
    ["search by number digits", { searchQuery: "4" }, [2, 6]],
    ["a filter that matches every creature still hides empty slots", { searchQuery: "#" }, [2, 3, 5, 6]],
    ["filters combine", { shinyOnly: true, typeFilter: new Set(["fire"]) }, []],
  ] as const)("%s", (_label, over, expected) => {
    expect(f(over as Partial<SlotFilter>)).toEqual(expected);
  });
});

describe("selection keys", () => {
  // Cards are built inside the test: the core is loaded only once tests run.
  it.each([
    [() => liveCard(boxMon(), 4, "boxes"), 2, "live:box-2:4"],
    [() => liveCard(boxMon(), 3, "party"), 2, "live:party:3"],
    [() => vaultCard({ id: "abc", speciesId: 1 }, 1), 0, "vault:abc"],
    [() => vaultCard({ speciesId: 1 }, 1), 0, undefined],
    [() => emptyLiveCard(5, "boxes"), 0, undefined],
  ])("%#", (make, box, key) => expect(selectionKey(make(), box)).toBe(key));
});

describe("live and vault slot lists", () => {
  it("badges creatures that were sent to the vault, and hides none", () => {
    const save = summary();
    const mon = save.storage!.boxes[0].pokemon[1]!;
    const sent = {
      id: "e1", boxId: "b", addedAt: 1, speciesId: mon.speciesId, personality: mon.personality, otName: mon.otName,
      nature: mon.nature, experience: mon.experience, moves: [], transferred: true,
      source: { fileName: save.fileName, gameName: save.gameName, trainerName: "", trainerId: null, slotType: "box", boxIndex: 0, slotId: 2 },
    } as unknown as VaultEntry;
    const cards = buildLiveSlots(save.storage!.boxes[0].pokemon, "boxes", save, [sent]);
    expect(cards.map((c) => [c.id, c.name, c.transferred])).toEqual([[1, undefined, undefined], [2, "Pikachu", true], [3, undefined, undefined]]);
    expect(buildLiveSlots(save.storage!.boxes[0].pokemon, "boxes", { ...save, fileName: "other.sav" }, [sent])[1].transferred).toBe(false);
  });

  it("vault cards come newest first, numbered by position; damaged entries never throw", () => {
    const entries = entryList([{ id: "a", addedAt: 1, speciesId: 1 }, null, 7, { id: "b", addedAt: 9, speciesId: "x" }, { id: "c", speciesId: 4 }]);
    expect(buildVaultSlots(entries).map((c) => [c.id, c.vaultId])).toEqual([[1, "b"], [2, "a"], [3, "c"]]);
    expect(entryList({ not: "a list" })).toEqual([]);
  });

  it("vault cards of unchanged entries at unchanged places are the cards drawn before; any change draws anew", () => {
    const a = { id: "a", boxId: "b", addedAt: 3, speciesId: 25, nickname: "PIKA" } as unknown as VaultEntry;
    const b = { id: "b", boxId: "b", addedAt: 2, speciesId: 1 } as unknown as VaultEntry;
    const c = { id: "c", boxId: "b", addedAt: 1, speciesId: 4 } as unknown as VaultEntry;
    const before = buildVaultSlots([a, b, c]);
    const same = buildVaultSlots([a, b, c]);
    expect(same.every((card, i) => card === before[i])).toBe(true);
    // The renamed entry is a new record: its card shows the new name; the others keep theirs.
    const renamed = { ...a, nickname: "SPARKY" } as VaultEntry;
    const after = buildVaultSlots([renamed, b, c]);
    expect(after[0]).not.toBe(before[0]);
    expect(after[0]).toEqual(vaultCard(renamed, 1));
    expect(after.slice(1)).toEqual(before.slice(1));
    expect(after[1]).toBe(before[1]);
    // Without the first, every card moves up one place and carries its new number.
    expect(buildVaultSlots([b, c]).map((card) => [card.id, card.vaultId])).toEqual([[1, "b"], [2, "c"]]);
    expect(buildVaultSlots([b, c])).toEqual([vaultCard(b, 1), vaultCard(c, 2)]);
  });

  it("collection statistics count species by national number and ignore bad numbers", () => {
    const stats = collectionStats(entryList([
      { speciesId: 25, isShiny: true }, { speciesId: 25 }, { speciesId: 1 }, { speciesId: 5000 }, { speciesId: "25" }, {},
    ]));
    expect(stats).toEqual({ total: 6, shinyCount: 1, uniqueSpecies: 2, dexPercent: 0 });
    const many = collectionStats(entryList(Array.from({ length: 1025 }, (_, i) => ({ speciesId: i + 1 }))));
    expect(many.dexPercent).toBe(100);
  });
});
