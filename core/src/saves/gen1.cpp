// Red, Blue and Yellow: the 32 KB battery save. Numbers are big-endian.
#include <algorithm>
#include <array>
#include <cstring>

#include "lumivarrent/data.hpp"
#include "saves/file_names.hpp"
#include "saves/gb_text.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

// Turns a 32 KB battery save into a SaveSummary, with readGen1Save at the top. It checks the
// one-byte sum, reads the trainer, then has readGen1Party and readGen1Boxes walk Game Boy lists
// through the shared readGbParty and readGbBox templates. Those put both names into a creature
// first and then call the fill functions here, which decode the record or refuse it. The layout
// tables hold the offsets: absolute for the party, counted from the box start for boxes. A wrong
// checksum lowers the verdict but does not stop the reading.
constexpr size_t kSaveSize = 32768;
constexpr size_t kPlayerName = 0x2598;
constexpr size_t kPlayerId = 0x2605;
constexpr size_t kCurrentBoxByte = 0x284C;  // bits 0-6 open box, bit 7 "has changed boxes"
constexpr size_t kPartyCount = 0x2F2C;
constexpr size_t kPartyList = 0x2F2D;
constexpr size_t kPartyRecords = 0x2F34;
constexpr size_t kPartyOtNames = 0x303C;
constexpr size_t kPartyNicknames = 0x307E;
constexpr size_t kOpenBox = 0x30C0;  // the open box lives here; the bank copy is stale
constexpr size_t kChecksumStart = 0x2598;
constexpr size_t kChecksumAt = 0x3523;
constexpr size_t kBankA = 0x4000, kBankB = 0x6000;

constexpr int kBoxCount = 12;
constexpr int kBoxSlots = 20;
constexpr size_t kBoxSize = 1122;
// The parts lie back to back: a count byte, 20 species bytes and an end byte put the records at
// 22; 20 records of 33 bytes lead to 682, 20 names of 11 bytes to 902, and 20 more to 1122, the
// box size. A change to one number moves all that follow.
constexpr size_t kBoxList = 1, kBoxRecords = 22, kBoxOtNames = 682, kBoxNicknames = 902;
constexpr size_t kStoredSize = 33, kPartySize = 44;
constexpr int kPartyMax = 6;
// The party packs the same way with room for six: 0x2F2D + 7 = 0x2F34, + 6 * 44 = 0x303C, + 66 =
// 0x307E, and another 66 bytes end at 0x30C0, where the open box starts.
constexpr GbListLayout kPartyLayout{kPartyCount,   kPartyList, kPartyRecords, kPartyOtNames,
                                    kPartyNicknames, kPartySize, kPartyMax};
constexpr GbListLayout kBoxLayout{0, kBoxList, kBoxRecords, kBoxOtNames, kBoxNicknames, kStoredSize, kBoxSlots};

// Index 1..190 -> national number; 0 = no species.
constexpr std::array<uint8_t, 191> kGen1ToNational = {
    0,
    112, 115, 32,  35,  21,  100, 34,  80,  2,   103,  // 1-10
    108, 102, 88,  94,  29,  31,  104, 111, 131, 59,   // 11-20
    151, 130, 90,  72,  92,  123, 120, 9,   127, 114,  // 21-30
    0,   0,   58,  95,  22,  16,  79,  64,  75,  113,  // 31-40
    67,  122, 106, 107, 24,  47,  54,  96,  76,  0,    // 41-50
    126, 0,   125, 82,  109, 0,   56,  86,  50,  128,  // 51-60
    0,   0,   0,   83,  48,  149, 0,   0,   0,   84,   // 61-70
    60,  124, 146, 144, 145, 132, 52,  98,  0,   0,    // 71-80
    0,   37,  38,  25,  26,  0,   0,   147, 148, 140,  // 81-90
    141, 116, 117, 0,   0,   27,  28,  138, 139, 39,   // 91-100
    40,  133, 136, 135, 134, 66,  41,  23,  46,  61,   // 101-110
    62,  13,  14,  15,  0,   85,  57,  51,  49,  87,   // 111-120
    0,   0,   10,  11,  12,  68,  0,   55,  97,  42,   // 121-130
    150, 143, 129, 0,   0,   89,  0,   99,  91,  0,    // 131-140
    101, 36,  110, 53,  105, 0,   93,  63,  65,  17,   // 141-150
    18,  121, 1,   3,   73,  0,   118, 119, 0,   0,    // 151-160
    0,   0,   77,  78,  19,  20,  33,  30,  74,  137,  // 161-170
    142, 0,   81,  0,   0,   4,   7,   5,   8,   6,    // 171-180
    0,   0,   0,   0,   43,  44,  45,  69,  70,  71,   // 181-190
};

