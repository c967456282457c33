// Card view models: every creature shown in the grid, the detail panel or the hover card is
// first flattened into a SlotCard, so the views never look anything up themselves.
import {
  creatureSpritePath,
  formatCount,
  genderFromPersonality,
  itemName,
  levelFromExperience,
  lookupSpecies,
  moveName,
  type SpeciesInfo,
} from "../core";
import type { PartyMon, SaveBox, SaveMon, StatBlock } from "../core/records";
import type { VaultSource } from "../vault";

export const partySlotCount = 6;
export const statBarMax = 255;
export const appVersion = "1.0.0-beta.1";
export const typeFilterTypes: readonly string[] = [
  "Normal", "Fire", "Water", "Electric", "Grass", "Ice", "Fighting", "Poison", "Ground",
  "Flying", "Psychic", "Bug", "Rock", "Ghost", "Dragon", "Dark", "Steel",
];

export type CollectionMode = "boxes" | "party";
export type Gender = "male" | "female";

export interface CardMove { name: string; pp: string }

export interface SlotCard {
  id: number;
  source: "live" | "vault";
  monRef?: SaveMon | PartyMon;
  collectionMode?: CollectionMode;
  vaultId?: string;
  vaultAddedAt?: number;
  vaultSource?: VaultSource;
  name?: string;
  dexNo?: string;
  level?: number;
  gender?: Gender;
  types?: string[];
  nature?: string;
  ability?: string;
  isHiddenAbility?: boolean;
  heldItem?: string;
  moves?: CardMove[];
  spriteUrl?: string;
  spriteFallbackUrl?: string;
  speciesLabel?: string;
  otName?: string;
  friendship?: number;
  badgeText?: string;
  isEgg?: boolean;
  isBadEgg?: boolean;
  isShiny?: boolean;
  isFainted?: boolean;
  ivs?: StatBlock;
  evs?: StatBlock;
  transferred?: boolean;
  hpLabel?: string;
  currentHp?: number;
  maxHp?: number;
  statusLabel?: string;
  attackStat?: number;
  defenseStat?: number;
  speedStat?: number;
  spAttackStat?: number;
  spDefenseStat?: number;
}

export interface BoxWallpaper { name: string; gradient: string }

const wallpapers: readonly BoxWallpaper[] = [
  { name: "Forest", gradient: "linear-gradient(135deg, #a8d37a, #4f9d53)" },
  { name: "City", gradient: "linear-gradient(135deg, #bdbdbd, #616161)" },
  { name: "Desert", gradient: "linear-gradient(135deg, #f1c17a, #c08c42)" },
  { name: "Savanna", gradient: "linear-gradient(135deg, #e8a659, #9a5927)" },
  { name: "Crag", gradient: "linear-gradient(135deg, #9b8f86, #4f443c)" },
  { name: "Volcano", gradient: "linear-gradient(135deg, #f27a50, #9c2b18)" },
  { name: "Snow", gradient: "linear-gradient(135deg, #dff1fb, #8fc5e6)" },
  { name: "Cave", gradient: "linear-gradient(135deg, #8a6f5a, #4b3828)" },
  { name: "Beach", gradient: "linear-gradient(135deg, #f4e3b1, #8fc3a5)" },
  { name: "Seafloor", gradient: "linear-gradient(135deg, #6fb2c2, #24586a)" },
  { name: "River", gradient: "linear-gradient(135deg, #80cbe5, #2e7d91)" },
  { name: "Sky", gradient: "linear-gradient(135deg, #c7e4f5, #6aa8d4)" },
  { name: "PolkaDot", gradient: "linear-gradient(135deg, #f7b7d6, #ec6aa8)" },
  { name: "Pokécenter", gradient: "linear-gradient(135deg, #f7b1a8, #e8615a)" },
  { name: "Machine", gradient: "linear-gradient(135deg, #c6c8d1, #6d7384)" },
  { name: "Plain", gradient: "linear-gradient(135deg, #e6e9ec, #a7adb5)" },
];

export function wallpaperFor(id: unknown): BoxWallpaper {
  return typeof id === "number" && Number.isInteger(id) && id >= 0 && id < 16 ? wallpapers[id] : wallpapers[15];
}

// ---------- small display helpers ----------

export function genderSymbol(g: unknown): string {
  return g === "male" ? "♂" : g === "female" ? "♀" : "";
}

export function formatSaveSize(bytes: number): string {
  if (bytes === 65536) return "64 KB";
  if (bytes === 131072) return "128 KB";
  return `${formatCount(bytes)} bytes`;
}

