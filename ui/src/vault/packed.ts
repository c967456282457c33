// The vault's stored form. It is "zlib:" followed by the base64 of a zlib stream (RFC 1950)
// whose inflated bytes are the document's compact JSON text in UTF-8, so any tool with a
// standard inflate reads it: base64-decode what follows the marker, inflate, parse.
// An older vault is the compact JSON text itself; both are read.
//
// The stream is written in pieces: the document's head (its fields before `entries`), runs of
// entries, and its tail. Each piece is deflated on its own and ends in a full flush, so it
// refers to nothing before it and ends on a byte boundary; empty stored blocks pad it to a
// multiple of 3 bytes, so its base64 text stands on its own too. A write then compresses only
// the runs that changed and joins the others' texts as they were: the cost of one change does
// not grow with the vault. Runs end where an entry's id says so, so adding or removing one
// entry changes one run, not every run after it.
import { Deflate, Z_FULL_FLUSH, inflate } from "pako";
import type { VaultDocument, VaultEntry } from "./types";

export const PACKED_PREFIX = "zlib:";

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

// ---- base64 ----

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const DECODE = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i;

const latin1 = new TextDecoder("latin1");
const CODES = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));

export function toBase64(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = CODES[v >> 18];
    out[o++] = CODES[(v >> 12) & 63];
    out[o++] = CODES[(v >> 6) & 63];
    out[o++] = CODES[v & 63];
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (bytes[i] << 16) | ((two ? bytes[i + 1] : 0) << 8);
    out[o++] = CODES[v >> 18];
    out[o++] = CODES[(v >> 12) & 63];
    out[o++] = two ? CODES[(v >> 6) & 63] : 61;
    out[o++] = 61;
  }
  // Only ASCII codes: the same text in any single-byte decoding.
  return latin1.decode(out);
}

// Null for anything that is not base64 of whole bytes.
export function fromBase64(text: string, from = 0): Uint8Array<ArrayBuffer> | null {
  let end = text.length;
  if ((end - from) % 4 !== 0) return null;
  let pad = 0;
  if (end > from && text.charCodeAt(end - 1) === 61) pad++;
  if (end - 1 > from && text.charCodeAt(end - 2) === 61) pad++;
  const out = new Uint8Array(((end - from) / 4) * 3 - pad);
  end -= pad;
  let o = 0;
  let acc = 0;
  let bits = 0;
  for (let i = from; i < end; i++) {
    const c = text.charCodeAt(i);
    const v = c < 128 ? DECODE[c] : -1;
    if (v < 0) return null;
    acc = ((acc << 6) | v) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (acc >> bits) & 0xff;
    }
  }
  return o === out.length ? out : null;
}

// ---- adler-32, and the checksum of two texts joined from the checksums of each ----

const ADLER_BASE = 65521;

export function adler32(bytes: Uint8Array): number {
  let a = 1;
  let b = 0;
  for (let i = 0; i < bytes.length; ) {
    const end = Math.min(i + 3800, bytes.length);
    for (; i < end; i++) {
      a += bytes[i];
      b += a;
    }
    a %= ADLER_BASE;
    b %= ADLER_BASE;
  }
  return ((b << 16) | a) >>> 0;
}

export function adler32Combine(first: number, second: number, secondLength: number): number {
  const rem = secondLength % ADLER_BASE;
  let a = first & 0xffff;
  let b = (rem * a) % ADLER_BASE;
  a += (second & 0xffff) + ADLER_BASE - 1;
  b += ((first >>> 16) & 0xffff) + ((second >>> 16) & 0xffff) + ADLER_BASE - rem;
  if (a >= ADLER_BASE) a -= ADLER_BASE;
  if (a >= ADLER_BASE) a -= ADLER_BASE;
  if (b >= ADLER_BASE * 2) b -= ADLER_BASE * 2;
  if (b >= ADLER_BASE) b -= ADLER_BASE;
  return ((b << 16) | a) >>> 0;
}

// ---- pieces ----

interface Piece {
  base64: string;
  adler: number;
  // UTF-8 bytes of the text it holds
  length: number;
}

// zlib header: deflate with a 32 KiB window, default level; no preset dictionary.
const ZLIB_HEADER = [0x78, 0x9c];
// A stored block of no bytes, not the last: at a byte boundary, 5 bytes.
const EMPTY_STORED = [0x00, 0x00, 0x00, 0xff, 0xff];
// A fixed-code block with only its end code, the last of the stream.
const FINAL_BLOCK = [0x03, 0x00];
const LEVEL = 6;

// One compressor for every piece: a full flush clears its history, so what it writes after one
// never refers to anything before it.
let compressor: Deflate | null = null;
let output: Uint8Array[] = [];

