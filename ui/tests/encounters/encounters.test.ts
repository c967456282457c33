import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it, vi } from "vitest";
import {
  createEncounterSource,
  detectVersionKey,
  groupEncountersByGeneration,
  versionDisplayName,
  versionGeneration,
  type EncounterData,
} from "../../src/encounters";

const generated = path.resolve(__dirname, "../../src/encounters/generated/encounters.json");
const realData = JSON.parse(readFileSync(generated, "utf8")) as EncounterData;

function loadedSource(data: EncounterData) {
  const s = createEncounterSource(() => Promise.resolve(data));
  return s.loadEncounterData().then(() => s);
}

describe("the generated encounter module", () => {
  it("holds the expected species, versions, entries, areas and methods", () => {
    const numbers = Object.keys(realData).map(Number);
    const versions = new Set<string>();
    const areas = new Set<string>();
    const methods = new Set<string>();
    let entries = 0;
    const badLevels: unknown[] = [];
    for (const n of numbers) {
      for (const [key, list] of Object.entries(realData[String(n)])) {
        versions.add(key);
        for (const e of list) {
          entries++;
          areas.add(e.area);
          methods.add(e.method);
          if (!(Number.isInteger(e.minLv) && Number.isInteger(e.maxLv) && 1 <= e.minLv! && e.minLv! <= e.maxLv! && e.maxLv! <= 100)) badLevels.push(e);
        }
      }
    }
    expect(badLevels).toEqual([]);
    expect([numbers.length, Math.min(...numbers), Math.max(...numbers) <= 806]).toEqual([705, 1, true]);
    expect([versions.size, entries, areas.size, methods.size]).toEqual([35, 45021, 1010, 50]);
    expect(Object.keys(realData["1"])).toEqual([
      "yellow", "lets-go-pikachu", "lets-go-eevee", "red", "blue", "firered", "leafgreen", "heartgold",
      "soulsilver", "red-japan", "green-japan", "x", "y", "ultra-sun", "ultra-moon",
    ]);
    expect(realData["1"]["lets-go-pikachu"]).toEqual([
      { area: "Cerulean City", method: "Gift", minLv: 12, maxLv: 12 },
      { area: "Viridian Forest", method: "Overworld Special", minLv: 3, maxLv: 6 },
    ]);
  });
});

describe("getEncounters", () => {
  it("answers null before loading and puts special entries first after", async () => {
    const s = createEncounterSource(() => Promise.resolve(realData));
    expect(s.getEncounters(65)).toBeNull();
    expect(s.areasOfVersion("red")).toEqual([]);
    await s.loadEncounterData();
    // 65 has no table rows: its map is the special table's.
    expect([...s.getEncounters(65)!]).toEqual(["red", "blue", "yellow"].map((v) => [v, [{ area: "Trade evolution from Kadabra", method: "Trade" }]]));
    // 178 gets gold only from the special table: after the stored keys.
    const xatu = [...s.getEncounters(178)!.keys()];
    expect(xatu).toEqual([...Object.keys(realData["178"]), "gold"]);
    // Where both have a version, the special entry comes first.
    const both = await loadedSource({ "65": { red: [row("Cerulean Cave", 60, 65)], gold: [row("Route 1", 2, 3)] } });
    expect([...both.getEncounters(65)!]).toEqual([
      ["red", [{ area: "Trade evolution from Kadabra", method: "Trade" }, row("Cerulean Cave", 60, 65)]],
      ["gold", [row("Route 1", 2, 3)]],
      ["blue", [{ area: "Trade evolution from Kadabra", method: "Trade" }]],
      ["yellow", [{ area: "Trade evolution from Kadabra", method: "Trade" }]],
    ]);
    expect(s.getEncounters(1000)).toEqual(new Map());
  });

  it("shares one pending load and keeps a failure without retrying", async () => {
    const ok = vi.fn(() => Promise.resolve(realData));
    const s = createEncounterSource(ok);
    const a = s.loadEncounterData();
    expect(s.loadEncounterData()).toBe(a);
    await a;
    expect(ok).toHaveBeenCalledTimes(1);

    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const bad = vi.fn(() => Promise.reject(new Error("asset missing")));
    const f = createEncounterSource(bad);
    await expect(f.loadEncounterData()).rejects.toThrow("asset missing");
    await expect(f.loadEncounterData()).rejects.toThrow("asset missing");
    expect(bad).toHaveBeenCalledTimes(1);
    expect([f.loadFailed(), f.getEncounters(1), f.areasOfVersion("red")]).toEqual([true, null, []]);
    expect(error).toHaveBeenCalledWith("Failed to load location data:", expect.any(Error));
    error.mockRestore();
  });
});

describe("groupEncountersByGeneration", () => {
  it("groups species 1 by generation, drops the Japanese keys and sorts by display name", async () => {
    const s = await loadedSource(realData);
    const groups = groupEncountersByGeneration(s.getEncounters(1)!);
    expect(groups.map((g) => g.gen)).toEqual([1, 3, 4, 6, 7]);
    expect(groups.flatMap((g) => g.versions.map((v) => v.slug))).not.toContain("red-japan");
    expect(groups.find((g) => g.gen === 7)!.versions.map((v) => v.name)).toEqual(["Let's Go Eevee", "Let's Go Pikachu", "Ultra Moon", "Ultra Sun"]);
  });
});

