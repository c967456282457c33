// What the vault road says to the user.
export const vaultTexts = {
  undoMoveOne: "Move Pokémon",
  sent: (name: string, box: string) => `${name} sent to ${box}. It stays in your save view, marked "In Vault".`,
  added: (name: string, box: string) => `${name} added to ${box}.`,
  markedTransferred: (name: string) => `${name} marked as transferred. Your save view shows it as "In Vault".`,
  alreadyInVault: (name: string, age: string) => `${name} already in vault (added ${age}).`,
  askRemoveOne: (name: string) => `Remove ${name} from the vault?`,
  // Removing a creature that a pending trade offers or asks for.
  askRemoveTraded: (name: string) => `${name} is in a pending trade. Remove it anyway? The trade can then no longer go through.`,
  // The check for pending trades got no answer in time.
  askRemoveUnchecked: (name: string) => `Remove ${name} from the vault? It could not be checked for pending trades.`,
  // "Remove from Vault" while it checks for pending trades.
  checkingRemoval: "Checking…",
  askRemoveMany: (count: number, traded: number | null) =>
    `Remove ${count} Pokémon from the vault?` +
    (traded === null ? " They could not be checked for pending trades."
      : traded > 0 ? ` ${traded} of them ${traded === 1 ? "is" : "are"} in a pending trade, which can then no longer go through.` : ""),
  movedOne: (box: string) => `Moved to ${box}.`,
  askDeleteBox: (name: string, count: number, heir: string) =>
    `Delete "${name}"?` + (count > 0 ? ` ${count} Pokémon will move to "${heir}".` : ""),
  // Where the file went, when the host says (a browser's own download names it there).
  exported: (shownAs?: string) => (shownAs ? `Vault exported to ${shownAs}.` : "Vault exported."),
  askImportMode: "Replace existing vault? Click Cancel to merge instead.",
  imported: (entries: number, boxes: number) =>
    `Imported ${entries} Pokémon into ${boxes} ${boxes === 1 ? "box" : "boxes"}.`,
};
