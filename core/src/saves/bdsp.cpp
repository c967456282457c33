// Brilliant Diamond/Shining Pearl: plain memory images. Saves of the known sizes are read at the
// game's fixed layout; anything else (or a layout where nothing decodes) by scanning for
// enciphered records and grouping them into evenly spaced runs.
#include <algorithm>
#include <array>
#include <exception>

#include "saves/block_orders.hpp"
#include "saves/switch_readers.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr std::array<uint64_t, 4> kFixedLayoutSizes{956456, 973856, 978316, 979108};
constexpr size_t kPartyOffset = 0x14098;
constexpr size_t kPartyCountOffset = 0x148A8;
constexpr size_t kBoxOffset = 0x14EF4;
constexpr size_t kTrainerNameOffset = 0x79BB4;
constexpr size_t kTrainerIdOffset = 0x79BD0;
constexpr size_t kTrainerNameBytes = 26;
constexpr int kFixedBoxes = 40;
constexpr int kMaxScanBoxes = 40;
constexpr size_t kMaxPartySize = 6;
constexpr size_t kBlockSize = 80;
constexpr size_t kMaxMultiple = 8;

constexpr uint32_t kMul = 0x41C64E6D, kAdd = 0x6073;

// The keystream state after k steps is a*s + c; the species word needs one of four such jumps,
// so a probe rejects most offsets without deciphering the record.
struct Jump {
  uint32_t a, c;
};
// Composes k generator steps into one multiply and add, modulo 2^32 through unsigned wrap. Two
// steps give a = kMul * kMul and c = kAdd * kMul + kAdd.
constexpr Jump jumpOf(unsigned steps) {
  uint32_t a = 1, c = 0;
  for (unsigned i = 0; i < steps; ++i) {
    a = a * kMul;
    c = c * kMul + kAdd;
  }
  return {a, c};
}
// A block holds 80 / 2 = 40 words and the first word uses the state after one step, so the block
// at position p starts at step 40 * p + 1. The order must follow the stored position.
constexpr std::array<Jump, 4> kSpeciesJump{jumpOf(1), jumpOf(41), jumpOf(81), jumpOf(121)};

// Runs the cheapest tests first, as the scan calls this at nearly every fourth byte; only a
// plausible species pays for the full checksum.
bool probe(const uint8_t* p) {
  const uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  if (key == 0xFFFFFFFF) return false;
  const uint16_t check = static_cast<uint16_t>(p[6] | (p[7] << 8));
  if (check == 0 || check == 0xFFFF) return false;
  // The species is the first word of block type 0. With order value 6 the row is {1, 0, 2, 3}, so
  // that block sits at position 1, byte 88, and needs the 41-step jump. Values 24 to 31 wrap to
  // rows 0 to 7.
  const int pos = blockPosition(((key >> 13) & 31) % 24, 0);
  const size_t at = 8 + static_cast<size_t>(pos) * kBlockSize;
  const Jump j = kSpeciesJump[pos];
  const uint16_t species =
      static_cast<uint16_t>((p[at] | (p[at + 1] << 8)) ^ ((j.a * key + j.c) >> 16));
  if (species == 0 || species > 1025) return false;
  // The checksum adds all deciphered words modulo 65536. Addition ignores order, so the blocks
  // need no unshuffling here.
  uint32_t state = key;
  uint16_t sum = 0;
  for (size_t w = 8; w < kBdspRecordSize; w += 2) {
    state = state * kMul + kAdd;
    sum = static_cast<uint16_t>(sum + ((p[w] | (p[w + 1] << 8)) ^ (state >> 16)));
  }
  return sum == check;
}

// Allowing several strides lets a run continue across empty slots. With stride 100 and maxMultiple
// 8, a gap of 300 passes, while 0, 350 and 900 fail.
bool isMultiple(size_t gap, size_t stride, size_t maxMultiple) {
  return gap >= stride && gap <= stride * maxMultiple && gap % stride == 0;
}

