import { describe, expect, it } from "vitest";
import { pageRows, readPages, rowId, stuckText } from "../../src/cloud/paged";

type Row = { id: string; at?: string };
const idOf = (i: number) => `r${String(i).padStart(5, "0")}`;
const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => idOf(from + i));

// A table read in id order while something else writes it: `between(n)` runs before page n (from 1).
function table(ids: string[], cap = pageRows, between: (page: number, rows: Set<string>) => void = () => {}) {
  const rows = new Set(ids);
  const ever = new Set(ids);
  let pages = 0;
  const page = async (after: Row | null) => {
    if (pages > 0) between(pages, rows);
    for (const id of rows) ever.add(id);
    pages++;
    const rest = [...rows].filter((id) => after === null || id > after.id).sort();
    return { data: rest.slice(0, Math.min(cap, pageRows)).map((id) => ({ id })), error: null, count: rest.length };
  };
  return { page, rows, ever };
}

describe("a read in pages", () => {
  it.each<[string, number, number, (page: number, rows: Set<string>) => void]>([
    ["nothing changes", 2500, pageRows, () => {}],
    ["the service sends fewer rows a page than asked", 2500, 300, () => {}],
    ["rows are added before the read's place", 2500, pageRows, (n, rows) => range(n * 10, n * 10 + 10).forEach((id) => rows.add(`${id}a`))],
    ["rows are added after the read's place", 2500, pageRows, (n, rows) => range(5000 + n * 100, 5100 + n * 100).forEach((id) => rows.add(id))],
    ["rows before the read's place are removed", 2500, pageRows, (n, rows) => range(n * 100, n * 100 + 100).forEach((id) => rows.delete(id))],
  ])("gives every row that stays once and no row twice when %s", async (_name, count, cap, between) => {
    const t = table(range(0, count), cap, between);
    const r = await readPages<Row>(t.page, rowId);
    expect(r.error).toBeUndefined();
    const got = r.rows.map(rowId);
    expect(new Set(got).size).toBe(got.length);
    // What was there from start to end was read; nothing read was never there.
    for (const id of range(0, count)) if (t.rows.has(id)) expect(got).toContain(id);
    expect(got.every((id) => t.ever.has(id))).toBe(true);
  });

  it("takes a row once when a page starts at the last row's time, and says so rather than going round when a page brings nothing new", async () => {
    // Ordered by time, then id; each page starts at the last time read.
    const rows: Row[] = Array.from({ length: 5 }, (_, i) => ({ id: `t${i}`, at: i < 2 ? "10:00" : "10:01" }));
    const byTime = (cap: number) => async (after: Row | null) => {
      const rest = rows.filter((x) => after === null || x.at! >= after.at!);
      return { data: rest.slice(0, cap), error: null, count: rest.length };
    };
    // The service answers three rows a page.
    const paged = await readPages<Row>(byTime(3), rowId);
    expect(paged.rows.map(rowId)).toEqual(["t0", "t1", "t2", "t3", "t4"]);
    // A page of rows all at one time, all read already: no progress is possible.
    expect(await readPages<Row>(async () => ({ data: rows.slice(0, 2), error: null, count: 5 }), rowId)).toEqual({ rows: [], error: stuckText, status: undefined });
  });

  it("answers the service's error and no rows", async () => {
    let n = 0;
    const r = await readPages<Row>(async () => (n++ === 0 ? { data: range(0, pageRows).map((id) => ({ id })), error: null, count: 1500 } : { data: null, error: { message: "boom" }, status: 503 }), rowId);
    expect(r).toEqual({ rows: [], error: "boom", status: 503 });
  });
});
