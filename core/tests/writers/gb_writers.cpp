/*
 * Builds small save images for three generations byte by byte at fixed offsets. For generations 1
 * and 2 the list and trainer writers change a 32 KB image directly, and finish() comes last
 * because it sums the bytes as they then stand. Generation 3 goes through more stages: records are
 * packed, encrypted and put into 14 logical sections, which writeGen3Slot then spreads over
 * sectors and gives footers. Record counts can be overridden and a checksum broken on request, so
 * damaged saves come from the same path as sound ones.
 */
#include "writers/gb_writers.hpp"

#include <algorithm>

namespace lumi::testing {
namespace {

int gbCode(char c) {
  if (c >= 'A' && c <= 'Z') return 0x80 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 0xA0 + (c - 'a');
  if (c >= '0' && c <= '9') return 0xF6 + (c - '0');
  switch (c) {
    case ' ': return 0x7F;
    case '.': return 0xE8;
    case '-': return 0xE3;
    case '?': return 0xE6;
    case '!': return 0xE7;
    default: return -1;
  }
}

int gen3Code(char c) {
  if (c >= 'A' && c <= 'Z') return 0xBB + (c - 'A');
  if (c >= 'a' && c <= 'z') return 0xD5 + (c - 'a');
  if (c >= '0' && c <= '9') return 0xA1 + (c - '0');
  switch (c) {
    case ' ': return 0x00;
    case '!': return 0xAB;
    case '?': return 0xAC;
    case '.': return 0xAD;
    case '-': return 0xAE;
    default: return -1;
  }
}

// Characters for which code returns a negative value are dropped and take no room. The text is cut
// at field bytes, and a text that fills the field gets no terminator. "ASH" in an 11-byte
// generation-1 field becomes 80 92 87, then eight bytes of 50.
std::vector<uint8_t> encode(std::string_view text, size_t field, int (*code)(char), uint8_t end, uint8_t pad) {
  std::vector<uint8_t> out;
  for (char c : text) {
    const int v = code(c);
    if (v >= 0 && out.size() < field) out.push_back(static_cast<uint8_t>(v));
  }
  if (out.size() < field) out.push_back(end);
  while (out.size() < field) out.push_back(pad);
  return out;
}

// Generation-1 and -2 record writers: `stored` is the box record size.
void gen1Record(Image& img, size_t at, const GbMon& m, bool party) {
  img[at] = static_cast<uint8_t>(m.species);
  putU16be(img, at + 1, m.hp);
  img[at + 4] = m.status;
  for (int k = 0; k < 4; ++k) {
    img[at + 8 + k] = m.moves[k];
    img[at + 29 + k] = m.pp[k];
  }
  putU16be(img, at + 12, m.otId);
  putU24be(img, at + 14, m.experience);
  // A box record ends at byte 32, so the fields below would run into the next record of a box.
  if (!party) return;
  img[at + 33] = static_cast<uint8_t>(m.level);
  putU16be(img, at + 34, m.maxHp);
  putU16be(img, at + 36, m.attack);
  putU16be(img, at + 38, m.defense);
  putU16be(img, at + 40, m.speed);
  putU16be(img, at + 42, m.spAttack);
}

void gen2Record(Image& img, size_t at, const GbMon& m, bool party) {
  // The list byte and the record byte can differ: an egg has 0xFD in the list while recordSpecies
  // keeps the real species here.
  img[at] = static_cast<uint8_t>(m.recordSpecies ? m.recordSpecies : m.species);
  img[at + 1] = m.item;
  for (int k = 0; k < 4; ++k) {
    img[at + 2 + k] = m.moves[k];
    img[at + 23 + k] = m.pp[k];
  }
  putU24be(img, at + 8, m.experience);
  img[at + 21] = m.dvAtkDef;
  img[at + 22] = m.dvSpdSpc;
  img[at + 27] = m.friendship;
  img[at + 31] = static_cast<uint8_t>(m.level);
  if (!party) return;
  img[at + 32] = m.status;
  img[at + 33] = static_cast<uint8_t>(m.level2);
  putU16be(img, at + 34, m.hp);
  putU16be(img, at + 36, m.maxHp);
  putU16be(img, at + 38, m.attack);
  putU16be(img, at + 40, m.defense);
  putU16be(img, at + 42, m.speed);
  putU16be(img, at + 44, m.spAttack);
  putU16be(img, at + 46, m.spDefense);
}

struct GbListLayout {
  size_t count, list, records, otNames, nicknames, recordSize;
  int capacity;
};

// Writes one party or box: count byte, species list, records, OT names and nicknames, each in its
// own run. A negative count means mons.size(); any other value goes into the count byte unchecked,
// while the entries still follow mons. Two mons with count 5 give a count byte of 5 and 0xFF after
// the second species. Entries past the capacity are ignored.
void writeGbList(Image& img, const GbListLayout& l, const std::vector<GbMon>& mons, int count, bool party,
                 void (*record)(Image&, size_t, const GbMon&, bool)) {
  img[l.count] = static_cast<uint8_t>(count < 0 ? mons.size() : count);
  for (size_t i = 0; i < mons.size() && static_cast<int>(i) < l.capacity; ++i) {
    img[l.list + i] = static_cast<uint8_t>(mons[i].species);
    record(img, l.records + l.recordSize * i, mons[i], party);
    putBytes(img, l.otNames + 11 * i, encodeGbText(mons[i].otName));
    putBytes(img, l.nicknames + 11 * i, encodeGbText(mons[i].nickname));
  }
  if (static_cast<int>(mons.size()) < l.capacity) img[l.list + mons.size()] = 0xFF;
}

struct Gen2Offsets {
  size_t partyCount, partyList, partyRecords, partyOt, partyNick, sumEnd, sumAt;
};
// In both layouts the runs follow from the sizes: records start 7 bytes after the list, OT names 6
// * 48 bytes later and nicknames 6 * 11 after that. The checksum lies outside the summed range, so
// storing it does not change the sum.
constexpr Gen2Offsets kGs{0x288A, 0x288B, 0x2892, 0x29B2, 0x29F4, 0x2D68, 0x2D69};
constexpr Gen2Offsets kCrystal{0x2865, 0x2866, 0x286D, 0x298D, 0x29CF, 0x2B82, 0x2D0D};

// Only these bytes of a section enter its checksum; a change beyond them, such as at byte 3900 of
// section 0, leaves the sum as it was.
size_t gen3SectionBytes(int id) { return id == 0 ? 3884 : id == 4 ? 3848 : id == 13 ? 2000 : 3968; }

uint16_t gen3Sum(const uint8_t* data, int id) {
  uint32_t sum = 0;
  for (size_t i = 0; i < gen3SectionBytes(id); i += 4)
    sum += data[i] | data[i + 1] << 8 | data[i + 2] << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
  // The two halves of the wrapped 32-bit sum are added and the carry is dropped: 0x0001FFFF gives
  // 1 + 0xFFFF, stored as 0x0000.
  return static_cast<uint16_t>((sum >> 16) + (sum & 0xFFFF));
}

}  // namespace

std::vector<uint8_t> encodeGbText(std::string_view text, size_t field) { return encode(text, field, gbCode, 0x50, 0x50); }
std::vector<uint8_t> encodeGen3Text(std::string_view text, size_t field) {
  return encode(text, field, gen3Code, 0xFF, 0xFF);
}

void putU16be(Image& img, size_t at, uint32_t v) {
  img[at] = static_cast<uint8_t>(v >> 8);
  img[at + 1] = static_cast<uint8_t>(v);
}
void putU24be(Image& img, size_t at, uint32_t v) {
  img[at] = static_cast<uint8_t>(v >> 16);
  putU16be(img, at + 1, v & 0xFFFF);
}
void putU16le(Image& img, size_t at, uint32_t v) {
  img[at] = static_cast<uint8_t>(v);
  img[at + 1] = static_cast<uint8_t>(v >> 8);
}
void putU32le(Image& img, size_t at, uint32_t v) {
  putU16le(img, at, v & 0xFFFF);
  putU16le(img, at + 2, v >> 16);
}
// Nothing is bounds-checked here; the caller must make sure that at plus the byte count fits in
// the image.
void putBytes(Image& img, size_t at, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), img.begin() + static_cast<std::ptrdiff_t>(at));
}

