import { beforeAll, describe, expect, it } from "vitest";
import { loadCoreForTests } from "../helpers/core";
import { buildVaultEntry, type VaultEntry } from "../../src/vault";
import {
  compareVerdict, counterPicks, coverageBalance, opponentMatches, opponentTypes, pickerRows, resolveEntries, teamCoverage,
} from "../../src/team/matchups";
import { withOpponent } from "../../src/team/useTeamTools";
import { vaultCard } from "../../src/cards/cards";
import { boxMon, partyMon, source } from "../vault/fixtures";

beforeAll(loadCoreForTests);

let seq = 0;
function entry(speciesId: number, over: Partial<VaultEntry> = {}, party = false): VaultEntry {
  const mon = party ? partyMon({ speciesId }) : boxMon({ speciesId });
  return { ...buildVaultEntry(mon, source(), "b1"), id: `e${++seq}`, addedAt: seq, ...over };
}

const rowOf = (rows: ReturnType<typeof teamCoverage>, type: string) => rows.find((r) => r.type === type)!;

describe("team coverage", () => {
  it("counts a one-member Water team against every attacking type", () => {
    const rows = teamCoverage([entry(7), undefined, undefined, undefined, undefined, undefined]);
    expect(rows.map((r) => r.type)).toHaveLength(18);
    for (const t of ["Electric", "Grass"]) expect([rowOf(rows, t), coverageBalance(rowOf(rows, t))]).toEqual([{ type: t, weak: 1, resist: 0, immune: 0 }, 1]);
    for (const t of ["Fire", "Water", "Ice", "Steel"]) {
      expect(rowOf(rows, t)).toEqual({ type: t, weak: 0, resist: 1, immune: 0 });
      expect(coverageBalance(rowOf(rows, t))).toBe(-1);
    }
    expect(rowOf(rows, "Normal")).toEqual({ type: "Normal", weak: 0, resist: 0, immune: 0 });
  });

  it("counts immunity and leaves out members of species without a known type", () => {
    // Gengar (Ghost/Poison) is immune to Normal and Fighting; species 0 and 5000 have no types.
    const rows = teamCoverage([entry(94), entry(0), entry(5000), undefined]);
    expect(rowOf(rows, "Normal")).toEqual({ type: "Normal", weak: 0, resist: 0, immune: 1 });
    expect(rowOf(rows, "Ghost")).toEqual({ type: "Ghost", weak: 1, resist: 0, immune: 0 });
    expect(rows.reduce((n, r) => n + r.weak + r.resist + r.immune, 0)).toBe(rows.filter((r) => r.weak + r.resist + r.immune > 0).length);
  });

  it("resolves ids of removed entries to empty slots", () => {
    const a = entry(7);
    expect(resolveEntries(["gone", a.id, undefined], [a])).toEqual([undefined, a, undefined]);
  });
});

describe("counter picks", () => {
  it("score a Fire creature against Grass/Poison and keep it above the opponent count", () => {
    const charmander = entry(4);
    const picks = counterPicks([charmander, entry(7)], opponentTypes([1]))!;
    expect(picks.vault.map((p) => [p.entry.id, p.score])).toEqual([[charmander.id, 2]]);
    // Wishlist needs at least 1.5 per opponent; the species owned are never listed.
    expect(picks.wishlist.length).toBe(5);
    for (const w of picks.wishlist) expect(w.score).toBeGreaterThanOrEqual(1.5);
    expect(picks.wishlist.map((w) => w.dex)).not.toContain(4);
  });

  it.each([
    // [vault species, opponents, kept]
    ["exactly 2 against two opponents is not enough", [4], [19, 19], []],
    ["2.5 against two opponents is kept", [4], [1, 7], [4]],
    ["an opponent without types adds nothing but still counts", [4], [1, 0], []],
  ] as const)("%s", (_name, vault, opponents, kept) => {
    const entries = vault.map((s) => entry(s));
    const picks = counterPicks(entries, opponentTypes([...opponents]))!;
    expect(picks.vault.map((p) => p.lookup.speciesId)).toEqual([...kept]);
  });

  it("takes the best five by score with ties in vault order, and none without opponents", () => {
    const entries = [7, 4, 4, 4, 4, 4, 4].map((s) => entry(s));
    const picks = counterPicks(entries, opponentTypes([1]))!;
    expect(picks.vault.map((p) => p.entry.id)).toEqual(entries.slice(1, 6).map((e) => e.id));
    expect(counterPicks(entries, [])).toBeUndefined();
    const scores = counterPicks([], opponentTypes([6, 6]))!.wishlist.map((w) => w.score);
    expect(scores).toEqual([...scores].sort((a, b) => b - a));
  });
});

