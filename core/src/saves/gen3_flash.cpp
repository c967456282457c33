// Ruby, Sapphire, Emerald, FireRed and LeafGreen: the 128 KB flash save.
#include "saves/gen3_flash.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lumivarrent/numfmt.hpp"
#include "saves/file_names.hpp"
#include "saves/gen3_records.hpp"
#include "saves/gb_text.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

// Recovers a save from a flash image that holds two slots of checksummed sectors. readGen3Save
// first sorts files by size, then scans both slots, and chooseGen3Slot picks the one to read. Each
// scan keeps only sectors that pass their checks and share one save counter, keyed by section id.
// Trainer, PC storage and party are then taken from whichever sections survived, so a damaged save
// can still give part of its contents, with a warning.
constexpr size_t kNonstandardSize = 65536;
constexpr unsigned kTrainerSection = 0, kPartySection = 1, kFirstPcSection = 5, kLastPcSection = 13;
constexpr size_t kTrainerName = 0, kTrainerNameLength = 8, kTrainerId = 10;

}  // namespace

// The number of bytes in a section that the checksum covers and joinGen3PcBuffer copies. Ids not
// listed, even ones out of range, get the full data size.
size_t gen3SectionSize(unsigned id) {
  switch (id) {
    case 0: return 3884;
    case 4: return 3848;
    case 13: return 2000;
    default: return kGen3SectorData;
  }
}

// Adds the data as little-endian 32-bit words, wrapping at 32 bits, then folds the halves
// together. The size is capped by the data given, and a rest of fewer than four bytes is not
// counted.
uint16_t gen3SectionChecksum(Bytes data, unsigned id) {
  const size_t size = std::min(gen3SectionSize(id), data.size());
  const uint8_t* p = data.data();
  size_t i = 0;
  uint32_t sum = 0;
  // On other byte orders this step is skipped and the loop after it adds every word. Here that
  // loop takes only what is left: of 3884 bytes, 485 loads cover 3880 and it adds the last four.
  if constexpr (std::endian::native == std::endian::little) {
    // Two words per 64-bit load, each half summed on its own (no carry between them).
    uint64_t low = 0, high = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t v;
      // Copied rather than read through a cast pointer, as the data need not be aligned to eight
      // bytes.
      std::memcpy(&v, p + i, 8);
      low += v & 0xFFFFFFFFu;
      high += v >> 32;
    }
    // Cutting the wide total to 32 bits gives the same result as wrapping at each addition.
    sum = static_cast<uint32_t>(low + high);
  }
  for (; i + 4 <= size; i += 4) sum += u32le(data, i);
  // The carry of the fold is dropped: 0x0001FFFF gives 1 + 0xFFFF = 0x10000, stored as 0.
  return static_cast<uint16_t>((sum >> 16) + (sum & 0xFFFF));
}

std::optional<Gen3Sector> readGen3Sector(Bytes image, size_t offset) {
  // The offset is compared first, since the unsigned subtraction would wrap for an offset past the
  // end.
  if (offset > image.size() || image.size() - offset < kGen3SectorSize) return std::nullopt;
  const Bytes sector = image.subspan(offset, kGen3SectorSize);
  Gen3Sector s;
  s.sectionId = u16le(sector, kGen3FooterOffset);
  s.storedChecksum = u16le(sector, kGen3FooterOffset + 2);
  s.signature = u32le(sector, kGen3FooterOffset + 4);
  s.counter = u32le(sector, kGen3FooterOffset + 8);
  // A view into the image, not a copy, so the image must outlive the sector and any scan that
  // holds it.
  s.data = sector.first(kGen3SectorData);
  // An id out of range fails without a sum being made. The signature is only recorded here;
  // scanGen3Slot compares it.
  s.checksumValid = s.sectionId < kGen3SectionCount && gen3SectionChecksum(s.data, s.sectionId) == s.storedChecksum;
  return s;
}

