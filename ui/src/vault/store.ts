// The vault store over local storage: every operation reads the whole document, changes it
// with the pure functions beside this file and writes it back whole. Documents are never
// changed in place (see document.ts), so the one last stored can be handed out again while the
// stored text is the same, and a write re-encodes only what changed (see packed.ts).
import type { PartyMon, SaveMon } from "../core/records";
import { gen3SpeciesToNational } from "../core";
import {
  type Gen3Converter,
  type VaultEnv,
  compactJson,
  freezeDocument,
  migrateLegacyText,
  newInboxBoxWith,
  newVaultDocument,
  parseStoredVault,
  plainText,
  rehomeOrphans,
  repairGen3Species,
  repeatedId,
} from "./document";
import { platformRecordId } from "./ids";
import { PACKED_PREFIX, type PackIndex, createPacker, fromBase64, isPacked, storedJson } from "./packed";
import {
  withBoxCreated,
  withBoxDeleted,
  withBoxRenamed,
  withEntryAdded,
  withEntryMoved,
  withEntryRemoved,
  withTransferred,
} from "./operations";
import { exportText, mergeFromFile, parseImportFile, replaceFromFile } from "./transfer";
import type {
  AddResult,
  DeleteBoxResult,
  ImportMode,
  ImportResult,
  VaultBox,
  VaultChangeListener,
  VaultDocument,
  VaultEntry,
  VaultErrorReporter,
  VaultSource,
} from "./types";

export const VAULT_KEY = "lumivarrent.vault.v2";
export const LEGACY_VAULT_KEY = "lumivarrent.vault.v1";
export const GEN3_MARKER_KEY = "lumivarrent.vault.gen3MigratedAt";
export const UNREADABLE_KEY_PREFIX = "lumivarrent.vault.v2.unreadable.";
// Where the pieces of the stored vault lie, for the next start.
export const VAULT_INDEX_KEY = "lumivarrent.vault.index.v1";

export const MSG_STORAGE_FULL = "Vault storage is full — export your vault and delete old entries to free space.";
export const MSG_SAVE_FAILED = "Could not save vault changes to local storage.";
export const MSG_UNREADABLE_KEPT = "The stored vault could not be read; a copy was kept and a new vault was started.";
export const MSG_UNREADABLE_OLDER_SHOWN = "The stored vault could not be read; a copy was kept and the older vault is shown.";
export const MSG_RECORDS_DROPPED = "Some stored vault records could not be read; a copy was kept and they were left out.";
export const MSG_RECORDS_TWICE = "The stored vault held some Pokémon twice; one of each is kept, and a copy of the stored vault was kept.";
export const MSG_WRITES_BLOCKED = "The stored vault could not be read; nothing will be saved until the app is restarted.";
export const MSG_IMPORT_TOO_LARGE = "Nothing was imported: the file holds more than this device can store. Your vault is unchanged; import a file with fewer Pokémon.";
export const MSG_MERGE_TOO_LARGE =
  "Nothing was imported: your vault and the file together hold more than this device can store. Your vault is unchanged; remove Pokémon you no longer need, or replace the vault with the file.";

export interface VaultStoreConfig {
  storage: () => Storage | null;
  now: () => number;
  newId: () => string;
  gen3ToNational: Gen3Converter;
}

function browserStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

const defaults: VaultStoreConfig = {
  storage: browserStorage,
  now: () => Date.now(),
  newId: () => platformRecordId(Date.now()),
  gen3ToNational: (index) => gen3SpeciesToNational(index),
};

let config: VaultStoreConfig = { ...defaults };
let changeListener: VaultChangeListener | null = null;
let errorReporter: VaultErrorReporter | null = null;
let waitingMessages: string[] = [];
// Set when the stored vault could not be read or kept aside: its text must not be replaced,
// so nothing is written under the vault key for the rest of the session and every read answers
// this stand-in document.
let writesBlocked: string | null = null;
let packer = createPacker();
// The document last read or written and the stored text that holds it.
let known: { stored: string; doc: VaultDocument } | null = null;

// Lets tests (and only tests) swap the storage, clock, ids and species converter.
export function configureVaultStore(overrides: Partial<VaultStoreConfig>): void {
  config = { ...config, ...overrides };
  known = null;
}

