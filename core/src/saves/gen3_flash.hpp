// The generation-3 flash image: two save slots of 14 rotating sectors each.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumivarrent/import.hpp"

namespace lumi {

inline constexpr size_t kGen3FlashSize = 131072;
inline constexpr size_t kGen3SlotOffsets[2] = {0x0000, 0xE000};
inline constexpr int kGen3SectorsPerSlot = 14;
inline constexpr size_t kGen3SectorSize = 4096;
inline constexpr size_t kGen3SectorData = 3968;
inline constexpr size_t kGen3FooterOffset = 0xFF4;
inline constexpr uint32_t kGen3Signature = 0x08012025;
inline constexpr int kGen3SectionCount = 14;

// Data bytes each section's checksum covers (and the PC buffer takes).
size_t gen3SectionSize(unsigned sectionId);
uint16_t gen3SectionChecksum(Bytes data, unsigned sectionId);

struct Gen3Sector {
  unsigned sectionId = 0;
  uint32_t counter = 0;
  uint32_t signature = 0;
  uint16_t storedChecksum = 0;
  bool checksumValid = false;
  Bytes data;  // the 3,968 data bytes, a view into the image (which outlives every scan)
};
std::optional<Gen3Sector> readGen3Sector(Bytes image, size_t offset);

struct Gen3SlotScan {
  int slotIndex = 0;
  std::optional<uint32_t> dominantCounter;
  int dominantSectorCount = 0;
  std::map<unsigned, Gen3Sector> sections;
  bool complete() const {
    return sections.size() == kGen3SectionCount && dominantSectorCount == kGen3SectorsPerSlot;
  }
};
Gen3SlotScan scanGen3Slot(Bytes image, int slotIndex, size_t slotOffset);
std::optional<Gen3SlotScan> chooseGen3Slot(const std::vector<Gen3SlotScan>& scans);

struct Gen3GameName {
  std::string gameName;
  std::string gameNameSource;
};
Gen3GameName gen3GameFromFileName(std::string_view baseName);

// Sections 5..13 joined in id order; none when any is missing.
std::optional<std::vector<uint8_t>> joinGen3PcBuffer(const Gen3SlotScan& scan);

}  // namespace lumi
