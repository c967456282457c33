// A collector's vault for tests and benchmarks: `count` entries shaped as the vault stores them
// (the reader's fields of every generation, party creatures with their battle fields, eggs,
// shinies), with the names real saves give (catalogue file names, "♀", typographic
// apostrophes, accents, Japanese and Korean text), in boxes of 30. The same on every run.
const games = [
  // [gen, gameName, fileName, trainers]
  [1, "Pokemon Red", "Pokemon - Red Version (USA, Europe) (SGB Enhanced).sav", ["RED", "ASH", "サトシ"]],
  [2, "Pokemon Crystal", "Pokemon - Crystal Version (USA, Europe) (Rev 1).sav", ["GOLD", "KRIS", "ヒビキ"]],
  [3, "Pokemon Emerald", "Pokemon - Emerald Version (USA, Europe).sav", ["MAY", "BRENDAN", "ハルカ"]],
  [3, "Pokemon FireRed", "Pokemon - FireRed Version (USA, Europe) (Rev 1).sav", ["LEAF", "RED"]],
  [4, "Pokemon Platinum", "Pokemon - Platinum Version (USA) (Rev 1).sav", ["Lucas", "Dawn", "ヒカリ"]],
  [4, "Pokemon SoulSilver", "Pokemon - SoulSilver Version (USA).sav", ["Lyra", "Ethan"]],
  [5, "Pokemon White 2", "Pokemon - White Version 2 (USA, Europe) (NDSi Enhanced).sav", ["Rosa", "Nate", "메이"]],
  [6, "Pokemon X", "main", ["Serena", "Calem", "セレナ"]],
  [7, "Pokemon Ultra Moon", "main", ["Selene", "Elio"]],
  [8, "Pokemon Sword", "main", ["Gloria", "Victor", "ユウリ"]],
  [8, "Pokemon Brilliant Diamond", "SaveData.bin", ["Lucas", "Dawn"]],
  [9, "Pokemon Scarlet", "main", ["Juliana", "Florian", "アオイ"]],
];
const species = [
  [29, "NIDORAN♀", "Nidoran♀", "ニドラン♀"], [32, "NIDORAN♂", "Nidoran♂", "ニドラン♂"], [83, "FARFETCH'D", "Farfetch’d", "カモネギ"],
  [25, "PIKACHU", "Pikachu", "ピカチュウ"], [1, "BULBASAUR", "Bulbasaur", "フシギダネ"], [4, "CHARMANDER", "Charmander", "ヒトカゲ"],
  [6, "CHARIZARD", "Charizard", "リザードン"], [133, "EEVEE", "Eevee", "イーブイ"], [150, "MEWTWO", "Mewtwo", "ミュウツー"],
  [249, "LUGIA", "Lugia", "ルギア"], [282, "GARDEVOIR", "Gardevoir", "サーナイト"], [398, "STARAPTOR", "Staraptor", "ムクホーク"],
  [445, "GARCHOMP", "Garchomp", "ガブリアス"], [571, "ZOROARK", "Zoroark", "ゾロアーク"], [669, "FLABÉBÉ", "Flabébé", "フラベベ"],
  [658, "GRENINJA", "Greninja", "ゲッコウガ"], [785, "TAPU KOKO", "Tapu Koko", "カプ・コケコ"], [865, "SIRFETCH’D", "Sirfetch’d", "ネギガナイト"],
  [887, "DRAGAPULT", "Dragapult", "ドラパルト"], [1000, "GHOLDENGO", "Gholdengo", "サーフゴー"], [906, "SPRIGATITO", "Sprigatito", "ニャオハ"],
];
const natures = ["Hardy", "Lonely", "Brave", "Adamant", "Naughty", "Bold", "Docile", "Relaxed", "Impish", "Lax", "Timid", "Hasty",
  "Serious", "Jolly", "Naive", "Modest", "Mild", "Quiet", "Bashful", "Rash", "Calm", "Gentle", "Sassy", "Careful", "Quirky"];
