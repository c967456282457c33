// Game reference data from core.wasm. Each table crosses the WebAssembly boundary once, as one
// JSON text, and is kept here; lookups afterwards are plain reads of those copies.
import { readCString, requireCore, withCString } from "./module";

export interface LevelRow {
  level: number;
  experience: number;
}

export interface SpeciesInfo {
  speciesId: number;
  nationalDexNumber: number | null;
  speciesName: string;
  abilityNames: readonly string[];
  // "" when the species has none.
  hiddenAbility: string;
  types: readonly string[];
  genderRate: number;
  growthLevels: readonly LevelRow[];
}

export interface TypeChartRow {
  weakTo: readonly string[];
  resistsFrom: readonly string[];
  immuneTo: readonly string[];
}

export type Gender = "male" | "female";

interface SpeciesTable {
  names: string[];
  rows: ({ types: string[]; abilities: string[]; hidden: string; genderRate: number; growth: string } | null)[];
}
interface IndexTable {
  first: number;
  national: number[];
}
interface GenerationRange {
  gen: number;
  min: number;
  max: number;
}

function table<T>(name: string): T {
  return JSON.parse(withCString(name, (p) => readCString(requireCore()._lumi_data_table(p)))) as T;
}

function lazy<T>(load: () => T): () => T {
  let value: T | undefined;
  let loaded = false;
  return () => {
    if (!loaded) {
      value = load();
      loaded = true;
    }
    return value as T;
  };
}

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value as object)) deepFreeze(v);
  }
  return value;
}

// ---- growth curves ----

const levelTables = new Map<string, readonly LevelRow[]>();

// The same group name always yields the very same array.
export function levelTable(group: string): readonly LevelRow[] {
  let t = levelTables.get(group);
  if (!t) {
    const exp = table<number[]>("levels:" + group);
    t = Object.freeze(exp.map((experience, i) => Object.freeze({ level: i + 1, experience })));
    levelTables.set(group, t);
  }
  return t;
}

export function experienceForLevel(level: number, group: string): number {
  // The core answers levels outside 1..100 with the nearest level's value.
  if (Number.isInteger(level)) return levelTable(group)[Math.min(100, Math.max(1, level)) - 1].experience;
  return withCString(group, (p) => requireCore()._lumi_experience_for_level(level, p));
}

export function levelFromExperience(experience: number, rows: readonly LevelRow[]): number {
  let level = 1;
  for (const row of rows) {
    if (experience < row.experience) break;
    level = row.level;
  }
  return level;
}

// ---- species ----

const speciesTable = lazy(() => table<SpeciesTable>("species"));
const namesList = lazy(() => Object.freeze(speciesTable().names.slice()) as readonly string[]);
const generations = lazy(() => deepFreeze(table<GenerationRange[]>("generations")));

const speciesCache: (SpeciesInfo | undefined)[] = [];

function isSpeciesNumber(n: number): boolean {
  return Number.isInteger(n) && n > 0 && n < namesList().length;
}

function speciesInfo(n: number): SpeciesInfo {
  let info = speciesCache[n];
  if (!info) {
    const row = speciesTable().rows[n]!;
    info = Object.freeze({
      speciesId: n,
      nationalDexNumber: n,
      speciesName: namesList()[n],
      abilityNames: Object.freeze(row.abilities.slice()),
      hiddenAbility: row.hidden,
      types: Object.freeze(row.types.slice()),
      genderRate: row.genderRate,
      growthLevels: levelTable(row.growth),
    });
    speciesCache[n] = info;
  }
  return info;
}

const unknownAbility: readonly string[] = Object.freeze(["Unknown Ability"]);
const noTypes: readonly string[] = Object.freeze([]);

function placeholder(n: number, prefix: string): SpeciesInfo {
  return Object.freeze({
    speciesId: n,
    nationalDexNumber: null,
    speciesName: prefix + String(n),
    abilityNames: unknownAbility,
    hiddenAbility: "",
    types: noTypes,
    genderRate: 4,
    growthLevels: levelTable("medium-fast"),
  });
}

export function lookupSpecies(n: number): SpeciesInfo {
  return isSpeciesNumber(n) ? speciesInfo(n) : placeholder(n, "Species #");
}

export function lookupDexSpecies(n: number): SpeciesInfo {
  return isSpeciesNumber(n) ? speciesInfo(n) : placeholder(n, "Pokémon #");
}

// 1,026 entries; entry 0 is "".
export function speciesNames(): readonly string[] {
  return namesList();
}