describe("vault picker rows", () => {
  const box = (id: string) => ({ id, name: `Box ${id}`, createdAt: 0 });
  const shown = (rows: ReturnType<typeof pickerRows>) => rows.map((r) => (r.kind === "box" ? `[${r.box.id} ${r.count}]` : r.entry.id));
  it.each([
    ["one box: every entry in vault order, no heading", [box("a")], ["a", "a", "a"], ["e0", "e1", "e2"]],
    ["entries of interleaved boxes stand under their box, boxes in vault order, empty boxes left out",
      [box("b"), box("a"), box("c")], ["a", "b", "a", "b"], ["[b 2]", "e1", "e3", "[a 2]", "e0", "e2"]],
    ["an entry whose box is gone stands in the first box", [box("a"), box("b")], ["b", "gone", "a"], ["[a 2]", "e1", "e2", "[b 1]", "e0"]],
  ] as const)("%s", (_label, boxes, boxIds, expected) => {
    const entries = boxIds.map((boxId, i) => entry(25, { id: `e${i}`, boxId }));
    expect(shown(pickerRows(entries, boxes))).toEqual(expected);
  });

  it("lists each of 10,000 entries once", () => {
    const boxes = Array.from({ length: 334 }, (_, i) => box(`b${i}`));
    const entries = Array.from({ length: 10000 }, (_, i) => entry(25, { id: `x${i}`, boxId: `b${(i * 7) % 334}` }));
    const ids = pickerRows(entries, boxes).flatMap((r) => (r.kind === "entry" ? [r.entry.id] : []));
    expect(ids).toHaveLength(10000);
    expect(new Set(ids).size).toBe(10000);
  });
});

describe("opponents", () => {
  it("refuse a seventh and allow the same species twice", () => {
    let list: readonly number[] = [];
    for (const dex of [25, 25, 1, 4, 7, 150, 151]) list = withOpponent(list, dex);
    expect(list).toEqual([25, 25, 1, 4, 7, 150]);
  });

  it.each([
    ["25", [25]],
    [" Pikachu ", [25]],
    ["p", undefined],
    ["", undefined],
  ] as const)("search %j", (q, want) => {
    expect(opponentMatches(q)?.map((m) => m.dex)).toEqual(want);
  });

  it("search by name stops at 30 matches, in national order", () => {
    const found = opponentMatches("pi")!;
    expect(found).toHaveLength(30);
    expect(found[0].name.toLowerCase()).toContain("pi");
    expect(found.map((m) => m.dex)).toEqual([...found.map((m) => m.dex)].sort((a, b) => a - b));
  });
});

describe("compare verdict", () => {
  it.each([
    // [case, A, B, levels and winner]: a box creature stores no level; its card derives one
    // from the experience, and Compare names the same.
    ["party level 30 against a box Pikachu of 125,000 exp (level 50)", entry(25, { level: 30 }, true), entry(25, { experience: 125_000 }), [30, 50, 1]],
    ["two box creatures at the slow group's level-100 experience", entry(150, { experience: 1_250_000 }), entry(149, { experience: 1_250_000 }), [100, 100, undefined]],
    ["a stored level 100 against a box Mewtwo of 428,750 exp (level 70)", entry(487, { level: 100 }, true), entry(150, { experience: 428_750 }), [100, 70, 0]],
    ["a box creature below the level-2 threshold is level 1", entry(25, { experience: 7 }), entry(25, { level: 1 }, true), [1, 1, undefined]],
  ] as const)("levels: %s", (_, a, b, expected) => {
    const v = compareVerdict(a, b)!;
    expect([v.aLevel, v.bLevel, v.levelWinner]).toEqual(expected);
    expect([v.aLevel, v.bLevel]).toEqual([vaultCard(a, 1).level, vaultCard(b, 2).level]);
  });

  it("counts no stats for a box creature", () => {
    const party = entry(25, { level: 30, displayName: "SPARKY" }, true);
    const box = entry(25, { experience: 125_000, displayName: "BOXED" });
    const v = compareVerdict(party, box)!;
    expect([v.haveStats, v.statsWinner, v.bStats]).toEqual([false, undefined, 0]);
    expect(v.aStats).toBe(33 + 20 + 15 + 25 + 18 + 16);
    expect(compareVerdict(party, undefined)).toBeUndefined();
  });

  it("scores type matchups and gives equal points as too close to call", () => {
    // A Pikachu with more stats against a Golem (Rock/Ground): Electric does nothing (−2),
    // Rock and Ground hit Electric: Ground ×2 (+1), Rock ×1.
    const a = entry(25, { maxHp: 100, attack: 100, level: 40 }, true);
    const b = entry(76, { maxHp: 50, attack: 50, defense: 0, speed: 0, spAttack: 0, spDefense: 0, level: 40 }, true);
    const v = compareVerdict(a, b)!;
    expect(v.aOffense).toEqual({ score: -2, supereffectiveTypes: [] });
    expect(v.bOffense).toEqual({ score: 1, supereffectiveTypes: ["Ground"] });
    expect([v.statsWinner, v.typeWinner, v.levelWinner, v.overallWinner]).toEqual([0, 1, undefined, undefined]);
    // Water on Rock/Ground is ×4.
    const w = compareVerdict(entry(7), entry(76))!;
    expect(w.aOffense).toEqual({ score: 2, supereffectiveTypes: ["Water"] });
    expect(w.overallWinner).toBe(0);
  });
});
