// Gifts go to the first box named exactly "Gifts", appended when there is none.
import { addToBoxNamed, type AddResult, type VaultSource } from "../vault";
import type { PartyMon, SaveMon } from "../core/records";
import { giftsBoxName } from "./gift";

export function addGiftToVault(mon: SaveMon | PartyMon, source: VaultSource): AddResult {
  return addToBoxNamed(mon, source, giftsBoxName);
}