// ---- generation 1 ----
void Gen1Writer::trainer(std::string_view name, uint16_t id) {
  putBytes(img, 0x2598, encodeGbText(name));
  putU16be(img, 0x2605, id);
}
void Gen1Writer::party(const std::vector<GbMon>& mons, int count) {
  writeGbList(img, {0x2F2C, 0x2F2D, 0x2F34, 0x303C, 0x307E, 44, 6}, mons, count, true, gen1Record);
}
// Takes a byte offset, either kOpenBox or a result of bankBox. The steps follow from 20 slots: 22
// + 20 * 33 = 682 for OT names, and 220 bytes more for nicknames.
void Gen1Writer::box(size_t o, const std::vector<GbMon>& mons, int count) {
  writeGbList(img, {o, o + 1, o + 22, o + 682, o + 902, 33, 20}, mons, count, false, gen1Record);
}
// Six boxes go in each bank, so box 5 starts at 0x4000 + 5610 and box 6 at 0x6000.
size_t Gen1Writer::bankBox(int i) { return i < 6 ? 0x4000 + 1122 * i : 0x6000 + 1122 * (i - 6); }
// Stores the complement of the 8-bit sum, so a sum of 0x12 is written as 0xED. The range takes in
// the trainer, the party and the open box, but not the boxes from 0x4000 up. The result is a copy,
// so the writer can be changed and finished again.
Image Gen1Writer::finish() {
  uint8_t sum = 0;
  for (size_t i = 0x2598; i < 0x3523; ++i) sum = static_cast<uint8_t>(sum + img[i]);
  img[0x3523] = static_cast<uint8_t>(~sum);
  return img;
}