describe("versions", () => {
  it.each([
    ["Pokemon Red/Blue/Yellow", "yellow"], ["Pokemon Red", "red"], ["Pokemon Blue", "blue"], ["Pokemon Yellow", "yellow"],
    ["Pokemon Gold/Silver/Crystal", "crystal"], ["Pokemon Gold", "gold"], ["Pokemon Silver", "silver"], ["Pokemon Crystal", "crystal"],
    ["Pokemon Ruby", "ruby"], ["Pokemon Sapphire", "sapphire"], ["Pokemon Emerald", "emerald"],
    ["Pokemon FireRed", "firered"], ["Pokemon LeafGreen", "leafgreen"], ["Unknown Gen 3 title", null],
    ["Pokemon Diamond", "diamond"], ["Pokemon Pearl", "pearl"], ["Pokemon Platinum", "platinum"],
    ["Pokemon HeartGold", "heartgold"], ["Pokemon SoulSilver", "soulsilver"],
    ["Pokemon HeartGold/SoulSilver", "soulsilver"], ["Pokemon Diamond/Pearl", "diamond"],
    ["Pokemon Black", "black"], ["Pokemon White", "white"], ["Pokemon Black 2", "black-2"], ["Pokemon White 2", "white-2"],
    ["Pokemon Black / White", "black"], ["Pokemon Black 2 / White 2", "black-2"],
    ["Pokemon X", "x"], ["Pokemon Y", "y"], ["Pokemon X/Y", "x"], ["Pokemon Omega Ruby", "omega-ruby"],
    ["Pokemon Alpha Sapphire", "alpha-sapphire"], ["Pokemon OR/AS", null],
    ["Pokemon Sun", "sun"], ["Pokemon Moon", "moon"], ["Pokemon Sun/Moon", "moon"], ["Pokemon Ultra Sun", "ultra-sun"],
    ["Pokemon Ultra Moon", "ultra-moon"], ["Pokemon Ultra Sun/Moon", "ultra-sun"],
    ["Pokemon Sword/Shield", "shield"], ["Pokemon Brilliant Diamond/Shining Pearl", "brilliant-diamond"],
    ["Pokemon Legends: Arceus", "legends-arceus"], ["Pokemon Scarlet", "scarlet"], ["Pokemon Violet", "violet"],
    ["Pokemon Scarlet/Violet", "scarlet"], ["Unknown", null],
    // One-letter names only as whole words.
    ["Mystery Gift (Lv 12)", null], ["Pokemon Gen 4", null], ["", null], ["x", "x"], ["Y", "y"], ["xy", null],
  ])("%j names %j", (text, key) => {
    expect(detectVersionKey(text)).toBe(key);
  });

  it("tolerates keys outside the table", () => {
    expect([versionDisplayName("red-japan"), versionGeneration("red-japan")]).toEqual(["red-japan", 0]);
    expect([versionDisplayName("xd"), versionGeneration("xd"), versionGeneration("violet")]).toEqual(["XD: Gale of Darkness", 3, 9]);
    expect(detectVersionKey(undefined)).toBeNull();
  });
});

const row = (area: string, minLv: number, maxLv: number, method = "Walking") => ({ area, method, minLv, maxLv });

describe("areas and grind spots", () => {
  it("summarises an area over every entry of every species", async () => {
    const s = await loadedSource({
      "10": { red: [row("Route 1", 23, 23), row("Route 1", 25, 25, "Surfing"), row("Route 1", 27, 27)] },
      "11": { red: [row("Route 1", 22, 22, "Old Rod"), row("Route 2", 5, 9)], blue: [row("Route 1", 2, 3)] },
    });
    expect(s.areasOfVersion("red")).toEqual([
      { area: "Route 1", minLv: 22, maxLv: 27, speciesCount: 4, methods: ["Walking", "Surfing", "Old Rod"] },
      { area: "Route 2", minLv: 5, maxLv: 9, speciesCount: 1, methods: ["Walking"] },
    ]);
    expect(s.areasOfVersion("red")).toBe(s.areasOfVersion("red"));
    expect(s.areasOfVersion("sword")).toEqual([]);
  });

  it("orders spots by distance from the wanted middle, ties in index order", async () => {
    const areas: EncounterData = { "1": { red: [] } };
    // Ten areas at distance 5 from 25, one at 25, one far away.
    for (let i = 0; i < 10; i++) areas["1"].red.push(row(`Tie ${i}`, i % 2 ? 30 : 20, i % 2 ? 30 : 20));
    areas["1"].red.push(row("Middle", 24, 26), row("Far", 90, 90));
    const s = await loadedSource(areas);
    const spots = s.nearestGrindSpots("red", 20, 30);
    expect(spots.map((a) => a.area)).toEqual(["Middle", "Tie 0", "Tie 1", "Tie 2", "Tie 3", "Tie 4", "Tie 5", "Tie 6"]);
    expect(s.nearestGrindSpots("red", 20, 30, 2).length).toBe(2);
    expect(s.nearestGrindSpots("scarlet", 20, 30)).toEqual([]);
  });
});
