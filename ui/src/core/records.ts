// The records of a read save, exactly as core.wasm's JSON carries them.
export interface MoveSlot { id: number; label: string; pp: number }

export interface StatBlock {
  hp: number; attack: number; defense: number; speed: number; spAttack: number; spDefense: number;
}

export interface SaveMon {
  displayName: string;
  nickname: string;
  speciesId: number;
  nature: string;
  heldItemId: number;
  heldItemLabel: string;
  experience: number;
  otName: string;
  personality: number;
  personalityLabel: string;
  abilitySlot: number;
  isHiddenAbility: boolean;
  friendship: number;
  isEgg: boolean;
  isBadEgg: boolean;
  checksumValid: boolean;
  isShiny: boolean;
  spriteUrl: null;
  moves: MoveSlot[];
  ivs: StatBlock | null;
  evs: StatBlock | null;
  slotId: number;
  boxIndex: number;
}

// A party creature; told apart from a SaveMon by the presence of currentHp.
export interface PartyMon extends SaveMon {
  level: number;
  status: number;
  currentHp: number;
  maxHp: number;
  attack: number;
  defense: number;
  speed: number;
  spAttack: number;
  spDefense: number;
}

export interface SaveBox { index: number; name: string; wallpaperId: number; pokemon: (SaveMon | null)[] }
export interface SaveStorage { currentBoxIndex: number; boxes: SaveBox[] }

export type Validity = "valid" | "warning" | "invalid";

export interface SaveSummary {
  fileName: string;
  fileSize: number;
  generation: number;
  gameName: string;
  gameNameSource: string;
  trainerName: string;
  trainerId: number | null;
  validity: Validity;
  status: string;
  looksLikeGen3: boolean;
  supportedSize: boolean;
  recognizedSections: number;
  sourceSlot: number | null;
  saveIndex: number | null;
  imageLayout: string;
  storage: SaveStorage | null;
  party: PartyMon[];
}

export function isPartyMon(mon: SaveMon): mon is PartyMon {
  return typeof (mon as Partial<PartyMon>).currentHp === "number";
}
