// Slot lists: which cards the grid shows, in which order, after which filters.
import { lookupSpecies } from "../core";
import type { PartyMon, SaveBox, SaveMon, SaveSummary } from "../core/records";
import { duplicateKey, isTransferredInVault, type VaultEntry } from "../vault";
import { emptyLiveCard, liveCard, padParty, vaultCard, type CollectionMode, type SlotCard } from "./cards";

export type SlotSortKey = "slot" | "dex" | "level" | "name" | "ot" | "recent";
export type SelectionKey = string;

export interface CollectionStats { total: number; shinyCount: number; uniqueSpecies: number; dexPercent: number }

export const nationalDexTotal = 1025;

export function selectionKey(card: SlotCard, saveBoxIndex: number): SelectionKey | undefined {
  if (!card.name) return undefined;
  if (card.source === "vault") return card.vaultId ? `vault:${card.vaultId}` : undefined;
  if (card.source === "live") {
    if (card.collectionMode === "party") return `live:party:${card.id}`;
    if (card.collectionMode === "boxes") return `live:box-${saveBoxIndex}:${card.id}`;
  }
  return undefined;
}

function dexNumber(card: SlotCard): number {
  const n = parseInt((card.dexNo ?? "").replace("#", ""), 10);
  return Number.isFinite(n) ? n : 0;
}

const collator = new Intl.Collator();

export function sortSlots(slots: readonly SlotCard[], key: SlotSortKey): SlotCard[] {
  if (key === "slot") return slots as SlotCard[];
  const cmp = (a: SlotCard, b: SlotCard): number => {
    if (!a.name && !b.name) return a.id - b.id;
    if (!a.name) return 1;
    if (!b.name) return -1;
    switch (key) {
      case "dex": return dexNumber(a) - dexNumber(b);
      case "level": return (b.level ?? 0) - (a.level ?? 0);
      case "name": return collator.compare(a.name, b.name);
      case "ot": return collator.compare(a.otName ?? "", b.otName ?? "");
      case "recent": return (b.vaultAddedAt ?? 0) - (a.vaultAddedAt ?? 0);
      default: return a.id - b.id;
    }
  };
  return slots.slice().sort(cmp); // Array.prototype.sort is stable
}

export interface SlotFilter { searchQuery: string; shinyOnly: boolean; typeFilter: ReadonlySet<string> }

export function filtersActive(f: SlotFilter): boolean {
  return f.searchQuery !== "" || f.shinyOnly || f.typeFilter.size > 0;
}

export function filterSlots(slots: readonly SlotCard[], f: SlotFilter): SlotCard[] {
  if (!filtersActive(f)) return slots as SlotCard[];
  return slots.filter((c) => {
    if (!c.name) return false;
    if (f.shinyOnly && !c.isShiny) return false;
    const types = c.types ?? [];
    if (f.typeFilter.size > 0 && !types.some((t) => f.typeFilter.has(t.toLowerCase()))) return false;
    if (f.searchQuery !== "") {
      const hay = [c.name, c.speciesLabel ?? "", c.dexNo ?? "", ...types].join(" ").toLowerCase();
      if (!hay.includes(f.searchQuery)) return false;
    }
    return true;
  });
}

// Entries as the store hands them over; anything that is not an object is left out here so that
// lookups over them never throw.
export function entryList(entries: unknown): VaultEntry[] {
  return Array.isArray(entries) ? (entries.filter((e) => typeof e === "object" && e !== null) as VaultEntry[]) : [];
}

function safeTransferred(entries: readonly VaultEntry[], mon: SaveMon, fileName: string): boolean {
  try {
    return isTransferredInVault(entries, duplicateKey(mon, fileName));
  } catch {
    return false;
  }
}

export function buildLiveSlots(
  shown: readonly (SaveMon | PartyMon | null)[] | undefined,
  mode: CollectionMode,
  save: SaveSummary | undefined,
  entries: readonly VaultEntry[],
): SlotCard[] {
  if (!shown || !save) return [];
  return shown.map((mon, p) => {
    if (!mon) return emptyLiveCard(p + 1, mode);
    return liveCard(mon, p + 1, mode, safeTransferred(entries, mon, save.fileName), save.generation);
  });
}

export function shownSaveSlots(
  save: SaveSummary | undefined, mode: CollectionMode, box: SaveBox | undefined,
): (SaveMon | PartyMon | null)[] | undefined {
  if (!save) return undefined;
  if (mode === "party") return hasParty(save) ? padParty(save.party) : undefined;
  return box ? box.pokemon.map((m) => m ?? null) : undefined;
}

export function hasSaveBoxes(save: SaveSummary | undefined): boolean {
  return !!save?.storage && Array.isArray(save.storage.boxes) && save.storage.boxes.length > 0;
}

export function hasParty(save: SaveSummary | undefined): boolean {
  return !!save && Array.isArray(save.party) && save.party.some((m) => m != null);
}

// Stored entries are never changed in place, so an entry at the same place keeps its card: after
// a change of one creature only its cards are new, and only those slots draw again.
const cardsOfEntries = new WeakMap<object, SlotCard>();

function cardAt(entry: VaultEntry, id: number): SlotCard {
  if (typeof entry !== "object" || entry === null) return vaultCard(entry, id);
  const kept = cardsOfEntries.get(entry);
  if (kept && kept.id === id) return kept;
  const card = vaultCard(entry, id);
  cardsOfEntries.set(entry, card);
  return card;
}

export function buildVaultSlots(entries: readonly VaultEntry[]): SlotCard[] {
  const added = (e: VaultEntry) => {
    const a = (e as { addedAt?: unknown }).addedAt;
    return typeof a === "number" && Number.isFinite(a) ? a : 0;
  };
  return entries
    .map((e, i) => ({ e, i }))
    .sort((x, y) => added(y.e) - added(x.e) || x.i - y.i)
    .map(({ e }, p) => cardAt(e, p + 1));
}

export function collectionStats(entries: readonly VaultEntry[]): CollectionStats {
  const species = new Set<number>();
  let shinyCount = 0;
  for (const e of entries) {
    const rec = e as unknown as Record<string, unknown>;
    if (rec.isShiny === true) shinyCount++;
    const id = rec.speciesId;
    if (typeof id !== "number" || !Number.isFinite(id)) continue;
    const dex = lookupSpecies(id).nationalDexNumber;
    if (dex != null) species.add(dex);
  }
  const uniqueSpecies = species.size;
  return {
    total: entries.length,
    shinyCount,
    uniqueSpecies,
    dexPercent: Math.min(100, Math.round((uniqueSpecies / nationalDexTotal) * 100)),
  };
}
