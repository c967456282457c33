// Scarlet/Violet: block containers of 2.5 to 20 MB holding 328-byte records whose species are the
// games' own numbers above 916.
#include <utility>

#include "lumivarrent/data.hpp"
#include "saves/file_names.hpp"
#include "saves/switch_readers.hpp"

namespace lumi {
namespace {

constexpr TrainerBlockLayout kSvTrainer{kSvTrainerKey, 0x10, 0x00};
constexpr uint64_t kMinSize = 2500000, kMaxSize = 20000000;

std::string gameNameFor(std::string_view baseName) {
  const std::string n = nameWords(baseName);
  if (hasAny(n, {"scarlet"})) return "Pokemon Scarlet";
  if (hasAny(n, {"violet"})) return "Pokemon Violet";
  return "Pokemon Scarlet/Violet";
}

// The record's species passed the 1-1025 test as stored; the summary carries the national number.
void toNationalSpecies(SaveMon& m) {
  const int internal = m.speciesId;
  const auto national = gen9SpeciesToNational(internal);
  if (!national || *national == internal) return;
  const std::string placeholder = "Species #" + std::to_string(internal);
  m.speciesId = *national;
  if (m.nickname == placeholder) {
    m.nickname = "Species #" + std::to_string(*national);
    m.displayName = m.nickname;
  }
}

}  // namespace

bool isGen9SaveSize(uint64_t size) { return size >= kMinSize && size <= kMaxSize; }

SaveSummary readGen9Save(std::string_view path, Bytes bytes) {
  SaveSummary s = switchBaseSummary(path, bytes, 9, gameNameFor(baseFileName(path)));
  return readSwitchContainerSave(bytes, std::move(s), TrainerNameRule::Strict, kSvTrainer,
                                 [](const SwitchContainer& c, SaveSummary& out) {
                                   out.storage = readKeyedSwitchBoxes(c, &toNationalSpecies);
                                   out.party = findKeyedSwitchParty(c, kSvPartyKey, &toNationalSpecies);
                                 });
}

}  // namespace lumi