export function formatTrainerId(id: unknown): string {
  if (typeof id !== "number" || !Number.isFinite(id)) return "--";
  return String(Math.trunc(id)).padStart(5, "0");
}

export function validityClass(v: unknown): string {
  return v === "valid" || v === "warning" || v === "invalid" ? `lm-status-${v}` : "lm-status-idle";
}

export function validityLabel(v: unknown): string {
  return v === "valid" ? "Valid" : v === "warning" ? "Warning" : v === "invalid" ? "Invalid" : "Ready";
}

export function hasBattleStats(mon: unknown): mon is PartyMon {
  return typeof mon === "object" && mon !== null && "currentHp" in mon;
}

export function statusConditionLabel(status: number): string {
  if (status === 0) return "Healthy";
  if (status & 7) return "Sleep";
  if (status & 128) return "Badly Poisoned";
  if (status & 64) return "Paralyzed";
  if (status & 32) return "Frozen";
  if (status & 16) return "Burned";
  if (status & 8) return "Poisoned";
  return "Status";
}

export function firstOccupiedBoxIndex(boxes: readonly SaveBox[]): number {
  const i = boxes.findIndex((b) => Array.isArray(b?.pokemon) && b.pokemon.some((m) => m != null));
  return i < 0 ? 0 : i;
}

export function firstFilledSlotId(slots: readonly (SaveMon | null | undefined)[]): number {
  const i = slots.findIndex((m) => m != null);
  return i < 0 ? 1 : i + 1;
}

export function padParty<T>(party: readonly T[]): (T | null)[] {
  const out: (T | null)[] = party.slice(0, partySlotCount);
  while (out.length < partySlotCount) out.push(null);
  return out;
}

export function hpPercent(current: number, maximum: number): number {
  if (!(maximum > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((current / maximum) * 100)));
}

export function hpBand(current: number, maximum: number): "high" | "mid" | "low" {
  const ratio = maximum > 0 ? current / maximum : 0;
  return ratio > 0.5 ? "high" : ratio > 0.2 ? "mid" : "low";
}

export function statBarWidth(value: number): number {
  return Math.min(100, Math.max(2, Math.round((value / statBarMax) * 100)));
}

export function slotBadges(card: SlotCard): string[] {
  const out: string[] = [];
  if (card.transferred) out.push("In Vault");
  if (card.isShiny) out.push("Shiny");
  if (card.isEgg) out.push("Egg");
  if (card.isBadEgg) out.push("Bad Egg");
  if (card.isFainted) out.push("Fainted");
  return out;
}

export function badgeModifier(text: string): string {
  switch (text) {
    case "In Vault": return "vault";
    case "Shiny": return "shiny";
    case "Bad Egg": return "danger";
    case "Fainted": return "faint";
    default: return "neutral";
  }
}

export function relativeTime(ms: number, now: number = Date.now()): string {
  const e = Math.floor((now - ms) / 1000);
  if (!(e >= 60)) return "just now"; // also the future and NaN
  const m = Math.floor(e / 60);
  if (m < 60) return `${m} min ago`;
  const h = Math.floor(m / 60);
  if (h < 24) return `${h} hr ago`;
  const d = Math.floor(h / 24);
  if (d < 30) return `${d} day${d === 1 ? "" : "s"} ago`;
  const n = Math.floor(d / 30);
  if (n < 12) return `${n} mo ago`;
  return `${Math.floor(n / 12)} yr ago`;
}

// ---------- gender by generation ----------

const gameBoyGames: Record<string, 1 | 2> = {
  "Pokemon Red": 1, "Pokemon Blue": 1, "Pokemon Yellow": 1, "Pokemon Red/Blue/Yellow": 1,
  "Pokemon Gold": 2, "Pokemon Silver": 2, "Pokemon Crystal": 2, "Pokemon Gold/Silver/Crystal": 2,
};

// The generation a vault entry came from, as far as gender is concerned: only the Game Boy
// generations differ from the rest.
export function generationOfGameName(gameName: unknown): number | undefined {
  return typeof gameName === "string" ? gameBoyGames[gameName] : undefined;
}

// Generation 2 stores no gender: it follows from the attack DV and the species' ratio.
export function gen2Gender(attackDv: number, genderRate: number): Gender | null {
  if (genderRate === -1) return null;
  if (genderRate === 0) return "male";
  if (genderRate === 8) return "female";
  return attackDv < 2 * genderRate ? "female" : "male";
}