struct Found {
  std::optional<SaveStorage> storage;
  std::vector<PartyMon> party;
  SwitchTrainer trainer;
};

// Trainer id of a record known to decode: the u16 at 0x0C of the deciphered, ordered record.
std::optional<uint32_t> recordTrainerId(Bytes record) {
  if (record.size() < kBdspRecordSize) return std::nullopt;
  auto dec = decryptRecord(record.first(kBdspRecordSize), kSwitch328Record, false);
  auto plain = unshuffleBlocks(dec, u32le(record, 0), kBlockSize);
  // An id of 0 counts as no id.
  if (uint16_t id = u16le(plain, 0x0C)) return id;
  return std::nullopt;
}

Found readFixedLayout(Bytes bytes) {
  Found f;
  // Box slots in this layout are spaced by the party record size, not the shorter stored size.
  f.storage = readSwitchBoxes(slice(bytes, kBoxOffset, kFixedBoxes * kSlotsPerBox * kBdspPartyRecordSize),
                              kSwitch328Record, kBdspPartyRecordSize, kFixedBoxes, nullptr);
  const uint8_t count = u8(bytes, kPartyCountOffset);
  // The count byte bounds the party: slots past it may hold stale records.
  auto partyBytes =
      slice(bytes, kPartyOffset, std::min<size_t>(count, kMaxPartySize) * kBdspPartyRecordSize);
  f.party = readSwitchPartySlots(partyBytes, kSwitch328Record, nullptr);
  std::string name = decodeUtf16Text(slice(bytes, kTrainerNameOffset, kTrainerNameBytes), kTrainerNameBytes);
  // The id is taken only along with a name; otherwise the trainer keeps its defaults, which
  // readBdspSave checks for.
  if (!name.empty()) {
    f.trainer.name = std::move(name);
    if (uint16_t id = u16le(bytes, kTrainerIdOffset)) f.trainer.id = id;
  }
  return f;
}

// Takes the longest run of records as the boxes and a later, short run as the party. Sets note
// only when nothing is found, and then leaves storage empty.
Found readByScan(Bytes bytes, std::string& note) {
  Found f;
  const auto clusters = clusterByStride(scanBdspRecords(bytes), {kBdspRecordSize, kBdspPartyRecordSize},
                                        kMaxMultiple);
  if (clusters.empty()) {
    note = " No PB8 entries found in save.";
    return f;
  }
  const auto& boxRun = clusters.front().offsets;
  // Slots are filled by rank in the run, not by file position, so gaps left by empty slots close
  // up.
  const size_t used = std::min<size_t>(boxRun.size(), kMaxScanBoxes * kSlotsPerBox);
  SaveStorage s;
  const int boxes = static_cast<int>((used + kSlotsPerBox - 1) / kSlotsPerBox);
  for (int b = 0; b < boxes; ++b) {
    SaveBox box = emptySwitchBox(b);
    for (int i = 0; i < kSlotsPerBox; ++i) {
      const size_t k = static_cast<size_t>(b * kSlotsPerBox + i);
      if (k >= used) break;
      decodeBoxRecordInto(box.pokemon[i], slice(bytes, boxRun[k], kBdspRecordSize), kSwitch328Record, i + 1, b);
    }
    s.boxes.push_back(std::move(box));
  }
  f.storage = std::move(s);

  // Clusters come longest first, so this picks the largest remaining run that fits a party. The
  // break stops there even if none of its records decode.
  for (size_t c = 1; c < clusters.size(); ++c) {
    const auto& run = clusters[c].offsets;
    if (run.empty() || run.size() > kMaxPartySize) continue;
    for (size_t i = 0; i < run.size(); ++i) {
      auto mon = decodePartyRecord(slice(bytes, run[i], kBdspPartyRecordSize), kSwitch328Record,
                                   static_cast<int>(i + 1));
      if (mon) f.party.push_back(std::move(*mon));
    }
    break;
  }

  // Every cluster starts with one offset, so there is at least one box and boxRun.front() is
  // valid.
  if (const auto& first = f.storage->boxes.front().pokemon.front()) {
    f.trainer.name = first->otName;
    f.trainer.id = recordTrainerId(slice(bytes, boxRun.front(), kBdspRecordSize));
  }
  return f;
}

}  // namespace