// Back to the defaults with no hooks, no waiting messages and writes allowed.
export function resetVaultStore(): void {
  config = { ...defaults };
  changeListener = null;
  errorReporter = null;
  waitingMessages = [];
  writesBlocked = null;
  packer = createPacker();
  known = null;
}

function env(): VaultEnv {
  return { now: config.now, newId: config.newId };
}

export function newRecordId(): string {
  return config.newId();
}

export function newInboxBox(): VaultBox {
  return newInboxBoxWith(env());
}

export function setVaultChangeListener(listener: VaultChangeListener | null | undefined): void {
  changeListener = listener ?? null;
}

// Messages raised before a reporter is registered (the first read happens before the
// interface registers one) wait and are delivered on registration.
export function setVaultErrorReporter(reporter: VaultErrorReporter | null | undefined): void {
  errorReporter = reporter ?? null;
  if (!errorReporter) return;
  const messages = waitingMessages;
  waitingMessages = [];
  for (const m of messages) deliver(m);
}

function deliver(message: string): void {
  try {
    errorReporter?.(message);
  } catch (err) {
    console.error("Vault failure reporter failed:", err);
  }
}

function report(message: string): void {
  if (errorReporter) deliver(message);
  else if (!waitingMessages.includes(message)) waitingMessages.push(message);
}

type Read = { ok: true; text: string | null } | { ok: false };

function readKey(key: string): Read {
  try {
    const s = config.storage();
    if (!s) return { ok: false };
    return { ok: true, text: s.getItem(key) };
  } catch {
    return { ok: false };
  }
}

