// Every request to the service has a deadline: past it, it counts as a service that cannot be
// reached.
import { NoAnswerInTime } from "../common/network";

export const urlOf = (input: RequestInfo | URL) => (typeof input === "string" ? input : input instanceof URL ? input.href : input.url);

// How long a request may go unanswered before it counts as a service that cannot be reached:
// a stalled proxy or a frozen service takes the connection and never answers. A page of the
// vault's creatures may be large on a slow line; the check before a removal is waited for by a
// player. Tests set shorter ones on the page (`__lumiDeadlines`).
export const deadlines = { request: 15_000, largeRead: 45_000, tradeCheck: 3_000 };
export type DeadlineKind = keyof typeof deadlines;

export function deadlineOf(kind: DeadlineKind): number {
  const set = (globalThis as { __lumiDeadlines?: Partial<Record<DeadlineKind, unknown>> }).__lumiDeadlines?.[kind];
  return typeof set === "number" && set > 0 ? set : deadlines[kind];
}

// A signal that aborts after the deadline, with the error a late answer is taken for.
export function deadlineSignal(ms: number): AbortSignal {
  const controller = new AbortController();
  setTimeout(() => controller.abort(new NoAnswerInTime()), ms);
  return controller.signal;
}

const isLargeRead = (input: RequestInfo | URL, init?: RequestInit) =>
  (init?.method ?? "GET").toUpperCase() === "GET" && /\/rest\/v1\/vault_entries(?:\?|$)/.test(urlOf(input));
// Statuses whose answer has no body to read.
const bodiless = new Set([101, 204, 205, 304]);

// fetch with a deadline over the whole exchange, the answer's body included (a service can stall
// after its headers too). Past it the request is aborted with `NoAnswerInTime`; whether a write
// took effect is then unknown, as with any answer lost on the way.
export async function deadlineFetch(input: RequestInfo | URL, init: RequestInit = {}, ms?: number): Promise<Response> {
  const limit = ms ?? deadlineOf(isLargeRead(input, init) ? "largeRead" : "request");
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new NoAnswerInTime()), limit);
  const outer = init.signal;
  const follow = () => controller.abort(outer?.reason);
  if (outer?.aborted) follow();
  else outer?.addEventListener("abort", follow, { once: true });
  try {
    const answer = await fetch(input, { ...init, signal: controller.signal });
    const method = (init.method ?? "GET").toUpperCase();
    const body = method === "HEAD" || bodiless.has(answer.status) ? null : await answer.arrayBuffer();
    return new Response(body, { status: answer.status, statusText: answer.statusText, headers: answer.headers });
  } catch (err) {
    // WebKit rejects an aborted fetch with an AbortError of its own, not with the abort's
    // reason: a deadline that fired is known by the reason, whatever the engine says.
    const reason: unknown = controller.signal.aborted ? controller.signal.reason : undefined;
    throw reason instanceof NoAnswerInTime ? reason : err;
  } finally {
    clearTimeout(timer);
    outer?.removeEventListener("abort", follow);
  }
}