// ---- generation 2 ----
void Gen2Writer::trainer(std::string_view name, uint16_t id) {
  putU16be(img, 0x2009, id);
  putBytes(img, 0x200B, encodeGbText(name));
}
void Gen2Writer::party(const std::vector<GbMon>& mons, int count) {
  const Gen2Offsets& o = crystal ? kCrystal : kGs;
  writeGbList(img, {o.partyCount, o.partyList, o.partyRecords, o.partyOt, o.partyNick, 48, 6}, mons, count, true,
              gen2Record);
}
void Gen2Writer::box(int index, const std::vector<GbMon>& mons, int count) {
  // Seven boxes go in each bank: index 6 starts at 0x4000 + 6624 and index 7 at 0x6000.
  const size_t o = index < 7 ? 0x4000 + 1104 * index : 0x6000 + 1104 * (index - 7);
  writeGbList(img, {o, o + 1, o + 22, o + 662, o + 882, 32, 20}, mons, count, false, gen2Record);
}
Image Gen2Writer::finish() {
  const Gen2Offsets& o = crystal ? kCrystal : kGs;
  uint16_t sum = 0;
  for (size_t i = 0x2009; i <= o.sumEnd; ++i) sum = static_cast<uint16_t>(sum + img[i]);
  putU16le(img, o.sumAt, sum);
  return img;
}

// ---- generation 3 ----
std::vector<uint8_t> gen3Record(const Gen3Mon& m) {
  Image plain(48, 0);
  Image growth(12, 0), attacks(12, 0), effort(12, 0), misc(12, 0);
  putU16le(growth, 0, m.species);
  putU16le(growth, 2, m.item);
  putU32le(growth, 4, m.experience);
  growth[9] = static_cast<uint8_t>(m.friendship);
  for (int k = 0; k < 4; ++k) {
    putU16le(attacks, 2 * k, m.moves[k]);
    attacks[8 + k] = m.pp[k];
  }
  for (int k = 0; k < 6; ++k) effort[k] = m.evs[k];
  putU32le(misc, 4, m.ivWord);
  const Image* blocks[4] = {&growth, &attacks, &effort, &misc};
  // The 24 orders are the permutations of the four blocks in lexicographic order.
  std::array<int, 4> order{0, 1, 2, 3};
  // The personality picks the block order. The default pid 0x1234ABCD leaves 5 when divided by 24,
  // and five steps from 0,1,2,3 reach 0,3,2,1: growth, misc, effort, attacks.
  for (uint32_t k = 0; k < m.pid % 24; ++k) std::next_permutation(order.begin(), order.end());
  for (int p = 0; p < 4; ++p) std::copy_n(blocks[order[p]]->begin(), 12, plain.begin() + 12 * p);

  // The sum is taken over the plain blocks, so it must come before the XOR below.
  uint16_t sum = 0;
  for (size_t i = 0; i < 48; i += 2) sum = static_cast<uint16_t>(sum + (plain[i] | plain[i + 1] << 8));
  // One more than the true sum makes the record fail its check although its data still decrypts
  // correctly.
  if (m.breakChecksum) sum = static_cast<uint16_t>(sum + 1);

  Image rec(80, 0);
  putU32le(rec, 0, m.pid);
  putU32le(rec, 4, m.otId);
  putBytes(rec, 8, m.rawNickname.empty() ? encodeGen3Text(m.nickname, 10) : m.rawNickname);
  rec[19] = m.flags;
  putBytes(rec, 20, encodeGen3Text(m.otName, 7));
  putU16le(rec, 28, sum);
  // Only the 48 block bytes are encrypted; the header stays readable, and pid and otId in it give
  // the key back. The defaults give 0x1234ABCD ^ 0x0001E240 = 0x1235498D.
  const uint32_t key = m.pid ^ m.otId;
  for (size_t w = 0; w < 12; ++w) {
    const size_t i = 4 * w;
    const uint32_t v = (plain[i] | plain[i + 1] << 8 | plain[i + 2] << 16 | static_cast<uint32_t>(plain[i + 3]) << 24) ^ key;
    putU32le(rec, 32 + i, v);
  }
  return rec;
}

