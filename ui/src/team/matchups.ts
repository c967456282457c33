// Type matchups over the vault: a team's defensive coverage, counter picks against a list of
// opponents, opponent search and the head-to-head verdict of Compare. Pure functions of the
// vault entries and the reference data.
import { lookupDexSpecies, lookupSpecies, typeMultiplier, typeNames, type SpeciesInfo } from "../core";
import type { VaultBox, VaultEntry } from "../vault";
import { entryDisplayName, entryLevel } from "../cards/cards";

export const teamSize = 6;
export const opponentLimit = 6;
export const dexLast = 1025;
const vaultPickCount = 5;
const wishlistPickCount = 5;
const matchLimit = 30;

export type Side = 0 | 1;
export type Winner = Side | undefined;

export interface TypeCoverageRow { type: string; weak: number; resist: number; immune: number }
export interface OpponentRow { dex: number; name: string; types: string[] }
export interface VaultPick { kind: "vault"; entry: VaultEntry; types: string[]; score: number; lookup: SpeciesInfo }
export interface WishlistPick { kind: "wishlist"; dex: number; name: string; types: string[]; score: number }
export interface CounterPicks { vault: VaultPick[]; wishlist: WishlistPick[] }
export interface Offense { score: number; supereffectiveTypes: string[] }
export interface CompareVerdict {
  aName: string; bName: string;
  aStats: number; bStats: number; haveStats: boolean; statsWinner: Winner;
  aLevel: number; bLevel: number; levelWinner: Winner;
  aOffense: Offense; bOffense: Offense; typeWinner: Winner;
  overallWinner: Winner;
}

// Only the 18 type names count; anything else in the data is left out.
export function knownTypes(types: readonly string[] | undefined): string[] {
  return (types ?? []).filter((t) => typeNames.includes(t));
}

function speciesIdOf(entry: VaultEntry): number {
  const id = (entry as { speciesId?: unknown }).speciesId;
  return typeof id === "number" && Number.isFinite(id) ? id : 0;
}

// Species records are shared and frozen, so their reduced type lists can be kept beside them.
const typesOfSpecies = new WeakMap<SpeciesInfo, string[]>();
function speciesTypes(species: SpeciesInfo): string[] {
  let t = typesOfSpecies.get(species);
  if (!t) typesOfSpecies.set(species, (t = Object.freeze(knownTypes(species.types)) as string[]));
  return t;
}

export function entrySpecies(entry: VaultEntry): SpeciesInfo {
  return lookupSpecies(speciesIdOf(entry));
}

export function entryTypes(entry: VaultEntry): string[] {
  return speciesTypes(entrySpecies(entry));
}

// The name the entry's card shows.
export const entryName: (entry: VaultEntry) => string = entryDisplayName;

// Ids resolved against the current entries; a removed entry's id resolves to none.
// A handful of ids against a vault of thousands: only the wanted entries are kept (of an id that
// repeats, the last).
export function resolveEntries(ids: readonly (string | undefined)[], entries: readonly VaultEntry[]): (VaultEntry | undefined)[] {
  const wanted = new Set(ids.filter((id) => id !== undefined));
  const byId = new Map<string, VaultEntry>();
  if (wanted.size > 0) for (const e of entries) if (wanted.has(e.id)) byId.set(e.id, e);
  return ids.map((id) => (id === undefined ? undefined : byId.get(id)));
}

// What the vault picker lists: every entry, box by box in the vault's order under the box's
// heading; an entry whose box is gone stands in the first box, where the next read puts it. A
// vault of one box needs no headings.
export type PickerRow = { kind: "box"; box: VaultBox; count: number } | { kind: "entry"; entry: VaultEntry };

export function pickerRows(entries: readonly VaultEntry[], boxes: readonly VaultBox[]): PickerRow[] {
  if (boxes.length <= 1) return entries.map((entry) => ({ kind: "entry", entry }));
  const place = new Map<unknown, number>();
  boxes.forEach((b, i) => { if (!place.has(b.id)) place.set(b.id, i); });
  const groups: VaultEntry[][] = boxes.map(() => []);
  for (const e of entries) groups[place.get(e.boxId) ?? 0].push(e);
  const rows: PickerRow[] = [];
  groups.forEach((group, i) => {
    if (group.length === 0) return;
    rows.push({ kind: "box", box: boxes[i], count: group.length });
    for (const entry of group) rows.push({ kind: "entry", entry });
  });
  return rows;
}

export function teamCoverage(team: readonly (VaultEntry | undefined)[]): TypeCoverageRow[] {
  const members = team.filter((e): e is VaultEntry => e !== undefined).map(entryTypes).filter((t) => t.length > 0);
  return typeNames.map((type) => {
    const row: TypeCoverageRow = { type, weak: 0, resist: 0, immune: 0 };
    for (const types of members) {
      const m = typeMultiplier(type, types);
      if (m === 0) row.immune++;
      else if (m >= 2) row.weak++;
      else if (m < 1) row.resist++;
    }
    return row;
  });
}

// Above 0: the team is weak to the type; below 0: it is safe.
export function coverageBalance(row: TypeCoverageRow): number {
  return row.weak - row.resist - row.immune;
}

export function opponentRow(dex: number): OpponentRow {
  const s = lookupDexSpecies(dex);
  return { dex, name: s.speciesName, types: speciesTypes(s) };
}

export function opponentTypes(opponents: readonly number[]): OpponentRow[] {
  return opponents.map(opponentRow);
}

