// List reads in pages: the hosted service answers at most 1,000 rows a request (a project may set
// fewer), so a read that asked for one page would quietly end there. Each page asks for the
// exact count, and the read goes on from where the last page ended until it has them all. The
// query must have a stable order.
export const pageRows = 1000;

type Page = PromiseLike<{ data: unknown; error: { message: string } | null; status?: number; count?: number | null }>;

export async function readPages<T>(page: (from: number, to: number) => Page): Promise<{ rows: T[]; error?: string; status?: number }> {
  const rows: T[] = [];
  for (;;) {
    const from = rows.length;
    const r = await page(from, from + pageRows - 1);
    if (r.error) return { rows: [], error: r.error.message || "Unknown error", status: r.status };
    const got = Array.isArray(r.data) ? (r.data as T[]) : [];
    rows.push(...got);
    const total = typeof r.count === "number" ? r.count : null;
    if (got.length === 0 || (total !== null ? rows.length >= total : got.length < pageRows)) return { rows };
  }
}
