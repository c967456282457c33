// Game Boy text and the pieces the generation-1 and generation-2 readers share with their tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumivarrent/import.hpp"
#include "lumivarrent/records.hpp"
#include "util/bytes.hpp"

namespace lumi {

// One byte per character; 0x50 ends the text, codes without a character add nothing,
// trailing white space is removed. May answer "".
std::string decodeGbText(Bytes bytes);
void decodeGbTextInto(std::string& out, Bytes bytes);
// Name k of a list of 11-byte names from offset.
std::string readGbName(Bytes save, size_t offset, int k);
void readGbNameInto(std::string& out, Bytes save, size_t offset, int k);

// ---- generation 1 ----
std::optional<int> gen1SpeciesToNational(int index);
uint8_t gen1Checksum(Bytes save);
std::string gen1GameFromFileName(std::string_view baseName);
std::optional<SaveMon> decodeGen1BoxRecord(Bytes record, int speciesIndex, const std::string& nickname,
                                           const std::string& otName, int slot, int boxIndex);
std::optional<PartyMon> decodeGen1PartyRecord(Bytes record, int speciesIndex, const std::string& nickname,
                                              const std::string& otName, int slot);
// The rest of a default creature whose nickname and otName are already in `m`; false: none.
bool fillGen1BoxRecord(SaveMon& m, Bytes record, int speciesIndex, int slot, int boxIndex);
bool fillGen1PartyRecord(PartyMon& m, Bytes record, int speciesIndex, int slot);
std::vector<PartyMon> readGen1Party(Bytes save);
SaveBox readGen1Box(Bytes save, size_t offset, int boxIndex);
SaveStorage readGen1Boxes(Bytes save);

// ---- generation 2 ----
struct Gen2Dvs {
  int atk = 0, def = 0, spd = 0, spc = 0, hp = 0;
};
enum class Gen2Gender { None, Male, Female };

// Where the party lives and which bytes the main checksum covers; trainer fields and the
// box banks are shared by all three titles.
struct Gen2Layout {
  size_t partyCount, partyList, partyRecords, partyOtNames, partyNicknames;
  size_t checksumEnd;  // inclusive
  size_t checksumAt;
};
extern const Gen2Layout kGen2GoldSilver;
extern const Gen2Layout kGen2Crystal;

uint16_t gen2Checksum(Bytes save, const Gen2Layout& layout = kGen2GoldSilver);
bool gen2ChecksumValid(Bytes save, const Gen2Layout& layout);
// readGen2Save with both layouts' checksum results already known.
SaveSummary readGen2Save(std::string_view path, Bytes bytes, bool gsValid, bool crystalValid);
Gen2Dvs decodeGen2Dvs(uint8_t byte21, uint8_t byte22);
bool isGen2Shiny(const Gen2Dvs& dvs);
Gen2Gender gen2Gender(int attack, int genderRate);
std::string gen2GameFromFileName(std::string_view baseName);
// speciesByte comes from the species list; 0xFD (egg) takes the species from the record.
std::optional<SaveMon> decodeGen2BoxRecord(Bytes record, int speciesByte, const std::string& nickname,
                                           const std::string& otName, int slot, int boxIndex);
std::optional<PartyMon> decodeGen2PartyRecord(Bytes record, int speciesByte, const std::string& nickname,
                                              const std::string& otName, int slot);
bool fillGen2BoxRecord(SaveMon& m, Bytes record, int speciesByte, int slot, int boxIndex);
bool fillGen2PartyRecord(PartyMon& m, Bytes record, int speciesByte, int slot);
std::vector<PartyMon> readGen2Party(Bytes save, const Gen2Layout& layout = kGen2GoldSilver);
SaveBox readGen2Box(Bytes save, size_t offset, int boxIndex);
SaveStorage readGen2Boxes(Bytes save);

// Shared by both Game Boy readers: "Move #" slots from four move bytes and four PP bytes.
void readGbMoves(MoveList& moves, Bytes record, size_t movesAt, size_t ppAt);
std::string lowerAscii(std::string_view text);

// A Game Boy list: a count byte, a species list ended by 0xFF, records, OT names, nicknames.
// Offsets are absolute for the party and counted from the box's first byte for a box.
struct GbListLayout {
  size_t count, list, records, otNames, nicknames;
  size_t recordSize;
  int slots;
};
inline constexpr uint8_t kGbListEnd = 0xFF;

// "Box N" with every slot empty.
SaveBox emptyGbBox(int index, int slots);

// A creature from fill(m, args...) with its names given as text: the single-record entries.
template <class Fill, class... Args>
std::optional<SaveMon> decodeGbRecord(const std::string& nickname, const std::string& otName, Fill fill,
                                      Args... args) {
  std::optional<SaveMon> m(std::in_place);
  m->nickname = nickname;
  m->otName = otName;
  if (!fill(*m, args...)) m.reset();
  return m;
}

// fill(m, record, species, slot) -> bool completes a creature whose nickname and otName are
// already in place, or answers false when the record holds none; slots are 1-based.
template <class Fill>
std::vector<PartyMon> readGbParty(Bytes save, const GbListLayout& l, Fill fill) {
  std::vector<PartyMon> party;
  const int count = std::min<int>(u8(save, l.count), l.slots);
  if (count == 0) return party;
  party.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t species = u8(save, l.list + i);
    if (species == kGbListEnd) break;
    PartyMon& m = party.emplace_back();
    readGbNameInto(m.nickname, save, l.nicknames, i);
    readGbNameInto(m.otName, save, l.otNames, i);
    if (!fill(m, slice(save, l.records + l.recordSize * i, l.recordSize), species, i + 1)) party.pop_back();
  }
  return party;
}

// As readGbParty, into the box's positions; a 0xFF entry leaves its position empty.
template <class Fill>
SaveBox readGbBox(Bytes save, size_t offset, int boxIndex, const GbListLayout& l, Fill fill) {
  SaveBox box = emptyGbBox(boxIndex, l.slots);
  const int count = std::min<int>(u8(save, offset + l.count), l.slots);
  for (int w = 0; w < count; ++w) {
    const uint8_t species = u8(save, offset + l.list + w);
    if (species == kGbListEnd) continue;
    MonSlot& slot = box.pokemon[w];
    SaveMon& m = slot.emplace();
    readGbNameInto(m.nickname, save, offset + l.nicknames, w);
    readGbNameInto(m.otName, save, offset + l.otNames, w);
    if (!fill(m, slice(save, offset + l.records + l.recordSize * w, l.recordSize), species, w + 1)) slot.reset();
  }
  return box;
}

}  // namespace lumi
