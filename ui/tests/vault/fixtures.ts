// Shared pieces of the vault tests: a storage that delegates to the page's real local storage
// but refuses on demand, a fixed clock and predictable ids, and creatures built in code.
import { inflateSync } from "node:zlib";
import type { PartyMon, SaveMon } from "../../src/core/records";
import { configureVaultStore, resetVaultStore } from "../../src/vault/store";
import type { VaultSource } from "../../src/vault/types";

export type Refusal = (key: string, value: string) => Error | undefined;

export interface TestStorage extends Storage {
  refuse: Refusal | null;
  failReads: boolean;
  writes: string[];
}

export function quotaError(): Error {
  return new DOMException("Setting the value exceeded the quota.", "QuotaExceededError");
}

export function testStorage(): TestStorage {
  const real = globalThis.localStorage;
  const s: TestStorage = {
    refuse: null,
    failReads: false,
    writes: [],
    get length() {
      return real.length;
    },
    key: (i) => real.key(i),
    clear: () => real.clear(),
    getItem(key) {
      if (s.failReads) throw new DOMException("The operation is insecure.", "SecurityError");
      return real.getItem(key);
    },
    setItem(key, value) {
      const err = s.refuse?.(key, value);
      if (err) throw err;
      s.writes.push(key);
      real.setItem(key, value);
    },
    removeItem: (key) => real.removeItem(key),
  };
  return s;
}

// Refuses writes of one key the next `times` times.
export function refuseKey(key: string, err: () => Error = quotaError, times = Infinity): Refusal {
  let left = times;
  return (k) => {
    if (k !== key || left <= 0) return undefined;
    left--;
    return err();
  };
}

export const T0 = 1_700_000_000_000;

// Resets the store onto a fresh storage; the clock advances by 1 ms per reading.
export function freshStore(convert: (index: number) => number | null = gen3Fake) {
  globalThis.localStorage.clear();
  resetVaultStore();
  const storage = testStorage();
  let clock = T0;
  let ids = 0;
  configureVaultStore({
    storage: () => storage,
    now: () => clock++,
    newId: () => `id-${++ids}`,
    gen3ToNational: convert,
  });
  return storage;
}

// A few real pairs of the generation-3 index table.
const GEN3_PAIRS: Record<number, number> = { 277: 252, 300: 290, 304: 276, 411: 358 };
export function gen3Fake(index: number): number | null {
  return GEN3_PAIRS[index] ?? null;
}

export function boxMon(over: Partial<SaveMon> = {}): SaveMon {
  return {
    displayName: "PIKACHU",
    nickname: "PIKACHU",
    speciesId: 25,
    nature: "Hardy",
    heldItemId: 0,
    heldItemLabel: "None",
    experience: 1000,
    otName: "ASH",
    personality: 0x12345678,
    personalityLabel: "PID 0x12345678",
    abilitySlot: 1,
    isHiddenAbility: false,
    friendship: 70,
    isEgg: false,
    isBadEgg: false,
    checksumValid: true,
    isShiny: false,
    spriteUrl: null,
    moves: [
      { id: 84, label: "Thunder Shock", pp: 30 },
      { id: 45, label: "Growl", pp: 40 },
    ],
    ivs: { hp: 1, attack: 2, defense: 3, speed: 4, spAttack: 5, spDefense: 6 },
    evs: { hp: 0, attack: 0, defense: 0, speed: 0, spAttack: 0, spDefense: 0 },
    slotId: 3,
    boxIndex: 0,
    ...over,
  };
}

export function partyMon(over: Partial<PartyMon> = {}): PartyMon {
  return {
    ...boxMon({ boxIndex: -1, slotId: 1 }),
    level: 12,
    status: 0,
    currentHp: 30,
    maxHp: 33,
    attack: 20,
    defense: 15,
    speed: 25,
    spAttack: 18,
    spDefense: 16,
    ...over,
  };
}

// A generation-1/2 creature: no nature, no IVs/EVs.
export function gbMon(over: Partial<SaveMon> = {}): SaveMon {
  return boxMon({ nature: "—", ivs: null, evs: null, personality: 0xabcd, ...over });
}

export function source(over: Partial<VaultSource> = {}): VaultSource {
  return {
    fileName: "emerald.sav",
    gameName: "Pokemon Emerald",
    trainerName: "ASH",
    trainerId: 12345,
    slotType: "box",
    boxIndex: 0,
    slotId: 3,
    ...over,
  };
}

// The compact JSON a stored vault text holds, read the way any other tool would: after the
// marker, base64 of a zlib stream that the platform's own inflate opens.
export function storedJsonText(text: string | null): string | null {
  if (text === null || !text.startsWith("zlib:")) return text;
  return inflateSync(Buffer.from(text.slice("zlib:".length), "base64")).toString("utf8");
}