const items = [[0, "None"], [234, "Leftovers"], [217, "Quick Claw"], [275, "Focus Sash"], [287, "Choice Scarf"], [541, "Air Balloon"], [1, "Master Ball"]];
const nicknames = ["Sparky", "Mr. Mime-y", "Zoë", "Kōhai", "ピカ", "ぴかちゅう", "라이츄", "Chomper", "Lil’ Bit", "Señor"];

export function realisticVaultDocument(count, { seed = 20261217, boxSize = 30 } = {}) {
  let s = seed >>> 0;
  const rnd = (n) => {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    return Math.floor((s / 2 ** 32) * n);
  };
  const hex = (n) => Array.from({ length: n }, () => rnd(16).toString(16)).join("");
  const uuid = () => `${hex(8)}-${hex(4)}-4${hex(3)}-${(8 + rnd(4)).toString(16)}${hex(3)}-${hex(12)}`;
  const stat = (max) => ({ hp: rnd(max), attack: rnd(max), defense: rnd(max), speed: rnd(max), spAttack: rnd(max), spDefense: rnd(max) });
  const t0 = 1735689600000;
  const boxCount = Math.max(1, Math.ceil(count / boxSize));
  const boxes = Array.from({ length: boxCount }, (_, i) => ({
    id: uuid(), name: i === 0 ? "Inbox" : i % 7 === 3 ? `Legendary Birds & Co ${i}` : i % 5 === 1 ? `ボックス${i + 1}` : `Box ${i + 1}`, createdAt: t0 + i,
  }));
  const entries = [];
  for (let i = 0; i < count; i++) {
    const [gen, gameName, fileName, trainers] = games[rnd(games.length)];
    const [speciesId, upper, name, japanese] = species[rnd(species.length)];
    const otName = trainers[rnd(trainers.length)];
    const isJapanese = /[\u3040-\u30ff]/.test(otName);
    const displayName = gen <= 2 ? upper : isJapanese ? japanese : name;
    const nickname = rnd(4) === 0 ? nicknames[rnd(nicknames.length)] : displayName;
    const party = rnd(6) === 0;
    const isEgg = rnd(40) === 0;
    const [heldItemId, heldItemLabel] = gen <= 1 ? items[0] : items[rnd(items.length)];
    const moveCount = 1 + rnd(4);
    const entry = {
      boxId: boxes[Math.floor(i / boxSize)].id,
      source: {
        fileName, gameName, trainerName: otName, trainerId: gen <= 6 ? rnd(65536) : rnd(1000000),
        slotType: party ? "party" : "box", boxIndex: party ? null : rnd(gen <= 2 ? 12 : 32), slotId: 1 + rnd(party ? 6 : 30),
      },
      speciesId, displayName, nickname, nature: gen <= 2 ? "—" : natures[rnd(25)], heldItemId, experience: rnd(1250000),
      otName, personality: rnd(2 ** 32), abilitySlot: gen <= 2 ? 0 : 1 + rnd(2), isHiddenAbility: gen >= 5 && rnd(12) === 0,
      heldItemLabel, friendship: rnd(256), isEgg, isBadEgg: false, isShiny: rnd(64) === 0,
      moves: Array.from({ length: moveCount }, () => ({ id: 1 + rnd(900), pp: 5 + rnd(35) })),
    };
    if (party) {
      const maxHp = 20 + rnd(300);
      Object.assign(entry, { level: 1 + rnd(100), currentHp: rnd(maxHp + 1), maxHp, attack: 5 + rnd(250), defense: 5 + rnd(250),
        speed: 5 + rnd(250), spAttack: 5 + rnd(250), spDefense: 5 + rnd(250) });
    }
    Object.assign(entry, { ivs: gen <= 2 ? null : stat(32), evs: gen <= 2 ? null : stat(253), id: uuid(), addedAt: t0 + 1000 * i });
    if (rnd(3) === 0) entry.transferred = true;
    entries.push(entry);
  }
  return { version: 2, boxes, entries };
}