function writeKey(key: string, text: string): boolean {
  try {
    const s = config.storage();
    if (!s) return false;
    s.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

function removeKey(key: string): void {
  try {
    config.storage()?.removeItem(key);
  } catch {
    // Nothing more can be done; the next read sees what is there.
  }
}

function failureMessage(err: unknown): string {
  const name = err instanceof Error || (typeof err === "object" && err !== null) ? String((err as Error).name ?? "") : "";
  const message = err instanceof Error ? err.message : String(err);
  return name === "QuotaExceededError" || /quota|storage/i.test(message) ? MSG_STORAGE_FULL : MSG_SAVE_FAILED;
}

type WriteFailure = { message: string; full: boolean };

// Only an aid for the next start: one that is missing or does not fit the vault is ignored.
function writeIndex(s: Storage, index: PackIndex | null): void {
  try {
    if (index) s.setItem(VAULT_INDEX_KEY, JSON.stringify(index));
    else s.removeItem(VAULT_INDEX_KEY);
  } catch {
    removeKey(VAULT_INDEX_KEY);
  }
}

// Stores the document; answers null on success. Reports nothing: the callers say what failed.
function storeVault(doc: VaultDocument): WriteFailure | null {
  if (writesBlocked !== null) return { message: MSG_WRITES_BLOCKED, full: false };
  try {
    const s = config.storage();
    if (!s) throw new TypeError("no local store in this page");
    // A second record under one id would be one row to the cloud: such a document is a fault
    // of whatever made it, and never stored.
    const twice = repeatedId(doc);
    if (twice !== null) throw new Error(`two records under the id ${twice}`);
    freezeDocument(doc);
    // Written with a standard zlib stream, so any tool can read the vault: see packed.ts.
    const { stored, index } = packer.pack(doc);
    s.setItem(VAULT_KEY, stored);
    known = { stored, doc };
    writeIndex(s, index);
  } catch (err) {
    console.error("Failed to write vault:", err);
    const message = failureMessage(err);
    return { message, full: message === MSG_STORAGE_FULL };
  }
  return null;
}

// Writes the document; answers null on success, else the message that was reported (unless
// `quiet`: a write tried again that the player was told of already).
function writeVault(doc: VaultDocument, quiet = false): string | null {
  const failed = storeVault(doc);
  if (failed) {
    if (!quiet) report(failed.message);
    return failed.message;
  }
  changed();
  return null;
}

function changed(): void {
  if (changeListener) {
    try {
      changeListener();
    } catch (err) {
      console.error("Vault change listener failed:", err);
    }
  }
}

// Writes the whole document; true when it is stored. A failure has been reported already, or,
// `quiet`, not at all.
export function saveVault(doc: VaultDocument, { quiet = false } = {}): boolean {
  return writeVault(doc, quiet) === null;
}

function blockWrites(standIn: VaultDocument): VaultDocument {
  writesBlocked = compactJson(standIn);
  report(MSG_WRITES_BLOCKED);
  return standIn;
}

// Keeps an unreadable stored text under a key of its own that no other text ever had.
function keepAside(text: string): boolean {
  let stamp = config.now();
  for (let tries = 0; tries < 1000; tries++, stamp++) {
    const key = UNREADABLE_KEY_PREFIX + stamp;
    const existing = readKey(key);
    if (!existing.ok) return false;
    if (existing.text !== null) continue;
    return writeKey(key, text);
  }
  return false;
}

function markerAbsent(): boolean {
  const marker = readKey(GEN3_MARKER_KEY);
  // An unreadable marker counts as present: running the repair twice would corrupt species.
  return marker.ok && !marker.text;
}

function settleStored(doc: VaultDocument, dropped: number, twice: number, text: string): VaultDocument {
  if (doc.boxes.length === 0) doc = { ...doc, boxes: [newInboxBoxWith(env())] };
  if (dropped > 0) {
    if (!keepAside(text)) return blockWrites(rehomeOrphans(doc).doc);
    if (dropped > twice) report(MSG_RECORDS_DROPPED);
    if (twice > 0) report(MSG_RECORDS_TWICE);
  }

  let repaired: { doc: VaultDocument; changed: number } | null = null;
  if (markerAbsent()) {
    try {
      repaired = repairGen3Species(doc, config.gen3ToNational);
    } catch (err) {
      // Reference data not ready: leave the repair for a later read.
      console.warn("Gen 3 species repair postponed:", err);
    }
    // The marker goes first, so a repair is never applied without it.
    if (repaired && !writeKey(GEN3_MARKER_KEY, String(config.now()))) repaired = null;
  }

  const unrepaired = doc;
  if (repaired && repaired.changed > 0) doc = repaired.doc;
  const rehomed = rehomeOrphans(doc);
  doc = rehomed.doc;
  const changed = dropped > 0 || rehomed.moved > 0 || (repaired?.changed ?? 0) > 0;
  if (!changed) return doc;

  if (writeVault(doc) !== null && repaired && repaired.changed > 0) {
    // The repaired document is not stored: forget that it ran, and answer what is stored,
    // so no caller writes repaired numbers back without the marker.
    removeKey(GEN3_MARKER_KEY);
    return rehomeOrphans(unrepaired).doc;
  }
  if (repaired && repaired.changed > 0) {
    console.log(`Migrated ${repaired.changed} Gen 3 vault entries from internal IDs to national dex.`);
  }
  if (rehomed.moved > 0) {
    console.log(`Rehomed ${rehomed.moved} orphan vault entries to "${plainText(doc.boxes[0].name)}".`);
  }
  return doc;
}

// The pieces of the stored text go back into the packer, so the first write after a start
// compresses only what it changes.
function adoptIndex(doc: VaultDocument, text: string): void {
  const index = readKey(VAULT_INDEX_KEY);
  if (!index.ok || !index.text) return;
  try {
    packer.adopt(doc, text, JSON.parse(index.text));
  } catch {
    // An index that is not JSON is no index.
  }
}

// The document read whole from the stored text becomes the one known, its pieces the packer's.
function remember(text: string, doc: VaultDocument): void {
  known = { stored: text, doc };
  if (isPacked(text)) adoptIndex(doc, text);
}

// The document a stored text holds, the one last read or written when the text is the same.
function readStored(text: string): { doc: VaultDocument; dropped: number; twice: number } | null {
  if (known && known.stored === text) return { doc: known.doc, dropped: 0, twice: 0 };
  const json = storedJson(text);
  const parsed = json === null ? null : parseStoredVault(json);
  if (!parsed) return null;
  freezeDocument(parsed.doc);
  if (parsed.dropped === 0) remember(text, parsed.doc);
  return parsed;
}

// Before the interface mounts: the stored vault opened with the web view's own inflate, which
// a large vault's first read would otherwise wait for in script. Never fails; when anything is
// missing or wrong, the first loadVault reads the text itself.
export async function prepareVault(): Promise<void> {
  try {
    const stored = readKey(VAULT_KEY);
    if (!stored.ok || !stored.text || !isPacked(stored.text) || typeof DecompressionStream !== "function") return;
    const bytes = fromBase64(stored.text, PACKED_PREFIX.length);
    if (!bytes) return;
    const json = await new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"))).text();
    const parsed = parseStoredVault(json);
    // Only while the text is still what was read: nothing may have written it meanwhile.
    const now = readKey(VAULT_KEY);
    if (!parsed || parsed.dropped > 0 || !now.ok || now.text !== stored.text || known) return;
    remember(stored.text, freezeDocument(parsed.doc));
  } catch {
    // The first read opens it.
  }
}

// Never fails. The document answered is never to be changed in place (see document.ts).
export function loadVault(): VaultDocument {
  return freezeDocument(readVault());
}

function readVault(): VaultDocument {
  if (writesBlocked !== null) return JSON.parse(writesBlocked) as VaultDocument;

  const stored = readKey(VAULT_KEY);
  if (!stored.ok) return blockWrites(newVaultDocument(env()));
  if (stored.text) {
    const parsed = readStored(stored.text);
    if (parsed) return settleStored(parsed.doc, parsed.dropped, parsed.twice, stored.text);
  }

  const legacy = readKey(LEGACY_VAULT_KEY);
  if (!legacy.ok) return blockWrites(newVaultDocument(env()));
  const migrated = migrateLegacyText(legacy.text, env());
  const doc = migrated ?? newVaultDocument(env());
  if (stored.text) {
    if (!keepAside(stored.text)) return blockWrites(doc);
    report(migrated ? MSG_UNREADABLE_OLDER_SHOWN : MSG_UNREADABLE_KEPT);
  }
  writeVault(doc);
  return doc;
}

export interface UnreadableCopy { key: string; keptAt: number; text: string }

// The stored texts that could not be read, oldest first: they are the user's and stay reachable.
export function unreadableVaultCopies(): UnreadableCopy[] {
  const out: UnreadableCopy[] = [];
  try {
    const s = config.storage();
    if (!s) return out;
    for (let i = 0; i < s.length; i++) {
      const key = s.key(i);
      if (key === null || !key.startsWith(UNREADABLE_KEY_PREFIX)) continue;
      const text = s.getItem(key);
      if (text === null) continue;
      const stamp = Number(key.slice(UNREADABLE_KEY_PREFIX.length));
      out.push({ key, keptAt: Number.isFinite(stamp) ? stamp : 0, text });
    }
  } catch {
    // Unreadable storage: nothing can be offered.
  }
  return out.sort((a, b) => a.keptAt - b.keptAt || (a.key < b.key ? -1 : 1));
}

// Only ever removes a kept copy, never the vault itself.
export function discardUnreadableCopy(key: string): void {
  if (key.startsWith(UNREADABLE_KEY_PREFIX)) removeKey(key);
}

export function addToVault(creature: SaveMon | PartyMon, source: VaultSource, boxId?: string | null): AddResult {
  const r = withEntryAdded(loadVault(), creature, source, boxId, env());
  if ("existing" in r) return { status: "duplicate", existing: r.existing };
  return saveVault(r.doc) ? { status: "added", entry: r.added } : { status: "failed" };
}

// True when the vault as stored no longer holds the entry (also for an unknown id).
export function removeFromVault(entryId: string): boolean {
  return saveVault(withEntryRemoved(loadVault(), entryId));
}

// True when the flag is stored; false for an unknown id or a failed write.
export function markTransferred(entryId: string, flag = true): boolean {
  const doc = withTransferred(loadVault(), entryId, flag);
  return doc !== null && saveVault(doc);
}

export function moveToBox(entryId: string, boxId: string): VaultEntry | null {
  const r = withEntryMoved(loadVault(), entryId, boxId);
  return r && saveVault(r.doc) ? r.entry : null;
}

// Bulk forms: the same changes as one call per entry, read and written once (a vault of
// thousands of entries costs one whole-document write per call).
export function removeManyFromVault(entryIds: readonly string[]): boolean {
  const gone = new Set(entryIds);
  const doc = loadVault();
  return saveVault({ ...doc, entries: doc.entries.filter((e) => !gone.has(e.id)) });
}

// Answers how many entries were moved; 0 when the box is gone or the write failed.
export function moveManyToBox(entryIds: readonly string[], boxId: string): number {
  let doc = loadVault();
  let moved = 0;
  for (const id of entryIds) {
    const r = withEntryMoved(doc, id, boxId);
    if (!r) continue;
    doc = r.doc;
    moved++;
  }
  return moved > 0 && saveVault(doc) ? moved : 0;
}

export interface BulkAddItem { creature: SaveMon | PartyMon; source: VaultSource }

// Adds in order, each checked against the entries before it; one write for all.
export function addManyToVault(items: readonly BulkAddItem[], boxId?: string | null): { added: number; duplicates: number; failed: boolean } {
  let doc = loadVault();
  let added = 0;
  let duplicates = 0;
  for (const it of items) {
    const r = withEntryAdded(doc, it.creature, it.source, boxId, env());
    if ("existing" in r) duplicates++;
    else {
      doc = r.doc;
      added++;
    }
  }
  if (added === 0) return { added, duplicates, failed: false };
  return saveVault(doc) ? { added, duplicates, failed: false } : { added: 0, duplicates, failed: true };
}

// Adds to the first box named exactly `name`, made after the others when there is none; one
// write for both, so a refused write leaves neither the box nor the entry behind.
export function addToBoxNamed(creature: SaveMon | PartyMon, source: VaultSource, name: string): AddResult {
  let doc = loadVault();
  let box = doc.boxes.find((b) => b.name === name);
  const made = !box;
  if (!box) ({ doc, box } = withBoxCreated(doc, name, env()));
  const r = withEntryAdded(doc, creature, source, box.id, env());
  if ("existing" in r) {
    if (made) saveVault(doc);
    return { status: "duplicate", existing: r.existing };
  }
  return saveVault(r.doc) ? { status: "added", entry: r.added } : { status: "failed" };
}

export function createBox(name: string): VaultBox | null {
  const r = withBoxCreated(loadVault(), name, env());
  return saveVault(r.doc) ? r.box : null;
}

export function renameBox(boxId: string, name: string): VaultBox | null {
  const r = withBoxRenamed(loadVault(), boxId, name);
  return r && saveVault(r.doc) ? r.box : null;
}

export function deleteBox(boxId: string): DeleteBoxResult {
  const r = withBoxDeleted(loadVault(), boxId);
  return r && saveVault(r.doc) ? { ok: true, fallbackBoxId: r.fallbackBoxId } : { ok: false };
}

// Documents are never changed in place, so the one read is already a copy no later change can reach.
export function snapshotVault(): VaultDocument {
  return loadVault();
}

export function exportVault(): string {
  return exportText(loadVault());
}

export function importVault(text: string, mode: ImportMode): ImportResult {
  const parsed = parseImportFile(text);
  if (!parsed.ok) return { ok: false, error: parsed.error, addedBoxes: 0, addedEntries: 0 };
  const outcome = mode === "replace" ? replaceFromFile(parsed.file, env()) : mergeFromFile(loadVault(), parsed.file);
  // A refusal is the import's to word: the vault as stored is what it was.
  const failed = storeVault(outcome.doc);
  if (failed) {
    const error = !failed.full ? failed.message : mode === "replace" ? MSG_IMPORT_TOO_LARGE : MSG_MERGE_TOO_LARGE;
    return { ok: false, error, addedBoxes: 0, addedEntries: 0 };
  }
  changed();
  return { ok: true, addedBoxes: outcome.addedBoxes, addedEntries: outcome.addedEntries };
}

// "Clear vault…": the document and the legacy list go, and a new empty vault is read and
// written. The user asked for it, so an earlier block on writing is lifted.
export function clearVault(): VaultDocument {
  removeKey(VAULT_KEY);
  removeKey(VAULT_INDEX_KEY);
  removeKey(LEGACY_VAULT_KEY);
  writesBlocked = null;
  return loadVault();
}
