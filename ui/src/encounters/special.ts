// Ways to get a species that the encounter tables leave out (trade and level evolutions in the
// first two generations); shown before the table's own rows.
import type { EncounterEntry } from "./types";

type SpecialRow = readonly [dex: number, versions: readonly string[], area: string, method: string];

const rows: readonly SpecialRow[] = [
  [65, ["red", "blue", "yellow"], "Trade evolution from Kadabra", "Trade"],
  [68, ["red", "blue", "yellow"], "Trade evolution from Machoke", "Trade"],
  [76, ["red", "blue", "yellow"], "Trade evolution from Graveler", "Trade"],
  [94, ["red", "blue", "yellow"], "Trade evolution from Haunter", "Trade"],
  [121, ["red"], "Sea Foam Islands (also evolves Staryu w/ Water Stone)", "Wild + Evolve"],
  [130, ["red"], "Evolves from Magikarp (Lv 20)", "Evolve"],
  [176, ["gold", "silver"], "Evolves from Togepi (high friendship)", "Evolve"],
  [178, ["gold"], "Trade Natu (Lv 25)", "Evolve"],
  [192, ["gold"], "Evolves from Sunkern (Sun Stone)", "Evolve"],
];

export const specialEncounters: ReadonlyMap<number, ReadonlyMap<string, readonly EncounterEntry[]>> = new Map(
  rows.map(([dex, versions, area, method]) => [
    dex,
    new Map(versions.map((v) => [v, Object.freeze([Object.freeze({ area, method })])])),
  ]),
);
