// What the save road says to the user.
export const saveTexts = {
  // "(Gen 1-9)" is drawn on one line: a break at its hyphen reads as "Gen 1-" / "9".
  loadFile: "to load a save file",
  generations: "(Gen 1-9)",
  emptyStateRest: " and view your boxes and party.",
  onboardingRest: ". Then add Pokémon to your Vault and watch your Pokédex fill in.",
  sendTooltip: 'Copy to vault and mark it as moved — it stays in the save view with the badge "In Vault"',
};
