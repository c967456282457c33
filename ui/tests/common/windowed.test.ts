import { describe, expect, it } from "vitest";
import { ListPlaces, type Drawn } from "../../src/common/windowed";

// Items of sizes 10, 20, 30, 10, 20, 30, ... with 5 between them; a kind per size.
const places = (count: number, estimate = (i: number) => 10 * (1 + (i % 3))) =>
  new ListPlaces({ count, gap: 5, keyOf: (i) => `k${i}`, kindOf: (i) => String(i % 3), estimate: (i, typical) => typical ?? estimate(i) });

// Where a flex row puts each drawn item: the spacers and drawn items one after another with the
// gap between each two; and where the row ends.
function laidOut(p: ListPlaces, d: Drawn, size: (i: number) => number) {
  const at: Record<number, number> = {};
  let x = 0;
  let first = true;
  const put = (w: number) => {
    if (!first) x += 5;
    first = false;
    const start = x;
    x += w;
    return start;
  };
  for (const run of d.runs) {
    if (run.before > 0) put(run.before);
    for (let i = run.from; i < run.to; i++) at[i] = put(size(i));
  }
  if (d.after > 0) put(d.after);
  return { at, end: x };
}

describe("the places of a long list drawn only near its view", () => {
  it("places every item from the start by its guess, then by its drawn size, and guesses the rest of a kind by those drawn", () => {
    const p = places(6);
    expect([...p.starts]).toEqual([0, 15, 40, 75, 90, 115, 150]);
    expect(p.total).toBe(145);
    // Item 0 drawn at 12: items 3 (its kind) now guessed at 12 too; the others unchanged.
    expect(p.measure([[0, 12]])).toBe(true);
    expect(p.measure([[0, 12.2]])).toBe(false);
    expect([0, 1, 2, 3, 4, 5].map((i) => p.size(i))).toEqual([12, 20, 30, 12, 20, 30]);
    expect(p.total).toBe(149);
  });

  it.each([
    // [from, to, expected range]
    [0, 1, [0, 1]],
    [14, 16, [1, 2]],
    [9, 16, [0, 2]],
    [15, 39, [1, 2]],
    [41, 89, [2, 4]],
    [140, 500, [5, 6]],
    [-50, 0, [0, 1]],
  ] as const)("draws the items overlapping %d to %d", (from, to, range) => {
    expect(places(6).range(from, to)).toEqual(range);
  });

  it.each([
    { name: "the range alone, at the start", range: [0, 3], keep: [] },
    { name: "the range in the middle", range: [40, 60], keep: [] },
    { name: "the range at the end", range: [90, 100], keep: [] },
    { name: "an item kept before the range", range: [60, 70], keep: [2] },
    { name: "items kept on both sides, one inside the range, one twice", range: [40, 45], keep: [0, 99, 42, 99] },
    { name: "a kept item next to the range", range: [40, 45], keep: [45] },
  ])("draws $name, with spacers that put each item at its place and end the list at its length", ({ range, keep }) => {
    const p = places(100);
    const d = p.drawn(range as [number, number], keep);
    const drawnItems = d.runs.flatMap((r) => Array.from({ length: r.to - r.from }, (_, k) => r.from + k));
    const wanted = [...new Set([...keep, ...Array.from({ length: range[1] - range[0] }, (_, k) => range[0] + k)])].sort((a, b) => a - b);
    expect(drawnItems).toEqual(wanted);
    const { at, end } = laidOut(p, d, (i) => p.size(i));
    for (const i of drawnItems) expect(at[i]).toBeCloseTo(p.starts[i], 6);
    expect(end).toBeCloseTo(p.total, 6);
  });

  it("finds no items in an empty list", () => {
    const p = places(0);
    expect(p.total).toBe(0);
    expect(p.range(0, 100)).toEqual([0, 0]);
    expect(p.drawn([0, 0], [0])).toEqual({ runs: [], after: 0 });
  });
});
