// Diamond, Pearl, Platinum, HeartGold and SoulSilver: 512 KB, each of the two data blocks
// stored twice; the newer copy of each is read.
#include <algorithm>
#include <array>
#include <exception>

#include "lumivarrent/data.hpp"
#include "saves/ds_readers.hpp"
#include "saves/readers_internal.hpp"
#include "saves/record_codec.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr int kBoxes = 18;
constexpr int kSlots = 30;
constexpr size_t kPartyRecord = 236;
constexpr size_t kBoxRecord = 136;
constexpr size_t kBoxPage = 0x1000;
constexpr size_t kBoxDataOffset = 4;  // Diamond/Pearl/Platinum: records end to end from here
constexpr uint32_t kFooterMagic = 0x20060623;  // every variant's footers carry this one

const Gen4Layout kDp{"dp", 0xC100, 0x121E0, {0x0, 0x40000}, {0xC100, 0x4C100},
                     0x94, 0x98, 0x64, 0x74, 0x11EE4, false, false};
const Gen4Layout kPt{"pt", 0xCF2C, 0x121E4, {0x0, 0x40000}, {0xCF2C, 0x4CF2C},
                     0x9C, 0xA0, 0x68, 0x78, 0x11EE4, false, false};
const Gen4Layout kHgss{"hgss", 0xF628, 0x12310, {0x0, 0x40000}, {0xF700, 0x4F700},
                       0x94, 0x98, 0x64, 0x74, 0x12008, true, true};

constexpr std::array<const char*, 12> kMailNames{
    "Grass Mail", "Flame Mail", "Bubble Mail", "Bloom Mail", "Tunnel Mail", "Steel Mail",
    "Heart Mail", "Snow Mail", "Space Mail", "Air Mail", "Mosaic Mail", "Brick Mail"};

// The footer's save counter, 0xFFFFFFFF (erased) counting as -1.
int64_t counter(Bytes block, size_t fromEnd) {
  if (block.size() < fromEnd) return -1;
  uint32_t v = u32le(block, block.size() - fromEnd);
  return v == 0xFFFFFFFF ? -1 : static_cast<int64_t>(v);
}

bool partyProbe(Bytes small, size_t off) {
  if (off > small.size() || small.size() - off < kPartyRecord) return false;
  uint32_t key = u32le(small, off);
  if (key == 0xFFFFFFFF) return false;
  if (u16le(small, off + 4) != 0) return false;
  uint16_t sum = u16le(small, off + 6);
  if (sum == 0 || sum == 0xFFFF) return false;
  std::vector<uint8_t> dec = decryptRecord(small.subspan(off, kBoxRecord), kGen4Record, false);
  return recordChecksum(dec, kGen4Record) == sum;
}

struct PartyLocation {
  int count = 0;
  size_t offset = 0;
};

PartyLocation findGen4Party(Bytes small, const Gen4Layout& l) {
  auto tryPair = [&](size_t countAt, size_t dataAt) -> PartyLocation {
    int c = u8(small, countAt);
    if (c >= 1 && c <= 6 && partyProbe(small, dataAt)) return {c, dataAt};
    return {};
  };
  if (PartyLocation p = tryPair(l.partyCountOffset, l.partyDataOffset); p.count) return p;
  for (auto [c, d] : {std::pair<size_t, size_t>{0x98, 0x9C}, {0x94, 0x98}, {0x9C, 0xA0}})
    if (PartyLocation p = tryPair(c, d); p.count) return p;
  return {};
}

std::vector<PartyMon> readGen4Party(Bytes small, const Gen4Layout& l) {
  std::vector<PartyMon> party;
  PartyLocation loc = findGen4Party(small, l);
  for (int u = 0; u < loc.count; ++u)
    if (auto m = decodePartyRecord(slice(small, loc.offset + u * kPartyRecord, kPartyRecord), kGen4Record, u + 1))
      party.push_back(std::move(*m));
  return party;
}