// Sections are found by the id in their footer, not by their position in the slot.
Gen3SlotScan scanGen3Slot(Bytes image, int slotIndex, size_t slotOffset) {
  Gen3SlotScan scan;
  scan.slotIndex = slotIndex;
  std::vector<Gen3Sector> kept;
  kept.reserve(kGen3SectorsPerSlot);
  for (int i = 0; i < kGen3SectorsPerSlot; ++i) {
    auto sector = readGen3Sector(image, slotOffset + kGen3SectorSize * i);
    if (sector && sector->signature == kGen3Signature && sector->sectionId < kGen3SectionCount &&
        sector->checksumValid)
      kept.push_back(std::move(*sector));
  }
  // The counter most sectors agree on; a tie goes to the newer save.
  int bestCount = 0;
  for (const Gen3Sector& s : kept) {
    const int n = static_cast<int>(std::count_if(kept.begin(), kept.end(), [&](const Gen3Sector& o) { return o.counter == s.counter; }));
    // With ten sectors at counter 41 and four at 42, 41 is chosen; with seven each, 42 is.
    if (n > bestCount || (n == bestCount && scan.dominantCounter && s.counter > *scan.dominantCounter)) {
      bestCount = n;
      scan.dominantCounter = s.counter;
    }
  }
  // No sector passed: the scan goes back without sections, and chooseGen3Slot passes over it.
  if (!scan.dominantCounter) return scan;
  for (Gen3Sector& s : kept) {
    if (s.counter != *scan.dominantCounter) continue;
    ++scan.dominantSectorCount;
    // The first sector with an id stays and later ones are ignored, though the count above
    // includes them. dominantSectorCount can therefore exceed the number of sections.
    scan.sections.try_emplace(s.sectionId, std::move(s));
  }
  return scan;
}

std::optional<Gen3SlotScan> chooseGen3Slot(const std::vector<Gen3SlotScan>& scans) {
  const Gen3SlotScan* best = nullptr;
  // Completeness outranks age: a complete slot at counter 41 beats an incomplete one at 42. The
  // counters can be dereferenced because a scan with sections has one, and the loop skips scans
  // without.
  auto better = [](const Gen3SlotScan& a, const Gen3SlotScan& b) {  // a strictly before b
    if (a.complete() != b.complete()) return a.complete();
    if (*a.dominantCounter != *b.dominantCounter) return *a.dominantCounter > *b.dominantCounter;
    if (a.sections.size() != b.sections.size()) return a.sections.size() > b.sections.size();
    return a.dominantSectorCount > b.dominantSectorCount;
  };
  for (const Gen3SlotScan& s : scans) {
    if (s.sections.empty()) continue;
    // Only a strictly better scan replaces the best, so of two equal ones the earlier stays.
    if (!best || better(s, *best)) best = &s;
  }
  if (!best) return std::nullopt;
  return *best;
}

Gen3GameName gen3GameFromFileName(std::string_view baseName) {
  const std::string name = nameWords(baseName);
  if (hasAny(name, {"emerald"})) return {"Pokemon Emerald", "filename"};
  // Both spellings are needed: nameWords turns "Fire_Red" into "fire red" but cannot split
  // "FireRed".
  if (hasAny(name, {"firered", "fire red"})) return {"Pokemon FireRed", "filename"};
  if (hasAny(name, {"leafgreen", "leaf green"})) return {"Pokemon LeafGreen", "filename"};
  if (hasAny(name, {"ruby"})) return {"Pokemon Ruby", "filename"};
  if (hasAny(name, {"sapphire"})) return {"Pokemon Sapphire", "filename"};
  return {"Unknown Gen 3 title", "unknown"};
}

// All or nothing: records are found by their place in the joined buffer, so a missing section
// would shift everything behind it.
std::optional<std::vector<uint8_t>> joinGen3PcBuffer(const Gen3SlotScan& scan) {
  std::vector<uint8_t> pc;
  pc.reserve(kGen3PcBufferSize);
  for (unsigned id = kFirstPcSection; id <= kLastPcSection; ++id) {
    auto it = scan.sections.find(id);
    if (it == scan.sections.end()) return std::nullopt;
    pc.insert(pc.end(), it->second.data.begin(), it->second.data.begin() + gen3SectionSize(id));
  }
  return pc;
}

