// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import {
  boxName,
  creatureGender,
  formatSaveSize,
  formatTrainerId,
  gen2Gender,
  hpBand,
  hpPercent,
  liveCard,
  relativeTime,
  slotBadges,
  statBarWidth,
  statusConditionLabel,
  vaultCard,
  wallpaperFor,
} from "../../src/cards/cards";
import { formatCount } from "../../src/core";
import type { SaveMon } from "../../src/core/records";
import { loadCoreForTests } from "../helpers/core";
import { boxMon, partyMon } from "../helpers/save-fixtures";

beforeAll(loadCoreForTests);

// Pikachu: gender rate 4 (half female), medium-fast growth; 1,000 experience is level 10.
describe("liveCard over creatures of every generation", () => {
  const cases: { gen: number; mon: SaveMon; party: boolean; gender: string | undefined; level: number }[] = [
    // Generation 1 stores no gender at all.
    { gen: 1, mon: boxMon({ personality: 0x0000, nature: "—", ivs: null, evs: null, experience: 1000 }), party: false, gender: undefined, level: 10 },
    { gen: 1, mon: partyMon({ nature: "—", ivs: null, evs: null, level: 55 }), party: true, gender: undefined, level: 55 },
    // Generation 2: attack DV (bits 12-15) below 2 × rate is female, whatever the low byte says.
    { gen: 2, mon: boxMon({ personality: 0x70ff, experience: 1000 }), party: false, gender: "female", level: 10 },
    { gen: 2, mon: partyMon({ personality: 0x8000, level: 30 }), party: true, gender: "male", level: 30 },
    // From generation 3 on the low byte of the personality decides.
    { gen: 3, mon: boxMon({ personality: 0x000000ff, experience: 1000 }), party: false, gender: "male", level: 10 },
    { gen: 4, mon: partyMon({ personality: 0x00000010 }), party: true, gender: "female", level: 42 },
    { gen: 5, mon: boxMon({ personality: 0xffffff80 }), party: false, gender: "male", level: 1 },
    { gen: 6, mon: boxMon({ personality: 0x7e }), party: false, gender: "female", level: 1 },
    { gen: 7, mon: partyMon({ personality: 0xc0 }), party: true, gender: "male", level: 42 },
    { gen: 8, mon: boxMon({ personality: 0x01 }), party: false, gender: "female", level: 1 },
    { gen: 9, mon: partyMon({ personality: 0xfe }), party: true, gender: "male", level: 42 },
  ];
  it.each(cases)("generation $gen, party $party", ({ gen, mon, party, gender, level }) => {
    const card = liveCard(mon, 3, party ? "party" : "boxes", false, gen);
    expect(card).toMatchObject({
      id: 3, source: "live", name: "Pikachu", dexNo: "#25", types: ["Electric"],
      speciesLabel: "Pikachu", heldItem: "None", level, badgeText: party ? "Party" : "Live",
      spriteUrl: "/sprites/gen1/25.png", monRef: mon, transferred: false,
    });
    expect(card.gender).toBe(gender);
    // The Game Boy games have no abilities: the panel shows "--".
    expect(card.ability).toBe(gen <= 2 ? undefined : "Static");
    expect(card.moves).toEqual([{ name: "Thunder Shock", pp: "30 PP" }]);
    if (party) {
      expect(card).toMatchObject({ hpLabel: "31/45 HP", currentHp: 31, maxHp: 45, statusLabel: "Healthy", attackStat: 50, speedStat: 90 });
    } else {
      expect(card.hpLabel).toBeUndefined();
      expect(card.statusLabel).toBeUndefined();
      expect(card.isFainted).toBe(false);
    }
    expect(card.ivs === undefined).toBe(mon.ivs === null);
  });
});