export function creatureGender(
  personality: number, genderRate: number, isEgg: boolean, generation: number | undefined,
): Gender | undefined {
  if (isEgg || generation === 1) return undefined;
  const g = generation === 2
    ? gen2Gender((personality >>> 12) & 15, genderRate)
    : genderFromPersonality(personality >>> 0, genderRate);
  return g ?? undefined;
}

// ---------- builders ----------

function num(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}
function text(v: unknown): string | undefined {
  return typeof v === "string" ? v : undefined;
}
function bool(v: unknown): boolean {
  return v === true;
}
function statBlock(v: unknown): StatBlock | undefined {
  if (typeof v !== "object" || v === null) return undefined;
  const s = v as Record<string, unknown>;
  const keys = ["hp", "attack", "defense", "speed", "spAttack", "spDefense"] as const;
  if (!keys.every((k) => num(s[k]) !== undefined)) return undefined;
  return { hp: s.hp, attack: s.attack, defense: s.defense, speed: s.speed, spAttack: s.spAttack, spDefense: s.spDefense } as StatBlock;
}

function displayNameFor(stored: unknown, species: SpeciesInfo): string {
  const n = text(stored);
  if (n === undefined || n.startsWith("Species #") || n === "Unknown" || n === "") return species.speciesName;
  return n;
}

// A species with one regular ability has it in both slots, so slot 2 names it too. A hidden
// ability is the species' own third one, whatever the slot says.
function abilityFor(species: SpeciesInfo, slot: unknown, hidden: boolean): string {
  if (hidden) return species.hiddenAbility || "Ability 3";
  const s = num(slot) ?? 1;
  const names = species.abilityNames ?? [];
  if (names[s - 1] !== undefined) return names[s - 1];
  if (s === 2 && names.length === 1) return names[0];
  return `Ability ${s}`;
}

function heldItemFor(id: unknown, label: unknown): string {
  const n = num(id) ?? 0;
  if (n === 0) return "None";
  const l = text(label);
  return l ? l : itemName(n);
}

function movesFor(moves: unknown): CardMove[] {
  if (!Array.isArray(moves)) return [];
  const out: CardMove[] = [];
  for (const m of moves) {
    if (typeof m !== "object" || m === null) continue;
    const id = num((m as { id?: unknown }).id);
    if (id === undefined || id <= 0) continue;
    const pp = num((m as { pp?: unknown }).pp);
    out.push({ name: moveName(id), pp: pp === undefined ? "" : `${pp} PP` });
  }
  return out;
}

function levelFor(species: SpeciesInfo, experience: unknown): number {
  const table = species.growthLevels ?? [];
  if (table.length === 0) return 1;
  return levelFromExperience(num(experience) ?? 0, table);
}

// Species numbers that are not numbers count as out of range.
function speciesOf(v: unknown): { n: number; info: SpeciesInfo } {
  const n = num(v) ?? 0;
  return { n, info: lookupSpecies(n) };
}

function commonFields(rec: Record<string, unknown>, generation: number | undefined): SlotCard & { name: string } {
  const { n, info } = speciesOf(rec.speciesId);
  const isEgg = bool(rec.isEgg);
  const isShiny = bool(rec.isShiny);
  const sprite = creatureSpritePath(n, isEgg, isShiny) ?? undefined;
  const fallback = isShiny ? creatureSpritePath(n, isEgg, false) ?? undefined : undefined;
  const personality = num(rec.personality) ?? 0;
  return {
    id: 0,
    source: "live",
    name: displayNameFor(rec.displayName, info),
    dexNo: `#${info.nationalDexNumber ?? n}`,
    gender: creatureGender(personality, info.genderRate, isEgg, generation),
    types: [...(info.types ?? [])],
    nature: text(rec.nature),
    // The Game Boy games have no abilities.
    ability: generation === 1 || generation === 2 ? undefined : abilityFor(info, rec.abilitySlot, bool(rec.isHiddenAbility)),
    isHiddenAbility: bool(rec.isHiddenAbility),
    heldItem: heldItemFor(rec.heldItemId, rec.heldItemLabel),
    moves: movesFor(rec.moves),
    spriteUrl: sprite,
    spriteFallbackUrl: fallback,
    speciesLabel: info.speciesName,
    otName: text(rec.otName),
    friendship: num(rec.friendship),
    isEgg,
    isBadEgg: bool(rec.isBadEgg),
    isShiny,
    ivs: statBlock(rec.ivs),
    evs: statBlock(rec.evs),
    level: levelFor(info, rec.experience),
  };
}

