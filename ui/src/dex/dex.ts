// Pokédex completion from the vault: which species are owned, per variant and generation, the
// Living Dex pages, and the completion plan (what is missing, ordered by how many games offer it).
import { genderFromPersonality, generationOfDex, lookupDexSpecies, lookupSpecies, type SpeciesInfo } from "../core";
import { nationalDexTotal } from "../cards/slots";
import type { EncounterEntry } from "../encounters";
import type { VaultEntry } from "../vault";

export { nationalDexTotal };

export type DexVariant = "all" | "male" | "female" | "shiny";
export type DexLayout = "compact" | "living";

export const dexVariants: readonly DexVariant[] = ["all", "male", "female", "shiny"];
export const livingDexPageSize = 30;

export const dexGenerationRanges: Readonly<Record<number, readonly [number, number]>> = {
  1: [1, 151], 2: [152, 251], 3: [252, 386], 4: [387, 493], 5: [494, 649],
  6: [650, 721], 7: [722, 809], 8: [810, 905], 9: [906, 1025],
};

export function dexRangeOf(generation: number): readonly [number, number] {
  return dexGenerationRanges[generation] ?? [1, nationalDexTotal];
}

export interface DexMapEntry {
  caught: boolean;
  male: boolean;
  female: boolean;
  shiny: boolean;
  entries: VaultEntry[];
}

export type DexMap = Map<number, DexMapEntry>;

export function buildDexMap(entries: readonly VaultEntry[]): DexMap {
  const map: DexMap = new Map();
  for (const e of entries) {
    const info = lookupSpecies(e.speciesId);
    const n = info.nationalDexNumber;
    if (n === null) continue;
    let d = map.get(n);
    if (!d) {
      d = { caught: false, male: false, female: false, shiny: false, entries: [] };
      map.set(n, d);
    }
    d.caught = true;
    d.entries.push(e);
    if (e.isShiny) d.shiny = true;
    // An egg counts as caught but shows no gender yet.
    if (!e.isEgg) {
      const g = genderFromPersonality(e.personality >>> 0, info.genderRate);
      if (g === "male") d.male = true;
      else if (g === "female") d.female = true;
    }
  }
  return map;
}

// Whether a variant counts this species at all: "male" leaves out genderless and female-only
// species, "female" genderless and male-only ones.
export function variantIncludes(variant: DexVariant, info: Pick<SpeciesInfo, "genderRate">): boolean {
  if (variant === "male") return info.genderRate !== -1 && info.genderRate !== 8;
  if (variant === "female") return info.genderRate !== -1 && info.genderRate !== 0;
  return true;
}

export function isDexCellOwned(entry: DexMapEntry | undefined, variant: DexVariant, info: Pick<SpeciesInfo, "genderRate">): boolean {
  if (!entry || !variantIncludes(variant, info)) return false;
  switch (variant) {
    case "male": return entry.male;
    case "female": return entry.female;
    case "shiny": return entry.shiny;
    default: return entry.caught;
  }
}

export interface DexCount { caught: number; total: number }

export function dexCompletion(variant: DexVariant, map: DexMap, generation = 0): DexCount {
  const [first, last] = dexRangeOf(generation);
  let caught = 0;
  let total = 0;
  for (let n = first; n <= last; n++) {
    const info = lookupDexSpecies(n);
    if (!variantIncludes(variant, info)) continue;
    total++;
    if (isDexCellOwned(map.get(n), variant, info)) caught++;
  }
  return { caught, total };
}

export function dexPercent({ caught, total }: DexCount): number {
  return total === 0 ? 0 : Math.round((caught / total) * 100);
}

export function dexPageList(generation: number): number[] {
  const [first, last] = dexRangeOf(generation);
  const out: number[] = [];
  for (let n = first; n <= last; n++) out.push(n);
  return out;
}

export function livingDexPageCount(list: readonly number[]): number {
  return Math.max(1, Math.ceil(list.length / livingDexPageSize));
}

export function cycledPage(page: number, step: number, pages: number): number {
  return (((page + step) % pages) + pages) % pages;
}

// Pages are cut before the variant's exclusions, so a page may show fewer than 30 tiles.
export function shownDexNumbers(list: readonly number[], layout: DexLayout, page: number, variant: DexVariant): number[] {
  const start = page * livingDexPageSize;
  const slice = layout === "living" ? list.slice(start, start + livingDexPageSize) : list.slice();
  if (variant !== "male" && variant !== "female") return slice;
  return slice.filter((n) => variantIncludes(variant, lookupDexSpecies(n)));
}

export function padDex(n: number, width = 3): string {
  return String(n).padStart(width, "0");
}

export interface PlanRow {
  dex: number;
  name: string;
  types: readonly string[];
  gameCount: number;
  sampleGames: string[];
}

export interface CompletionPlan {
  easy: PlanRow[];
  moderate: PlanRow[];
  eventOnly: PlanRow[];
  totalMissing: number;
  perGenStats: Map<number, DexCount>;
}

export function completionPlan(
  map: DexMap,
  encountersOf: (dex: number) => ReadonlyMap<string, readonly EncounterEntry[]> | null,
): CompletionPlan {
  const perGenStats = new Map<number, DexCount>();
  const easy: PlanRow[] = [];
  const moderate: PlanRow[] = [];
  const eventOnly: PlanRow[] = [];
  for (let n = 1; n <= nationalDexTotal; n++) {
    const g = generationOfDex(n) ?? 0;
    const caught = map.get(n)?.caught === true;
    if (g > 0) {
      let s = perGenStats.get(g);
      if (!s) {
        s = { caught: 0, total: 0 };
        perGenStats.set(g, s);
      }
      s.total++;
      if (caught) s.caught++;
    }
    if (caught) continue;
    const info = lookupDexSpecies(n);
    // Every version key counts as a game, the Japanese releases included.
    const keys = [...(encountersOf(n)?.keys() ?? [])];
    const row: PlanRow = { dex: n, name: info.speciesName, types: info.types, gameCount: keys.length, sampleGames: keys.slice(0, 4) };
    if (row.gameCount === 0) eventOnly.push(row);
    else if (row.gameCount >= 5) easy.push(row);
    else moderate.push(row);
  }
  const byGames = (a: PlanRow, b: PlanRow) => b.gameCount - a.gameCount;
  easy.sort(byGames);
  moderate.sort(byGames);
  return { easy, moderate, eventOnly, totalMissing: easy.length + moderate.length + eventOnly.length, perGenStats };
}
