// Game Boy text and the pieces the generation-1 and generation-2 readers share with their tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumivarrent/import.hpp"
#include "lumivarrent/records.hpp"

namespace lumi {

// One byte per character; 0x50 ends the text, codes without a character add nothing,
// trailing white space is removed. May answer "".
std::string decodeGbText(Bytes bytes);
// n names of 11 bytes each from offset.
std::vector<std::string> readGbNames(Bytes save, size_t offset, int n);

// ---- generation 1 ----
std::optional<int> gen1SpeciesToNational(int index);
uint8_t gen1Checksum(Bytes save);
std::string gen1GameFromFileName(std::string_view baseName);
std::optional<SaveMon> decodeGen1BoxRecord(Bytes record, int speciesIndex, const std::string& nickname,
                                           const std::string& otName, int slot, int boxIndex);
std::optional<PartyMon> decodeGen1PartyRecord(Bytes record, int speciesIndex, const std::string& nickname,
                                              const std::string& otName, int slot);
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
Gen2Dvs decodeGen2Dvs(uint8_t byte21, uint8_t byte22);
bool isGen2Shiny(const Gen2Dvs& dvs);
Gen2Gender gen2Gender(int attack, int genderRate);
std::string gen2GameFromFileName(std::string_view baseName);
// speciesByte comes from the species list; 0xFD (egg) takes the species from the record.
std::optional<SaveMon> decodeGen2BoxRecord(Bytes record, int speciesByte, const std::string& nickname,
                                           const std::string& otName, int slot, int boxIndex);
std::optional<PartyMon> decodeGen2PartyRecord(Bytes record, int speciesByte, const std::string& nickname,
                                              const std::string& otName, int slot);
std::vector<PartyMon> readGen2Party(Bytes save, const Gen2Layout& layout = kGen2GoldSilver);
SaveBox readGen2Box(Bytes save, size_t offset, int boxIndex);
SaveStorage readGen2Boxes(Bytes save);

// Shared by both Game Boy readers: "Move #" slots from four move bytes and four PP bytes.
std::vector<MoveSlot> gbMoves(Bytes record, size_t movesAt, size_t ppAt);
std::string lowerAscii(std::string_view text);

}  // namespace lumi
