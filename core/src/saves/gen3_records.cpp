/*
 * Turns raw generation-3 save bytes into creature, party and box records, working only on the
 * bytes it is handed and keeping no state between calls. decodeGen3Record does the central work:
 * it decrypts one 80-byte record, puts its four blocks back in logical order and fills the common
 * fields. The box and party decoders wrap it and add the position, and for the party also the
 * battle values stored after the 80 bytes. Above them, chooseGen3Party reads two candidate places
 * and keeps the better one, while readGen3Boxes walks the whole PC buffer.
 */
#include "saves/gen3_records.hpp"

#include <array>
#include <initializer_list>
#include <cstdio>

#include "lumivarrent/data.hpp"
#include "saves/block_orders.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr uint8_t kTextEnd = 0xFF;
constexpr size_t kNickname = 8, kNicknameLength = 10;
constexpr size_t kFlags = 19;
constexpr size_t kOtName = 20, kOtNameLength = 7;
constexpr size_t kChecksum = 28;
constexpr size_t kBlocks = 32, kBlockSize = 12;
constexpr uint8_t kFlagBadEgg = 1, kFlagHasSpecies = 2, kFlagEgg = 4;
// These values index the reordered block array in decodeGen3Record, so they must match the numbers
// held in blockOrderTable rows.
enum Block { kGrowth = 0, kAttacks = 1, kEffort = 2, kMisc = 3 };

constexpr int kPartyMax = 6;
constexpr size_t kRseCount = 0x234, kRseData = 0x238;
constexpr size_t kFrlgCount = 0x34, kFrlgData = 0x38;

constexpr int kBoxCount = 14;
constexpr int kBoxSlots = 30;
constexpr size_t kBoxRecords = 4;
// The PC areas follow each other without gaps: 4 + 14 * 30 * 80 = 33604 = 0x8344 for the names,
// then 14 * 9 = 126 bytes of names lead to the wallpapers at 0x83C2. The 14 wallpaper bytes end at
// 33744, which is kGen3PcBufferSize.
constexpr size_t kBoxNames = 0x8344, kBoxNameLength = 9;
constexpr size_t kWallpapers = 0x83C2;

