import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { loadCoreForTests } from "../helpers/core";
import { levelFromExperience, lookupDexSpecies } from "../../src/core";
import { VAULT_KEY, createBox, loadVault } from "../../src/vault";
import {
  buildGiftRecord, commonGiftPool, formatCountdown, giftAvailability, giftCooldownMs, legendaryGiftPool, rareGiftPool,
  rollMysteryGift, weightedPick, type GiftRoll,
} from "../../src/gift/gift";
import { addGiftToVault } from "../../src/gift/giftsBox";
import { freshStore, quotaError, storedJsonText } from "../vault/fixtures";

beforeAll(loadCoreForTests);

// Replays the given numbers in order; runs out loudly.
function script(...values: number[]) {
  const left = values.slice();
  const next = () => {
    if (left.length === 0) throw new Error("random source exhausted");
    return left.shift()!;
  };
  return Object.assign(next, { left });
}

describe("availability and countdown", () => {
  it.each([
    [2_592_000_000, "30d 0h"],
    [90_061_000, "1d 1h"],
    [3_660_000, "1h 1m"],
    [59_999, "0m"],
    [0, "0m"],
  ])("formatCountdown(%d) = %s", (ms, text) => expect(formatCountdown(ms)).toBe(text));

  it.each([
    ["never claimed", 0, 5, { available: true, msUntilNext: 0 }],
    ["exactly 30 days after", 1_000, 1_000 + giftCooldownMs, { available: true, msUntilNext: 0 }],
    ["1 ms earlier", 1_000, 999 + giftCooldownMs, { available: false, msUntilNext: 1 }],
    ["a claim in the future", 10_000, 4_000, { available: false, msUntilNext: giftCooldownMs + 6_000 }],
  ])("%s", (_n, last, now, want) => expect(giftAvailability(last, now)).toEqual(want));
});

describe("the roll", () => {
  it("keeps the pools as listed", () => {
    const sum = (p: typeof rareGiftPool) => p.reduce((s, r) => s + (r.weight ?? 1), 0);
    expect([commonGiftPool.length, rareGiftPool.length, legendaryGiftPool.length]).toEqual([65, 41, 32]);
    expect([sum(commonGiftPool), sum(rareGiftPool), sum(legendaryGiftPool)]).toEqual([65, 72, 32]);
    expect(rareGiftPool.slice(0, 2)).toEqual([{ dex: 65, weight: 3 }, { dex: 68, weight: 3 }]);
  });

  it.each([
    [0, 65], [1.5 / 72, 65], [3 / 72, 65], [3.0001 / 72, 68], [0.999999, 727],
  ])("weightedPick at %f gives %d", (r, dex) => expect(weightedPick(rareGiftPool, script(r)).dex).toBe(dex));

  it.each([
    // u, band, level draw, level
    [0.04, "legendary", 0.999, 70],
    [0.05, "rare", 0, 25],
    [0.2999, "rare", 0.999, 50],
    [0.30, "common", 0.999, 25],
  ] as const)("u %f rolls the %s band", (u, tier, r, level) => {
    const roll = rollMysteryGift([], script(u, 0, 0.5, r, 0));
    expect([roll.tier, roll.level, roll.isShiny, roll.pid]).toEqual([tier, level, false, 0]);
  });

  it("re-picks owned species at most five times within the band", () => {
    const owned = new Set(commonGiftPool.map((r) => r.dex));
    // Six picks (all owned), then shiny, level, pid: the sixth pick stands.
    const random = script(0.9, 0, 0.1, 0.2, 0.3, 0.4, 0.5 / 65, 0.01, 0.5, 0.999999);
    const roll = rollMysteryGift(owned, random);
    expect(random.left).toEqual([]);
    expect([roll.tier, roll.speciesId, roll.speciesName, roll.isShiny, roll.level, roll.pid]).toEqual(["common", 60, "Poliwag", true, 15, 4_294_963_000]);
    // The first unowned pick ends the re-picks.
    const partly = rollMysteryGift([60], script(0.9, 0, 1.5 / 65, 0.5, 0, 0));
    expect(partly.speciesId).toBe(84);
  });
});

describe("the gift record", () => {
  const roll: GiftRoll = { speciesId: 147, speciesName: "Dratini", level: 22, isShiny: true, pid: 43_981, tier: "common" };

  it("derives label, nature, ability slot and IVs from the roll", () => {
    const { mon, source } = buildGiftRecord(roll, script(0, 0.999, 0.5, 0, 0, 0));
    expect(mon.personalityLabel).toBe("Mystery Gift · PID 0x0000ABCD");
    expect([mon.nature, mon.abilitySlot, mon.personality, mon.isShiny, mon.otName]).toEqual(["Docile", 2, 43_981, true, "LM-Gift"]);
    expect(buildGiftRecord({ ...roll, pid: 10 }, script(0, 0, 0, 0, 0, 0)).mon.abilitySlot).toBe(1);
    expect(mon.ivs).toEqual({ hp: 20, attack: 31, defense: 26, speed: 20, spAttack: 20, spDefense: 20 });
    expect(mon.moves).toEqual([{ id: 33, label: "Tackle", pp: 35 }]);
    expect(source).toEqual({
      fileName: "Mystery Gift", gameName: "Mystery Gift (Lv 22)", trainerName: "Lumivarrent", trainerId: 12345,
      slotType: "box", boxIndex: null, slotId: 1, kind: "gift",
    });
  });

  it.each([5, 22, 50, 70])("carries the experience of level %d", (level) => {
    for (const dex of [147, 129, 150, 374]) {
      const { mon } = buildGiftRecord({ ...roll, speciesId: dex, level }, script(0, 0, 0, 0, 0, 0));
      expect(levelFromExperience(mon.experience, lookupDexSpecies(dex).growthLevels)).toBe(level);
    }
  });
});

describe("the Gifts box", () => {
  let storage: ReturnType<typeof freshStore>;
  beforeEach(() => { storage = freshStore(); });
  const dratini = (pid: number) =>
    buildGiftRecord({ speciesId: 147, speciesName: "Dratini", level: 5, isShiny: false, pid, tier: "common" }, script(0, 0, 0, 0, 0, 0));

  it("is created after the existing boxes, once, and found by its exact name only", () => {
    createBox("Second");
    createBox("gifts");
    const first = dratini(1);
    const a = addGiftToVault(first.mon, first.source);
    const second = dratini(2);
    const b = addGiftToVault(second.mon, second.source);
    expect(loadVault().boxes.map((x) => x.name)).toEqual(["Inbox", "Second", "gifts", "Gifts"]);
    const gifts = loadVault().boxes[3].id;
    expect([a, b].map((r) => r.status === "added" && r.entry.boxId)).toEqual([gifts, gifts]);
  });

  it("a claim whose write is refused leaves neither the gift nor a new box", () => {
    const before = loadVault();
    // A nearly full store: a write that holds the gift is refused, a smaller one would fit.
    storage.refuse = (key, value) => (key === VAULT_KEY && storedJsonText(value)!.includes("LM-Gift") ? quotaError() : undefined);
    const { mon, source } = dratini(1);
    expect(addGiftToVault(mon, source).status).toBe("failed");
    storage.refuse = null;
    expect(loadVault()).toEqual(before);
  });
});
