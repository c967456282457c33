// The Pokédex view's and the planner's own texts.
import { encounterTexts } from "../encounters/texts";

export const dexTexts = {
  title: "Pokédex",
  planButton: "Plan completion",
  planTooltip: "See what's missing and where to find it",
  emptyTitle: "Select a slot",
  emptyBody: "Tap any Pokédex entry to see details.",
  loadingLocations: "Loading location data…",
  locationsFailed: encounterTexts.loadFailed,
  noCatchData: "No catch data available — likely an event-only or DLC-exclusive Pokémon, or breeding-only.",
  plannerLoading: "Loading location data… (this happens automatically when you visit the Pokédex tab)",
  completeTitle: "Living Dex complete!",
  completeBody: "You've caught every Pokémon. Gotta catch 'em all? Done.",
  noEasy: "None — you've caught all the easy ones.",
  eventOnlyBody:
    " species have no wild encounter data. These are typically mythicals (Mew, Celebi, Jirachi, etc.) distributed via event Mystery Gifts, or evolution-only Pokémon (Steelix, Scizor, etc.) requiring trade with held items, or DLC-only species. ",
  eventOnlyTrade: "Plan to trade with collectors",
  eventOnlyRest: " for the event-locked ones, or breed/evolve for the rest.",
} as const;

export const variantLabels = { all: "All", male: "Male", female: "Female", shiny: "Shiny" } as const;

export function dexCountText(caught: number, total: number): string {
  return `${caught} / ${total} caught`;
}

export function spotsText(count: number): string {
  return `${count} ${count === 1 ? "spot" : "spots"}`;
}

export function gamesText(count: number): string {
  return `${count} ${count === 1 ? "game" : "games"}`;
}

export function levelText(minLv: number | undefined, maxLv: number | undefined): string {
  if (typeof minLv !== "number" || typeof maxLv !== "number") return "";
  return minLv === maxLv ? ` · Lv ${minLv}` : ` · Lv ${minLv}-${maxLv}`;
}