std::vector<uint8_t> gen3PartyRecord(const Gen3Mon& m) {
  Image rec = gen3Record(m);
  // The 20 party bytes are added after encryption and stay plain, outside the record checksum.
  rec.resize(100, 0);
  putU32le(rec, 80, m.status);
  rec[84] = static_cast<uint8_t>(m.level);
  putU16le(rec, 86, m.hp);
  putU16le(rec, 88, m.maxHp);
  putU16le(rec, 90, m.attack);
  putU16le(rec, 92, m.defense);
  putU16le(rec, 94, m.speed);
  putU16le(rec, 96, m.spAttack);
  putU16le(rec, 98, m.spDefense);
  return rec;
}

Gen3Sections::Gen3Sections() {
  // 3968 bytes is the data part of a 4096-byte sector, so copying a section never reaches the
  // footer at 0xFF4.
  for (auto& d : data) d.assign(3968, 0);
}
void Gen3Sections::trainer(std::string_view name, uint16_t id) {
  putBytes(data[0], 0, encodeGen3Text(name, 8));
  putU16le(data[0], 10, id);
}
void Gen3Sections::party(size_t countOffset, size_t dataOffset, const std::vector<Gen3Mon>& mons, int count) {
  data[1][countOffset] = static_cast<uint8_t>(count < 0 ? mons.size() : count);
  for (size_t i = 0; i < mons.size(); ++i) putBytes(data[1], dataOffset + 100 * i, gen3PartyRecord(mons[i]));
}
// PC storage is one run of bytes cut into sections 5 to 13. Offset 0x8344, where the box names
// start, is byte 1860 of section 13.
void Gen3Sections::pcByte(size_t at, uint8_t v) { data[5 + at / 3968][at % 3968] = v; }
void Gen3Sections::pcBytes(size_t at, const std::vector<uint8_t>& bytes) {
  // Bytes go one at a time because a record can cross a section border: box 1 slot 19 starts at
  // 3924, leaving 44 bytes in section 5 and 36 in section 6.
  for (size_t i = 0; i < bytes.size(); ++i) pcByte(at + i, bytes[i]);
}
void Gen3Sections::boxMon(int box, int slot, const Gen3Mon& mon) {
  pcBytes(4 + (30 * static_cast<size_t>(box) + slot) * 80, gen3Record(mon));
}
void Gen3Sections::boxName(int box, std::string_view name) { pcBytes(0x8344 + 9 * box, encodeGen3Text(name, 9)); }

size_t gen3SectorAt(int slot, int sector) { return (slot ? 0xE000 : 0) + 4096 * static_cast<size_t>(sector); }

// Touches only the chosen slot, so two calls with different counters give an image with an older
// and a newer save.
void writeGen3Slot(Image& image, int slot, const Gen3Sections& sections, uint32_t counter, int rotation) {
  if (image.size() < kGen3Flash) image.resize(kGen3Flash, 0);
  for (int i = 0; i < 14; ++i) {
    // With rotation 3, sector 0 holds section 3 and sector 11 holds section 0.
    const int id = (i + rotation) % 14;
    const size_t at = gen3SectorAt(slot, i);
    std::copy(sections.data[id].begin(), sections.data[id].end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    putU16le(image, at + 0xFF4, id);
    putU32le(image, at + 0xFF8, 0x08012025);
    putU32le(image, at + 0xFFC, counter);
    // Must follow the id write, because the id in the footer decides how many bytes are summed.
    resealGen3Sector(image, slot, i);
  }
}

void resealGen3Sector(Image& image, int slot, int sector) {
  const size_t at = gen3SectorAt(slot, sector);
  const int id = image[at + 0xFF4] | image[at + 0xFF5] << 8;
  // With an id of 14 or more the old checksum stays, so a test can put a bad id in the footer.
  if (id < 14) putU16le(image, at + 0xFF6, gen3Sum(&image[at], id));
}

Image gen3Image(const Gen3Sections& sections, uint32_t counter) {
  Image image(kGen3Flash, 0);
  writeGen3Slot(image, 0, sections, counter);
  return image;
}

}  // namespace lumi::testing
