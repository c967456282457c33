// What the save road says to the user.
export const saveTexts = {
  emptyStateRest: "to load a save file (Gen 1-9) and view your boxes and party.",
  onboardingRest: "to load a save file (Gen 1-9). Then add Pokémon to your Vault and watch your Pokédex fill in.",
  sendTooltip: 'Copy to vault and mark it as moved — it stays in the save view with the badge "In Vault"',
};
