// A stand-in for the backend client: records every request as a plain record and answers it
// through the test's handler. Only the calls the interface makes are modelled.
export interface FakeRequest {
  table: string;
  op: "select" | "insert" | "update" | "delete" | "rpc";
  columns?: string;
  options?: Record<string, unknown>;
  values?: unknown;
  // Filters and modifiers in call order: ["eq", "id", "x"], ["order", "created_at", {...}], ...
  filters: unknown[][];
  returning?: string;
  single?: boolean;
}

export interface FakeAnswer { data?: unknown; error?: { message: string; code?: string } | null; count?: number | null }
export type Handler = (r: FakeRequest) => FakeAnswer | Promise<FakeAnswer> | undefined;

export interface FakeBackend {
  client: any;
  requests: FakeRequest[];
  user: string | null;
  handler: Handler;
}

const filterMethods = ["eq", "neq", "in", "is", "not", "or", "ilike", "like", "order", "limit", "range", "gt", "gte", "lt"];

export function fakeBackend(user: string | null = null, handler: Handler = () => undefined): FakeBackend {
  const fb: FakeBackend = { client: null, requests: [], user, handler };
  const builder = (req: FakeRequest) => {
    let done: Promise<FakeAnswer> | null = null;
    const run = () => {
      if (!done) {
        fb.requests.push(req);
        done = Promise.resolve(fb.handler(req)).then((a) => ({ data: null, error: null, count: null, ...(a ?? {}) }));
      }
      return done;
    };
    const b: any = {
      select(columns: string, options?: Record<string, unknown>) {
        if (req.op === "select") { req.columns = columns; req.options = options; } else req.returning = columns;
        return b;
      },
      single() { req.single = true; return b; },
      // The client's retries are its own business: not a filter.
      retry() { return b; },
      abortSignal() { return b; },
      maybeSingle() { req.single = true; return b; },
      then(ok: (v: FakeAnswer) => unknown, bad?: (e: unknown) => unknown) { return run().then(ok, bad); },
    };
    for (const m of filterMethods) b[m] = (...args: unknown[]) => { req.filters.push([m, ...args]); return b; };
    return b;
  };
  fb.client = {
    from(table: string) {
      const start = (op: FakeRequest["op"], values?: unknown, options?: Record<string, unknown>) =>
        builder({ table, op, values, options, filters: [] });
      return {
        select: (columns: string, options?: Record<string, unknown>) => start("select").select(columns, options),
        insert: (values: unknown, options?: Record<string, unknown>) => start("insert", values, options),
        upsert: (values: unknown, options?: Record<string, unknown>) => start("insert", values, { upsert: true, ...options }),
        update: (values: unknown) => start("update", values),
        delete: () => start("delete"),
      };
    },
    rpc(fn: string, args: unknown) { return builder({ table: fn, op: "rpc", values: args, filters: [] }); },
    auth: {
      getSession: async () => ({ data: { session: fb.user ? { user: { id: fb.user } } : null }, error: null }),
      getUser: async () => ({ data: { user: fb.user ? { id: fb.user } : null }, error: fb.user ? null : { message: "Auth session missing!" } }),
    },
  };
  return fb;
}

// The value of the first filter of that kind on that column, if any.
export function filterValue(r: FakeRequest, method: string, column: string): unknown {
  return r.filters.find((f) => f[0] === method && f[1] === column)?.[2];
}
