// Generation-3 text, the 80-byte creature record, the party and the PC buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumivarrent/import.hpp"
#include "lumivarrent/records.hpp"

namespace lumi {

inline constexpr size_t kGen3StoredSize = 80;
inline constexpr size_t kGen3PartySize = 100;
inline constexpr size_t kGen3PcBufferSize = 33744;

// 0xFF ends the text; unknown codes read "?"; trailing white space removed; "" becomes "Unknown".
std::string decodeGen3Text(Bytes bytes);

bool isGen3Shiny(uint32_t personality, uint32_t otId);
// All SaveMon fields but slotId and boxIndex; none for an empty or absent record.
std::optional<SaveMon> decodeGen3Record(Bytes record);
std::optional<SaveMon> decodeGen3BoxRecord(Bytes record, int boxIndex, int slot);
std::optional<PartyMon> decodeGen3PartyRecord(Bytes record, int slot);

// Count offset and first record of one of the two places the games keep the party; none when
// the place lies outside the data, the count is above 6 or a counted record is empty.
std::optional<std::vector<PartyMon>> readGen3PartyAt(Bytes sectionData, size_t countOffset, size_t dataOffset);
int gen3PartyScore(const std::vector<PartyMon>& party);
bool isPlausiblePartyMon(const PartyMon& mon);
std::vector<PartyMon> chooseGen3Party(Bytes sectionData, std::string_view gameName);

SaveStorage readGen3Boxes(Bytes pcBuffer);

}  // namespace lumi
