// Records of an account that were on this device, changed since its last sync, when another
// account signed in here: kept out of the vault, per account, until that account signs in here
// again. Only changed records are kept (the rest are in that account's cloud), so this stays small.
// Beside them, what that account's last sync here knew of the cloud for those records and for
// those removed here since: its next merge here settles them as a merge with its own baseline
// would, so a removal made while signed out stands.
import type { VaultBox, VaultEntry } from "../vault";

export const SYNC_ASIDE_KEY = "lumivarrent.sync.v1.aside";

export interface AsideRecords {
  boxes: VaultBox[];
  entries: VaultEntry[];
  // Baseline values by id ("b" boxes, "e" entries).
  known?: { b: Record<string, string>; e: Record<string, string> };
}
type AsideText = Record<string, AsideRecords>;

function readAll(): AsideText {
  try {
    const text = globalThis.localStorage?.getItem(SYNC_ASIDE_KEY);
    const v = text ? (JSON.parse(text) as unknown) : null;
    return v && typeof v === "object" && !Array.isArray(v) ? (v as AsideText) : {};
  } catch {
    return {};
  }
}

function writeAll(all: AsideText): boolean {
  try {
    if (Object.keys(all).length === 0) globalThis.localStorage.removeItem(SYNC_ASIDE_KEY);
    else globalThis.localStorage.setItem(SYNC_ASIDE_KEY, JSON.stringify(all));
    return true;
  } catch {
    return false;
  }
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]).filter((r) => r && typeof r === "object" && typeof (r as { id?: unknown }).id === "string") : []);

const isMap = (v: unknown): v is Record<string, string> =>
  typeof v === "object" && v !== null && !Array.isArray(v) && Object.values(v).every((x) => typeof x === "string");

export function loadAside(userId: string): AsideRecords | null {
  const mine = readAll()[userId];
  if (!mine) return null;
  const k = mine.known;
  const known = k && isMap(k.b) && isMap(k.e) ? { b: k.b, e: k.e } : undefined;
  return { boxes: list<VaultBox>(mine.boxes), entries: list<VaultEntry>(mine.entries), ...(known ? { known } : {}) };
}

// Adds to what is kept for the account (a record kept before is replaced by the newer one).
// False when storage refused it: nothing was kept then.
export function keepAside(userId: string, records: AsideRecords): boolean {
  const k = records.known;
  if (records.boxes.length === 0 && records.entries.length === 0 && (!k || Object.keys(k.b).length + Object.keys(k.e).length === 0)) return true;
  const all = readAll();
  const before = all[userId];
  const merged = <T extends { id: string }>(old: unknown, added: T[]) => {
    const ids = new Set(added.map((r) => r.id));
    return [...list<T>(old).filter((r) => !ids.has(r.id)), ...added];
  };
  const old = before?.known && isMap(before.known.b) && isMap(before.known.e) ? before.known : { b: {}, e: {} };
  all[userId] = {
    boxes: merged(before?.boxes, records.boxes),
    entries: merged(before?.entries, records.entries),
    known: { b: { ...old.b, ...k?.b }, e: { ...old.e, ...k?.e } },
  };
  return writeAll(all);
}

export function dropAside(userId: string): void {
  const all = readAll();
  if (!(userId in all)) return;
  delete all[userId];
  writeAll(all);
}