function deflateFlushed(raw: Uint8Array): Uint8Array[] {
  if (!compressor) {
    compressor = new Deflate({ raw: true, level: LEVEL });
    compressor.onData = (chunk) => output.push(chunk);
  }
  output = [];
  if (!compressor.push(raw, Z_FULL_FLUSH)) {
    const message = compressor.msg;
    compressor = null;
    throw new Error(`deflate failed: ${message}`);
  }
  return output;
}

function deflatePiece(text: string, before: readonly number[] = []): { bytes: Uint8Array; adler: number; length: number } {
  const raw = encoder.encode(text);
  const out = deflateFlushed(raw);
  let size = before.length;
  for (const c of out) size += c.length;
  const padding = (3 - (size % 3)) % 3;
  // Two empty blocks add 10 bytes (1 mod 3), one adds 5 (2 mod 3).
  const pads = padding === 0 ? 0 : padding === 2 ? 1 : 2;
  const bytes = new Uint8Array(size + pads * EMPTY_STORED.length);
  bytes.set(before, 0);
  let at = before.length;
  for (const c of out) {
    bytes.set(c, at);
    at += c.length;
  }
  for (let p = 0; p < pads; p++, at += EMPTY_STORED.length) bytes.set(EMPTY_STORED, at);
  return { bytes, adler: adler32(raw), length: raw.length };
}

// The stream's end: the last block, then the checksum of all it holds.
const trailer = (adler: number): number[] => [...FINAL_BLOCK, ...bigEndian(adler)];

function piece(text: string, before?: readonly number[]): Piece {
  const { bytes, adler, length } = deflatePiece(text, before);
  return { base64: toBase64(bytes), adler, length };
}

// ---- runs of entries ----

const RUN_TARGET = 64;
const RUN_LIMIT = 256;

// Whether an entry starts a run of its own: about one in RUN_TARGET, decided by its id alone.
function startsRun(entry: VaultEntry): boolean {
  const id: unknown = (entry as { id?: unknown }).id;
  if (typeof id !== "string") return false;
  let h = 0x811c9dc5;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 0x01000193);
  return ((h >>> 0) % RUN_TARGET) === 0;
}

// Where the runs of a list of entries end (exclusive), in order.
function runEnds(entries: readonly VaultEntry[]): number[] {
  const ends: number[] = [];
  let start = 0;
  for (let i = 1; i < entries.length; i++) {
    if (i - start >= RUN_LIMIT || startsRun(entries[i])) {
      ends.push(i);
      start = i;
    }
  }
  if (entries.length > 0) ends.push(entries.length);
  return ends;
}

interface Run {
  entries: readonly VaultEntry[];
  // A run after the first begins with the comma that separates it from the one before.
  leading: boolean;
  piece: Piece;
}