export function liveCard(
  mon: SaveMon | PartyMon,
  slotId: number,
  mode: CollectionMode,
  transferred = false,
  generation?: number,
): SlotCard {
  const rec = mon as unknown as Record<string, unknown>;
  const card = commonFields(rec, generation);
  card.id = slotId;
  card.source = "live";
  card.monRef = mon;
  card.collectionMode = mode;
  card.transferred = transferred;
  card.badgeText = card.isEgg ? "Egg" : mode === "party" ? "Party" : "Live";
  card.isFainted = false;
  if (hasBattleStats(mon)) {
    card.level = num(mon.level) ?? card.level;
    card.currentHp = mon.currentHp;
    card.maxHp = mon.maxHp;
    card.hpLabel = `${mon.currentHp}/${mon.maxHp} HP`;
    card.statusLabel = statusConditionLabel(num(mon.status) ?? 0);
    card.isFainted = mon.currentHp === 0;
    card.attackStat = num(mon.attack);
    card.defenseStat = num(mon.defense);
    card.speedStat = num(mon.speed);
    card.spAttackStat = num(mon.spAttack);
    card.spDefenseStat = num(mon.spDefense);
  }
  return card;
}

// A stored source may carry mistyped fields; each one is kept only with its own type, so the
// views show a missing value instead of "[object Object]".
function vaultSourceOf(v: unknown): VaultSource | undefined {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return undefined;
  const s = v as Record<string, unknown>;
  const out: Partial<Record<keyof VaultSource, unknown>> = {
    fileName: text(s.fileName),
    gameName: text(s.gameName),
    trainerName: text(s.trainerName),
    trainerId: s.trainerId === null ? null : num(s.trainerId),
    slotType: s.slotType === "party" || s.slotType === "box" ? s.slotType : undefined,
    boxIndex: s.boxIndex === null ? null : num(s.boxIndex),
    slotId: num(s.slotId),
  };
  if (s.kind === "gift") out.kind = "gift";
  return out as VaultSource;
}

// A stored entry's name as its card shows it, for the views that list entries without cards.
export function entryDisplayName(entry: unknown): string {
  const rec = (typeof entry === "object" && entry !== null ? entry : {}) as Record<string, unknown>;
  return displayNameFor(rec.displayName, speciesOf(rec.speciesId).info);
}

// A stored entry's level as its card shows it: the stored level, else the one its experience
// gives on the species' growth table (box creatures store no level).
export function entryLevel(entry: unknown): number {
  const rec = (typeof entry === "object" && entry !== null ? entry : {}) as Record<string, unknown>;
  return num(rec.level) ?? levelFor(speciesOf(rec.speciesId).info, rec.experience);
}

// Stored entries come from local storage or the cloud: any field may be missing or mistyped,
// and rendering must never throw on them.
export function vaultCard(entry: unknown, id: number): SlotCard {
  const rec = (typeof entry === "object" && entry !== null ? entry : {}) as Record<string, unknown>;
  const source = vaultSourceOf(rec.source);
  const card = commonFields(rec, generationOfGameName(source?.gameName));
  card.id = id;
  card.source = "vault";
  card.vaultId = text(rec.id);
  card.vaultAddedAt = num(rec.addedAt);
  card.vaultSource = source;
  card.badgeText = card.isEgg ? "Egg" : "Vault";
  const level = num(rec.level);
  if (level !== undefined) card.level = level;
  const cur = num(rec.currentHp);
  const max = num(rec.maxHp);
  card.isFainted = cur === 0;
  if (cur !== undefined) card.currentHp = cur;
  if (max !== undefined) card.maxHp = max;
  if (cur !== undefined && max !== undefined) card.hpLabel = `${cur}/${max} HP`;
  card.attackStat = num(rec.attack);
  card.defenseStat = num(rec.defense);
  card.speedStat = num(rec.speed);
  card.spAttackStat = num(rec.spAttack);
  card.spDefenseStat = num(rec.spDefense);
  return card;
}

// A box's name for display; a stored name that is not a text counts as none.
export function boxName(box: unknown): string | undefined {
  const n = typeof box === "object" && box !== null ? (box as { name?: unknown }).name : undefined;
  return typeof n === "string" ? n : undefined;
}

export function emptyLiveCard(id: number, mode: CollectionMode): SlotCard {
  return { id, source: "live", collectionMode: mode };
}
