// Pieces shared by the Switch readers (Sword/Shield, Legends: Arceus, Scarlet/Violet on the block
// container; Brilliant Diamond/Shining Pearl on plain images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumivarrent/import.hpp"
#include "saves/record_codec.hpp"
#include "saves/switch_blocks.hpp"

namespace lumi {

// ---- block keys and sizes of the games ----
inline constexpr uint32_t kSwitchBoxKey = 0x0D66012C;        // Sword/Shield, Scarlet/Violet
inline constexpr uint32_t kSwitchTrainerKey = 0xF25C070E;    // Sword/Shield, Legends: Arceus
inline constexpr uint32_t kSvTrainerKey = 0xE3E89BD1;
inline constexpr uint32_t kSwitchPartyKey = 0x2985FE5D;      // Sword/Shield, Legends: Arceus
inline constexpr uint32_t kSvPartyKey = 0x3AA1A9AD;
inline constexpr uint32_t kLaBoxKey = 0x47E1CEAB;
inline constexpr size_t kSwitchBoxSlotStride = 344;          // box slots are party-sized
inline constexpr size_t kSwitchBoxBytes = 32 * 30 * kSwitchBoxSlotStride;  // 330,240
inline constexpr size_t kLaBoxBytes = 32 * 30 * 360;         // 345,600
inline constexpr size_t kSwitchPartyMinBytes = 344;
inline constexpr size_t kSwitchPartyMaxBytes = 2408;
inline constexpr int kSwitchBoxCount = 32;
inline constexpr int kSlotsPerBox = 30;

enum class Gen8Variant { SwordShield, Bdsp, LegendsArceus };
std::optional<Gen8Variant> detectGen8Variant(uint64_t size, std::string_view baseName);

// ---- trainer ----
struct SwitchTrainer {
  std::string name = "Unknown";
  std::optional<uint32_t> id;
};
struct TrainerBlockLayout {
  uint32_t key;
  size_t nameOffset;
  size_t idOffset;
};
enum class TrainerNameRule {
  Loose,   // 1-12 allowed characters
  Strict,  // 2-12 allowed characters, at least one ASCII letter
};
bool isPlausibleTrainerName(std::string_view text, TrainerNameRule rule);
// The game's own trainer block first; the search over 64-512-byte Object blocks only when that
// block is absent or holds an empty name.
SwitchTrainer findSwitchTrainer(const SwitchContainer& c, TrainerNameRule rule,
                                std::optional<TrainerBlockLayout> known);

// ---- creatures ----
using MonFix = void (*)(SaveMon&);
// "Box N" with 30 empty slots.
SaveBox emptySwitchBox(int index);
// Boxes of 30 slots laid out back to back at `stride`, each decoded from its first stored bytes.
SaveStorage readSwitchBoxes(Bytes data, const RecordFormat& f, size_t stride, int boxCount,
                            MonFix fix);
// Box block by key (boxes = min(32, length / box bytes)); without it, the first Object block of
// exactly 330,240 bytes.
std::optional<SaveStorage> readKeyedSwitchBoxes(const SwitchContainer& c, MonFix fix);
// Slots 0-5 of one party block; slots that decode, in slot order.
std::vector<PartyMon> readSwitchPartySlots(Bytes data, const RecordFormat& f, MonFix fix);
// The first Object block of 344-2,408 bytes that yields a creature.
std::vector<PartyMon> findSwitchPartyBySize(const SwitchContainer& c, MonFix fix);
// The game's party block by key; the search by size only when it is absent or yields nothing.
std::vector<PartyMon> findKeyedSwitchParty(const SwitchContainer& c, uint32_t key, MonFix fix);

// ---- summary ----
SaveSummary switchBaseSummary(std::string_view path, Bytes bytes, int generation,
                              std::string gameName);
size_t countBoxCreatures(const std::optional<SaveStorage>& s);
// validity and status from what was found; `note` ends the status.
void finishSwitchSummary(SaveSummary& s, const std::string& note, bool trainerCounts);
// Parses the block container, fills the trainer, then lets `readContents` take party and boxes
// from it; a container error or a throw while reading becomes the note that ends the status.
// Blocks that stop short of the file's end and give nothing are "invalid": no container.
using SwitchContentsReader = void (*)(const SwitchContainer& c, SaveSummary& s);
SaveSummary readSwitchContainerSave(Bytes bytes, SaveSummary s, TrainerNameRule rule,
                                    std::optional<TrainerBlockLayout> trainer,
                                    SwitchContentsReader readContents);

// ---- Brilliant Diamond/Shining Pearl ----
inline constexpr size_t kBdspRecordSize = 328;
inline constexpr size_t kBdspPartyRecordSize = 344;
struct StrideCluster {
  size_t stride = 0;
  std::vector<size_t> offsets;
  size_t last = 0;
};
// Offsets where a valid enciphered 328-byte record starts (every 4th byte; hits never overlap).
std::vector<size_t> scanBdspRecords(Bytes bytes);
std::vector<StrideCluster> clusterByStride(const std::vector<size_t>& offsets,
                                           const std::vector<size_t>& strides, size_t maxMultiple);
SaveSummary readBdspSave(Bytes bytes, SaveSummary base);
SaveSummary readSwordShieldSave(Bytes bytes, SaveSummary base);
SaveSummary readLegendsArceusSave(Bytes bytes, SaveSummary base);

}  // namespace lumi