SaveSummary readGen3Save(std::string_view path, Bytes bytes) {
  const size_t size = bytes.size();
  SaveSummary s;
  s.fileName = baseFileName(path);
  s.fileSize = size;
  s.generation = 3;
  const Gen3GameName game = gen3GameFromFileName(s.fileName);
  s.gameName = game.gameName;
  s.gameNameSource = game.gameNameSource;
  // A 64 KB file counts as a supported size here, yet it is turned away with a warning below
  // before any sector is read.
  s.supportedSize = size == kNonstandardSize || size >= kGen3FlashSize;
  s.imageLayout = size == kGen3FlashSize   ? "standard-flash"
                  : size > kGen3FlashSize  ? "extended-standard"
                  : size == kNonstandardSize ? "nonstandard-64k"
                                             : "unsupported";
  s.trainerName = "Unknown";

  if (size == kNonstandardSize) {
    s.validity = "warning";
    s.status = "64 KB save detected. Standard Gen 3 flash saves are 128 KB, so this file is likely SRAM-patched, "
               "truncated, or emulator-specific and is not yet supported.";
    return s;
  }
  if (size < kGen3FlashSize) {
    s.validity = "invalid";
    s.status = "Unsupported save size. Lumivarrent currently expects a standard 128 KB Gen 3 flash save image.";
    return s;
  }

  // Whatever follows the first 128 KB is left out of the scan and only mentioned in the final
  // status.
  const Bytes image = bytes.first(kGen3FlashSize);
  const std::vector<Gen3SlotScan> scans{scanGen3Slot(image, 0, kGen3SlotOffsets[0]),
                                        scanGen3Slot(image, 1, kGen3SlotOffsets[1])};
  const auto chosen = chooseGen3Slot(scans);
  if (!chosen) {
    s.validity = "invalid";
    s.status = "128 KB container detected, but no valid Gen 3 save blocks passed signature and checksum validation.";
    return s;
  }

  // Without this section the name stays "Unknown" and the id keeps its default.
  if (auto it = chosen->sections.find(kTrainerSection); it != chosen->sections.end()) {
    const Bytes data = it->second.data;
    s.trainerName = decodeGen3Text(data.subspan(kTrainerName, kTrainerNameLength));
    s.trainerId = u16le(data, kTrainerId);
  }
  // One missing PC section leaves the storage unset, while trainer and party are still read.
  if (auto pc = joinGen3PcBuffer(*chosen)) s.storage = readGen3Boxes(*pc);
  if (auto it = chosen->sections.find(kPartySection); it != chosen->sections.end())
    s.party = chooseGen3Party(it->second.data.first(gen3SectionSize(kPartySection)), s.gameName);

  s.looksLikeGen3 = true;
  s.recognizedSections = static_cast<int>(chosen->sections.size());
  // Slots are numbered 1 and 2 for the reader of the summary, 0 and 1 inside.
  s.sourceSlot = chosen->slotIndex + 1;
  s.saveIndex = chosen->dominantCounter;

  if (chosen->sections.size() < static_cast<size_t>(kGen3SectionCount)) {
    s.validity = "warning";
    s.status = "Gen 3 save data detected, but only " + std::to_string(s.recognizedSections) +
               "/14 sections from the latest save block validated cleanly.";
    // Names only what was really found: with both parts the text reads "Recovered PC storage and
    // party slots from the readable sections."; with neither, the sentence is left out.
    std::vector<std::string> parts;
    if (s.storage) parts.push_back("PC storage");
    if (!s.party.empty()) parts.push_back("party slots");
    if (!parts.empty()) {
      s.status += " Recovered " + parts[0];
      if (parts.size() > 1) s.status += " and " + parts[1];
      s.status += " from the readable sections.";
    }
    return s;
  }
  s.validity = "valid";
  s.status = "Valid Gen 3 save detected.";
  if (size > kGen3FlashSize)
    s.status += " Ignored " + formatCount(size - kGen3FlashSize) + " extra byte(s) after the standard 128 KB image.";
  return s;
}

}  // namespace lumi
