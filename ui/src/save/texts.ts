// What the save road says to the user.
export const saveTexts = {
  // "(Gen 1-9)" is drawn on one line: a break at its hyphen reads as "Gen 1-" / "9".
  loadFile: "to load a save file",
  generations: "(Gen 1-9)",
  emptyStateRest: " and view your boxes and party.",
  onboardingRest: ". Then add Pokémon to your Vault and watch your Pokédex fill in.",
  // A file that was refused, or read as no save at all: said where the grid would be.
  unreadTitle: "The file could not be read",
  refusedBody: "Nothing was loaded from it — the message above says why.",
  sendTooltip: 'Copy to vault and mark it as moved — it stays in the save view with the badge "In Vault"',
};
