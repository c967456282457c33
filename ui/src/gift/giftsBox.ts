// The vault box that gifts go to: the first box named exactly "Gifts", appended when none is.
import { createBox, loadVault } from "../vault";
import { giftsBoxName } from "./gift";

// The box's id, or null when it had to be made and the store could not write (reported there).
export function ensureGiftsBox(): string | null {
  const found = loadVault().boxes.find((b) => b.name === giftsBoxName);
  return found ? found.id : createBox(giftsBoxName)?.id ?? null;
}
