// List reads in pages: the hosted service answers at most 1,000 rows a request (a project may set
// fewer), so a read that asked for one page would quietly end there. Each page starts after the
// last row of the page before, in the read's order, never at an offset: rows that other devices
// add or remove while the read goes on would shift an offset, so a row came twice or not at all.
// Each page asks for the exact count of the rows from its start on, so the read knows when it has
// them all whatever the service's own page size.
export const pageRows = 1000;

type Page = PromiseLike<{ data: unknown; error: { message: string } | null; status?: number; count?: number | null }>;

// `page(after)`: the rows after `after` (the first page: after none), in a stable order whose
// last key is unique. `key`: what tells rows apart; a row already read (a page that starts at
// its last row's time rather than after it) is not taken twice.
export async function readPages<T>(page: (after: T | null) => Page, key: (row: T) => string): Promise<{ rows: T[]; error?: string; status?: number }> {
  const rows: T[] = [];
  const seen = new Set<string>();
  let after: T | null = null;
  for (;;) {
    const r = await page(after);
    if (r.error) return { rows: [], error: r.error.message || "Unknown error", status: r.status };
    const got = Array.isArray(r.data) ? (r.data as T[]) : [];
    let fresh = 0;
    for (const row of got) {
      const k = key(row);
      if (seen.has(k)) continue;
      seen.add(k);
      rows.push(row);
      fresh++;
    }
    const rest = typeof r.count === "number" ? r.count : null;
    if (got.length === 0 || (rest !== null ? got.length >= rest : got.length < pageRows)) return { rows };
    // A whole page of rows already read would start the next page where this one did.
    if (fresh === 0) return { rows: [], error: stuckText, status: r.status };
    after = got[got.length - 1];
  }
}

export const stuckText = "The list could not be read: its pages did not move on.";

// The client's query builders answer themselves from each of these.
interface IdOrdered {
  gt(column: string, value: string): unknown;
  order(column: string): unknown;
  limit(count: number): unknown;
}

// The page of a read in id order that starts after the row `after`.
export function idPage<Q extends IdOrdered>(query: Q, after: { id: string } | null): Q {
  const from = (after ? query.gt("id", after.id) : query) as Q;
  return (from.order("id") as Q).limit(pageRows) as Q;
}

export const rowId = (row: { id: string }): string => row.id;
