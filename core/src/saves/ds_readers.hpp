// Pieces the DS and 3DS readers (generations 4 to 7) share, and their internal steps that the
// tests reach directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumivarrent/import.hpp"
#include "lumivarrent/records.hpp"
#include "saves/file_names.hpp"
#include "saves/record_codec.hpp"

namespace lumi {

inline constexpr size_t kDsSaveSize = 524288;

namespace ds {

// The fields every DS/3DS summary shares.
inline SaveSummary baseSummary(std::string_view path, Bytes bytes, int generation) {
  SaveSummary s;
  s.fileName = baseFileName(path);
  s.fileSize = bytes.size();
  s.generation = generation;
  s.gameNameSource = "filename";
  s.looksLikeGen3 = false;
  s.supportedSize = true;
  s.recognizedSections = 0;
  s.imageLayout = "unsupported";
  return s;
}

inline bool anyCreature(const SaveSummary& s) {
  if (!s.party.empty()) return true;
  if (!s.storage) return false;
  for (const SaveBox& b : s.storage->boxes)
    for (const auto& m : b.pokemon)
      if (m) return true;
  return false;
}

// validity and status from what was decoded.
inline void settle(SaveSummary& s, const std::string& notes, std::string_view emptyTail) {
  if (anyCreature(s)) {
    s.validity = "valid";
    s.status = s.gameName + " save loaded." + notes;
  } else {
    s.validity = "warning";
    s.status = s.gameName + std::string(emptyTail) + notes;
  }
}

inline SaveBox emptyBox(int index, std::string name, int slots) {
  SaveBox b;
  b.index = index;
  b.name = std::move(name);
  b.wallpaperId = 15;
  b.pokemon.resize(slots);
  return b;
}

// A party made of the first six scan hits: each read as a party record when its tail fits in
// the file, else as a box record with zero battle fields; hits that decode to nothing add no one.
inline std::vector<PartyMon> scanParty(Bytes bytes, ScanMember member, const RecordFormat& f) {
  std::vector<PartyMon> party;
  for (size_t hit : scanForRecords(bytes, member, 0, bytes.size(), 6)) {
    int slot = static_cast<int>(party.size()) + 1;
    std::optional<PartyMon> m;
    if (bytes.size() - hit >= f.partySize) m = decodePartyRecord(bytes.subspan(hit, f.partySize), f, slot);
    if (!m) {
      m = decodeBoxRecord(bytes.subspan(hit, f.storedSize), f, slot, -1);
      if (m) m->battle = BattleFields{};
    }
    if (m) party.push_back(std::move(*m));
  }
  return party;
}

}  // namespace ds

// ---- generation 4 ----
struct Gen4Layout {
  std::string_view key;
  size_t smallBlockSize, bigBlockSize;
  size_t smallSlots[2], bigSlots[2];
  size_t partyCountOffset, partyDataOffset;
  size_t trainerNameOffset, trainerIdOffset;
  size_t boxNamesOffset;
  bool pagedBoxes;  // 0x1000-byte box pages from block offset 0
  bool shortFooter; // one counter 0x10 before the block end
};
const Gen4Layout& gen4Layout(std::string_view variant);
// 0 or 1: which copy is newer.
int chooseNewerGen4Block(Bytes first, Bytes second, const Gen4Layout& layout);
std::string gen4GameFromFileName(std::string_view baseName, std::string_view variant);

// ---- generation 5 ----
std::string guessGen5Variant(Bytes bytes, std::string_view baseName);
uint16_t crc16Ccitt(Bytes bytes);
// Whether the Black 2/White 2 ("b2w2") or Black/White ("bw") checksum holds, in that order.
std::optional<std::string> gen5VariantByChecksum(Bytes bytes);
std::optional<std::string> scanGen5TrainerName(Bytes bytes, size_t start, size_t end);
std::string gen5GameFromFileName(std::string_view baseName, std::string_view variant);

// ---- generations 6 and 7 ----
std::string gen6GameFromPath(std::string_view path, std::string_view variant);
std::string gen7GameFromPath(std::string_view path, std::string_view variant);
bool looksLikeEncryptedDump(Bytes bytes);
long findGen7TrainerName(Bytes bytes, size_t start, size_t end);

}  // namespace lumi