describe("card special cases", () => {
  it.each([
    ["egg: no sprite, no gender, badge Egg", boxMon({ isEgg: true, displayName: "Egg" }),
      { spriteUrl: undefined, gender: undefined, badgeText: "Egg", name: "Egg", isEgg: true }],
    ["bad egg", boxMon({ isBadEgg: true, displayName: "Bad Egg" }), { isBadEgg: true, name: "Bad Egg" }],
    ["shiny keeps the normal sprite as fallback", boxMon({ isShiny: true }),
      { spriteUrl: "/sprites/gen1-shiny/25.png", spriteFallbackUrl: "/sprites/gen1/25.png" }],
    ["not shiny has no fallback", boxMon(), { spriteFallbackUrl: undefined }],
    ["no nickname shows the species", boxMon({ speciesId: 412, displayName: "Species #412" }), { name: "Burmy", dexNo: "#412" }],
    ["the nickname Species stays", boxMon({ speciesId: 412, displayName: "Species" }), { name: "Species" }],
    ["Unknown shows the species", boxMon({ displayName: "Unknown" }), { name: "Pikachu" }],
    ["out-of-range species", boxMon({ speciesId: 2000, displayName: "Species #2000" }),
      { name: "Species #2000", dexNo: "#2000", types: [], spriteUrl: undefined, speciesLabel: "Species #2000" }],
    ["item 0 is None even with a label", boxMon({ heldItemId: 0, heldItemLabel: "Potion" }), { heldItem: "None" }],
    ["stored item label wins", boxMon({ heldItemId: 17, heldItemLabel: "Potion" }), { heldItem: "Potion" }],
    ["unknown item id", boxMon({ heldItemId: 60000 }), { heldItem: "Item 60000" }],
    // A hidden ability is the species' own, whatever the slot; never a regular one's name.
    ["hidden ability in slot 1", boxMon({ abilitySlot: 1, isHiddenAbility: true }), { ability: "Lightning Rod", isHiddenAbility: true }],
    ["hidden ability in slot 2", boxMon({ speciesId: 249, abilitySlot: 2, isHiddenAbility: true }), { ability: "Multiscale" }],
    ["hidden flag on a species without one", boxMon({ speciesId: 151, isHiddenAbility: true }), { ability: "Ability 3" }],
    // Oshawott, Salamence, Magearna of the real saves: one regular ability, read in slot 2.
    ["one regular ability in slot 2", boxMon({ abilitySlot: 2 }), { ability: "Static", isHiddenAbility: false }],
    ["second of two abilities", boxMon({ speciesId: 81, abilitySlot: 2 }), { ability: "Sturdy" }],
    ["slot 3 of two abilities", boxMon({ speciesId: 81, abilitySlot: 3 }), { ability: "Ability 3" }],
  ] as const)("%s", (_label, mon, expected) => {
    expect(liveCard(mon, 1, "boxes", false, 3)).toMatchObject(expected);
  });

  it("a fainted party creature is Fainted; badges come in a fixed order", () => {
    const card = liveCard(partyMon({ currentHp: 0, isShiny: true, status: 0x88 }), 1, "party", true, 3);
    expect(card.statusLabel).toBe("Badly Poisoned");
    expect(slotBadges(card)).toEqual(["In Vault", "Shiny", "Fainted"]);
  });
});

describe("vaultCard", () => {
  const entry = {
    id: "e1", boxId: "b1", addedAt: 5, speciesId: 25, displayName: "Sparky", nickname: "Sparky", nature: "Bold",
    heldItemId: 0, experience: 1000, otName: "RED", personality: 0x70ff, abilitySlot: 1, isHiddenAbility: false,
    heldItemLabel: "", friendship: 70, isEgg: false, isBadEgg: false, isShiny: false, moves: [{ id: 84, pp: 30 }],
    ivs: null, evs: null,
    source: { fileName: "gold.sav", gameName: "Pokemon Gold", trainerName: "RED", trainerId: 7, slotType: "box", boxIndex: 0, slotId: 1 },
  };

  it("builds from a stored entry; Game Boy games decide gender by their own rule", () => {
    const card = vaultCard(entry, 2);
    expect(card).toMatchObject({ id: 2, source: "vault", vaultId: "e1", vaultAddedAt: 5, name: "Sparky", level: 10, badgeText: "Vault", gender: "female" });
    expect(card.transferred).toBeUndefined();
    expect(vaultCard({ ...entry, source: { ...entry.source, gameName: "Pokemon Red" } }, 1).gender).toBeUndefined();
    expect(vaultCard({ ...entry, source: { ...entry.source, gameName: "Pokemon Emerald" } }, 1).gender).toBe("male");
  });

  it("a stored level wins; stored HP 0 is Fainted", () => {
    const card = vaultCard({ ...entry, level: 77, currentHp: 0, maxHp: 50 }, 1);
    expect(card).toMatchObject({ level: 77, isFainted: true, hpLabel: "0/50 HP" });
    expect(card.statusLabel).toBeUndefined();
  });

  it.each([
    ["null entry", null],
    ["moves not a list", { ...entry, moves: "Tackle" }],
    ["species not a number", { ...entry, speciesId: "25" }],
    ["source not an object", { ...entry, source: 5 }],
    ["ivs of the wrong shape", { ...entry, ivs: { hp: "x" } }],
    ["array", [1, 2]],
  ])("never throws on a damaged entry: %s", (_label, bad) => {
    const card = vaultCard(bad, 1);
    expect(card.source).toBe("vault");
    expect(typeof card.name).toBe("string");
    expect(Array.isArray(card.moves)).toBe(true);
  });

  it("mistyped source fields are absent, the well-typed ones kept", () => {
    const card = vaultCard({ ...entry, source: { fileName: {}, gameName: 5, trainerName: "RED", trainerId: "7", slotType: 4, boxIndex: "1", slotId: [2] } }, 1);
    expect(card.vaultSource).toEqual({
      fileName: undefined, gameName: undefined, trainerName: "RED", trainerId: undefined, slotType: undefined, boxIndex: undefined, slotId: undefined,
    });
    expect(vaultCard(entry, 1).vaultSource).toEqual(entry.source);
    expect(vaultCard({ ...entry, source: { ...entry.source, trainerId: null, slotType: "party", boxIndex: null, kind: "gift" } }, 1).vaultSource)
      .toEqual({ ...entry.source, trainerId: null, slotType: "party", boxIndex: null, kind: "gift" });
    expect(boxName({ name: { a: 1 } })).toBeUndefined();
    expect([boxName({ name: "Inbox" }), boxName(null), boxName({ name: 5 })]).toEqual(["Inbox", undefined, undefined]);
  });

  it("a species that is not a number counts as out of range", () => {
    expect(vaultCard({ ...entry, speciesId: "25", displayName: "Species #25" }, 1)).toMatchObject({ dexNo: "#0", types: [], spriteUrl: undefined });
  });
});