SaveStorage readGen4Boxes(Bytes big, const Gen4Layout& l) {
  SaveStorage st;
  for (int b = 0; b < kBoxes; ++b) {
    std::string name = decodeGen4Text(slice(big, l.boxNamesOffset + b * 40, 40), 40);
    if (name.empty()) name = "Box " + std::to_string(b + 1);
    SaveBox box = ds::emptyBox(b, std::move(name), kSlots);
    for (int s = 0; s < kSlots; ++s) {
      size_t at = l.pagedBoxes ? b * kBoxPage + s * kBoxRecord : kBoxDataOffset + (b * kSlots + s) * kBoxRecord;
      decodeBoxRecordInto(box.pokemon[s], slice(big, at, kBoxRecord), kGen4Record, s + 1, b);
    }
    st.boxes.push_back(std::move(box));
  }
  return st;
}

// A party found by scanning the small block copies: consecutive records from the first hit.
std::vector<PartyMon> scanGen4Party(Bytes bytes, const Gen4Layout& l) {
  std::vector<PartyMon> party;
  for (size_t start : l.smallSlots) {
    std::vector<size_t> hits = scanForRecords(bytes, ScanMember::Gen4, start, start + l.smallBlockSize, 1);
    if (hits.empty()) continue;
    for (size_t k = 0; k < 6; ++k) {
      size_t at = hits[0] + k * kPartyRecord;
      if (at > bytes.size() || bytes.size() - at < kPartyRecord) break;
      auto m = decodePartyRecord(bytes.subspan(at, kPartyRecord), kGen4Record, static_cast<int>(k) + 1);
      if (!m) break;
      party.push_back(std::move(*m));
    }
    break;
  }
  return party;
}

bool footerAt(Bytes bytes, size_t sizeAt, uint32_t size) {
  return u32le(bytes, sizeAt) == size && u32le(bytes, sizeAt + 4) == kFooterMagic;
}

}  // namespace

std::string gen4ItemName(int id) {
  if (id >= 137 && id <= 148) return kMailNames[id - 137];
  return itemName(id);
}

const Gen4Layout& gen4Layout(std::string_view variant) {
  if (variant == "hgss") return kHgss;
  if (variant == "pt") return kPt;
  return kDp;
}

namespace {
// The footer ends in a CRC-16-CCITT of the block's data before the footer; a copy that fails
// it was cut short or damaged and loses to one that holds.
bool blockIntact(Bytes block, const Gen4Layout& l) {
  const size_t footer = l.shortFooter ? 0x10 : 0x14;
  if (block.size() < footer) return false;
  return crc16Ccitt(block.first(block.size() - footer)) == u16le(block, block.size() - 2);
}
}  // namespace

namespace {
int newerByCounter(Bytes first, Bytes second, const Gen4Layout& l) {
  if (l.shortFooter) return counter(second, 0x10) > counter(first, 0x10) ? 1 : 0;
  int64_t a1 = counter(first, 0x14), a2 = counter(first, 0x10);
  int64_t b1 = counter(second, 0x14), b2 = counter(second, 0x10);
  if (b1 != a1) return b1 > a1 ? 1 : 0;
  return b2 > a2 ? 1 : 0;
}
}  // namespace

int chooseNewerGen4Block(Bytes first, Bytes second, const Gen4Layout& l) {
  // An intact newer copy wins either way, so the older one is checked only when it is not.
  const int newer = newerByCounter(first, second, l);
  const Bytes n = newer ? second : first, o = newer ? first : second;
  if (!blockIntact(n, l) && blockIntact(o, l)) return 1 - newer;
  return newer;
}

std::optional<std::string> detectGen4Variant(Bytes bytes, std::string_view baseName) {
  if (!baseName.empty()) {
    const std::string n = nameWords(baseName);
    if (hasAny(n, {"heartgold", "soulsilver", "heart gold", "soul silver", "hgss"})) return "hgss";
    if (hasAny(n, {"platinum", " pt"})) return "pt";
    if (hasAny(n, {"diamond", "pearl"})) return "dp";
  }
  // Each variant's small block ends in a footer holding its own size, then the magic.
  for (const Gen4Layout* l : {&kHgss, &kPt, &kDp}) {
    size_t sizeAt = l->smallBlockSize - 0x0C;
    if (footerAt(bytes, sizeAt, static_cast<uint32_t>(l->smallBlockSize)) ||
        footerAt(bytes, l->smallSlots[1] + sizeAt, static_cast<uint32_t>(l->smallBlockSize)))
      return std::string(l->key);
  }
  return std::nullopt;
}

