// The pure half of the sync: what a record's state is, what the cloud may hold for it, and the
// merge of the device's vault with the cloud's against the last confirmed baseline.
import type { VaultBox, VaultDocument, VaultEntry } from "../vault";

// A record's state is a digest of its compact JSON; ABSENT stands for "no such row".
export const ABSENT = "-";

// What the sync layer believes the cloud holds, per id. A value is a state, or, after a request
// whose answer never came, "?" and every state the row may be in, joined by "|". An id that is
// not in the map is one the cloud is believed not to hold.
export interface SyncBaseline {
  boxesById: Map<string, string>;
  entriesById: Map<string, string>;
}

// 128 bits from four multiply-xor lanes over the UTF-16 units, mixed at the end: the texts are
// the user's own records, so only chance collisions matter, and at this width there are none.
export function digestOf(text: string): string {
  let a = 0x811c9dc5 ^ text.length;
  let b = 0x9e3779b9;
  let c = 0x85ebca6b;
  let d = 0xc2b2ae35;
  for (let i = 0; i < text.length; i++) {
    const k = text.charCodeAt(i);
    a = Math.imul(a ^ k, 0x01000193);
    b = Math.imul(b ^ k, 0x5bd1e995);
    c = Math.imul(c ^ k, 0x27d4eb2d);
    d = Math.imul(d ^ k, 0x165667b1);
  }
  a = Math.imul(a ^ (b >>> 15), 0x85ebca6b);
  b = Math.imul(b ^ (c >>> 13), 0xc2b2ae35);
  c = Math.imul(c ^ (d >>> 16), 0x27d4eb2f);
  d = Math.imul(d ^ (a >>> 15), 0x9e3779b1);
  a ^= a >>> 16;
  b ^= b >>> 13;
  c ^= c >>> 16;
  d ^= d >>> 15;
  const hex = (x: number) => (x >>> 0).toString(16).padStart(8, "0");
  return hex(a) + hex(b) + hex(c) + hex(d);
}

export const textOf = (record: VaultBox | VaultEntry): string => JSON.stringify(record);

// Records are never changed in place (a change makes a new one: see the vault's document.ts),
// so a record's digest is kept with it.
const digests = new WeakMap<object, string>();
export function stateOf(record: VaultBox | VaultEntry | undefined): string {
  if (!record) return ABSENT;
  let state = digests.get(record);
  if (state === undefined) {
    state = digestOf(textOf(record));
    digests.set(record, state);
  }
  return state;
}

// The states the cloud may be in for a baseline value (none: the row is believed absent).
export function possibleStates(value: string | undefined): string[] {
  if (value === undefined) return [ABSENT];
  return value.startsWith("?") ? value.slice(1).split("|") : [value];
}

// The baseline value after a request for `sent` whose outcome is unknown.
export function uncertain(value: string | undefined, sent: string): string {
  const states = possibleStates(value);
  if (!states.includes(sent)) states.push(sent);
  return `?${states.join("|")}`;
}

export const isUncertain = (value: string | undefined): boolean => value !== undefined && value.startsWith("?");

export function makeSyncBaseline(entries: readonly VaultEntry[], boxes: readonly VaultBox[]): SyncBaseline {
  return {
    boxesById: new Map(boxes.map((b) => [b.id, stateOf(b)])),
    entriesById: new Map(entries.map((e) => [e.id, stateOf(e)])),
  };
}

export interface CloudRecords {
  boxes: readonly VaultBox[];
  entries: readonly VaultEntry[];
}

// A device's default box that nobody has used: "Inbox", empty, and never seen by the cloud.
function unusedDefaultBox(box: VaultBox, entries: readonly VaultEntry[], known: Map<string, string> | null): boolean {
  return box.name === "Inbox" && !known?.has(box.id) && !entries.some((e) => e.boxId === box.id);
}

// What the device holds for one record after it meets the cloud's, given the states the cloud
// may have been in at the last sync (the baseline's value for the id):
// - the cloud as the baseline saw it: the device's state stands (and goes out);
// - the cloud changed since: the first device to reach the cloud decided, so the cloud's side
//   comes to the device: its text, or its removal (also of a record changed here meanwhile).
// A record the cloud never had stands: the device made it.
export function settleRecord<T extends VaultBox | VaultEntry>(mine: T | undefined, theirs: T | undefined, known: string | undefined): T | undefined {
  return possibleStates(known).includes(stateOf(theirs)) ? mine : theirs;
}

// The device's records that a merge took off it although they had changed here since the
// baseline: another device removed them first. Those given away in a trade are not among them.
export function removedElsewhere(device: VaultDocument, merged: VaultDocument, baseline: SyncBaseline | null, givenAway: ReadonlySet<string> = new Set()): CloudRecords {
  const lost = <T extends VaultBox | VaultEntry>(own: readonly T[], kept: readonly T[], known: Map<string, string> | undefined) => {
    if (!known) return [];
    const ids = new Set(kept.map((r) => r.id));
    return own.filter((r) => !ids.has(r.id) && known.has(r.id) && !givenAway.has(r.id) && !possibleStates(known.get(r.id)).includes(stateOf(r)));
  };
  return { boxes: lost(device.boxes, merged.boxes, baseline?.boxesById), entries: lost(device.entries, merged.entries, baseline?.entriesById) };
}

