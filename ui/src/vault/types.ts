// Records of the vault store. Field order matters: documents are stored and exported in the
// order their fields were written, so builders list fields in the order given here.
import type { StatBlock } from "../core/records";

export interface VaultBox {
  id: string;
  name: string;
  createdAt: number;
}

export interface VaultSource {
  fileName: string;
  gameName: string;
  trainerName: string;
  trainerId: number | null;
  slotType: "party" | "box";
  boxIndex: number | null;
  slotId: number;
  kind?: "gift";
}

export interface VaultMove {
  id: number;
  pp: number;
}

export interface VaultEntry {
  boxId: string;
  source: VaultSource;
  speciesId: number;
  displayName: string;
  nickname: string;
  nature: string;
  heldItemId: number;
  experience: number;
  otName: string;
  personality: number;
  abilitySlot: number;
  isHiddenAbility: boolean;
  heldItemLabel: string;
  friendship: number;
  isEgg: boolean;
  isBadEgg: boolean;
  isShiny: boolean;
  moves: VaultMove[];
  // Battle fields: present only for a creature taken from a party record.
  level?: number;
  currentHp?: number;
  maxHp?: number;
  attack?: number;
  defense?: number;
  speed?: number;
  spAttack?: number;
  spDefense?: number;
  ivs: StatBlock | null;
  evs: StatBlock | null;
  id: string;
  addedAt: number;
  // Absent until first set.
  transferred?: boolean;
}

export interface VaultDocument {
  version: number;
  boxes: VaultBox[];
  entries: VaultEntry[];
}

// What adding a creature answers. "failed": the store could not write (already reported).
export type AddResult =
  | { status: "added"; entry: VaultEntry }
  | { status: "duplicate"; existing: VaultEntry }
  | { status: "failed" };

// What identifies a creature when adding. The optional fields extend the identity of
// generation 1/2 creatures (nature "—"), whose personality value is only DV-derived and
// collides between different creatures of one trainer; `duplicateKey` fills them.
export interface DuplicateKey {
  personality: number;
  speciesId: number;
  otName: string;
  sourceFileName: string;
  nature?: string;
  experience?: number;
  moveIds?: number[];
}

export type DeleteBoxResult = { ok: false } | { ok: true; fallbackBoxId: string };

export type ImportMode = "replace" | "merge";

export interface ImportResult {
  ok: boolean;
  error?: string;
  addedBoxes: number;
  addedEntries: number;
}

export type ThemePreference = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";

export interface Preferences {
  confirmDestructive: boolean;
  hoverPreview: boolean;
  onboardingSeen: boolean;
  lastGiftAt: number;
  // Fields written by newer versions are carried along untouched.
  [field: string]: unknown;
}

export type VaultChangeListener = () => void;
export type VaultErrorReporter = (message: string) => void;