// Built at compile time: nothing to set up when the program starts.
constexpr std::array<std::string_view, 256> buildGen3CharTable() {
  // Codes that no run below fills keep an empty view, which decodeGen3Text relies on to recognise
  // an unknown code.
  std::array<std::string_view, 256> t{};
  auto fill = [&t](uint8_t from, std::initializer_list<std::string_view> chars) {
    for (std::string_view c : chars) t[from++] = c;
  };
  // Each call covers one unbroken run of codes, so a gap needs a new call: this run ends at 0x09,
  // 0x0A stays empty and the next starts at 0x0B. An entry added or dropped inside a run shifts
  // every later character of that run.
  fill(0x00, {" ", "À", "Á", "Â", "Ç", "È", "É", "Ê", "Ë", "Ì"});
  fill(0x0B, {"Î", "Ï", "Ò", "Ó", "Ô", "Œ", "Ù", "Ú", "Û", "Ñ", "ß", "à", "á"});
  fill(0x19, {"ç", "è", "é", "ê", "ë", "ì"});
  fill(0x20, {"î", "ï", "ò", "ó", "ô", "œ", "ù", "ú", "û", "ñ", "º", "ª"});
  fill(0x2D, {"&", "+"});
  fill(0x34, {"Lv", "=", ";"});
  fill(0x51, {"¿", "¡"});
  fill(0x5B, {"%", "(", ")"});
  fill(0x68, {"â"});
  fill(0x6F, {"í"});
  fill(0x79, {"^", "v", "<", ">"});
  fill(0x85, {"<", ">"});
  fill(0xA1, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  fill(0xAB, {"!", "?", ".", "-", "·", "…", "“", "”", "‘", "'", "♂", "♀", "¥", ",", "×", "/"});
  fill(0xBB, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
              "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"});
  fill(0xD5, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"});
  fill(0xEF, {">", ":", "Ä", "Ö", "Ü", "ä", "ö", "ü"});
  return t;
}

constexpr std::array<std::string_view, 256> kGen3CharTable = buildGen3CharTable();

std::string hex8(uint32_t v) {
  // Eleven bytes hold "0x", eight digits and the terminating zero exactly.
  char buf[11];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

}  // namespace

std::string decodeGen3Text(Bytes bytes) {
  std::string out;
  for (uint8_t c : bytes) {
    if (c == kTextEnd) break;
    const std::string_view ch = kGen3CharTable[c];
    out += ch.empty() ? std::string_view("?") : ch;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  // Callers compare the result with "Unknown" to put their own fallback name in place, so the word
  // must stay the same here and there.
  return out.empty() ? "Unknown" : out;
}

// XORs the four 16-bit halves and accepts a result of 0 to 7. With pid 0x00010002 and ot
// 0x00030004 that is 4 ^ 3 ^ 2 ^ 1 = 4, so the answer is true.
bool isGen3Shiny(uint32_t pid, uint32_t ot) {
  return ((ot & 0xFFFF) ^ (ot >> 16) ^ (pid & 0xFFFF) ^ (pid >> 16)) < 8;
}

std::optional<SaveMon> decodeGen3Record(Bytes record) {
  if (record.size() < kGen3StoredSize) return std::nullopt;
  const uint32_t pid = u32le(record, 0);
  const uint32_t ot = u32le(record, 4);
  const uint8_t flags = u8(record, kFlags);
  if (pid == 0 && ot == 0) return std::nullopt;

  // Decrypt a copy of the 48 block bytes; the checksum covers them in stored order.
  std::array<uint8_t, 4 * kBlockSize> plain{};
  const uint32_t key = pid ^ ot;
  uint16_t sum = 0;
  for (size_t w = 0; w < plain.size() / 4; ++w) {
    const uint32_t v = u32le(record, kBlocks + 4 * w) ^ key;
    for (size_t k = 0; k < 4; ++k) plain[4 * w + k] = static_cast<uint8_t>(v >> (8 * k));
    // Both 16-bit halves of the decrypted word are added and the total wraps at 65536; a word of
    // 0x00020003 adds 5. A mismatch does not reject the record, it only marks it further down.
    sum = static_cast<uint16_t>(sum + (v & 0xFFFF) + (v >> 16));
  }
  const bool checksumValid = sum == u16le(record, kChecksum);

  const auto& row = blockOrderTable[pid % 24];
  std::array<Bytes, 4> block;
  // row[p] tells which logical block sits at stored position p: if row[0] is 2, the first 12 bytes
  // are the effort block. The blocks are views into plain, so they must not outlive this call.
  for (size_t p = 0; p < 4; ++p) block[row[p]] = Bytes(plain).subspan(kBlockSize * p, kBlockSize);
  const Bytes growth = block[kGrowth], attacks = block[kAttacks], effort = block[kEffort], misc = block[kMisc];

  const int index = u16le(growth, 0);
  // The flags are stored unencrypted, but the species index can be tested only after decryption
  // and reordering.
  if ((flags & kFlagHasSpecies) == 0 || index == 0) return std::nullopt;
  const auto national = gen3SpeciesToNational(index);
  const uint32_t ivWord = u32le(misc, 4);
  // Either the plain flag or bit 30 of the encrypted word makes it an egg. The shift binds tighter
  // than the &, here and in the IV lines below. The word holds six 5-bit IVs in bits 0 to 29, the
  // egg bit, and the ability bit at 31.
  const bool egg = (flags & kFlagEgg) != 0 || (ivWord >> 30 & 1) != 0;
  const std::string nickname = egg ? "Egg" : decodeGen3Text(record.subspan(kNickname, kNicknameLength));
  const int item = u16le(growth, 2);

  SaveMon m;
  m.speciesId = national ? *national : index;
  m.displayName = nickname == "Unknown" ? "Species #" + std::to_string(m.speciesId) : nickname;
  m.nickname = nickname;
  m.nature = std::string(natureName(pid));
  m.heldItemId = item;
  m.heldItemLabel = item == 0 ? "None" : gen3ItemName(item);
  m.experience = u32le(growth, 4);
  m.otName = decodeGen3Text(record.subspan(kOtName, kOtNameLength));
  m.personality = pid;
  m.personalityLabel = hex8(pid);
  m.abilitySlot = static_cast<int>(ivWord >> 31) + 1;
  m.isHiddenAbility = false;
  m.friendship = u8(growth, 9);
  m.isEgg = egg;
  m.checksumValid = checksumValid;
  // An index that names no species is shown as stored but flagged.
  m.isBadEgg = (flags & kFlagBadEgg) != 0 || !checksumValid || !national;
  m.isShiny = isGen3Shiny(pid, ot);
  for (size_t slot = 0; slot < 4; ++slot) {
    const int id = u16le(attacks, 2 * slot);
    // An empty move slot is skipped, yet the byte at 8 + slot is still taken by the original slot
    // number, so it stays paired with its own move.
    if (id != 0) m.moves.pushNumbered(id, u8(attacks, 8 + slot));
  }
  StatBlock ivs;
  ivs.hp = ivWord & 31;
  ivs.attack = ivWord >> 5 & 31;
  ivs.defense = ivWord >> 10 & 31;
  // Speed comes before the two special stats in the stored order, for IVs and EVs alike.
  ivs.speed = ivWord >> 15 & 31;
  ivs.spAttack = ivWord >> 20 & 31;
  ivs.spDefense = ivWord >> 25 & 31;
  m.ivs = ivs;
  StatBlock evs;
  evs.hp = u8(effort, 0);
  evs.attack = u8(effort, 1);
  evs.defense = u8(effort, 2);
  evs.speed = u8(effort, 3);
  evs.spAttack = u8(effort, 4);
  evs.spDefense = u8(effort, 5);
  m.evs = evs;
  return m;
}

std::optional<SaveMon> decodeGen3BoxRecord(Bytes record, int boxIndex, int slot) {
  auto m = decodeGen3Record(record);
  if (!m) return std::nullopt;
  m->slotId = slot;
  m->boxIndex = boxIndex;
  return m;
}

std::optional<PartyMon> decodeGen3PartyRecord(Bytes record, int slot) {
  if (record.size() < kGen3PartySize) return std::nullopt;
  // The first 80 bytes have the same form as a box record. The battle values from byte 80 on are
  // read as they stand: they are neither encrypted nor covered by the checksum.
  auto m = decodeGen3Record(record.first(kGen3StoredSize));
  if (!m) return std::nullopt;
  m->slotId = slot;
  // Box indices start at 0, so -1 marks a creature that is in no box.
  m->boxIndex = -1;
  BattleFields b;
  b.status = u32le(record, 80);
  b.level = u8(record, 84);
  b.currentHp = u16le(record, 86);
  b.maxHp = u16le(record, 88);
  b.attack = u16le(record, 90);
  b.defense = u16le(record, 92);
  b.speed = u16le(record, 94);
  b.spAttack = u16le(record, 96);
  b.spDefense = u16le(record, 98);
  m->battle = b;
  return m;
}

std::optional<std::vector<PartyMon>> readGen3PartyAt(Bytes data, size_t countOffset, size_t dataOffset) {
  // Room for six full records is required whatever the count says, so the loop below needs no
  // bounds check: with records at 0x238 the data must hold at least 568 + 600 = 1168 bytes.
  if (countOffset >= data.size() || dataOffset + kPartyMax * kGen3PartySize > data.size()) return std::nullopt;
  const int count = data[countOffset];
  // A count of 0 passes and gives an empty party, which is different from none: it still competes
  // in chooseGen3Party, with a score of 0.
  if (count > kPartyMax) return std::nullopt;
  std::vector<PartyMon> party;
  for (int i = 0; i < count; ++i) {
    auto m = decodeGen3PartyRecord(data.subspan(dataOffset + kGen3PartySize * i, kGen3PartySize), i + 1);
    if (!m) return std::nullopt;
    party.push_back(std::move(*m));
  }
  return party;
}

bool isPlausiblePartyMon(const PartyMon& m) {
  if (!m.battle) return false;
  const BattleFields& b = *m.battle;
  return m.speciesId >= 1 && m.speciesId <= 386 && b.level >= 1 && b.level <= 100 && b.maxHp > 0 &&
         b.currentHp <= b.maxHp;
}

// A creature adds at most 3 + 2 + 1 = 6, so a full party reaches 36 at most. A valid checksum
// weighs more than plausible battle values, and one that fails every test adds nothing.
int gen3PartyScore(const std::vector<PartyMon>& party) {
  int score = 0;
  for (const PartyMon& m : party) score += (m.checksumValid ? 3 : 0) + (isPlausiblePartyMon(m) ? 2 : 0) + (m.isEgg ? 1 : 0);
  return score;
}

// Both places are always tried, and the contents decide before the name does: a single readable
// place wins outright, then the higher score, then the smaller party. The game name settles only a
// full tie, with a case-sensitive search, and a name matching neither title selects the first
// place.
std::vector<PartyMon> chooseGen3Party(Bytes data, std::string_view gameName) {
  auto rse = readGen3PartyAt(data, kRseCount, kRseData);
  auto frlg = readGen3PartyAt(data, kFrlgCount, kFrlgData);
  if (!rse && !frlg) return {};
  if (!frlg) return std::move(*rse);
  if (!rse) return std::move(*frlg);
  const int rseScore = gen3PartyScore(*rse), frlgScore = gen3PartyScore(*frlg);
  if (rseScore != frlgScore) return rseScore > frlgScore ? std::move(*rse) : std::move(*frlg);
  // Equal scores: extra creatures added nothing, so they are the other place's garbage.
  if (rse->size() != frlg->size()) return rse->size() < frlg->size() ? std::move(*rse) : std::move(*frlg);
  const bool frlgTitle = gameName.find("FireRed") != std::string_view::npos ||
                         gameName.find("LeafGreen") != std::string_view::npos;
  return frlgTitle ? std::move(*frlg) : std::move(*rse);
}

SaveStorage readGen3Boxes(Bytes pc) {
  SaveStorage storage;
  const uint8_t current = u8(pc, 0);
  // A stored index of 14 or more falls back to the first box, so the result always points into the
  // boxes built below.
  storage.currentBoxIndex = current < kBoxCount ? current : 0;
  for (int b = 0; b < kBoxCount; ++b) {
    SaveBox box;
    box.index = b;
    const std::string name = decodeGen3Text(slice(pc, kBoxNames + kBoxNameLength * b, kBoxNameLength));
    box.name = name == "Unknown" ? "Box " + std::to_string(b + 1) : name;
    box.wallpaperId = u8(pc, kWallpapers + b);
    box.pokemon.reserve(kBoxSlots);
    for (int p = 0; p < kBoxSlots; ++p) {
      // Records run on from box to box without padding: the first slot of the second box is at 4 +
      // 30 * 80 = 2404.
      const size_t at = kBoxRecords + (static_cast<size_t>(kBoxSlots) * b + p) * kGen3StoredSize;
      // The result is added even when the slot is empty, so element p always stands for slot p +
      // 1.
      box.pokemon.push_back(decodeGen3BoxRecord(slice(pc, at, kGen3StoredSize), b, p + 1));
    }
    storage.boxes.push_back(std::move(box));
  }
  return storage;
}

}  // namespace lumi