// Each opponent's multiplier against every attacking type, worked out once per opponent list.
function opponentTables(opponents: readonly OpponentRow[]): Map<string, number>[] {
  return opponents
    .filter((o) => o.types.length > 0)
    .map((o) => new Map(typeNames.map((t) => [t, typeMultiplier(t, o.types)])));
}

// For each opponent the best multiplier among the own types, summed.
function scoreAgainst(own: readonly string[], tables: readonly Map<string, number>[]): number {
  let total = 0;
  if (own.length === 0) return total;
  for (const table of tables) {
    let best = 0;
    for (const t of own) best = Math.max(best, table.get(t) ?? 1);
    total += best;
  }
  return total;
}

export function ownedDexNumbers(entries: readonly VaultEntry[]): Set<number> {
  const owned = new Set<number>();
  for (const e of entries) {
    const n = entrySpecies(e).nationalDexNumber;
    if (n !== null) owned.add(n);
  }
  return owned;
}

// Keeps the best `count` offered rows, highest score first; among equal scores the row offered
// first stays first. A row is only built once it makes the list.
function topList<T extends { score: number }>(count: number) {
  const top: T[] = [];
  return {
    offer(score: number, make: () => T) {
      if (top.length === count && score <= top[count - 1].score) return;
      let at = top.length;
      while (at > 0 && top[at - 1].score < score) at--;
      top.splice(at, 0, make());
      if (top.length > count) top.pop();
    },
    rows: top,
  };
}

export function counterPicks(entries: readonly VaultEntry[], opponents: readonly OpponentRow[]): CounterPicks | undefined {
  if (opponents.length === 0) return undefined;
  const n = opponents.length;
  const tables = opponentTables(opponents);
  // Many entries share a species: each species is scored once.
  const memo = new Map<SpeciesInfo, number>();
  const scoreOf = (species: SpeciesInfo, types: string[]) => {
    let s = memo.get(species);
    if (s === undefined) memo.set(species, (s = scoreAgainst(types, tables)));
    return s;
  };
  const vault = topList<VaultPick>(vaultPickCount);
  for (const entry of entries) {
    const lookup = entrySpecies(entry);
    const types = speciesTypes(lookup);
    const score = scoreOf(lookup, types);
    vault.offer(score, () => ({ kind: "vault", entry, types, score, lookup }));
  }
  const owned = ownedDexNumbers(entries);
  const wishlist = topList<WishlistPick>(wishlistPickCount);
  for (let dex = 1; dex <= dexLast; dex++) {
    if (owned.has(dex)) continue;
    const species = lookupDexSpecies(dex);
    const types = speciesTypes(species);
    if (types.length === 0) continue;
    const score = scoreOf(species, types);
    if (score >= 1.5 * n) wishlist.offer(score, () => ({ kind: "wishlist", dex, name: species.speciesName, types, score }));
  }
  return { vault: vault.rows.filter((p) => p.score > n), wishlist: wishlist.rows };
}

export function opponentMatches(query: string): OpponentRow[] | undefined {
  const q = query.trim().toLowerCase();
  if (q.length < 2) return undefined;
  const out: OpponentRow[] = [];
  for (let dex = 1; dex <= dexLast && out.length < matchLimit; dex++) {
    const name = lookupDexSpecies(dex).speciesName;
    if (name.toLowerCase().includes(q) || String(dex) === q) out.push(opponentRow(dex));
  }
  return out;
}

const statFields = ["maxHp", "attack", "defense", "speed", "spAttack", "spDefense"] as const;

export function statTotal(entry: VaultEntry): number {
  const rec = entry as unknown as Record<string, unknown>;
  if (typeof rec.maxHp !== "number") return 0;
  let total = 0;
  for (const f of statFields) {
    const v = rec[f];
    if (typeof v === "number" && Number.isFinite(v)) total += v;
  }
  return total;
}

export function offense(own: readonly string[], other: readonly string[]): Offense {
  const out: Offense = { score: 0, supereffectiveTypes: [] };
  for (const t of own) {
    const m = typeMultiplier(t, other);
    if (m === 0) out.score -= 2;
    else if (m >= 2) {
      out.score += m === 4 ? 2 : 1;
      out.supereffectiveTypes.push(t);
    } else if (m < 1) out.score -= 1;
  }
  return out;
}

function larger(a: number, b: number): Winner {
  return a > b ? 0 : b > a ? 1 : undefined;
}

export function compareVerdict(a: VaultEntry | undefined, b: VaultEntry | undefined): CompareVerdict | undefined {
  if (!a || !b) return undefined;
  const aStats = statTotal(a);
  const bStats = statTotal(b);
  const haveStats = aStats > 0 && bStats > 0;
  const statsWinner = haveStats ? larger(aStats, bStats) : undefined;
  const aLevel = entryLevel(a);
  const bLevel = entryLevel(b);
  const levelWinner = larger(aLevel, bLevel);
  const aTypes = entryTypes(a);
  const bTypes = entryTypes(b);
  const aOffense = offense(aTypes, bTypes);
  const bOffense = offense(bTypes, aTypes);
  const typeWinner = larger(aOffense.score, bOffense.score);
  const points = [0, 0];
  if (statsWinner !== undefined) points[statsWinner] += 2;
  if (typeWinner !== undefined) points[typeWinner] += 2;
  if (levelWinner !== undefined) points[levelWinner] += 1;
  return {
    aName: entryName(a), bName: entryName(b),
    aStats, bStats, haveStats, statsWinner,
    aLevel, bLevel, levelWinner,
    aOffense, bOffense, typeWinner,
    overallWinner: larger(points[0], points[1]),
  };
}
