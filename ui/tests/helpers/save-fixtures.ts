// Creature records as the readers deliver them, built in code.
import type { PartyMon, SaveBox, SaveMon, SaveSummary } from "../../src/core/records";

export function boxMon(over: Partial<SaveMon> = {}): SaveMon {
  return {
    displayName: "Species #25",
    nickname: "",
    speciesId: 25,
    nature: "Hardy",
    heldItemId: 0,
    heldItemLabel: "",
    experience: 0,
    otName: "ASH",
    personality: 0x12345678,
    personalityLabel: "",
    abilitySlot: 1,
    isHiddenAbility: false,
    friendship: 70,
    isEgg: false,
    isBadEgg: false,
    checksumValid: true,
    isShiny: false,
    spriteUrl: null,
    moves: [{ id: 84, label: "", pp: 30 }],
    ivs: { hp: 1, attack: 2, defense: 3, speed: 4, spAttack: 5, spDefense: 6 },
    evs: { hp: 0, attack: 0, defense: 0, speed: 0, spAttack: 0, spDefense: 0 },
    slotId: 1,
    boxIndex: 0,
    ...over,
  };
}

export function partyMon(over: Partial<PartyMon> = {}): PartyMon {
  return {
    ...boxMon({ boxIndex: -1 }),
    level: 42,
    status: 0,
    currentHp: 31,
    maxHp: 45,
    attack: 50,
    defense: 40,
    speed: 90,
    spAttack: 50,
    spDefense: 50,
    ...over,
  };
}

export function box(index: number, pokemon: (SaveMon | null)[], over: Partial<SaveBox> = {}): SaveBox {
  return { index, name: `Box ${index + 1}`, wallpaperId: 0, pokemon, ...over };
}

export function summary(over: Partial<SaveSummary> = {}): SaveSummary {
  return {
    fileName: "emerald.sav",
    fileSize: 131072,
    generation: 3,
    gameName: "Pokemon Emerald",
    gameNameSource: "filename",
    trainerName: "MAY",
    trainerId: 1234,
    validity: "valid",
    status: "",
    looksLikeGen3: true,
    supportedSize: true,
    recognizedSections: 14,
    sourceSlot: 0,
    saveIndex: 1,
    imageLayout: "",
    storage: { currentBoxIndex: 0, boxes: [box(0, [null, boxMon(), null])] },
    party: [],
    ...over,
  };
}
