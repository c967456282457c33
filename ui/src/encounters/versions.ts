// The game versions the encounter data knows, with their display names and generations, and
// the version a game-name text (as the save readers write it) names.

export type VersionKey = string;

// Order matters: equal-length display names are tried in this order.
const versionTable: readonly (readonly [VersionKey, string, number])[] = [
  ["red", "Red", 1], ["blue", "Blue", 1], ["yellow", "Yellow", 1],
  ["gold", "Gold", 2], ["silver", "Silver", 2], ["crystal", "Crystal", 2],
  ["ruby", "Ruby", 3], ["sapphire", "Sapphire", 3], ["emerald", "Emerald", 3],
  ["firered", "FireRed", 3], ["leafgreen", "LeafGreen", 3],
  ["diamond", "Diamond", 4], ["pearl", "Pearl", 4], ["platinum", "Platinum", 4],
  ["heartgold", "HeartGold", 4], ["soulsilver", "SoulSilver", 4],
  ["black", "Black", 5], ["white", "White", 5], ["black-2", "Black 2", 5], ["white-2", "White 2", 5],
  ["x", "X", 6], ["y", "Y", 6], ["omega-ruby", "Omega Ruby", 6], ["alpha-sapphire", "Alpha Sapphire", 6],
  ["sun", "Sun", 7], ["moon", "Moon", 7], ["ultra-sun", "Ultra Sun", 7], ["ultra-moon", "Ultra Moon", 7],
  ["lets-go-pikachu", "Let's Go Pikachu", 7], ["lets-go-eevee", "Let's Go Eevee", 7],
  ["sword", "Sword", 8], ["shield", "Shield", 8], ["brilliant-diamond", "Brilliant Diamond", 8],
  ["shining-pearl", "Shining Pearl", 8], ["legends-arceus", "Legends: Arceus", 8],
  ["scarlet", "Scarlet", 9], ["violet", "Violet", 9],
  ["colosseum", "Colosseum", 3], ["xd", "XD: Gale of Darkness", 3],
];

export const versionDisplayNames: Readonly<Record<VersionKey, string>> = Object.freeze(
  Object.fromEntries(versionTable.map(([k, name]) => [k, name])),
);
export const versionGenerations: Readonly<Record<VersionKey, number>> = Object.freeze(
  Object.fromEntries(versionTable.map(([k, , gen]) => [k, gen])),
);

const has = (key: VersionKey) => Object.prototype.hasOwnProperty.call(versionDisplayNames, key);

export function versionDisplayName(key: VersionKey): string {
  return has(key) ? versionDisplayNames[key] : key;
}

export function versionGeneration(key: VersionKey): number {
  return has(key) ? versionGenerations[key] : 0;
}

// Longest display name first (a stable sort keeps table order among equals), so "Omega Ruby"
// wins over "Ruby" and "FireRed" over "Red".
const detectionOrder = versionTable
  .map(([key, name]) => ({ key, name: name.toLowerCase() }))
  .sort((a, b) => b.name.length - a.name.length);

const isLetter = (ch: string | undefined) => ch !== undefined && ch.toLowerCase() !== ch.toUpperCase();

// A one-letter name ("X", "Y") counts only as a whole word: "Mystery Gift" names no version.
function namesVersion(text: string, name: string): boolean {
  if (name.length > 1) return text.includes(name);
  for (let i = text.indexOf(name); i >= 0; i = text.indexOf(name, i + 1)) {
    if (!isLetter(text[i - 1]) && !isLetter(text[i + name.length])) return true;
  }
  return false;
}

// A damaged vault may hold anything as a game name: only a text names a version.
export function detectVersionKey(text: unknown): VersionKey | null {
  if (typeof text !== "string" || text === "") return null;
  const lower = text.toLowerCase();
  for (const v of detectionOrder) if (namesVersion(lower, v.name)) return v.key;
  return null;
}
