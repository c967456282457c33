// Texts of Team Builder and Compare that are longer than a label.
export const teamTexts = {
  noOpponents: "Add up to 6 opposing Pokémon to get counter recommendations from your vault, plus a wishlist of Pokémon worth catching.",
  noVaultPicks: "No vault Pokémon have a clear advantage. Check the wishlist below.",
  noWishlist: "No standout wishlist picks against this opponent set.",
  emptyVault: "No vault entries yet. Import a save and add some Pokémon first.",
  searchPlaceholder: "Search by name or dex # (min 2 chars)",
  searchTooShort: "Type at least 2 characters to search.",
};

export const sideLetter = (side: 0 | 1) => (side === 0 ? "A" : "B");
export const dex4 = (n: number) => `#${String(n).padStart(4, "0")}`;
