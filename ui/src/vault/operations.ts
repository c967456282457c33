// Vault operations on a document: document in, document out; nothing here touches storage.
import type { PartyMon, SaveMon } from "../core/records";
import { isPartyMon } from "../core/records";
import { type VaultEnv, cutBoxName, entryFileName, isRecord, plainText } from "./document";
import type { DuplicateKey, VaultBox, VaultDocument, VaultEntry, VaultMove, VaultSource } from "./types";

// Generation-1/2 readers write this nature; their creatures need the wider identity.
export const NO_NATURE = "—";

export type NewVaultEntry = Omit<VaultEntry, "id" | "addedAt">;

export function buildVaultEntry(creature: SaveMon | PartyMon, source: VaultSource, boxId: string): NewVaultEntry {
  const entry: Record<string, unknown> = {
    boxId,
    source,
    speciesId: creature.speciesId,
    displayName: creature.displayName,
    nickname: creature.nickname,
    nature: creature.nature,
    heldItemId: creature.heldItemId,
    experience: creature.experience,
    otName: creature.otName,
    personality: creature.personality,
    abilitySlot: creature.abilitySlot,
    isHiddenAbility: creature.isHiddenAbility,
    heldItemLabel: creature.heldItemLabel,
    friendship: creature.friendship,
    isEgg: creature.isEgg,
    isBadEgg: creature.isBadEgg,
    isShiny: creature.isShiny,
    moves: (creature.moves ?? []).map((m): VaultMove => ({ id: m.id, pp: m.pp })),
  };
  if (isPartyMon(creature)) {
    entry.level = creature.level;
    entry.currentHp = creature.currentHp;
    entry.maxHp = creature.maxHp;
    entry.attack = creature.attack;
    entry.defense = creature.defense;
    entry.speed = creature.speed;
    entry.spAttack = creature.spAttack;
    entry.spDefense = creature.spDefense;
  }
  entry.ivs = creature.ivs ? { ...creature.ivs } : null;
  entry.evs = creature.evs ? { ...creature.evs } : null;
  return entry as unknown as NewVaultEntry;
}

function moveIdsOf(moves: unknown): number[] {
  return Array.isArray(moves) ? moves.map((m) => (isRecord(m) ? (m.id as number) : NaN)) : [];
}

// The key under which `findDuplicate` and `isTransferredInVault` look a creature up.
export function duplicateKey(
  creature: Pick<SaveMon, "personality" | "speciesId" | "otName" | "nature" | "experience" | "moves">,
  sourceFileName: string,
): DuplicateKey {
  const key: DuplicateKey = {
    personality: creature.personality,
    speciesId: creature.speciesId,
    otName: creature.otName,
    sourceFileName,
  };
  if (creature.nature === NO_NATURE) {
    key.nature = NO_NATURE;
    key.experience = creature.experience;
    key.moveIds = moveIdsOf(creature.moves);
  }
  return key;
}

function sameIds(a: number[], b: number[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}

function matches(entry: VaultEntry, key: DuplicateKey): boolean {
  if (!isRecord((entry as { source?: unknown }).source)) return false;
  if (entry.personality !== key.personality || entry.speciesId !== key.speciesId) return false;
  if (entry.otName !== key.otName || entry.source.fileName !== key.sourceFileName) return false;
  if (key.nature !== NO_NATURE) return true;
  if (key.experience !== undefined && entry.experience !== key.experience) return false;
  if (key.moveIds !== undefined && !sameIds(moveIdsOf(entry.moves), key.moveIds)) return false;
  return true;
}

export function findDuplicate(entries: readonly VaultEntry[], key: DuplicateKey): VaultEntry | null {
  return entries.find((e) => isRecord(e) && matches(e, key)) ?? null;
}

export function isTransferredInVault(entries: readonly VaultEntry[], key: DuplicateKey): boolean {
  return findDuplicate(entries, key)?.transferred === true;
}

// The identity under which an import merge recognises an entry it already holds. Entries of
// generations 1/2 use the same wider identity as adding (species, experience, moves).
export function mergeIdentity(entry: VaultEntry): string {
  const parts: unknown[] = [entry.personality, entry.otName, entryFileName(entry)];
  if (entry.nature === NO_NATURE) {
    parts.push(entry.speciesId, entry.experience, moveIdsOf(entry.moves).map(plainText).join(","));
  }
  return parts.map(plainText).join("|");
}

export function withEntryAdded(
  doc: VaultDocument,
  creature: SaveMon | PartyMon,
  source: VaultSource,
  boxId: string | null | undefined,
  env: VaultEnv,
): { doc: VaultDocument; added: VaultEntry } | { existing: VaultEntry } {
  const existing = findDuplicate(doc.entries, duplicateKey(creature, source.fileName));
  if (existing) return { existing };
  const target = boxId && doc.boxes.some((b) => b.id === boxId) ? boxId : doc.boxes[0].id;
  const added = { ...buildVaultEntry(creature, source, target), id: env.newId(), addedAt: env.now() } as VaultEntry;
  return { doc: { ...doc, entries: [...doc.entries, added] }, added };
}

export function withEntryRemoved(doc: VaultDocument, entryId: string): VaultDocument {
  return { ...doc, entries: doc.entries.filter((e) => e.id !== entryId) };
}

export function withTransferred(doc: VaultDocument, entryId: string, flag: boolean): VaultDocument | null {
  const at = doc.entries.findIndex((e) => e.id === entryId);
  if (at < 0) return null;
  const entries = doc.entries.slice();
  entries[at] = { ...entries[at], transferred: flag };
  return { ...doc, entries };
}

export function withEntryMoved(doc: VaultDocument, entryId: string, boxId: string): { doc: VaultDocument; entry: VaultEntry } | null {
  if (!doc.boxes.some((b) => b.id === boxId)) return null;
  const at = doc.entries.findIndex((e) => e.id === entryId);
  if (at < 0) return null;
  const entry = { ...doc.entries[at], boxId };
  const entries = doc.entries.slice();
  entries[at] = entry;
  return { doc: { ...doc, entries }, entry };
}

export function withBoxCreated(doc: VaultDocument, name: unknown, env: VaultEnv): { doc: VaultDocument; box: VaultBox } {
  const box: VaultBox = {
    id: env.newId(),
    name: cutBoxName(name) || `Box ${doc.boxes.length + 1}`,
    createdAt: env.now(),
  };
  return { doc: { ...doc, boxes: [...doc.boxes, box] }, box };
}

export function withBoxRenamed(doc: VaultDocument, boxId: string, name: unknown): { doc: VaultDocument; box: VaultBox } | null {
  const at = doc.boxes.findIndex((b) => b.id === boxId);
  if (at < 0) return null;
  const box = { ...doc.boxes[at], name: cutBoxName(name) || doc.boxes[at].name };
  const boxes = doc.boxes.slice();
  boxes[at] = box;
  return { doc: { ...doc, boxes }, box };
}

export function withBoxDeleted(doc: VaultDocument, boxId: string): { doc: VaultDocument; fallbackBoxId: string } | null {
  if (doc.boxes.length <= 1) return null;
  const boxes = doc.boxes.filter((b) => b.id !== boxId);
  if (boxes.length === 0) return null;
  const fallbackBoxId = boxes[0].id;
  const entries = doc.entries.map((e) => (e.boxId === boxId ? { ...e, boxId: fallbackBoxId } : e));
  return { doc: { ...doc, boxes, entries }, fallbackBoxId };
}