// One kind of record, in the device's order with what arrives placed by `compare`. Without a
// baseline (this user's first merge on this device) the two sides are united and the device's
// version wins; with one, each id is settled on its own.
function mergeKind<T extends VaultBox | VaultEntry>(
  own: readonly T[],
  theirs: readonly T[],
  known: Map<string, string> | null,
  givenAway: ReadonlySet<string>,
  compare: (a: T, b: T) => number,
): T[] {
  // One record per id, the first of each side: an id is a row's key, never two records'.
  const cloudById = new Map<string, T>();
  for (const c of theirs) if (!cloudById.has(c.id)) cloudById.set(c.id, c);
  const kept: T[] = [];
  const ownIds = new Set<string>();
  for (const r of own) {
    if (ownIds.has(r.id)) continue;
    ownIds.add(r.id);
    const c = cloudById.get(r.id);
    const given = !c && givenAway.has(r.id);
    const settled = given ? undefined : known === null ? r : settleRecord(r, c, known.get(r.id));
    if (settled) kept.push(settled);
  }
  const arrived: T[] = [];
  for (const c of cloudById.values()) {
    if (ownIds.has(c.id)) continue;
    // Deleted on the device with the cloud still as the baseline saw it: the delete goes out.
    if (known === null || settleRecord(undefined, c, known.get(c.id))) arrived.push(c);
  }
  return placeAmong(kept, arrived, compare);
}

// The order records reach a device in: boxes by creation, entries by the time they were added
// and then by their place in the save they came from (a box sent whole in one moment keeps its
// slot order), the id deciding what is left. A device that only holds what it made itself
// already has its records in this order, so devices that merged show one order; a device whose
// own order is another (a vault file's boxes after its Inbox) keeps it.
const timeOf = (t: unknown) => (typeof t === "number" && Number.isFinite(t) ? t : 0);
const byId = (a: { id: string }, b: { id: string }) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
export function compareBoxes(a: VaultBox, b: VaultBox): number {
  return timeOf(a.createdAt) - timeOf(b.createdAt) || byId(a, b);
}
export function compareEntries(a: VaultEntry, b: VaultEntry): number {
  const place = (e: VaultEntry) => [timeOf(e.addedAt), timeOf(e.source?.boxIndex ?? -1), timeOf(e.source?.slotId)];
  const [x, y] = [place(a), place(b)];
  return x[0] - y[0] || x[1] - y[1] || x[2] - y[2] || byId(a, b);
}

// The device's records in the order it shows them, each record it did not hold put after the
// last of them that comes before it: what arrives never moves what the player already sees.
export function placeAmong<T>(own: readonly T[], more: readonly T[], compare: (a: T, b: T) => number): T[] {
  // after[i + 1]: what goes right after own[i] (after[0]: before all of them), latest first.
  const after: T[][] = Array.from({ length: own.length + 1 }, () => []);
  let i = own.length - 1;
  for (const r of [...more].sort(compare).reverse()) {
    while (i >= 0 && compare(own[i], r) >= 0) i--;
    after[i + 1].push(r);
  }
  const out = after[0].reverse();
  own.forEach((r, k) => out.push(r, ...after[k + 1].reverse()));
  return out;
}

// The device's vault after a merge with the cloud, in the order every device keeps. What then
// differs from the cloud is what the next push sends, so the baseline after a merge is simply
// the cloud as read.
export function mergeWithCloud(
  device: VaultDocument,
  cloud: CloudRecords,
  baseline: SyncBaseline | null,
  givenAway: ReadonlySet<string> = new Set(),
): VaultDocument {
  const boxes = cloud.boxes.length === 0
    ? device.boxes
    : device.boxes.filter((b) => !unusedDefaultBox(b, device.entries, baseline?.boxesById ?? null) || cloud.boxes.some((c) => c.id === b.id));
  return {
    version: 2,
    boxes: mergeKind(boxes, cloud.boxes, baseline?.boxesById ?? null, new Set(), compareBoxes),
    entries: mergeKind(device.entries, cloud.entries, baseline?.entriesById ?? null, givenAway, compareEntries),
  };
}

// How many of the device's records differ from what the cloud is believed to hold: rows to
// write and rows to delete. A row in `noted` (by kind, "b" or "e") is one whose last request is
// known only from a note made before it was sent, and most such requests went through: it
// counts only when the device holds none of the states the cloud may be in.
export function pendingCount(doc: VaultDocument, baseline: SyncBaseline, noted?: { b: ReadonlySet<string>; e: ReadonlySet<string> } | null): number {
  const count = (own: readonly (VaultBox | VaultEntry)[], known: Map<string, string>, sent: ReadonlySet<string> | undefined) => {
    const differs = (id: string, state: string, v: string | undefined) =>
      sent?.has(id) ? !possibleStates(v).includes(state) : v === undefined || isUncertain(v) || v !== state;
    let n = 0;
    const ids = new Set<string>();
    for (const r of own) {
      ids.add(r.id);
      if (differs(r.id, stateOf(r), known.get(r.id))) n++;
    }
    for (const [id, v] of known) if (!ids.has(id) && differs(id, ABSENT, v)) n++;
    return n;
  };
  return count(doc.boxes, baseline.boxesById, noted?.b) + count(doc.entries, baseline.entriesById, noted?.e);
}