// Returns ascending offsets that never overlap, because a hit skips its whole record.
// clusterByStride needs that order for its unsigned gaps.
std::vector<size_t> scanBdspRecords(Bytes bytes) {
  std::vector<size_t> hits;
  const size_t n = bytes.size();
  size_t o = 0;
  while (o + kBdspRecordSize <= n) {
    if (probe(bytes.data() + o)) {
      hits.push_back(o);
      o += kBdspRecordSize;
    } else {
      o += 4;
    }
  }
  return hits;
}

// Each offset joins the first cluster it fits, or opens one. With stride 100, offsets 0, 100 and
// 300 form one run, and 350 starts another because its gap is 50.
std::vector<StrideCluster> clusterByStride(const std::vector<size_t>& offsets,
                                           const std::vector<size_t>& strides, size_t maxMultiple) {
  std::vector<StrideCluster> clusters;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const size_t u = offsets[i];
    bool joined = false;
    for (StrideCluster& c : clusters) {
      if (u > c.last && isMultiple(u - c.last, c.stride, maxMultiple)) {
        c.offsets.push_back(u);
        c.last = u;
        joined = true;
        break;
      }
    }
    if (joined) continue;
    StrideCluster c;
    c.stride = strides.empty() ? kBdspRecordSize : strides.front();
    // Tries the next four offsets, nearest first, so one stray hit does not hide the real stride.
    // Without a match the first stride stays.
    for (size_t j = i + 1; j < offsets.size() && j <= i + 4; ++j) {
      const size_t gap = offsets[j] - u;
      auto hit = std::find_if(strides.begin(), strides.end(),
                              [&](size_t s) { return isMultiple(gap, s, maxMultiple); });
      if (hit != strides.end()) {
        c.stride = *hit;
        break;
      }
    }
    c.offsets.push_back(u);
    c.last = u;
    clusters.push_back(std::move(c));
  }
  // Stability keeps runs of equal length in order of their first offset.
  std::stable_sort(clusters.begin(), clusters.end(), [](const StrideCluster& a, const StrideCluster& b) {
    return a.offsets.size() > b.offsets.size();
  });
  return clusters;
}

SaveSummary readBdspSave(Bytes bytes, SaveSummary s) {
  std::string note;
  // An exception in the fixed read also skips the scan; the summary is still finished, with the
  // error as its note.
  try {
    Found f;
    bool fixed = false;
    if (std::find(kFixedLayoutSizes.begin(), kFixedLayoutSizes.end(), bytes.size()) !=
        kFixedLayoutSizes.end()) {
      f = readFixedLayout(bytes);
      fixed = countBoxCreatures(f.storage) + f.party.size() > 0;
      if (fixed && f.trainer.name == "Unknown") {
        // No stored name: the first boxed creature's trainer, as for a scanned save.
        for (const SaveBox& b : f.storage->boxes)
          for (const auto& m : b.pokemon)
            if (m && f.trainer.name == "Unknown") f.trainer.name = m->otName;
      }
    }
    // Replaces the whole result, so a trainer name from a fixed read without creatures is dropped
    // too.
    if (!fixed) f = readByScan(bytes, note);
    s.trainerName = f.trainer.name;
    s.trainerId = f.trainer.id;
    s.storage = std::move(f.storage);
    s.party = std::move(f.party);
  } catch (const std::exception& e) {
    note = std::string(" Decode error: ") + e.what();
  }
  finishSwitchSummary(s, note, false);
  return s;
}

}  // namespace lumi
