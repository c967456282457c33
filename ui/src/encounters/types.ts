import type { VersionKey } from "./versions";

// Special encounters carry no levels.
export interface EncounterEntry {
  area: string;
  method: string;
  minLv?: number;
  maxLv?: number;
}

// National number (as a key) -> version -> that species' rows in that version.
export type EncounterData = Record<string, Record<VersionKey, EncounterEntry[]>>;

export interface AreaSummary {
  area: string;
  minLv: number;
  maxLv: number;
  // Entries there, not distinct species.
  speciesCount: number;
  methods: string[];
}

export interface GenerationEncounters {
  gen: number;
  versions: { slug: VersionKey; name: string; entries: readonly EncounterEntry[] }[];
}