// The ids of the records `after` holds that `before` did not hold as they are: made or changed
// between the two.
export function changedSince(before: VaultDocument, after: VaultDocument): { b: string[]; e: string[] } {
  const kind = (old: readonly (VaultBox | VaultEntry)[], now: readonly (VaultBox | VaultEntry)[]) => {
    if (old === now) return [];
    const was = new Map(old.map((r) => [r.id, r]));
    return now.filter((r) => {
      const w = was.get(r.id);
      return !w || (w !== r && stateOf(w) !== stateOf(r));
    }).map((r) => r.id);
  };
  return { b: kind(before.boxes, after.boxes), e: kind(before.entries, after.entries) };
}

// When another account signs in on this device: which of the device's records were the last
// account's, by that account's baseline and the records made here while it was signed in. One
// the baseline holds as the device holds it is in that account's cloud and simply leaves the
// device; one that changed here since (or whose last request got no answer), or that was made
// here and never sent, leaves too, kept aside for that account, with the box it sits in; one the
// baseline never held and not made here is the device's own and stays, for the account signing
// in. A box of the last account that still holds staying entries stays as a copy under a new id,
// so nothing is written under the other's id. Kept aside too: the baseline's values for the
// records kept and for those the device no longer holds (removed here since that account's last
// sync).
export function splitOwned(doc: VaultDocument, owner: SyncBaseline, newId: () => string, made: { b: ReadonlySet<string>; e: ReadonlySet<string> } = { b: new Set(), e: new Set() }) {
  const inCloud = (r: VaultBox | VaultEntry, known: Map<string, string>) => known.get(r.id) === stateOf(r);
  const aside: { boxes: VaultBox[]; entries: VaultEntry[]; known: { b: Record<string, string>; e: Record<string, string> } } =
    { boxes: [], entries: [], known: { b: {}, e: {} } };
  let entriesGone = 0;
  const staying: VaultEntry[] = [];
  for (const e of doc.entries) {
    if (!owner.entriesById.has(e.id) && !made.e.has(e.id)) staying.push(e);
    else {
      entriesGone++;
      if (!inCloud(e, owner.entriesById)) aside.entries.push(e);
    }
  }
  const copies = new Map<string, string>();
  const boxes: VaultBox[] = [];
  for (const b of doc.boxes) {
    if (!owner.boxesById.has(b.id) && !made.b.has(b.id)) {
      boxes.push(b);
      continue;
    }
    if (!inCloud(b, owner.boxesById) || aside.entries.some((e) => e.boxId === b.id)) aside.boxes.push(b);
    if (staying.some((e) => e.boxId === b.id)) {
      const copy = { ...b, id: newId() };
      copies.set(b.id, copy.id);
      boxes.push(copy);
    }
  }
  const entries = staying.map((e) => (copies.has(e.boxId) ? { ...e, boxId: copies.get(e.boxId)! } : e));
  const note = (own: readonly (VaultBox | VaultEntry)[], kept: readonly (VaultBox | VaultEntry)[], known: Map<string, string>, into: Record<string, string>) => {
    const held = new Set(own.map((r) => r.id));
    for (const r of kept) {
      const v = known.get(r.id);
      if (v !== undefined) into[r.id] = v;
    }
    for (const [id, v] of known) if (!held.has(id)) into[id] = v;
  };
  note(doc.boxes, aside.boxes, owner.boxesById, aside.known.b);
  note(doc.entries, aside.entries, owner.entriesById, aside.known.e);
  return { stays: { ...doc, version: 2, boxes, entries }, aside, entriesGone };
}

// What the baseline knew of the records kept aside, as a baseline of its own.
export function asideBaseline(known: { b: Record<string, string>; e: Record<string, string> }): SyncBaseline {
  return { boxesById: new Map(Object.entries(known.b)), entriesById: new Map(Object.entries(known.e)) };
}

// The records kept aside for an account, back in the device's vault (those whose id it lacks),
// each where a merge places what arrives.
export function withRecords(doc: VaultDocument, back: CloudRecords): VaultDocument {
  const add = <T extends { id: string }>(own: readonly T[], more: readonly T[], compare: (a: T, b: T) => number) => {
    const ids = new Set(own.map((r) => r.id));
    const fresh: T[] = [];
    for (const r of more) {
      if (ids.has(r.id)) continue;
      ids.add(r.id);
      fresh.push(r);
    }
    return placeAmong(own, fresh, compare);
  };
  return { ...doc, boxes: add(doc.boxes, back.boxes, compareBoxes), entries: add(doc.entries, back.entries, compareEntries) };
}
