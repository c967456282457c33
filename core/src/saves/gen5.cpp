// Black, White, Black 2 and White 2: 512 KB, read at fixed offsets.
#include <array>
#include <exception>

#include "saves/ds_readers.hpp"
#include "saves/readers_internal.hpp"
#include "saves/record_codec.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr int kBoxes = 24;
constexpr int kSlots = 30;
constexpr size_t kBoxRecord = 136;
constexpr size_t kPartyRecord = 220;
constexpr size_t kTrainerNameOffset = 0x19404;
constexpr size_t kTrainerIdOffset = 0x19414;
// Both layouts keep the party here (a backup copy lies further on).
constexpr size_t kPartyCountOffset = 0x18E04;
constexpr size_t kPartyDataOffset = 0x18E08;
constexpr size_t kBoxDataOffset = 0x400;
constexpr size_t kBoxStride = 0x1000;
constexpr size_t kBoxNamesOffset = 0x04;
constexpr size_t kBoxNameBytes = 40;

// A block the game checksums, whose CRC tells the two layouts apart.
struct CheckedBlock {
  const char* variant;
  size_t offset, length, crcAt;
};
constexpr CheckedBlock kB2w2Block{"b2w2", 0x25F00, 0x94, 0x25FA2};
constexpr CheckedBlock kBwBlock{"bw", 0x23F00, 0x8C, 0x23F9A};

bool blockChecks(Bytes bytes, const CheckedBlock& c) {
  if (c.crcAt + 2 > bytes.size()) return false;
  return crc16Ccitt(bytes.subspan(c.offset, c.length)) == u16le(bytes, c.crcAt);
}

int gen5PartyScore(Bytes bytes) {
  int score = u8(bytes, kPartyCountOffset) != 0 ? 5 : 0;
  for (size_t k = 0; k < 6; ++k) {
    size_t at = kPartyDataOffset + k * kPartyRecord;
    if (at + kBoxRecord > bytes.size()) break;
    uint16_t sum = u16le(bytes, at + 6);
    if (sum == 0 || sum == 0xFFFF) continue;
    std::vector<uint8_t> dec = decryptRecord(bytes.subspan(at, kBoxRecord), kGen5Record, false);
    if (recordChecksum(dec, kGen5Record) == sum) score += 10;
  }
  return score;
}

std::vector<PartyMon> readGen5Party(Bytes bytes) {
  std::vector<PartyMon> party;
  int count = u8(bytes, kPartyCountOffset);
  if (count > 6) count = 6;
  for (int k = 0; k < count; ++k)
    if (auto m = decodePartyRecord(slice(bytes, kPartyDataOffset + k * kPartyRecord, kPartyRecord), kGen5Record, k + 1))
      party.push_back(std::move(*m));
  return party;
}

SaveStorage readGen5Boxes(Bytes bytes) {
  SaveStorage st;
  for (int b = 0; b < kBoxes; ++b) {
    std::string name = decodeGen5Text(slice(bytes, kBoxNamesOffset + b * kBoxNameBytes, kBoxNameBytes), kBoxNameBytes);
    if (name.empty()) name = "Box " + std::to_string(b + 1);
    SaveBox box = ds::emptyBox(b, std::move(name), kSlots);
    for (int s = 0; s < kSlots; ++s)
      decodeBoxRecordInto(box.pokemon[s], slice(bytes, kBoxDataOffset + b * kBoxStride + s * kBoxRecord, kBoxRecord),
                          kGen5Record, s + 1, b);
    st.boxes.push_back(std::move(box));
  }
  return st;
}

}  // namespace

// Sixteen bytes per step (slicing): row k maps a byte to its CRC followed by k zero bytes, so
// the sixteen lookups of a step are independent. The generation-4 reader checks blocks of up
// to 74 KB with it. The rows are built at compile time.
constexpr size_t kCrcSlice = 16;
constexpr std::array<std::array<uint16_t, 256>, kCrcSlice> kCrcRows = [] {
  std::array<std::array<uint16_t, 256>, kCrcSlice> t{};
  for (unsigned n = 0; n < 256; ++n) {
    uint16_t crc = static_cast<uint16_t>(n << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    t[0][n] = crc;
  }
  for (size_t k = 1; k < kCrcSlice; ++k)
    for (unsigned n = 0; n < 256; ++n)
      t[k][n] = static_cast<uint16_t>((t[k - 1][n] << 8) ^ t[0][t[k - 1][n] >> 8]);
  return t;
}();

uint16_t crc16Ccitt(Bytes bytes) {
  const auto& t = kCrcRows;
  uint16_t crc = 0xFFFF;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= kCrcSlice; n -= kCrcSlice, p += kCrcSlice) {
#if defined(__wasm__)
    // The engine keeps the order of the xors as written: the fourteen lookups that do not
    // depend on the running CRC are joined first, so that only two wait for it (a third
    // faster there; natively the compiler's own order is faster still).
    uint32_t rest = t[13][p[2]];
    for (size_t k = 3; k < kCrcSlice; ++k) rest ^= t[kCrcSlice - 1 - k][p[k]];
    crc = static_cast<uint16_t>(t[15][p[0] ^ (crc >> 8)] ^ t[14][p[1] ^ (crc & 0xFF)] ^ rest);
#else
    uint32_t x = t[15][p[0] ^ (crc >> 8)] ^ t[14][p[1] ^ (crc & 0xFF)];
    for (size_t k = 2; k < kCrcSlice; ++k) x ^= t[kCrcSlice - 1 - k][p[k]];
    crc = static_cast<uint16_t>(x);
#endif
  }
  for (; n > 0; --n, ++p) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *p]);
  return crc;
}