function sameEntries(a: readonly VaultEntry[], b: readonly VaultEntry[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The fields of the document before and after `entries`, as JSON.stringify writes them.
function headAndTail(doc: VaultDocument): { head: string; tail: string } | null {
  if (!Array.isArray(doc.entries)) return null;
  const before: string[] = [];
  const after: string[] = [];
  let seen = false;
  for (const key of Object.keys(doc)) {
    if (key === "entries") {
      seen = true;
      continue;
    }
    const text = JSON.stringify((doc as unknown as Record<string, unknown>)[key]);
    if (text === undefined) continue;
    (seen ? after : before).push(`${JSON.stringify(key)}:${text}`);
  }
  return {
    head: `{${before.map((f) => `${f},`).join("")}"entries":[`,
    tail: `]${after.map((f) => `,${f}`).join("")}}`,
  };
}

// Where each piece of a packed text lies, so a later start can take up the pieces it wrote
// without compressing them again: the head's and each run's base64 length, checksum and
// inflated length (runs with their number of entries), and the whole text's length and
// checksum, which tell whether it still describes the text beside it.
export interface PackIndex {
  v: 1;
  length: number;
  adler: number;
  head: [number, number, number];
  runs: [number, number, number, number][];
}

export interface Packed {
  stored: string;
  index: PackIndex | null;
}

// Packs documents, keeping each run's piece for the next write. A run is known by its first
// entry and reused only while it holds the very same entry objects: documents are never
// changed in place, so the same object always has the same text.
export interface Packer {
  pack(doc: VaultDocument): Packed;
  // Takes up the pieces of a text this packer's kind wrote for `doc`, as its index describes
  // them; false (and nothing taken) when the index does not fit the text or the document.
  adopt(doc: VaultDocument, stored: string, index: unknown): boolean;
}

export function createPacker(): Packer {
  let runs = new WeakMap<VaultEntry, Run>();
  let head: { text: string; piece: Piece } | null = null;

  const headPiece = (text: string): Piece => {
    if (head?.text !== text) head = { text, piece: piece(text, ZLIB_HEADER) };
    return head.piece;
  };

  return {
    pack(doc) {
      const shape = headAndTail(doc);
      if (!shape) {
        const whole = piece(JSON.stringify(doc), ZLIB_HEADER);
        return { stored: PACKED_PREFIX + whole.base64 + toBase64(new Uint8Array(trailer(whole.adler))), index: null };
      }
      const next = new WeakMap<VaultEntry, Run>();
      const first = headPiece(shape.head);
      const texts: string[] = [PACKED_PREFIX, first.base64];
      const index: PackIndex = { v: 1, length: 0, adler: 0, head: [first.base64.length, first.adler, first.length], runs: [] };
      let adler = first.adler;
      const entries = doc.entries;
      let from = 0;
      for (const to of runEnds(entries)) {
        const members = entries.slice(from, to);
        const leading = from > 0;
        const known = runs.get(members[0]);
        let run: Run;
        if (known && known.leading === leading && sameEntries(known.entries, members)) run = known;
        else {
          const text = members.map((e) => JSON.stringify(e)).join(",");
          run = { entries: members, leading, piece: piece(leading ? `,${text}` : text) };
        }
        next.set(members[0], run);
        texts.push(run.piece.base64);
        index.runs.push([members.length, run.piece.base64.length, run.piece.adler, run.piece.length]);
        adler = adler32Combine(adler, run.piece.adler, run.piece.length);
        from = to;
      }
      runs = next;
      const tail = deflatePiece(shape.tail);
      adler = adler32Combine(adler, tail.adler, tail.length);
      const last = trailer(adler);
      const end = new Uint8Array(tail.bytes.length + last.length);
      end.set(tail.bytes, 0);
      end.set(last, tail.bytes.length);
      texts.push(toBase64(end));
      const stored = texts.join("");
      index.length = stored.length;
      index.adler = adler;
      return { stored, index };
    },

    adopt(doc, stored, value) {
      const index = value as PackIndex;
      const shape = headAndTail(doc);
      if (!shape || !isPackIndex(index) || index.length !== stored.length || trailerAdler(stored) !== index.adler) return false;
      const ends = runEnds(doc.entries);
      if (ends.length !== index.runs.length) return false;
      let from = 0;
      for (let i = 0; i < ends.length; i++) {
        if (index.runs[i][0] !== ends[i] - from) return false;
        from = ends[i];
      }
      let at = PACKED_PREFIX.length;
      const take = (base64Length: number, adler: number, length: number): Piece => {
        const p = { base64: stored.slice(at, at + base64Length), adler, length };
        at += base64Length;
        return p;
      };
      const headTaken = take(index.head[0], index.head[1], index.head[2]);
      if (encoder.encode(shape.head).length !== headTaken.length) return false;
      const next = new WeakMap<VaultEntry, Run>();
      from = 0;
      for (let i = 0; i < ends.length; i++) {
        const [, base64Length, adler, length] = index.runs[i];
        const members = doc.entries.slice(from, ends[i]);
        next.set(members[0], { entries: members, leading: from > 0, piece: take(base64Length, adler, length) });
        from = ends[i];
      }
      if (at > stored.length) return false;
      runs = next;
      head = { text: shape.head, piece: headTaken };
      return true;
    },
  };
}

const isCount = (n: unknown): n is number => typeof n === "number" && Number.isInteger(n) && n >= 0;

function isPackIndex(v: PackIndex): boolean {
  return typeof v === "object" && v !== null && v.v === 1 && isCount(v.length) && isCount(v.adler) &&
    Array.isArray(v.head) && v.head.length === 3 && v.head.every(isCount) &&
    Array.isArray(v.runs) && v.runs.every((r) => Array.isArray(r) && r.length === 4 && r.every(isCount));
}

// The checksum a packed text ends with: the stream's last four bytes.
function trailerAdler(stored: string): number | null {
  if (!isPacked(stored) || stored.length < PACKED_PREFIX.length + 8) return null;
  const last = fromBase64(stored.slice(-8));
  if (!last || last.length < 4) return null;
  const n = last.length;
  return ((last[n - 4] << 24) | (last[n - 3] << 16) | (last[n - 2] << 8) | last[n - 1]) >>> 0;
}

function bigEndian(n: number): number[] {
  return [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];
}

export const isPacked = (stored: string): boolean => stored.startsWith(PACKED_PREFIX);

// The compact JSON text a stored text holds: the text itself in the older form, the inflated
// stream in the packed one; null when a packed text is damaged (not base64, not a whole zlib
// stream, a wrong checksum, or bytes that are not UTF-8).
export function storedJson(stored: string): string | null {
  if (!isPacked(stored)) return stored;
  const bytes = fromBase64(stored, PACKED_PREFIX.length);
  if (!bytes) return null;
  try {
    return decoder.decode(inflate(bytes));
  } catch {
    return null;
  }
}
