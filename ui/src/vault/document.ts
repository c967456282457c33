// The vault document as data: parsing a stored text, the legacy migration and the read-time
// repairs. Pure: no storage, the clock and identifiers come in through `VaultEnv`.
import type { VaultBox, VaultDocument, VaultEntry } from "./types";

export interface VaultEnv {
  now(): number;
  newId(): string;
}

export type Gen3Converter = (index: number) => number | null;

export const BOX_NAME_LIMIT = 40;

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Any JSON value as text without raising: an object whose `toString` is not a function (JSON can
// make one) throws when put into a template, so objects are written as their JSON instead.
export function plainText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value !== "object" || value === null) return String(value);
  try {
    return JSON.stringify(value) ?? "";
  } catch {
    return "";
  }
}

// A document the store hands out or keeps is never changed in place: changes make new records,
// so the same object always stands for the same text, and the store and the sync keep what they
// worked out from it. The unit tests freeze every such document all the way down, so a change
// in place anywhere fails there loudly; the app does not, since the web view's engine reads
// frozen objects several times slower.
const freezing = import.meta.env?.MODE === "test";

export function deepFreeze<T>(value: T): T {
  if (typeof value !== "object" || value === null || Object.isFrozen(value)) return value;
  Object.freeze(value);
  for (const v of Object.values(value as object)) deepFreeze(v);
  return value;
}

export const freezeDocument = (doc: VaultDocument): VaultDocument => (freezing ? deepFreeze(doc) : doc);

export function compactJson(doc: VaultDocument): string {
  return JSON.stringify(doc);
}

export function newInboxBoxWith(env: VaultEnv): VaultBox {
  return { id: env.newId(), name: "Inbox", createdAt: env.now() };
}

export function newVaultDocument(env: VaultEnv): VaultDocument {
  return { version: 2, boxes: [newInboxBoxWith(env)], entries: [] };
}

export interface StoredVault {
  doc: VaultDocument;
  // Elements of `boxes`/`entries` that were left out: not records, or (`twice` of them) a
  // record under an id that an earlier one of its list already had.
  dropped: number;
  twice: number;
}

// The records of a stored list, the first under each id: an id is the key of a record and of
// its cloud row, so a second record under it cannot be told apart from the first.
function firstPerId(list: unknown[]): { records: Record<string, unknown>[]; twice: number } {
  const ids = new Set<unknown>();
  const records: Record<string, unknown>[] = [];
  let twice = 0;
  for (const el of list) {
    if (!isRecord(el)) continue;
    if (typeof el.id === "string") {
      if (ids.has(el.id)) {
        twice++;
        continue;
      }
      ids.add(el.id);
    }
    records.push(el);
  }
  return { records, twice };
}

// A stored text is a document when it is an object whose `boxes` and `entries` are lists;
// anything else answers null. Non-record elements and repeated ids are left out and counted, so
// the caller can keep a copy of the original before writing the cleaned document.
export function parseStoredVault(text: string): StoredVault | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(value) || !Array.isArray(value.boxes) || !Array.isArray(value.entries)) return null;
  const boxes = firstPerId(value.boxes);
  const entries = firstPerId(value.entries);
  const dropped = value.boxes.length - boxes.records.length + (value.entries.length - entries.records.length);
  const doc = { ...value, boxes: boxes.records, entries: entries.records } as unknown as VaultDocument;
  return { doc, dropped, twice: boxes.twice + entries.twice };
}

// The first id that two records of one list share, if any.
export function repeatedId(doc: VaultDocument): string | null {
  for (const list of [doc.boxes, doc.entries] as const) {
    const ids = new Set<string>();
    for (const r of list) {
      if (ids.has(r.id)) return r.id;
      ids.add(r.id);
    }
  }
  return null;
}

// The legacy list (entries without boxes) moved into one new "Inbox"; null when the text is
// absent or not a JSON list. Elements that are not records are skipped.
export function migrateLegacyText(text: string | null, env: VaultEnv): VaultDocument | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(value)) return null;
  const inbox = newInboxBoxWith(env);
  // An element without an id gets one: removing one of several id-less entries would
  // otherwise remove them all.
  const entries = value
    .filter(isRecord)
    .map((el) => ({ ...el, id: typeof el.id === "string" && el.id !== "" ? el.id : env.newId(), boxId: inbox.id }) as unknown as VaultEntry);
  return { version: 2, boxes: [inbox], entries };
}

const GEN3_TITLES = ["ruby", "sapphire", "emerald", "firered", "leafgreen", "fire red", "leaf green"];
const GEN6_REMAKES = ["omega ruby", "alpha sapphire"];
const GEN3_INDEX_MIN = 277;
const GEN3_INDEX_MAX = 411;

export function isGen3GameName(gameName: string): boolean {
  const name = gameName.toLowerCase();
  return GEN3_TITLES.some((t) => name.includes(t)) && !GEN6_REMAKES.some((t) => name.includes(t));
}

function sourceField(entry: VaultEntry, field: "fileName" | "gameName"): string {
  const source: unknown = (entry as { source?: unknown }).source;
  if (!isRecord(source)) return "";
  const value = source[field];
  return typeof value === "string" ? value : "";
}

export function entryFileName(entry: VaultEntry): string {
  return sourceField(entry, "fileName");
}

// Entries stored from generation-3 saves before species numbers were converted carry the
// games' internal index (277-411 differ from the national numbers).
export function repairGen3Species(doc: VaultDocument, convert: Gen3Converter): { doc: VaultDocument; changed: number } {
  let changed = 0;
  const entries = doc.entries.map((entry) => {
    const species = entry.speciesId;
    if (typeof species !== "number" || species < GEN3_INDEX_MIN || species > GEN3_INDEX_MAX) return entry;
    if (!Number.isInteger(species) || !isGen3GameName(sourceField(entry, "gameName"))) return entry;
    const national = convert(species);
    if (national === null || national === species) return entry;
    changed++;
    return { ...entry, speciesId: national };
  });
  return { doc: changed ? { ...doc, entries } : doc, changed };
}

// Entries whose box is gone move to the first box.
export function rehomeOrphans(doc: VaultDocument): { doc: VaultDocument; moved: number } {
  if (doc.boxes.length === 0) return { doc, moved: 0 };
  const ids = new Set(doc.boxes.map((b) => b.id));
  const first = doc.boxes[0].id;
  let moved = 0;
  const entries = doc.entries.map((entry) => {
    if (ids.has(entry.boxId)) return entry;
    moved++;
    return { ...entry, boxId: first };
  });
  return { doc: moved ? { ...doc, entries } : doc, moved };
}

// Trimmed, then at most 40 UTF-16 units, never ending inside a surrogate pair.
export function cutBoxName(name: unknown): string {
  const trimmed = typeof name === "string" ? name.trim() : "";
  if (trimmed.length <= BOX_NAME_LIMIT) return trimmed;
  const last = trimmed.charCodeAt(BOX_NAME_LIMIT - 1);
  const end = last >= 0xd800 && last <= 0xdbff ? BOX_NAME_LIMIT - 1 : BOX_NAME_LIMIT;
  return trimmed.slice(0, end);
}