// "" outside 1..1025.
export function speciesName(n: number): string {
  return isSpeciesNumber(n) ? namesList()[n] : "";
}

const thresholds = [0, 31, 63, 95, 127, 159, 191, 225];

export function genderFromPersonality(personality: number, genderRate: number): Gender | null {
  if (genderRate === -1) return null;
  if (genderRate === 0) return "male";
  if (genderRate === 8) return "female";
  const threshold = Number.isInteger(genderRate) && genderRate >= 1 && genderRate <= 7 ? thresholds[genderRate] : 127;
  return (personality & 0xff) >= threshold ? "male" : "female";
}

export function generationOfDex(n: number): number | null {
  for (const r of generations()) if (n >= r.min && n <= r.max) return Number.isInteger(n) ? r.gen : null;
  return null;
}

export function spritePath(n: number, shiny = false): string | null {
  if (n <= 0) return null;
  const gen = generationOfDex(n);
  if (gen === null) return null;
  return `/sprites/gen${gen}${shiny ? "-shiny" : ""}/${n}.png`;
}

export function creatureSpritePath(n: number, isEgg = false, shiny = false): string | null {
  if (isEgg || !isSpeciesNumber(n)) return null;
  return spritePath(n, shiny);
}

// ---- items, moves, natures ----

const modernItems = lazy(() => table<string[]>("items"));
const gen3Items = lazy(() => table<string[]>("gen3Items"));
const gen2Items = lazy(() => table<string[]>("gen2Items"));
const moves = lazy(() => table<string[]>("moves"));

function nameOr(list: string[], id: number, prefix: string): string {
  const name = Number.isInteger(id) && id > 0 ? list[id] : undefined;
  return name ? name : prefix + String(id);
}

// Generations 4 to 9.
export function itemName(id: number): string {
  return nameOr(modernItems(), id, "Item ");
}
export function gen3ItemName(id: number): string {
  return nameOr(gen3Items(), id, "Item ");
}
export function gen2ItemName(id: number): string {
  return nameOr(gen2Items(), id, "Item ");
}
export function moveName(id: number): string {
  return nameOr(moves(), id, "Move ");
}

// Filled from the core by loadCore(); empty until then.
export const natureNames: readonly string[] = [];
export const typeNames: readonly string[] = [];

export function natureNamesList(): readonly string[] {
  return natureNames;
}

// The entry at value mod 25, with the value taken as an unsigned 64-bit number like the core.
export function natureName(value: number): string {
  const names = natureNames;
  if (!Number.isFinite(value)) return names[0];
  const v = Math.trunc(value);
  if (v >= 0 && Number.isSafeInteger(v)) return names[v % 25];
  return names[Number(BigInt.asUintN(64, BigInt(v)) % 25n)];
}

function fromIndex(t: IndexTable, index: number): number | null {
  const i = index - t.first;
  return Number.isInteger(i) && i >= 0 && i < t.national.length ? t.national[i] : null;
}

const gen3Index = lazy(() => table<IndexTable>("gen3Index"));
const gen9Index = lazy(() => table<IndexTable>("gen9Index"));

export function gen3SpeciesToNational(index: number): number | null {
  if (Number.isInteger(index) && index >= 1 && index <= 251) return index;
  return fromIndex(gen3Index(), index);
}

// Scarlet/Violet internal species number -> national number.
export function gen9SpeciesToNational(internal: number): number | null {
  const t = gen9Index();
  if (Number.isInteger(internal) && internal >= 1 && internal < t.first) return internal;
  return fromIndex(t, internal);
}

// ---- types ----

const chart = lazy(() => deepFreeze(table<Record<string, TypeChartRow>>("typeChart")));

export function typeChart(): Readonly<Record<string, TypeChartRow>> {
  return chart();
}

export function typeMultiplier(attacking: string, defending: readonly string[]): number {
  const rows = chart();
  let product = 1;
  if (!Object.hasOwn(rows, attacking)) return product;
  for (const type of defending) {
    if (!Object.hasOwn(rows, type)) continue;
    const row = rows[type];
    if (row.immuneTo.includes(attacking)) return 0;
    if (row.weakTo.includes(attacking)) product *= 2;
    else if (row.resistsFrom.includes(attacking)) product *= 0.5;
  }
  return product;
}

// Called once the module is bound: fills the constant lists above.
export function primeData(): void {
  const fill = (target: readonly string[], values: string[]) => {
    const list = target as string[];
    if (list.length === 0) list.push(...values);
    Object.freeze(list);
  };
  fill(natureNames, table<string[]>("natures"));
  fill(typeNames, table<string[]>("types"));
}
