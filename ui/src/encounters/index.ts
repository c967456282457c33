// Where each species can be met, per game version, and which areas of a version suit training.
// The table is a large asset of its own, fetched the first time the Pokédex opens and kept for
// the life of the window; until then every lookup answers "not loaded".
import { specialEncounters } from "./special";
import type { AreaSummary, EncounterData, EncounterEntry, GenerationEncounters } from "./types";
import { versionDisplayName, versionGeneration, type VersionKey } from "./versions";

export type { AreaSummary, EncounterData, EncounterEntry, GenerationEncounters } from "./types";
export { detectVersionKey, versionDisplayName, versionDisplayNames, versionGeneration, versionGenerations } from "./versions";
export type { VersionKey } from "./versions";
export { specialEncounters } from "./special";

export interface EncounterSource {
  loadEncounterData(): Promise<void>;
  // True once a load failed; it is never retried.
  loadFailed(): boolean;
  getEncounters(dex: number): Map<VersionKey, readonly EncounterEntry[]> | null;
  areasOfVersion(key: VersionKey): readonly AreaSummary[];
  nearestGrindSpots(key: VersionKey, current: number, target: number, count?: number): AreaSummary[];
}

function buildAreaIndex(data: EncounterData): Map<VersionKey, AreaSummary[]> {
  const index = new Map<VersionKey, AreaSummary[]>();
  // Per version, area text -> its summary, so the walk stays linear.
  const byArea = new Map<VersionKey, Map<string, AreaSummary>>();
  const numbers = Object.keys(data).map(Number).sort((a, b) => a - b);
  for (const n of numbers) {
    const versions = data[String(n)];
    for (const key of Object.keys(versions)) {
      let list = index.get(key);
      let areas = byArea.get(key);
      if (!list || !areas) {
        list = [];
        areas = new Map();
        index.set(key, list);
        byArea.set(key, areas);
      }
      for (const e of versions[key]) {
        if (typeof e.minLv !== "number" || typeof e.maxLv !== "number") continue;
        let s = areas.get(e.area);
        if (!s) {
          s = { area: e.area, minLv: e.minLv, maxLv: e.maxLv, speciesCount: 0, methods: [] };
          areas.set(e.area, s);
          list.push(s);
        }
        if (e.minLv < s.minLv) s.minLv = e.minLv;
        if (e.maxLv > s.maxLv) s.maxLv = e.maxLv;
        s.speciesCount += 1;
        if (!s.methods.includes(e.method)) s.methods.push(e.method);
      }
    }
  }
  return index;
}

const noAreas: readonly AreaSummary[] = Object.freeze([]);

export function createEncounterSource(load: () => Promise<EncounterData>): EncounterSource {
  let data: EncounterData | null = null;
  let pending: Promise<void> | null = null;
  let failed = false;
  let areaIndex: Map<VersionKey, AreaSummary[]> | null = null;

  const source: EncounterSource = {
    loadEncounterData() {
      if (!pending) {
        pending = load().then(
          (d) => { data = d; },
          (reason: unknown) => {
            failed = true;
            console.error("Failed to load location data:", reason);
            throw reason;
          },
        );
      }
      return pending;
    },
    loadFailed: () => failed,
    getEncounters(dex) {
      if (!data) return null;
      const stored = Object.prototype.hasOwnProperty.call(data, String(dex)) ? data[String(dex)] : {};
      const special = specialEncounters.get(dex);
      const out = new Map<VersionKey, readonly EncounterEntry[]>();
      for (const key of Object.keys(stored)) {
        const extra = special?.get(key);
        out.set(key, extra ? [...extra, ...stored[key]] : stored[key]);
      }
      if (special) for (const [key, list] of special) if (!out.has(key)) out.set(key, list);
      return out;
    },
    areasOfVersion(key) {
      if (!data) return noAreas;
      if (!areaIndex) areaIndex = buildAreaIndex(data);
      return areaIndex.get(key) ?? noAreas;
    },
    nearestGrindSpots(key, current, target, count = 8) {
      const areas = source.areasOfVersion(key);
      if (areas.length === 0) return [];
      const middle = (current + target) / 2;
      // Array.prototype.sort is stable: equal distances keep index order.
      return areas
        .map((a) => ({ a, d: Math.abs((a.minLv + a.maxLv) / 2 - middle) }))
        .sort((x, y) => x.d - y.d)
        .slice(0, count)
        .map((x) => x.a);
    },
  };
  return source;
}

export function groupEncountersByGeneration(map: ReadonlyMap<VersionKey, readonly EncounterEntry[]>): GenerationEncounters[] {
  const groups = new Map<number, GenerationEncounters>();
  for (const [slug, entries] of map) {
    const gen = versionGeneration(slug);
    if (gen === 0) continue;
    let g = groups.get(gen);
    if (!g) {
      g = { gen, versions: [] };
      groups.set(gen, g);
    }
    g.versions.push({ slug, name: versionDisplayName(slug), entries });
  }
  const out = [...groups.values()].sort((a, b) => a.gen - b.gen);
  for (const g of out) g.versions.sort((a, b) => a.name.localeCompare(b.name));
  return out;
}

// The window's one source: the generated table, split by the bundler into its own asset.
const windowSource = createEncounterSource(
  () => import("./generated/encounters.json").then((m) => m.default as unknown as EncounterData),
);

export const loadEncounterData = () => windowSource.loadEncounterData();
export const encounterLoadFailed = () => windowSource.loadFailed();
export const getEncounters = (dex: number) => windowSource.getEncounters(dex);
export const areasOfVersion = (key: VersionKey) => windowSource.areasOfVersion(key);
export const nearestGrindSpots = (key: VersionKey, current: number, target: number, count = 8) =>
  windowSource.nearestGrindSpots(key, current, target, count);