// Changes a-z alone, so the bytes of a multi-byte UTF-8 character pass through whole.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

SaveBox emptyBox(int index) { return emptyGbBox(index, kBoxSlots); }

// Takes a 0-based box, six to a bank: box 5 starts at 0x4000 + 5 * 1122 = 0x55EA, box 6 at 0x6000.
// The space left at the end of the first bank is skipped.
size_t bankBoxOffset(int i) { return i < 6 ? kBankA + kBoxSize * i : kBankB + kBoxSize * (i - 6); }

}  // namespace

// The range test must come before the table lookup. Index 1 gives 112, while index 31, a gap in
// the table, and index 191, past its end, both give nullopt.
std::optional<int> gen1SpeciesToNational(int index) {
  if (index <= 0 || index >= static_cast<int>(kGen1ToNational.size()) || kGen1ToNational[index] == 0)
    return std::nullopt;
  return kGen1ToNational[index];
}

// The complement of the byte sum from 0x2598 up to, but not including, the checksum byte. The
// party and the open box lie in that range; the banks from 0x4000 on do not, so a match says
// nothing about the boxes read from there.
uint8_t gen1Checksum(Bytes save) {
  // Summed wide and cut to 8 bits once: the same value.
  return static_cast<uint8_t>(~byteSum(save, kChecksumStart, kChecksumAt));
}

// The first match wins, so a name holding both "blue" and "red" gives Blue. Without a match the
// answer names all three titles.
std::string gen1GameFromFileName(std::string_view baseName) {
  const std::string name = nameWords(baseName);
  if (hasAny(name, {"yellow"})) return "Pokemon Yellow";
  if (hasAny(name, {"blue"})) return "Pokemon Blue";
  if (hasAny(name, {"red"})) return "Pokemon Red";
  return "Pokemon Red/Blue/Yellow";
}

// Expects the names already in m. Every refusal comes before the first write, and the callers then
// drop the creature. The species is the one from the list, not the record's own byte.
bool fillGen1BoxRecord(SaveMon& m, Bytes record, int speciesIndex, int slot, int boxIndex) {
  if (speciesIndex == 0 || speciesIndex == 0xFF || record.size() < kStoredSize) return false;
  const auto national = gen1SpeciesToNational(speciesIndex);
  if (!national) return false;

  // This generation stores no personality value, so the trainer id at byte 12 serves as one below.
  const uint32_t ot = u16be(record, 12);
  if (m.nickname.empty()) m.nickname = upperAscii(speciesName(*national));
  m.displayName = m.nickname;
  m.speciesId = *national;
  m.nature = "—";
  m.experience = u24be(record, 14);
  m.personality = ot;
  // "OT " and the id padded to five digits, all a 16-bit id has.
  char label[32] = "OT 00000";
  // Writes digits from the right, positions 7 down to 3, over the zeros: id 1234 gives "OT 01234".
  // The largest id, 65535, fills all five places.
  for (uint32_t v = ot, k = 8; k > 3; v /= 10) label[--k] = static_cast<char>('0' + v % 10);
  m.personalityLabel.assignPadded(label, 8);
  m.abilitySlot = 1;
  m.friendship = 0;
  // Set without a test: the sum covering the save is compared in readGen1Save, not per creature.
  m.checksumValid = true;
  // Moves are bytes 8-11 and their PP bytes 29-32, the last of the 33 stored bytes; hence the size
  // test at the top.
  readGbMoves(m.moves, record, 8, 29);
  m.slotId = slot;
  m.boxIndex = boxIndex;
  return true;
}