describe("gender rules", () => {
  it.each([
    [7, 4, "female"], [8, 4, "male"], [0, 0, "male"], [15, 8, "female"], [3, -1, null], [1, 1, "female"], [2, 1, "male"],
  ] as const)("gen2Gender(attack %i, rate %i) = %s", (dv, rate, expected) => {
    expect(gen2Gender(dv, rate)).toBe(expected);
  });

  it("generation 1 has none, eggs have none", () => {
    expect(creatureGender(0xff, 4, false, 1)).toBeUndefined();
    expect(creatureGender(0xff, 4, true, 3)).toBeUndefined();
    // Generation 2 ignores the low byte.
    expect(creatureGender(0x70ff, 4, false, 2)).toBe("female");
    expect(creatureGender(0x8000, 4, false, 2)).toBe("male");
  });
});

describe("display helpers", () => {
  it.each([
    [65536, "64 KB"], [131072, "128 KB"], [32768, `${formatCount(32768)} bytes`],
  ])("formatSaveSize(%i)", (n, s) => expect(formatSaveSize(n)).toBe(s));

  it.each([[undefined, "--"], [null, "--"], [0, "00000"], [7, "00007"], [123456, "123456"]])(
    "formatTrainerId(%s)", (id, s) => expect(formatTrainerId(id)).toBe(s));

  it.each([
    [0, "Healthy"], [0x88, "Badly Poisoned"], [0x41, "Sleep"], [64, "Paralyzed"], [32, "Frozen"], [16, "Burned"], [8, "Poisoned"], [256, "Status"],
  ])("statusConditionLabel(%i)", (s, label) => expect(statusConditionLabel(s)).toBe(label));

  it("bars", () => {
    expect(hpPercent(50, 0)).toBe(0);
    expect(hpPercent(31, 45)).toBe(69);
    expect(hpPercent(60, 45)).toBe(100);
    expect([hpBand(26, 50), hpBand(25, 50), hpBand(11, 50), hpBand(10, 50), hpBand(5, 0)]).toEqual(["high", "mid", "mid", "low", "low"]);
    expect([statBarWidth(1), statBarWidth(255), statBarWidth(400), statBarWidth(128)]).toEqual([2, 100, 100, 50]);
  });

  it("wallpapers outside 0-15 are Plain", () => {
    expect(wallpaperFor(0).name).toBe("Forest");
    expect(wallpaperFor(13).name).toBe("Pokécenter");
    expect([wallpaperFor(16).name, wallpaperFor(-1).name, wallpaperFor("3").name]).toEqual(["Plain", "Plain", "Plain"]);
  });
});

describe("relativeTime", () => {
  const now = 1_700_000_000_000;
  const s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
  it.each([
    [59 * s, "just now"], [-5 * m, "just now"], [60 * s, "1 min ago"], [3 * m + 10 * s, "3 min ago"], [59 * m, "59 min ago"],
    [h, "1 hr ago"], [23 * h, "23 hr ago"], [d, "1 day ago"], [2 * d, "2 days ago"], [29 * d, "29 days ago"],
    [45 * d, "1 mo ago"], [359 * d, "11 mo ago"], [400 * d, "1 yr ago"], [800 * d, "2 yr ago"],
  ])("%i ms ago", (ago, text) => expect(relativeTime(now - ago, now)).toBe(text));
});
