// Gold, Silver and Crystal: the 32 KB battery save. Numbers are big-endian except the checksum.
#include <algorithm>

#include "lumivarrent/data.hpp"
#include "saves/file_names.hpp"
#include "saves/gb_text.hpp"
#include "util/bytes.hpp"

namespace lumi {

// Decodes 32 KB battery saves whose party and checksum lie in one of two places. The short
// readGen2Save computes both layouts' sums and hands them to the longer one, which picks a layout,
// reads party and trainer, and then the boxes, whose place is the same in both. The list templates
// set the names before the fill functions decode each record, and readGen2Party afterwards adds a
// gender bit that box creatures do not get. A failed checksum gives a warning, not an empty
// result.
const Gen2Layout kGen2GoldSilver{0x288A, 0x288B, 0x2892, 0x29B2, 0x29F4, 0x2D68, 0x2D69};
// Each party offset is 0x25 lower than its Gold and Silver counterpart. The stored sum does not
// follow the summed range here: the range ends at 0x2B82 and the sum is at 0x2D0D.
const Gen2Layout kGen2Crystal{0x2865, 0x2866, 0x286D, 0x298D, 0x29CF, 0x2B82, 0x2D0D};

namespace {

constexpr size_t kSaveSize = 32768;
constexpr size_t kPlayerId = 0x2009;
constexpr size_t kPlayerName = 0x200B;
constexpr size_t kChecksumStart = 0x2009;
constexpr size_t kBankA = 0x4000, kBankB = 0x6000;

constexpr int kBoxCount = 14;
constexpr int kBoxSlots = 20;
constexpr size_t kBoxSize = 1104;
// Count, 20 species and an end byte make 22; 20 records of 32 bytes lead to 662, and 20 names of
// 11 bytes to 882. The nicknames end at 1102, two bytes short of the 1104 from one box to the
// next.
constexpr size_t kBoxList = 1, kBoxRecords = 22, kBoxOtNames = 662, kBoxNicknames = 882;
constexpr size_t kStoredSize = 32, kPartySize = 48;
constexpr int kPartyMax = 6;
constexpr GbListLayout kBoxLayout{0, kBoxList, kBoxRecords, kBoxOtNames, kBoxNicknames, kStoredSize, kBoxSlots};
constexpr uint8_t kEggMarker = 0xFD;
constexpr int kLastSpecies = 251;
constexpr uint32_t kNotFemaleBit = 1u << 30;

bool isSpecies(int n) { return n >= 1 && n <= kLastSpecies; }

}  // namespace

// The layout's end is inclusive, hence the + 1 for byteSum.
uint16_t gen2Checksum(Bytes save, const Gen2Layout& layout) {
  // Summed wide and cut to 16 bits once: the same value.
  return static_cast<uint16_t>(byteSum(save, kChecksumStart, layout.checksumEnd + 1));
}

// The size is tested first because the sum, the stored value and the subspan all need the full 32
// KB.
bool gen2ChecksumValid(Bytes save, const Gen2Layout& layout) {
  if (save.size() < kSaveSize || gen2Checksum(save, layout) != u16le(save, layout.checksumAt)) return false;
  // A blank (all-zero) file matches its zero sum without holding a save.
  const auto range = save.subspan(kChecksumStart, layout.checksumEnd - kChecksumStart + 1);
  return std::any_of(range.begin(), range.end(), [](uint8_t b) { return b != 0; });
}

// HP has no bits of its own; it is built from the lowest bit of the other four. Bytes 0xAB and
// 0xCD give 10, 11, 12 and 13, so HP is 0 + 4 + 0 + 1 = 5.
Gen2Dvs decodeGen2Dvs(uint8_t byte21, uint8_t byte22) {
  Gen2Dvs d;
  d.atk = byte21 >> 4;
  d.def = byte21 & 15;
  d.spd = byte22 >> 4;
  d.spc = byte22 & 15;
  d.hp = (d.atk & 1) * 8 + (d.def & 1) * 4 + (d.spd & 1) * 2 + (d.spc & 1);
  return d;
}

// The attack values listed are those with bit 1 set, half of the sixteen.
bool isGen2Shiny(const Gen2Dvs& d) {
  if (d.def != 10 || d.spd != 10 || d.spc != 10) return false;
  switch (d.atk) {
    case 2: case 3: case 6: case 7: case 10: case 11: case 14: case 15: return true;
    default: return false;
  }
}

// The rate counts eighths that are female and attack runs 0-15, so the border is twice the rate:
// rate 1 makes attack 0-1 female, rate 4 makes 0-7 female. A negative rate means no gender; 0 and
// 8 are settled before the comparison.
Gen2Gender gen2Gender(int attack, int genderRate) {
  if (genderRate < 0) return Gen2Gender::None;
  if (genderRate == 0) return Gen2Gender::Male;
  if (genderRate >= 8) return Gen2Gender::Female;
  return attack < 2 * genderRate ? Gen2Gender::Female : Gen2Gender::Male;
}

std::string gen2GameFromFileName(std::string_view baseName) {
  const std::string name = nameWords(baseName);
  if (hasAny(name, {"crystal"})) return "Pokemon Crystal";
  if (hasAny(name, {"silver"})) return "Pokemon Silver";
  if (hasAny(name, {"gold"})) return "Pokemon Gold";
  return "Pokemon Gold/Silver/Crystal";
}

// As in generation 1, the names must be in place, and nothing is written before the last refusal.
bool fillGen2BoxRecord(SaveMon& m, Bytes record, int speciesByte, int slot, int boxIndex) {
  if (record.size() < kStoredSize) return false;
  bool egg = false;
  int species = speciesByte;
  if (speciesByte == kEggMarker) {  // the list marks an egg; the record holds what hatches
    egg = true;
    species = u8(record, 0);
  }
  // Tested after the egg's species has been taken from the record, so an egg whose record holds 0
  // or 252 is refused too.
  if (!isSpecies(species)) return false;

  const Gen2Dvs dvs = decodeGen2Dvs(u8(record, 21), u8(record, 22));
  const int item = u8(record, 1);
  if (m.nickname.empty()) m.nickname = "POKéMON";
  m.displayName = m.nickname;
  m.speciesId = species;
  m.nature = "—";
  m.heldItemId = item;
  if (item != 0) m.heldItemLabel = gen2ItemName(item);  // else the default "None"
  m.experience = u24be(record, 8);
  // One hex digit per value: 15, 10, 10, 10 becomes 0xFAAA. The result stays within 16 bits, which
  // leaves bit 30 free for the party's gender mark.
  m.personality = static_cast<uint32_t>(dvs.atk * 4096 + dvs.def * 256 + dvs.spd * 16 + dvs.spc);
  char label[32] = "IVs ";
  char* e = label + 4;
  // HP comes first. The values above give "IVs 8/15/10/10/10"; the longest text, five times 15,
  // takes 18 of the 32 characters.
  for (int v : {dvs.hp, dvs.atk, dvs.def, dvs.spd, dvs.spc}) {  // each 0-15
    if (e != label + 4) *e++ = '/';
    // One tens digit is enough because no value exceeds 15.
    if (v >= 10) *e++ = '1';
    *e++ = static_cast<char>('0' + (v >= 10 ? v - 10 : v));
  }
  m.personalityLabel.assignPadded(label, static_cast<size_t>(e - label));
  m.abilitySlot = 1;
  m.friendship = u8(record, 27);
  m.isEgg = egg;
  m.checksumValid = true;
  m.isShiny = isGen2Shiny(dvs);
  readGbMoves(m.moves, record, 2, 23);
  m.slotId = slot;
  m.boxIndex = boxIndex;
  return true;
}

// The first 32 bytes are decoded as a box record; status, HP and stats exist only in the 16 bytes
// after them.
bool fillGen2PartyRecord(PartyMon& m, Bytes record, int speciesByte, int slot) {
  if (record.size() < kPartySize || !fillGen2BoxRecord(m, record.first(kStoredSize), speciesByte, slot, -1))
    return false;
  BattleFields& b = m.battle.emplace();
  b.level = u8(record, 31) != 0 ? u8(record, 31) : u8(record, 33);
  b.status = u8(record, 32);
  b.currentHp = u16be(record, 34);
  b.maxHp = u16be(record, 36);
  b.attack = u16be(record, 38);
  b.defense = u16be(record, 40);
  b.speed = u16be(record, 42);
  b.spAttack = u16be(record, 44);
  b.spDefense = u16be(record, 46);
  return true;
}

std::optional<SaveMon> decodeGen2BoxRecord(Bytes record, int speciesByte, const std::string& nickname,
                                           const std::string& otName, int slot, int boxIndex) {
  return decodeGbRecord(nickname, otName, fillGen2BoxRecord, record, speciesByte, slot, boxIndex);
}

// Leaves bit 30 of the personality clear whatever the gender; only readGen2Party sets it.
std::optional<PartyMon> decodeGen2PartyRecord(Bytes record, int speciesByte, const std::string& nickname,
                                              const std::string& otName, int slot) {
  return decodeGbRecord(nickname, otName, fillGen2PartyRecord, record, speciesByte, slot);
}

// The list is built on each call because the party offsets depend on the layout; record size and
// slot count do not.
std::vector<PartyMon> readGen2Party(Bytes save, const Gen2Layout& layout) {
  const GbListLayout list{layout.partyCount,     layout.partyList, layout.partyRecords, layout.partyOtNames,
                          layout.partyNicknames, kPartySize,       kPartyMax};
  return readGbParty(save, list, [](PartyMon& m, Bytes record, int species, int slot) {
    // Has to run first: the gender lookup below needs the speciesId it sets, which for an egg is
    // the species from the record.
    if (!fillGen2PartyRecord(m, record, species, slot)) return false;
    // The party copy carries the gender the attack value gives: bit 30 clear for female.
    const int attack = u8(record, 21) >> 4;
    const bool female = gen2Gender(attack, lookupSpecies(m.speciesId).genderRate) == Gen2Gender::Female;
    // Male and genderless both get the bit. At rate 4, attack 7 clears it and attack 8 sets it.
    m.personality = female ? (m.personality & ~kNotFemaleBit) : (m.personality | kNotFemaleBit);
    return true;
  });
}

SaveBox readGen2Box(Bytes save, size_t offset, int boxIndex) {
  return readGbBox(save, offset, boxIndex, kBoxLayout, [boxIndex](SaveMon& m, Bytes record, int species, int slot) {
    return fillGen2BoxRecord(m, record, species, slot, boxIndex);
  });
}

SaveStorage readGen2Boxes(Bytes save) {
  SaveStorage storage;
  storage.boxes.reserve(kBoxCount);
  for (int i = 0; i < kBoxCount; ++i) {
    // Seven boxes to a bank: box 6 starts at 0x4000 + 6 * 1104, box 7 at 0x6000.
    const size_t offset = i < 7 ? kBankA + kBoxSize * i : kBankB + kBoxSize * (i - 7);
    storage.boxes.push_back(readGen2Box(save, offset, i));
  }
  return storage;
}

SaveSummary readGen2Save(std::string_view path, Bytes bytes) {
  const Bytes save = slice(bytes, 0, kSaveSize);
  return readGen2Save(path, bytes, gen2ChecksumValid(save, kGen2GoldSilver), gen2ChecksumValid(save, kGen2Crystal));
}

// The two flags must come from these same bytes; they are not computed again here.
SaveSummary readGen2Save(std::string_view path, Bytes bytes, bool gsValid, bool crystalValid) {
  const Bytes save = slice(bytes, 0, kSaveSize);
  SaveSummary s;
  s.fileName = baseFileName(path);
  s.fileSize = kSaveSize;
  s.generation = 2;
  s.gameName = gen2GameFromFileName(s.fileName);
  s.gameNameSource = "filename";
  s.looksLikeGen3 = false;
  s.supportedSize = true;
  s.imageLayout = "gen2-32k";

  // The two layouts differ in party place and checksum range; the sums decide, the name breaks ties.
  const Gen2Layout* layout;
  // Exactly one matching sum settles the layout whatever the file is called. With both or neither,
  // only "crystal" in the name selects Crystal.
  if (gsValid != crystalValid)
    layout = crystalValid ? &kGen2Crystal : &kGen2GoldSilver;
  else
    layout = hasAny(nameWords(s.fileName), {"crystal"}) ? &kGen2Crystal : &kGen2GoldSilver;
  // Valid when either sum holds (the import entry relies on this to pick generation 2).
  const bool valid = layout == &kGen2Crystal ? crystalValid : gsValid;

  const std::string trainer = decodeGbText(slice(save, kPlayerName, 11));
  s.trainerName = trainer.empty() ? "Unknown" : trainer;
  s.trainerId = u16be(save, kPlayerId);
  // The party alone needs the layout; trainer name, id and boxes have fixed offsets.
  s.party = readGen2Party(save, *layout);
  s.storage = readGen2Boxes(save);
  if (valid) {
    s.validity = "valid";
    s.status = "Valid Gen 2 save detected (" + s.gameName + ").";
  } else {
    s.validity = "warning";
    s.status = "Gen 2 save parsed, but the checksum doesn't match — may be a different region or a corrupted file.";
  }
  return s;
}

}  // namespace lumi
