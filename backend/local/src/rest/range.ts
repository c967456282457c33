// Which rows a read answers, and how the answer says so, as the hosted REST layer does it: the
// Range header (GET only, unit "items") meets offset/limit, the row cap cuts what is left, and
// Content-Range names the rows sent and the total when a count was asked for.
import type { IncomingMessage } from "node:http";
import { HttpError } from "../http.js";
import { nonNegative } from "./query.js";

export const defaultMaxRows = 1000;

export interface Page { offset: number; limit: number }

const rangeError = (details: string, headers: Record<string, string> = {}) =>
  new HttpError(416, { code: "PGRST103", details, hint: null, message: "Requested range not satisfiable" }, headers);

// "first-last" or "first-"; anything else, or another unit, leaves the header unheeded.
function headerRange(req: IncomingMessage): [number, number] | null {
  if (req.method !== "GET") return null;
  const unit = req.headers["range-unit"];
  if (unit !== undefined && String(unit).trim().toLowerCase() !== "items") return null;
  const m = /^\s*(\d{1,15})-(\d{0,15})\s*$/.exec(String(req.headers.range ?? ""));
  if (!m) return null;
  return [Number(m[1]), m[2] === "" ? Infinity : Number(m[2])];
}

export function requestedPage(req: IncomingMessage, query: URLSearchParams, maxRows: number): Page {
  const offset = nonNegative("offset", query.get("offset")) ?? 0;
  const limit = nonNegative("limit", query.get("limit"));
  // limit=0 alone asks for no rows (the count only) and passes over the header.
  if (limit === 0 && offset === 0) return { offset: 0, limit: 0 };
  const header = headerRange(req);
  const lower = Math.max(offset, header?.[0] ?? 0);
  const upper = Math.min(limit === null ? Infinity : offset + limit - 1, header?.[1] ?? Infinity);
  if (lower > upper) {
    throw rangeError(header && header[0] > header[1]
      ? "The lower boundary must be lower than or equal to the upper boundary in the Range header."
      : "Limit should be greater than or equal to zero.");
  }
  return { offset: lower, limit: Math.min(upper, lower + maxRows - 1) - lower + 1 };
}

// "first-last/total", "*" for the rows when none were sent (or the total is 0), "*" for an
// unknown total.
export function contentRange(first: number, last: number, total: number | null): string {
  const rows = total !== 0 && first <= last ? `${first}-${last}` : "*";
  return `${rows}/${total ?? "*"}`;
}

// 206 when the rows sent are fewer than the known total, 416 when the offset lies past it.
export function pageAnswer(offset: number, rows: number, total: number | null): { status: number; headers: Record<string, string> } {
  const headers = { "content-range": contentRange(offset, offset + rows - 1, total) };
  if (total === null) return { status: 200, headers };
  if (offset > total) throw rangeError(`An offset of ${offset} was requested, but there are only ${total} rows.`, headers);
  return { status: rows < total ? 206 : 200, headers };
}
