// Texts of the "Where to train" card.
export const encounterTexts = {
  atTarget: "Already at or above target level. Set a higher target to see grind spots.",
  openPokedexFirst: "Open the Pokédex tab once to load location data, then come back.",
  // Also the Pokédex's and the planner's text: the data module is shared.
  loadFailed: "Location data could not be loaded.",
} as const;