std::optional<std::string> gen5VariantByChecksum(Bytes bytes) {
  if (blockChecks(bytes, kB2w2Block)) return std::string(kB2w2Block.variant);
  if (blockChecks(bytes, kBwBlock)) return std::string(kBwBlock.variant);
  return std::nullopt;
}

namespace {
// Catalogue names of the cartridge images put the sequel's number after "Version"
// ("Pokemon - White Version 2 (USA, Europe)"), so those words count as the number's own.
bool namesBlack2(std::string_view n) { return hasAny(n, {"black 2", "black2", "black version 2"}); }
bool namesWhite2(std::string_view n) { return hasAny(n, {"white 2", "white2", "white version 2"}); }
}  // namespace

std::string guessGen5Variant(Bytes bytes, std::string_view baseName) {
  const std::string n = nameWords(baseName);
  if (namesBlack2(n) || namesWhite2(n) || hasAny(n, {"b2w2"})) return "b2w2";
  if (hasAny(n, {"black", "white"})) return "bw";
  if (auto v = gen5VariantByChecksum(bytes)) return *v;
  // Both layouts share the party offsets, so the scores tie and Black/White stays.
  return gen5PartyScore(bytes) > gen5PartyScore(bytes) ? "b2w2" : "bw";
}

std::string gen5GameFromFileName(std::string_view baseName, std::string_view variant) {
  const std::string n = nameWords(baseName);
  if (namesBlack2(n)) return "Pokemon Black 2";
  if (namesWhite2(n)) return "Pokemon White 2";
  if (hasAny(n, {"black"})) return "Pokemon Black";
  if (hasAny(n, {"white"})) return "Pokemon White";
  if (variant == "b2w2") return "Pokemon Black 2 / White 2";
  return "Pokemon Black / White";
}

std::optional<std::string> scanGen5TrainerName(Bytes bytes, size_t start, size_t end) {
  std::optional<std::string> best;
  size_t bestLen = 0;
  if (bytes.size() < 26) return best;
  size_t last = std::min(end, bytes.size() - 26);
  for (size_t u = start + (start & 1); u <= last; u += 2) {
    size_t len = 0;
    bool ok = true;
    while (len < 12) {
      uint16_t unit = u16le(bytes, u + 2 * len);
      if (unit == 0x0000 || unit == 0xFFFF) break;
      if (!isGen4TextUnit(unit)) { ok = false; break; }
      ++len;
    }
    if (!ok || len < 3 || len <= bestLen) continue;
    uint16_t after = u16le(bytes, u + 2 * len);
    if (after != 0x0000 && after != 0xFFFF) continue;
    bestLen = len;
    best = decodeGen4Text(bytes.subspan(u, 2 * len), 2 * len);
  }
  return best;
}

SaveSummary readGen5Save(std::string_view path, Bytes bytes) {
  SaveSummary s = ds::baseSummary(path, bytes, 5);
  std::string variant = guessGen5Variant(bytes, s.fileName);
  s.gameName = gen5GameFromFileName(s.fileName, variant);

  std::string notes;
  try {
    s.party = readGen5Party(bytes);
  } catch (const std::exception& e) {
    s.party.clear();
    notes += std::string(" Party parse failed (") + e.what() + ").";
  }
  try {
    s.storage = readGen5Boxes(bytes);
  } catch (const std::exception& e) {
    s.storage.reset();
    notes += std::string(" Storage parse failed (") + e.what() + ").";
  }
  if (s.party.empty()) s.party = ds::scanParty(bytes, ScanMember::Gen5, kGen5Record);

  std::string name = decodeGen5Text(slice(bytes, kTrainerNameOffset, 16), 16);
  if (name.empty()) name = scanGen5TrainerName(bytes, 0, bytes.size()).value_or("");
  s.trainerName = name.empty() ? "Unknown" : name;
  s.trainerId = u16le(bytes, kTrainerIdOffset);
  ds::settle(s, notes, " save recognized but no Pokémon decoded yet.");
  return s;
}

}  // namespace lumi
