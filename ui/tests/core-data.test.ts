import { beforeAll, describe, expect, it } from "vitest";
import { loadCoreForTests } from "./helpers/core";
import {
  creatureSpritePath, experienceForLevel, gen2ItemName, gen3ItemName, gen3SpeciesToNational, gen9SpeciesToNational,
  genderFromPersonality, generationOfDex, itemName, levelFromExperience, levelTable, lookupDexSpecies, lookupSpecies,
  moveName, natureName, natureNames, speciesName, speciesNames, spritePath, typeChart, typeMultiplier, typeNames,
} from "../src/core";
import { readCString, requireCore, withCString } from "../src/core/module";

// The core's own answer, to hold the wrapper's cached copies against.
function core(query: string): unknown {
  return JSON.parse(withCString(query, (p) => readCString(requireCore()._lumi_data_query(p))));
}

const groups = ["fast", "medium-fast", "medium-slow", "slow", "erratic", "fluctuating", "unknown"];
const edges = [-2147483648, -3, -1, 0, 1, 25, 151, 251, 252, 276, 277, 411, 412, 916, 917, 918, 919, 920, 1025, 1026];

beforeAll(loadCoreForTests);

describe("species lookups", () => {
  it("answer as the core for every species and the edges", () => {
    for (const n of [...Array(1025).keys()].map((i) => i + 1).concat(edges)) {
      for (const [fn, kind] of [[lookupSpecies, "species"], [lookupDexSpecies, "dexSpecies"]] as const) {
        const s = fn(n);
        expect({ ...s, growthLevels: s.growthLevels.map((r) => r.experience) }).toEqual(core(`${kind}|${n}`));
      }
      expect(speciesName(n)).toBe(core(`speciesName|${n}`));
      expect(generationOfDex(n)).toBe(core(`generation|${n}`));
      expect(spritePath(n, true)).toBe(core(`sprite|${n}|1`));
      expect(creatureSpritePath(n)).toBe(core(`creatureSprite|${n}|0|0`));
      expect(creatureSpritePath(n, true, true)).toBeNull();
    }
  });

  it("share one level table per group and one record per species", () => {
    expect(lookupSpecies(1).growthLevels).toBe(lookupSpecies(2).growthLevels);
    expect(lookupSpecies(1).growthLevels).toBe(levelTable("medium-slow"));
    expect(lookupSpecies(0).growthLevels).toBe(levelTable("medium-fast"));
    expect(lookupSpecies(25)).toBe(lookupDexSpecies(25));
    expect(levelTable("unknown")).toBe(levelTable("unknown"));
    expect(levelTable("unknown")).not.toBe(levelTable("medium-fast"));
    expect(Object.isFrozen(levelTable("fast")[0])).toBe(true);
    expect(speciesNames()).toHaveLength(1026);
    expect(speciesNames()[0]).toBe("");
    expect(speciesNames()[83]).toBe("Farfetch'd");
    expect(lookupDexSpecies(-3).speciesName).toBe("Pokémon #-3");
  });

  it("compute gender as the core does", () => {
    for (const rate of [-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9])
      for (const p of [0, 30, 31, 62, 63, 126, 127, 190, 191, 224, 225, 255, 256 + 30, 4294967295]) {
        const want = core(`gender|${p}|${rate}`);
        expect(genderFromPersonality(p, rate), `${p} ${rate}`).toBe(want);
      }
  });
});

describe("growth curves", () => {
  it("match the core at every level, outside the range and in the walk", () => {
    for (const g of groups) {
      for (const level of [-5, 0, 1, 2, 15, 36, 37, 50, 68, 69, 98, 99, 100, 101])
        expect(experienceForLevel(level, g), `${g} ${level}`).toBe(core(`experience|${level}|${g}`));
      for (const e of [-100, -54, 0, 1, 7, 8, 9, 111, 112, 1957, 50652, 50653, 600000, 1000000, 1640000, 9e15])
        expect(levelFromExperience(e, levelTable(g)), `${g} ${e}`).toBe(core(`levelFrom|${g}|${e}`));
    }
    expect(levelTable("medium-slow")[0]).toEqual({ level: 1, experience: -54 });
  });
});

describe("names", () => {
  it("match the core at the table edges", () => {
    const ids = [...edges, 2, 4, 13, 17, 52, 72, 137, 173, 174, 175, 206, 227, 261, 267, 271, 346, 376, 377, 2481, 2482];
    for (const id of ids) {
      expect(itemName(id)).toBe(core(`item|${id}`));
      expect(gen3ItemName(id)).toBe(core(`gen3Item|${id}`));
      expect(gen2ItemName(id)).toBe(core(`gen2Item|${id}`));
      expect(moveName(id)).toBe(core(`move|${id}`));
      expect(gen3SpeciesToNational(id)).toBe(core(`gen3Species|${id}`));
      expect(gen9SpeciesToNational(id)).toBe(core(`gen9Species|${id}`));
    }
    expect(gen3ItemName(206)).toBe("BlackGlasses");
    expect(itemName(240)).toBe("BlackGlasses");
  });

  it("take natures modulo 25 like the core's unsigned value", () => {
    expect(natureNames).toHaveLength(25);
    for (const v of [0, 24, 25, 4294967295, -1, -26, 2 ** 53 - 1, -(2 ** 53 - 1)])
      expect(natureName(v), String(v)).toBe(core(`nature|${v}`));
  });
});

describe("types", () => {
  it("give the core's chart and multipliers", () => {
    expect(typeNames).toHaveLength(18);
    for (const t of typeNames) expect(typeChart()[t]).toEqual(core(`typeChartRow|${t}`));
    expect(Object.keys(typeChart())).toEqual(typeNames);
    const attackers = [...typeNames, "Shadow", "fire", ""];
    for (const a of attackers)
      for (const d of typeNames) {
        expect(typeMultiplier(a, [d]), `${a} ${d}`).toBe(core(`typeMultiplier|${a}|${d}`));
        expect(typeMultiplier(a, [d, "Flying"]), `${a} ${d}`).toBe(core(`typeMultiplier|${a}|${d},Flying`));
      }
    expect(typeMultiplier("Fire", [])).toBe(1);
    expect(typeMultiplier("Electric", ["Water", "Ground"])).toBe(0);
  });
});