namespace {
// By its footers or checksums alone: a name cannot make a DS save out of other bytes.
bool holdsDsSave(Bytes view) { return detectGen4Variant(view, "") || gen5VariantByChecksum(view); }
}  // namespace

// An emulator file (save plus a footer ending in the emulator's tag), a 1 MB flash dump whose
// first half is a DS save, or an Action Replay file (a header, then the save): the 512 KB the
// readers understand.
std::optional<EmbeddedDsSave> findEmbeddedDsSave(Bytes bytes) {
  static constexpr std::string_view kEmulatorTag = "|-DESMUME SAVE-|";
  static constexpr size_t kActionReplayHeader = 164;
  const size_t n = bytes.size();
  if (n >= kDsSaveSize + kEmulatorTag.size() &&
      std::equal(kEmulatorTag.begin(), kEmulatorTag.end(), bytes.end() - kEmulatorTag.size()))
    return EmbeddedDsSave{bytes.first(kDsSaveSize), n - kDsSaveSize};
  if (n == 2 * kDsSaveSize && holdsDsSave(bytes.first(kDsSaveSize)))
    return EmbeddedDsSave{bytes.first(kDsSaveSize), kDsSaveSize};
  // The header's own game title is not read: the file name names the game, as for a bare save.
  if (n == kDsSaveSize + kActionReplayHeader && holdsDsSave(bytes.last(kDsSaveSize)))
    return EmbeddedDsSave{bytes.last(kDsSaveSize), kActionReplayHeader};
  return std::nullopt;
}

std::string gen4GameFromFileName(std::string_view baseName, std::string_view variant) {
  const std::string n = nameWords(baseName);
  if (hasAny(n, {"diamond"})) return "Pokemon Diamond";
  if (hasAny(n, {"pearl"})) return "Pokemon Pearl";
  if (hasAny(n, {"platinum"})) return "Pokemon Platinum";
  if (hasAny(n, {"heartgold", "heart gold"})) return "Pokemon HeartGold";
  if (hasAny(n, {"soulsilver", "soul silver"})) return "Pokemon SoulSilver";
  if (variant == "pt") return "Pokemon Platinum";
  if (variant == "hgss") return "Pokemon HeartGold/SoulSilver";
  return "Pokemon Diamond/Pearl";
}

SaveSummary readGen4Save(std::string_view path, Bytes bytes) {
  SaveSummary s = ds::baseSummary(path, bytes, 4);
  std::string variant = detectGen4Variant(bytes, s.fileName).value_or("dp");
  const Gen4Layout& l = gen4Layout(variant);
  s.gameName = gen4GameFromFileName(s.fileName, variant);

  Bytes small0 = slice(bytes, l.smallSlots[0], l.smallBlockSize);
  Bytes small1 = slice(bytes, l.smallSlots[1], l.smallBlockSize);
  Bytes big0 = slice(bytes, l.bigSlots[0], l.bigBlockSize);
  Bytes big1 = slice(bytes, l.bigSlots[1], l.bigBlockSize);
  Bytes small = chooseNewerGen4Block(small0, small1, l) ? small1 : small0;
  Bytes big = chooseNewerGen4Block(big0, big1, l) ? big1 : big0;

  std::string name = decodeGen4Text(slice(small, l.trainerNameOffset, 16), 16);
  s.trainerName = name.empty() ? "Unknown" : name;
  s.trainerId = u16le(small, l.trainerIdOffset);

  std::string notes;
  try {
    s.party = readGen4Party(small, l);
  } catch (const std::exception& e) {
    s.party.clear();
    notes += std::string(" Party parse failed (") + e.what() + ").";
  }
  try {
    s.storage = readGen4Boxes(big, l);
  } catch (const std::exception& e) {
    s.storage.reset();
    notes += std::string(" Storage parse failed (") + e.what() + ").";
  }
  if (s.party.empty()) s.party = scanGen4Party(bytes, l);
  ds::settle(s, notes, " save recognized but no Pokémon decoded yet.");
  return s;
}

}  // namespace lumi
