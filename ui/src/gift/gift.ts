// Mystery Gift: one generated creature every 30 days. The roll draws from an injectable random
// source so that tests can replay it; the application draws from crypto.getRandomValues.
import { lookupDexSpecies, natureName } from "../core";
import type { SaveMon } from "../core/records";
import type { VaultSource } from "../vault";

export const giftCooldownMs = 720 * 3_600_000;
export const giftOtName = "LM-Gift";
export const giftTrainerId = 12345;
export const giftFileName = "Mystery Gift";
export const giftsBoxName = "Gifts";

export type GiftTier = "legendary" | "rare" | "common";
export interface GiftRoll { speciesId: number; speciesName: string; level: number; isShiny: boolean; pid: number; tier: GiftTier }
export interface PoolRow { dex: number; weight?: number }
export interface GiftRecord { mon: SaveMon; source: VaultSource }
// A uniform number in [0, 1).
export type RandomSource = () => number;

export const cryptoRandom: RandomSource = () => {
  const words = new Uint32Array(2);
  crypto.getRandomValues(words);
  // 53 random bits, as Math.random gives.
  return ((words[0] >>> 5) * 67108864 + (words[1] >>> 6)) / 9007199254740992;
};

const ones = (dex: number[]): PoolRow[] => dex.map((d) => ({ dex: d }));

export const commonGiftPool: readonly PoolRow[] = ones([
  60, 84, 102, 116, 129, 137, 147, 152, 155, 158, 173, 175, 179, 187, 191, 194, 220, 246, 252, 255, 258, 280, 296,
  304, 318, 333, 374, 387, 390, 393, 403, 443, 447, 459, 495, 498, 501, 532, 559, 595, 610, 633, 650, 653, 656, 661,
  677, 696, 698, 704, 722, 725, 728, 736, 744, 759, 776, 810, 813, 816, 868, 885, 906, 909, 912,
]);

export const rareGiftPool: readonly PoolRow[] = ([
  [65, 3], [68, 3], [76, 3], [94, 3], [121, 2], [178, 2], [186, 2], [199, 2], [208, 2], [212, 2], [230, 2], [233, 2],
  [474, 2], [149, 1], [248, 1], [373, 1], [376, 1], [445, 1], [635, 1], [706, 1], [784, 1], [887, 1], [998, 1],
  [130, 2], [142, 1], [143, 2], [169, 2], [184, 2], [197, 2], [196, 2], [211, 1], [215, 2], [282, 2], [359, 1],
  [386, 1], [448, 2], [471, 2], [470, 2], [658, 2], [700, 2], [727, 2],
] as const).map(([dex, weight]) => ({ dex, weight }));

export const legendaryGiftPool: readonly PoolRow[] = ones([
  144, 145, 146, 150, 151, 243, 244, 245, 249, 250, 251, 380, 381, 384, 385, 480, 481, 482, 483, 484, 487, 491, 492,
  493, 643, 644, 716, 717, 718, 800, 888, 889,
]);

const pools: Record<GiftTier, readonly PoolRow[]> = { legendary: legendaryGiftPool, rare: rareGiftPool, common: commonGiftPool };
const levelRange: Record<GiftTier, [number, number]> = { legendary: [50, 21], rare: [25, 26], common: [5, 21] };
const maxRepicks = 5;

export function giftAvailability(lastGiftAt: number, now: number = Date.now()): { available: boolean; msUntilNext: number } {
  if (lastGiftAt === 0) return { available: true, msUntilNext: 0 };
  const elapsed = now - lastGiftAt;
  if (elapsed >= giftCooldownMs) return { available: true, msUntilNext: 0 };
  return { available: false, msUntilNext: giftCooldownMs - elapsed };
}

export function formatCountdown(ms: number): string {
  const days = Math.floor(ms / 86_400_000);
  const hours = Math.floor((ms % 86_400_000) / 3_600_000);
  const minutes = Math.floor((ms % 3_600_000) / 60_000);
  if (days >= 1) return `${days}d ${hours}h`;
  if (hours >= 1) return `${hours}h ${minutes}m`;
  return `${minutes}m`;
}

export function weightedPick(pool: readonly PoolRow[], random: RandomSource = cryptoRandom): PoolRow {
  const weight = (row: PoolRow) => row.weight ?? 1;
  let r = random() * pool.reduce((sum, row) => sum + weight(row), 0);
  for (const row of pool) {
    r -= weight(row);
    if (r <= 0) return row;
  }
  return pool[pool.length - 1];
}

export function rollMysteryGift(owned: ReadonlySet<number> | readonly number[], random: RandomSource = cryptoRandom): GiftRoll {
  const has = owned instanceof Set ? (n: number) => owned.has(n) : (n: number) => (owned as readonly number[]).includes(n);
  const u = random();
  const tier: GiftTier = u < 0.05 ? "legendary" : u < 0.30 ? "rare" : "common";
  const pool = pools[tier];
  let pick = weightedPick(pool, random);
  for (let i = 0; i < maxRepicks && has(pick.dex); i++) pick = weightedPick(pool, random);
  const speciesName = lookupDexSpecies(pick.dex).speciesName;
  const isShiny = random() < 0.05;
  const [base, span] = levelRange[tier];
  const level = base + Math.floor(random() * span);
  const pid = Math.floor(random() * 4_294_967_295) >>> 0;
  return { speciesId: pick.dex, speciesName, level, isShiny, pid, tier };
}

// The claimed creature carries the experience of its rolled level, so every view that derives
// a level from experience shows the level the dialog showed.
export function buildGiftRecord(roll: GiftRoll, random: RandomSource = cryptoRandom): GiftRecord {
  const iv = () => 20 + Math.floor(random() * 12);
  const growth = lookupDexSpecies(roll.speciesId).growthLevels;
  const experience = growth[Math.min(Math.max(roll.level, 1), growth.length) - 1]?.experience ?? 0;
  const mon: SaveMon = {
    displayName: roll.speciesName,
    nickname: roll.speciesName,
    speciesId: roll.speciesId,
    nature: natureName(roll.pid),
    heldItemId: 0,
    heldItemLabel: "None",
    experience,
    otName: giftOtName,
    personality: roll.pid,
    personalityLabel: `Mystery Gift · PID 0x${roll.pid.toString(16).toUpperCase().padStart(8, "0")}`,
    abilitySlot: roll.pid % 2 === 0 ? 1 : 2,
    isHiddenAbility: false,
    friendship: 70,
    isEgg: false,
    isBadEgg: false,
    checksumValid: true,
    isShiny: roll.isShiny,
    spriteUrl: null,
    moves: [{ id: 33, label: "Tackle", pp: 35 }],
    ivs: { hp: iv(), attack: iv(), defense: iv(), speed: iv(), spAttack: iv(), spDefense: iv() },
    evs: { hp: 0, attack: 0, defense: 0, speed: 0, spAttack: 0, spDefense: 0 },
    slotId: 0,
    boxIndex: -1,
  };
  const source: VaultSource = {
    fileName: giftFileName,
    gameName: `Mystery Gift (Lv ${roll.level})`,
    trainerName: "Lumivarrent",
    trainerId: giftTrainerId,
    slotType: "box",
    boxIndex: null,
    slotId: 1,
    kind: "gift",
  };
  return { mon, source };
}
