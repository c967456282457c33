// The vault file: export text and the two ways of taking a file in. Pure.
import { type VaultEnv, isRecord, newInboxBoxWith } from "./document";
import { mergeIdentity } from "./operations";
import type { VaultBox, VaultDocument, VaultEntry } from "./types";

export const IMPORT_NOT_JSON = "File is not valid JSON.";
export const IMPORT_NOT_EXPORT = "File is not a Lumivarrent export (missing boxes/entries).";

export function exportText(doc: VaultDocument): string {
  return JSON.stringify(doc, null, 2);
}

export interface ImportFile {
  boxes: unknown[];
  entries: unknown[];
}

export function parseImportFile(text: string): { ok: true; file: ImportFile } | { ok: false; error: string } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: IMPORT_NOT_JSON };
  }
  if (!isRecord(value) || !Array.isArray(value.boxes) || !Array.isArray(value.entries)) {
    return { ok: false, error: IMPORT_NOT_EXPORT };
  }
  return { ok: true, file: { boxes: value.boxes, entries: value.entries } };
}

// Ids are the backend's primary keys: a record without a text id, or whose id is already
// taken, is left out rather than stored beside its namesake.
function withUsableId<T>(elements: unknown[], taken: Set<string>, accept: (el: Record<string, unknown>) => boolean = () => true): T[] {
  const kept: T[] = [];
  for (const el of elements) {
    if (!isRecord(el) || typeof el.id !== "string" || el.id === "" || taken.has(el.id)) continue;
    if (!accept(el)) continue;
    taken.add(el.id);
    kept.push(el as T);
  }
  return kept;
}

export interface ImportOutcome {
  doc: VaultDocument;
  addedBoxes: number;
  addedEntries: number;
}

export function replaceFromFile(file: ImportFile, env: VaultEnv): ImportOutcome {
  const boxes = withUsableId<VaultBox>(file.boxes, new Set());
  const entries = withUsableId<VaultEntry>(file.entries, new Set());
  return {
    doc: { version: 2, boxes: boxes.length ? boxes : [newInboxBoxWith(env)], entries },
    addedBoxes: boxes.length,
    addedEntries: entries.length,
  };
}

export function mergeFromFile(doc: VaultDocument, file: ImportFile): ImportOutcome {
  const identities = new Set(doc.entries.map(mergeIdentity));
  const boxes = withUsableId<VaultBox>(file.boxes, new Set(doc.boxes.map((b) => b.id)));
  const allBoxes = [...doc.boxes, ...boxes];
  const boxIds = new Set(allBoxes.map((b) => b.id));
  const first = allBoxes[0]?.id;
  const fresh = withUsableId<VaultEntry>(
    file.entries,
    new Set(doc.entries.map((e) => e.id)),
    (el) => !identities.has(mergeIdentity(el as unknown as VaultEntry)),
  );
  const entries = fresh.map((e) => ({ ...e, boxId: boxIds.has(e.boxId) ? e.boxId : first }) as VaultEntry);
  return {
    doc: { ...doc, boxes: allBoxes, entries: [...doc.entries, ...entries] },
    addedBoxes: boxes.length,
    addedEntries: entries.length,
  };
}