// A party record is the 33 stored bytes followed by 11 more with the level and the stats. Box
// index -1 marks a creature that is in no box.
bool fillGen1PartyRecord(PartyMon& m, Bytes record, int speciesIndex, int slot) {
  if (record.size() < kPartySize || !fillGen1BoxRecord(m, record.first(kStoredSize), speciesIndex, slot, -1))
    return false;
  BattleFields& b = m.battle.emplace();
  b.level = u8(record, 33);
  // Status and current HP come from the stored part; the other battle values start at byte 33.
  b.status = u8(record, 4);
  b.currentHp = u16be(record, 1);
  b.maxHp = u16be(record, 34);
  b.attack = u16be(record, 36);
  b.defense = u16be(record, 38);
  b.speed = u16be(record, 40);
  // There is a single Special stat, given to both the attack and the defence side.
  b.spAttack = b.spDefense = u16be(record, 42);
  return true;
}

std::optional<SaveMon> decodeGen1BoxRecord(Bytes record, int speciesIndex, const std::string& nickname,
                                           const std::string& otName, int slot, int boxIndex) {
  return decodeGbRecord(nickname, otName, fillGen1BoxRecord, record, speciesIndex, slot, boxIndex);
}

std::optional<PartyMon> decodeGen1PartyRecord(Bytes record, int speciesIndex, const std::string& nickname,
                                              const std::string& otName, int slot) {
  return decodeGbRecord(nickname, otName, fillGen1PartyRecord, record, speciesIndex, slot);
}

std::vector<PartyMon> readGen1Party(Bytes save) { return readGbParty(save, kPartyLayout, fillGen1PartyRecord); }

// readGbBox passes only creature, record, species and slot to its callback, so the lambda carries
// the box index along.
SaveBox readGen1Box(Bytes save, size_t offset, int boxIndex) {
  return readGbBox(save, offset, boxIndex, kBoxLayout, [boxIndex](SaveMon& m, Bytes record, int species, int slot) {
    return fillGen1BoxRecord(m, record, species, slot, boxIndex);
  });
}

// Boxes are pushed in index order, so position i in the result is box i, wherever its bytes came
// from.
SaveStorage readGen1Boxes(Bytes save) {
  SaveStorage storage;
  storage.boxes.reserve(kBoxCount);
  const uint8_t boxByte = u8(save, kCurrentBoxByte);
  // Only 0-11 name a box. The field is seven bits wide and can hold up to 127, so it is tested
  // before it is used.
  const int open = boxByte & 0x7F;
  const bool hasChangedBoxes = (boxByte & 0x80) != 0;
  if (open >= kBoxCount) {
    // No usable open-box index: read every box from the banks.
    for (int i = 0; i < kBoxCount; ++i) storage.boxes.push_back(readGen1Box(save, bankBoxOffset(i), i));
    return storage;
  }
  // Reached only with a usable index; the early return above leaves currentBoxIndex at its
  // default.
  storage.currentBoxIndex = open;
  for (int i = 0; i < kBoxCount; ++i) {
    if (i == open)
      storage.boxes.push_back(readGen1Box(save, kOpenBox, i));
    else if (hasChangedBoxes)
      storage.boxes.push_back(readGen1Box(save, bankBoxOffset(i), i));
    else  // the banks are initialised only by the first box change
      storage.boxes.push_back(emptyBox(i));
  }
  return storage;
}

// Only the first 32768 bytes are read, and fileSize reports that constant rather than the length
// of the input.
SaveSummary readGen1Save(std::string_view path, Bytes bytes) {
  const Bytes save = slice(bytes, 0, kSaveSize);
  SaveSummary s;
  s.fileName = baseFileName(path);
  s.fileSize = kSaveSize;
  s.generation = 1;
  s.gameName = gen1GameFromFileName(s.fileName);
  s.gameNameSource = "filename";
  s.looksLikeGen3 = false;
  s.supportedSize = true;
  s.imageLayout = "gen1-32k";

  // The result is used only for the verdict at the end; trainer, party and boxes are filled in
  // either way.
  const bool valid = gen1Checksum(save) == u8(save, kChecksumAt);
  const std::string trainer = decodeGbText(slice(save, kPlayerName, 11));
  s.trainerName = trainer.empty() ? "Unknown" : trainer;
  s.trainerId = u16be(save, kPlayerId);
  s.party = readGen1Party(save);
  s.storage = readGen1Boxes(save);
  if (valid) {
    s.validity = "valid";
    s.status = "Valid Gen 1 save detected (" + s.gameName + ").";
  } else {
    s.validity = "warning";
    s.status = "Gen 1 save parsed, but the save's checksum doesn't match — file may be corrupted or mid-write.";
  }
  return s;
}

}  // namespace lumi
