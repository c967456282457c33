/*
 * Builds synthetic save images for generations 4 to 7, along with the monster records that go in
 * them. A record starts as plain fields, is laid out by plainRecord and then checksummed, shuffled
 * and encrypted by encodeRecord; the writers' setters copy the finished bytes to fixed offsets in
 * an image. Generation 4 images hold two copies of a small and a big block, and a block must be
 * sealed after its last content change for its checksum to match. The wrappers at the end put
 * foreign bytes before or after a finished save.
 */
#include "writers/ds_writers.hpp"

#include <algorithm>

#include "saves/block_orders.hpp"

namespace lumi::dstest {

// Little-endian, low 16 bits of v. A write that does not fit is dropped whole, which plainRecord
// relies on for fields that lie past the end of a stored record.
void put16(Image& img, size_t at, uint32_t v) {
  if (at + 2 > img.size()) return;
  img[at] = static_cast<uint8_t>(v);
  img[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Each half has its own bounds check, so with just two bytes left the low half is written and the
// high half dropped.
void put32(Image& img, size_t at, uint32_t v) {
  put16(img, at, v & 0xFFFF);
  put16(img, at + 2, v >> 16);
}

void putUnits(Image& img, size_t at, const Units& units) {
  for (size_t i = 0; i < units.size(); ++i) put16(img, at + 2 * i, units[i]);
}

// Maps through the generation 4 character codes: "Ab1" gives 0x012B, 0x0146, 0x0122. A character
// outside letters, digits and space is skipped, so the result can be shorter than the input.
Units gen4Units(std::string_view ascii) {
  Units u;
  for (char c : ascii) {
    if (c == ' ') u.push_back(0x01DE);
    else if (c >= '0' && c <= '9') u.push_back(static_cast<uint16_t>(0x0121 + (c - '0')));
    else if (c >= 'A' && c <= 'Z') u.push_back(static_cast<uint16_t>(0x012B + (c - 'A')));
    else if (c >= 'a' && c <= 'z') u.push_back(static_cast<uint16_t>(0x0145 + (c - 'a')));
  }
  return u;
}

Units asciiUnits(std::string_view ascii) {
  Units u;
  // The cast to uint8_t keeps a char of 0x80 or above from being sign-extended into a unit such as
  // 0xFF80.
  for (char c : ascii) u.push_back(static_cast<uint8_t>(c));
  return u;
}

Units nameUnits(const RecordFormat& fmt, std::string_view ascii) {
  return fmt.kind == RecordKind::Gen4 ? gen4Units(ascii) : asciiUnits(ascii);
}

namespace {

// Byte offsets into a decrypted, unshuffled record; -1 marks a field the layout does not have, and
// plainRecord tests for it before writing. The initializers in offsetsOf are positional, so a
// reordered member needs every list there reordered too.
struct Offsets {
  int abilityId, abilityNumber, pid, nature, friendship, ev, moves, pp, iv;
  int nick, nickBytes, ot, otBytes, handler;
  int status, level, curHp, maxHp, stats;
};

Offsets offsetsOf(RecordKind k) {
  switch (k) {
    case RecordKind::Gen4:
    case RecordKind::Gen5:
      return {0x15, -1, -1, 0x41, 0x14, 0x18, 0x28, 0x30, 0x38, 0x48, 22, 0x68, 16, -1,
              0x88, 0x8C, 0x8E, 0x90, 0x92};
    case RecordKind::Gen6:
    case RecordKind::Gen7:
      return {0x14, 0x15, 0x18, 0x1C, 0xCA, 0x1E, 0x5A, 0x62, 0x74, 0x40, 26, 0xB0, 26, 0x78,
              0xE8, 0xEC, 0xF0, 0xF2, 0xF4};
    case RecordKind::Switch328:
      return {0x14, 0x16, 0x1C, 0x20, 0x112, 0x26, 0x72, 0x7A, 0x8C, 0x58, 26, 0xF8, 26, 0xA8,
              -1, 0x148, 0x8A, 0x14A, 0x14C};
    // Leaves the switch for the return below it, which also gives the function a value on every
    // path.
    case RecordKind::Switch360:
      break;
  }
  return {0x14, 0x16, 0x1C, 0x20, 0x12A, 0x26, 0x54, 0x5C, 0x94, 0x60, 26, 0x110, 26, 0xB8,
          -1, 0x168, 0x92, 0x16A, 0x16C};
}

// The terminator is written only if a unit is left over: in a 22-byte field a 10-unit name gets
// one, an 11-unit name fills the field without it. Bytes after the terminator keep their old
// values.
void putName(Image& img, size_t at, size_t bytes, const Units& units, uint16_t terminator) {
  size_t n = std::min(units.size(), bytes / 2);
  for (size_t i = 0; i < n; ++i) put16(img, at + 2 * i, units[i]);
  if (n < bytes / 2) put16(img, at + 2 * n, terminator);
}

}  // namespace

// Writes the fields in clear and in unshuffled order, leaving the checksum at offset 6 zero for
// encodeRecord to fill. With party set the record has the longer party size, but level, stats and
// maximum HP stay zero unless writeTail is also set.
Image plainRecord(const RecordFormat& fmt, const MonFields& m, bool party) {
  const bool old = fmt.kind == RecordKind::Gen4 || fmt.kind == RecordKind::Gen5;
  Offsets o = offsetsOf(fmt.kind);
  Image r(party ? fmt.partySize : fmt.storedSize, 0);
  put32(r, 0, m.key);
  put16(r, 0x08, m.species);
  put16(r, 0x0A, m.heldItem);
  put16(r, 0x0C, m.trainerId);
  put16(r, 0x0E, m.secretId);
  put32(r, 0x10, m.experience);
  if (o.friendship >= 0) r[o.friendship] = static_cast<uint8_t>(m.friendship);
  // The Switch layouts have two bytes free before the ability number at 0x16. In the Gen6 and Gen7
  // layout the number follows at 0x15, so the ability gets a single byte.
  if (fmt.kind == RecordKind::Switch328 || fmt.kind == RecordKind::Switch360) put16(r, o.abilityId, m.abilityId);
  else r[o.abilityId] = static_cast<uint8_t>(m.abilityId);
  if (o.abilityNumber >= 0) r[o.abilityNumber] = static_cast<uint8_t>(m.abilityNumber);
  if (o.pid >= 0) put32(r, o.pid, m.personality);
  if (fmt.kind != RecordKind::Gen4) r[o.nature] = static_cast<uint8_t>(m.nature);
  for (int i = 0; i < 6; ++i) r[o.ev + i] = m.evs[i];
  for (int i = 0; i < 4; ++i) {
    put16(r, o.moves + 2 * i, m.moves[i]);
    r[o.pp + i] = m.pp[i];
  }
  put32(r, o.iv, m.ivWord);
  // Generations 4 and 5 end a name with 0xFFFF, the later formats with zero.
  uint16_t term = old ? 0xFFFF : 0x0000;
  putName(r, o.nick, o.nickBytes, m.nickname, term);
  putName(r, o.ot, o.otBytes, m.otName, term);
  if (o.handler >= 0) putName(r, o.handler, 26, m.handlerName, term);
  if (fmt.kind == RecordKind::Gen5) {
    r[0x42] = static_cast<uint8_t>(m.flags42);
    r[0x5F] = static_cast<uint8_t>(m.origin);
  }
  put16(r, o.curHp, m.currentHp);  // Switch formats keep it in the stored part
  if (party && m.writeTail) {
    if (o.status >= 0) r[o.status] = static_cast<uint8_t>(m.status);
    r[o.level] = static_cast<uint8_t>(m.level);
    put16(r, o.maxHp, m.maxHp);
    for (int i = 0; i < 5; ++i) put16(r, o.stats + 2 * i, m.stats[i]);
  }
  return r;
}

// Takes the record by value, so the caller's plain copy stays unchanged. The first eight bytes are
// neither shuffled nor encrypted, because a reader needs the key and checksum in them to undo the
// rest.
Image encodeRecord(Image p, const RecordFormat& fmt) {
  const bool old = fmt.kind == RecordKind::Gen4 || fmt.kind == RecordKind::Gen5;
  const size_t bs = fmt.blockSize, stored = fmt.storedSize;
  uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  uint16_t sum = 0;
  // The sum has to be taken over plain data, before crypt runs; it also seeds the cipher for
  // generations 4 and 5.
  for (size_t o = 8; o + 1 < stored; o += 2) sum = static_cast<uint16_t>(sum + (p[o] | (p[o + 1] << 8)));
  put16(p, 6, sum);
  Image out = p;
  // Five key bits give 0 to 31, and the modulo folds 24 to 31 back onto 0 to 7. A key of
  // 0x00032000 gives 25, so order 1 is used.
  const auto& order = blockOrderTable[((key >> 13) & 31) % 24];
  for (size_t u = 0; u < 4; ++u)
    std::copy_n(p.begin() + 8 + order[u] * bs, bs, out.begin() + 8 + u * bs);
  // The generator steps before each 16-bit word and its upper half is the mask. As this is an xor,
  // running it again with the same seed restores the data.
  auto crypt = [&](uint32_t seed, size_t from, size_t to) {
    uint32_t state = seed;
    for (size_t o = from; o + 1 < to; o += 2) {
      state = state * 0x41C64E6D + 0x6073;
      uint16_t k = static_cast<uint16_t>(state >> 16);
      out[o] ^= static_cast<uint8_t>(k);
      out[o + 1] ^= static_cast<uint8_t>(k >> 8);
    }
  };
  crypt(old ? sum : key, 8, stored);
  // The party tail is a separate stream that starts afresh from the key in every format, even
  // where the body used the checksum. A stored-size record has no tail and skips this.
  if (out.size() >= fmt.partySize) crypt(key, stored, fmt.partySize);
  return out;
}

// Fields not set here keep the MonFields defaults. The names are already encoded for fmt, so the
// result should go to plainRecord with the same format.
MonFields mon(const RecordFormat& fmt, int species, std::string_view nick, std::string_view ot) {
  MonFields m;
  m.species = species;
  m.nickname = nameUnits(fmt, nick);
  m.otName = nameUnits(fmt, ot);
  return m;
}

// ---- generation 4 ----
Gen4Writer::Gen4Writer(std::string_view v, bool footers) : img(524288, 0), variant(v) {
  if (variant == "hgss") {
    smallSize = 0xF628; bigSize = 0x12310; big[0] = 0xF700;
  } else if (variant == "pt") {
    smallSize = 0xCF2C; bigSize = 0x121E4; big[0] = 0xCF2C;
  } else {
    smallSize = 0xC100; bigSize = 0x121E0; big[0] = 0xC100;
  }
  // The second copy of each block lies 0x40000 after the first.
  small[0] = 0; small[1] = 0x40000; big[1] = big[0] + 0x40000;
  if (footers) {
    for (int c = 0; c < 2; ++c) {
      writeFooter(false, c);
      writeFooter(true, c);
      // Copy 0 gets the higher counter, 2 against 1. No checksum is written here; that is left to
      // seal.
      setCounters(false, c, c == 0 ? 2 : 1, 0);
      setCounters(true, c, c == 0 ? 2 : 1, 0);
    }
  }
}

void Gen4Writer::writeFooter(bool bigBlock, int copy) {
  size_t start = bigBlock ? big[copy] : small[copy], size = bigBlock ? bigSize : smallSize;
  put32(img, start + size - 0x0C, static_cast<uint32_t>(size));
  put32(img, start + size - 0x08, 0x20060623);
}

// CRC-16 with polynomial 0x1021 and start value 0xFFFF, over the block without its footer, stored
// in the last two bytes. Counters lie in the footer, so setCounters may follow without a new seal,
// while a changed name, party or box needs one.
void Gen4Writer::seal(bool bigBlock, int copy) {
  size_t start = bigBlock ? big[copy] : small[copy], size = bigBlock ? bigSize : smallSize;
  size_t footer = variant == "hgss" ? 0x10 : 0x14;
  uint16_t crc = 0xFFFF;
  for (size_t i = start; i < start + size - footer; ++i) {
    crc ^= static_cast<uint16_t>(img[i] << 8);
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  put16(img, start + size - 2, crc);
}

// hgss has a single counter, so second is ignored there.
void Gen4Writer::setCounters(bool bigBlock, int copy, uint32_t first, uint32_t second) {
  size_t end = (bigBlock ? big[copy] + bigSize : small[copy] + smallSize);
  if (variant == "hgss") {
    put32(img, end - 0x10, first);
  } else {
    put32(img, end - 0x14, first);
    put32(img, end - 0x10, second);
  }
}

// Name and id are 16 bytes apart, so seven characters and the terminator just fit. The change is
// in the small block of the given copy.
void Gen4Writer::setTrainer(std::string_view name, uint16_t id, int copy) {
  size_t nameAt = variant == "pt" ? 0x68 : 0x64, idAt = variant == "pt" ? 0x78 : 0x74;
  Units u = gen4Units(name);
  u.push_back(0xFFFF);
  putUnits(img, small[copy] + nameAt, u);
  put16(img, small[copy] + idAt, id);
}

// Offsets count from the start of the small block. Slots are 236 bytes apart and each record is
// copied at its full length without a bounds check.
void Gen4Writer::setPartyAt(size_t countAt, size_t dataAt, const std::vector<Image>& recs, int copy) {
  img[small[copy] + countAt] = static_cast<uint8_t>(recs.size());
  for (size_t i = 0; i < recs.size(); ++i)
    std::copy(recs[i].begin(), recs[i].end(), img.begin() + small[copy] + dataAt + i * 236);
}

void Gen4Writer::setParty(const std::vector<Image>& recs, int copy, int countOverride) {
  bool pt = variant == "pt";
  setPartyAt(pt ? 0x9C : 0x94, pt ? 0xA0 : 0x98, recs, copy);
  // Changes the count byte alone, so a test can declare more or fewer members than were written; a
  // negative value keeps the real count.
  if (countOverride >= 0) img[small[copy] + (pt ? 0x9C : 0x94)] = static_cast<uint8_t>(countOverride);
}

void Gen4Writer::setBox(int box, int slot, const Image& rec, int copy) {
  // hgss starts each box on a 0x1000 boundary, 16 bytes more than 30 * 136; the others pack the
  // boxes after four bytes. Box 1, slot 2 is at 4368 in hgss and at 4 + 32 * 136 = 4356 otherwise.
  size_t at = variant == "hgss" ? box * 0x1000 + slot * 136 : 4 + (box * 30 + slot) * 136;
  std::copy(rec.begin(), rec.begin() + 136, img.begin() + big[copy] + at);
}

void Gen4Writer::setBoxName(int box, const Units& units, int copy) {
  size_t at = big[copy] + (variant == "hgss" ? 0x12008 : 0x11EE4) + box * 40;
  // Clears the field first, since putName would leave the end of a longer old name behind the
  // terminator.
  std::fill_n(img.begin() + at, 40, 0);
  putName(img, at, 40, units, 0xFFFF);
}

// ---- generation 5 ----
Gen5Writer::Gen5Writer() : img(524288, 0) {}

void Gen5Writer::setTrainer(const Units& name, uint16_t id) {
  putName(img, 0x19404, 16, name, 0xFFFF);
  put16(img, 0x19414, id);
}

void Gen5Writer::setParty(const std::vector<Image>& recs, int countOverride) {
  img[0x18E04] = static_cast<uint8_t>(countOverride >= 0 ? countOverride : static_cast<int>(recs.size()));
  for (size_t i = 0; i < recs.size(); ++i) std::copy(recs[i].begin(), recs[i].end(), img.begin() + 0x18E08 + i * 220);
}

// Only the first 136 bytes are taken, so a party record works too and loses its tail. rec must
// have at least that many.
void Gen5Writer::setBox(int box, int slot, const Image& rec) {
  std::copy(rec.begin(), rec.begin() + 136, img.begin() + 0x400 + box * 0x1000 + slot * 136);
}

void Gen5Writer::setBoxName(int box, const Units& units) {
  // Names sit below the box data at 0x400, which leaves room for box indexes 0 to 24.
  size_t at = 0x04 + box * 40;
  std::fill_n(img.begin() + at, 40, 0);
  putName(img, at, 40, units, 0xFFFF);
}

// Fills a range with a fixed pattern and stores its CRC-16 14 bytes past the end, so that writing
// the CRC does not alter the range it covers. Any value other than b2w2 selects the second set of
// offsets.
void Gen5Writer::markVariant(std::string_view v) {
  size_t at = v == "b2w2" ? 0x25F00 : 0x23F00, len = v == "b2w2" ? 0x94 : 0x8C;
  size_t crcAt = v == "b2w2" ? 0x25FA2 : 0x23F9A;
  for (size_t i = 0; i < len; ++i) img[at + i] = static_cast<uint8_t>(i * 7 + 1);
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < len; ++i) {
    crc ^= static_cast<uint16_t>(img[at + i] << 8);
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  put16(img, crcAt, crc);
}

// ---- generation 6 ----
Gen6Writer::Gen6Writer(bool oras) : img(oras ? 483328 : 415232, 0), boxData(oras ? 0x33000 : 0x22600) {}

void Gen6Writer::setTrainer(std::string_view name, uint16_t id) {
  putName(img, 0x14048, 24, asciiUnits(name), 0);
  put16(img, 0x14000, id);
}

void Gen6Writer::setParty(const std::vector<Image>& recs, int countOverride) {
  img[0x14818] = static_cast<uint8_t>(countOverride >= 0 ? countOverride : static_cast<int>(recs.size()));
  // Six slots of 260 bytes end at 0x14818, right where the count byte is, so a seventh record
  // would overwrite it.
  for (size_t i = 0; i < recs.size(); ++i) std::copy(recs[i].begin(), recs[i].end(), img.begin() + 0x14200 + i * 260);
}

void Gen6Writer::setBox(int box, int slot, const Image& rec) {
  std::copy(rec.begin(), rec.begin() + 232, img.begin() + boxData + (box * 30 + slot) * 232);
}

void Gen6Writer::setBoxName(int box, const Units& units) {
  size_t at = 0x4400 + box * 34;
  std::fill_n(img.begin() + at, 34, 0);
  putName(img, at, 34, units, 0);
}

// ---- generation 7 ----
Gen7Writer::Gen7Writer(bool usum, size_t size)
    : img(size ? size : (usum ? 445440 : 441856), 0),
      nameAt(usum ? 0x1438 : 0x1238),
      idAt(usum ? 0x1400 : 0x1200),
      partyData(usum ? 0x1600 : 0x1400),
      partyCount(usum ? 0x1C18 : 0x1A18),
      boxData(usum ? 0x5200 : 0x4E00) {}

// The offsets were fixed by the constructor's usum flag; a custom image size does not move them.
void Gen7Writer::setTrainer(std::string_view name, uint16_t id) {
  putName(img, nameAt, 24, asciiUnits(name), 0);
  put16(img, idAt, id);
}

void Gen7Writer::setParty(const std::vector<Image>& recs, int countOverride) {
  img[partyCount] = static_cast<uint8_t>(countOverride >= 0 ? countOverride : static_cast<int>(recs.size()));
  // As in generation 6, the count byte follows directly after six slots, so recs must not hold
  // more than six.
  for (size_t i = 0; i < recs.size(); ++i) std::copy(recs[i].begin(), recs[i].end(), img.begin() + partyData + i * 260);
}

void Gen7Writer::setBox(int box, int slot, const Image& rec) {
  std::copy(rec.begin(), rec.begin() + 232, img.begin() + boxData + (box * 30 + slot) * 232);
}

// The 32-character head is followed by zeros up to 164 bytes, then the save. A 524288-byte save
// becomes 524452 bytes.
Image withActionReplayHeader(const Image& save) {
  Image file(164, 0);
  constexpr std::string_view kHead = "ARDS000000000001POKEMON PLATINUM";
  std::copy(kHead.begin(), kHead.end(), file.begin());
  file.insert(file.end(), save.begin(), save.end());
  return file;
}

Image withEmulatorFooter(const Image& save) {
  Image file = save;
  // Filler plus the 16-character tag make a 122-byte footer; the 16 here must match the length of
  // kTag.
  file.insert(file.end(), 122 - 16, 0x7C);
  constexpr std::string_view kTag = "|-DESMUME SAVE-|";
  file.insert(file.end(), kTag.begin(), kTag.end());
  return file;
}

}  // namespace lumi::dstest
