/*
 * Builds whole save images for the Switch games from a description of trainer, party and boxed
 * creatures. Each creature becomes a checksummed, shuffled and enciphered record. For three of the
 * games the records go into keyed blocks, which finishImage mixes with noise, sorts by key, pads
 * to a wanted size and hands to writeSwitchContainer for encryption. The fourth, writeBdspSave,
 * has no container and puts records straight into a flat image. Plain records and block lists can
 * also be made on their own, so a case can change them before the next stage.
 */
#include "writers/switch_writers.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "saves/block_orders.hpp"
#include "saves/switch_blocks.hpp"

namespace lumi::testing {
namespace {

// The writer keeps its own stream and pad (the pad in the 128-byte windows stepped by 127), so
// a fault in the reader's shortcut would not cancel out.
struct Stream {
  uint32_t s;
  unsigned c = 0;
  explicit Stream(uint32_t key) : s(key) {
    // The key is both the seed and the number of warm-up steps: one step for each set bit, so key
    // 0x7 takes three.
    for (int i = std::popcount(key); i > 0; --i) step();
  }
  void step() {
    s ^= s << 2;
    s ^= s >> 15;
    s ^= s << 13;
  }
  // Hands out the state's four bytes from low to high, then steps. The position carries over
  // between calls, so the writer has to ask for bytes in exactly the order a reader will.
  uint8_t next() {
    uint8_t b = static_cast<uint8_t>(s >> (8 * c));
    if (++c == 4) {
      c = 0;
      step();
    }
    return b;
  }
};

// Neighbouring windows share one byte, which is XORed with both pad[127] and pad[0]. For 300 bytes
// q is 2: full windows start at 0 and 127, and the last one covers the 46 bytes from 254. The tail
// always has 1 to 127 bytes.
void padWindows(std::vector<uint8_t>& r) {
  const size_t n = r.size();
  if (n == 0) return;
  const size_t q = (n - 1) / 127;
  for (size_t k = 0; k < q; ++k)
    for (size_t j = 0; j < 128; ++j) r[127 * k + j] ^= kContainerPad[j];
  for (size_t j = 0; j < n - 127 * q; ++j) r[127 * q + j] ^= kContainerPad[j];
}

// Advances the state first and returns its upper 16 bits, so the seed itself is never used as a
// key word.
uint32_t lcg(uint32_t& state) {
  state = state * 0x41C64E6Du + 0x6073u;
  return state >> 16;
}

// stored is 8 header bytes plus four blocks, and party adds a 16-byte tail. levelOff and maxHpOff
// lie in that tail, so a boxed record does not carry them, while current HP is inside the blocks.
struct Layout {
  size_t stored, party, block;
  size_t movesOff, ppOff, ivOff, nickOff, otOff, levelOff, curHpOff, maxHpOff;
};
// Offsets from the public format descriptions of the two Switch records.
constexpr Layout k328{328, 344, 80, 0x72, 0x7A, 0x8C, 0x58, 0xF8, 0x148, 0x8A, 0x14A};
constexpr Layout k360{360, 376, 88, 0x54, 0x5C, 0x94, 0x60, 0x110, 0x168, 0x92, 0x16A};
const Layout& layoutOf(SwitchFormat f) { return f == SwitchFormat::F328 ? k328 : k360; }

}  // namespace

WBlock objectBlock(uint32_t key, std::vector<uint8_t> data) {
  WBlock b;
  b.key = key;
  b.type = 4;
  b.data = std::move(data);
  return b;
}

// The count is written as given, even when it does not match the data.
WBlock arrayBlock(uint32_t key, uint8_t subType, uint32_t count, std::vector<uint8_t> data) {
  WBlock b;
  b.key = key;
  b.type = 5;
  b.subType = subType;
  b.declared = count;
  b.data = std::move(data);
  return b;
}

WBlock boolBlock(uint32_t key, uint8_t type) {
  WBlock b;
  b.key = key;
  b.type = type;
  return b;
}

// No length is stored for such a block, so data must have exactly the size that belongs to the
// type.
WBlock valueBlock(uint32_t key, uint8_t type, std::vector<uint8_t> data) {
  WBlock b;
  b.key = key;
  b.type = type;
  b.data = std::move(data);
  return b;
}

// Each block has its own stream, started from its key. The key is written without the stream so
// that a reader can start the same one; type, length, subtype and data then use it up in that
// order. The pad goes over all blocks together, and the 32 trailer bytes follow unpadded and just
// as passed in.
std::vector<uint8_t> writeSwitchContainer(const std::vector<WBlock>& blocks,
                                          const std::array<uint8_t, 32>& trailer) {
  std::vector<uint8_t> out;
  for (const WBlock& b : blocks) {
    Stream ks(b.key);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(b.key >> (8 * i)));
    out.push_back(b.type ^ ks.next());
    if (b.type == 4 || b.type == 5) {
      // A declared value replaces the real length without a check, which lets a test write a block
      // whose header lies about its data.
      uint32_t n = b.declared ? *b.declared : static_cast<uint32_t>(b.data.size());
      if (b.type == 5 && !b.declared) {
        int es = blockElementSize(b.subType);
        // Arrays store a number of elements, not bytes: 12 bytes of 4-byte elements give 3. An
        // element size of 0 would divide by zero, so it gives 0.
        n = es ? static_cast<uint32_t>(b.data.size() / es) : 0;
      }
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)) ^ ks.next());
      if (b.type == 5) out.push_back(b.subType ^ ks.next());
    }
    for (uint8_t v : b.data) out.push_back(v ^ ks.next());
  }
  padWindows(out);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

size_t storedSize(SwitchFormat f) { return layoutOf(f).stored; }
size_t partySize(SwitchFormat f) { return layoutOf(f).party; }

void putU16(std::vector<uint8_t>& buf, size_t off, uint16_t v) {
  buf.at(off) = static_cast<uint8_t>(v);
  buf.at(off + 1) = static_cast<uint8_t>(v >> 8);
}

void putU32(std::vector<uint8_t>& buf, size_t off, uint32_t v) {
  putU16(buf, off, static_cast<uint16_t>(v));
  putU16(buf, off + 2, static_cast<uint16_t>(v >> 16));
}

// Clears the whole field first, so no old text remains behind a shorter name. A 26-byte field
// holds 13 units, and a name that long has no terminator.
void putUtf16(std::vector<uint8_t>& buf, size_t off, const std::u16string& text, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) buf.at(off + i) = 0;
  for (size_t i = 0; i < text.size() && 2 * i + 1 < bytes; ++i)
    putU16(buf, off + 2 * i, static_cast<uint16_t>(text[i]));
}

// Always returns the party length, with the blocks in logical order and the checksum still zero;
// encodeSwitchRecord does the rest.
std::vector<uint8_t> plainSwitchRecord(const SwitchMon& m, SwitchFormat f) {
  const Layout& L = layoutOf(f);
  std::vector<uint8_t> r(L.party, 0);
  putU32(r, 0x00, m.encryptionConstant);
  putU16(r, 0x08, m.species);
  putU16(r, 0x0A, m.heldItem);
  putU16(r, 0x0C, m.trainerId);
  putU16(r, 0x0E, m.secretId);
  putU32(r, 0x10, m.experience);
  r[0x16] = m.abilityNumber;
  putU32(r, 0x1C, m.personality);
  r[0x20] = m.nature;
  for (int i = 0; i < 4; ++i) {
    putU16(r, L.movesOff + 2 * i, m.moves[i]);
    r[L.ppOff + i] = m.pp[i];
  }
  uint32_t iv = 0;
  // Six values of 5 bits fill bits 0 to 29, and the egg flag is bit 30. All at 31 give 0x3FFFFFFF,
  // or 0x7FFFFFFF for an egg.
  for (int i = 0; i < 6; ++i) iv |= static_cast<uint32_t>(m.ivs[i] & 31) << (5 * i);
  if (m.egg) iv |= 1u << 30;
  putU32(r, L.ivOff, iv);
  putUtf16(r, L.nickOff, m.nickname, 26);
  putUtf16(r, L.otOff, m.otName, 26);
  putU16(r, L.curHpOff, m.currentHp);
  r[L.levelOff] = m.level;
  putU16(r, L.maxHpOff, m.maxHp);
  return r;
}

std::vector<uint8_t> encodeSwitchRecord(const SwitchMon& m, SwitchFormat f, bool party) {
  const Layout& L = layoutOf(f);
  std::vector<uint8_t> plain = plainSwitchRecord(m, f);
  // Sums the plain 16-bit words of the blocks, so it has to run before enciphering. Bytes 0 to 7
  // are left out, which lets the sum be stored at 6.
  uint16_t sum = 0;
  for (size_t o = 8; o + 1 < L.stored; o += 2)
    sum = static_cast<uint16_t>(sum + (plain[o] | (plain[o + 1] << 8)));
  putU16(plain, 0x06, sum);
  // Stored position u holds logical block order[u].
  std::vector<uint8_t> out = plain;
  // Five bits of the constant give 0 to 31, and 24 to 31 wrap round to the first eight orders. A
  // constant of 0x00030000 gives 24 and so uses order 0.
  const auto& order = blockOrderTable[((m.encryptionConstant >> 13) & 31) % 24];
  for (size_t u = 0; u < 4; ++u)
    std::copy_n(plain.begin() + 8 + order[u] * L.block, L.block, out.begin() + 8 + u * L.block);
  uint32_t state = m.encryptionConstant;
  // Starts at 8 because the constant and the checksum must stay readable: a reader needs the
  // constant to build this same key stream.
  for (size_t o = 8; o + 1 < L.stored; o += 2) {
    uint16_t k = static_cast<uint16_t>(lcg(state));
    out[o] ^= static_cast<uint8_t>(k);
    out[o + 1] ^= static_cast<uint8_t>(k >> 8);
  }
  if (!party) {
    out.resize(L.stored);
    return out;
  }
  // The tail starts the key stream afresh from the constant, so it can be deciphered without
  // running through the blocks first.
  state = m.encryptionConstant;
  for (size_t o = L.stored; o + 1 < L.party; o += 2) {
    uint16_t k = static_cast<uint16_t>(lcg(state));
    out[o] ^= static_cast<uint8_t>(k);
    out[o + 1] ^= static_cast<uint8_t>(k >> 8);
  }
  return out;
}

namespace {

std::vector<uint8_t> trainerBlockData(const SwitchImage& img, size_t size, size_t nameOff,
                                      size_t idOff) {
  std::vector<uint8_t> d(size, 0);
  // Appearance-like bytes before the name, as in the games' blocks.
  for (size_t i = 0; i < nameOff && i < size; ++i) d[i] = static_cast<uint8_t>(0x30 + i % 7);
  // Written after the filler loop, since in all three layouts the ID lies before the name and the
  // loop would overwrite it.
  putU32(d, idOff, img.trainerId | (0x0101u << 16));
  if (img.trainerName) putUtf16(d, nameOff, *img.trainerName, 26);
  return d;
}

std::vector<uint8_t> boxData(const SwitchImage& img, SwitchFormat f, size_t slotStride,
                             size_t size) {
  std::vector<uint8_t> d(size, 0);
  for (const Placed& p : img.boxed) {
    auto rec = encodeSwitchRecord(p.mon, f, false);
    // Slots count on through the boxes, 30 to a box: box 1 slot 2 is slot 32, at 11008 with a
    // stride of 344. That stride leaves 16 zero bytes behind each 328-byte record. The copy is
    // unchecked, so the slot must lie within size.
    size_t off = static_cast<size_t>(p.box * 30 + p.slot) * slotStride;
    std::copy(rec.begin(), rec.end(), d.begin() + off);
  }
  return d;
}

// Always has room for six party records, with unused places left zero. Where extra is not 0, the
// first byte after them holds the party count.
std::vector<uint8_t> partyData(const SwitchImage& img, SwitchFormat f, size_t extra) {
  const size_t ps = partySize(f);
  std::vector<uint8_t> d(6 * ps + extra, 0);
  for (size_t i = 0; i < img.party.size() && i < 6; ++i) {
    auto rec = encodeSwitchRecord(img.party[i], f, true);
    std::copy(rec.begin(), rec.end(), d.begin() + i * ps);
  }
  if (extra) d[6 * ps] = static_cast<uint8_t>(img.party.size());
  return d;
}

bool isGameKey(uint32_t k) {
  return k == kKeyBoxes || k == kKeySwShParty || k == kKeySwShTrainer || k == kKeyLaBoxes ||
         k == kKeySvParty || k == kKeySvTrainer;
}

// The generator starts from a fixed value, so the same count gives the same noise in every run.
void addNoise(std::vector<WBlock>& blocks, int count) {
  uint32_t x = 0x9E3779B9u;
  auto rnd = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  static const uint8_t kTypes[] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (int i = 0; i < count; ++i) {
    uint32_t key = rnd();
    // Skipped keys are not drawn again, so fewer than count blocks may be added. The top range is
    // kept free for the fillers of finishImage.
    if (isGameKey(key) || key >= 0xFFFFFF00u) continue;
    uint8_t t = kTypes[rnd() % std::size(kTypes)];
    std::vector<uint8_t> data;
    if (t == 4) {
      // Mostly small, some of a few kilobytes; never a party or box size.
      size_t n = (rnd() % 8 == 0) ? 4096 + rnd() % 8192 : rnd() % 300;
      if (n >= 340 && n <= 2420) n = 100;
      data.resize(n);
      for (auto& b : data) b = static_cast<uint8_t>(rnd());
      blocks.push_back(objectBlock(key, std::move(data)));
    } else if (t == 5) {
      uint8_t sub = kTypes[rnd() % std::size(kTypes)];
      uint32_t count = rnd() % 64;
      int es = blockElementSize(sub);
      data.resize(static_cast<size_t>(count) * es);
      for (auto& b : data) b = static_cast<uint8_t>(rnd());
      blocks.push_back(arrayBlock(key, sub, count, std::move(data)));
    } else if (t <= 3) {
      blocks.push_back(boolBlock(key, t));
    } else {
      data.resize(blockElementSize(t));
      for (auto& b : data) b = static_cast<uint8_t>(rnd());
      blocks.push_back(valueBlock(key, t, std::move(data)));
    }
  }
}

// Must agree with what writeSwitchContainer emits: 4 key bytes and 1 type byte, 4 more for a
// length or count, and 1 more for an array's subtype. finishImage relies on it to hit the target
// size.
size_t encodedSize(const WBlock& b) {
  size_t h = b.type == 4 ? 9 : b.type == 5 ? 10 : 5;
  return h + b.data.size();
}

}  // namespace

std::vector<WBlock> swordShieldBlocks(const SwitchImage& img) {
  std::vector<WBlock> blocks = img.extra;
  blocks.push_back(objectBlock(kKeySwShTrainer, trainerBlockData(img, 0x110, 0xB0, 0xA0)));
  // Without the box block a case can show a save that has no boxes. The block size is 32 boxes of
  // 30 slots at 344 bytes.
  if (img.writeBoxBlock)
    blocks.push_back(objectBlock(kKeyBoxes, boxData(img, SwitchFormat::F328, 344, 330240)));
  blocks.push_back(objectBlock(kKeySwShParty, partyData(img, SwitchFormat::F328, 8)));
  return blocks;
}

std::vector<WBlock> legendsArceusBlocks(const SwitchImage& img) {
  std::vector<WBlock> blocks = img.extra;
  // Uses the same trainer key as swordShieldBlocks but another size and other offsets, so the key
  // alone does not tell the games apart.
  blocks.push_back(objectBlock(kKeySwShTrainer, trainerBlockData(img, 0x100, 0x20, 0x10)));
  if (img.writeBoxBlock)
    blocks.push_back(objectBlock(kKeyLaBoxes, boxData(img, SwitchFormat::F360, 360, 345600)));
  blocks.push_back(objectBlock(kKeyLaParty, partyData(img, SwitchFormat::F360, 0)));
  return blocks;
}

std::vector<WBlock> scarletVioletBlocks(const SwitchImage& img) {
  std::vector<WBlock> blocks = img.extra;
  blocks.push_back(objectBlock(kKeySvTrainer, trainerBlockData(img, 0x68, 0x10, 0x00)));
  if (img.writeBoxBlock)
    blocks.push_back(objectBlock(kKeyBoxes, boxData(img, SwitchFormat::F328, 344, 330240)));
  // The box and party blocks have the same sizes as in swordShieldBlocks; the party and trainer
  // keys differ.
  blocks.push_back(objectBlock(kKeySvParty, partyData(img, SwitchFormat::F328, 8)));
  return blocks;
}

std::vector<uint8_t> finishImage(std::vector<WBlock> blocks, const SwitchImage& img) {
  addNoise(blocks, img.noiseBlocks);
  // The sort is stable, so blocks with equal keys keep their order, and those from img.extra come
  // before the game's own.
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const WBlock& a, const WBlock& b) { return a.key < b.key; });
  if (img.targetSize) {
    size_t total = 32;
    for (const WBlock& b : blocks) total += encodedSize(b);
    // Starting from the 32 trailer bytes, at least 9 bytes must be left over, since even an empty
    // filler block needs its 9-byte header.
    if (total + 9 > img.targetSize) throw std::logic_error("image larger than its target size");
    // Filler of big objects under 4 MiB each, the last one exact.
    size_t need = img.targetSize - total;
    uint32_t key = 0xFFFFFF00u;
    while (need > 0) {
      size_t n = std::min<size_t>(need, (4u << 20) + 9);
      // Keeps enough room for the header of the last filler. If need is 4194318, a full filler of
      // 4194313 would leave 5, so this one gives up 9 bytes and the last one gets 14, of which 5
      // are data.
      if (need - n != 0 && need - n < 9) n -= 9;
      blocks.push_back(objectBlock(key++, std::vector<uint8_t>(n - 9, 0)));
      need -= n;
    }
  }
  return writeSwitchContainer(blocks);
}

std::vector<uint8_t> writeSwordShieldSave(const SwitchImage& img) {
  return finishImage(swordShieldBlocks(img), img);
}
std::vector<uint8_t> writeLegendsArceusSave(const SwitchImage& img) {
  return finishImage(legendsArceusBlocks(img), img);
}
std::vector<uint8_t> writeScarletVioletSave(const SwitchImage& img) {
  return finishImage(scarletVioletBlocks(img), img);
}

void placeRecord(std::vector<uint8_t>& image, size_t offset, const SwitchMon& m, bool party) {
  auto rec = encodeSwitchRecord(m, SwitchFormat::F328, party);
  // A record that runs past the end is cut to fit, so short images can be built. The offset itself
  // must not be beyond the end, because the subtraction is unsigned.
  if (offset + rec.size() > image.size()) rec.resize(image.size() - offset);
  std::copy(rec.begin(), rec.end(), image.begin() + offset);
}

std::vector<uint8_t> writeBdspSave(const BdspImage& img) {
  std::vector<uint8_t> d(img.size, 0);
  for (size_t i = 0; i < img.party.size() && i < 6; ++i)
    placeRecord(d, kBdspPartyOffset + i * 344, img.party[i], true);
  // A given partyCount replaces the real number, so the count can disagree with the records. An
  // image too short for this byte throws.
  d.at(kBdspPartyCountOffset) = img.partyCount ? *img.partyCount : static_cast<uint8_t>(img.party.size());
  for (const Placed& p : img.boxed)
    placeRecord(d, kBdspBoxOffset + static_cast<size_t>(p.box * 30 + p.slot) * 344, p.mon, false);
  if (img.trainerName) putUtf16(d, kBdspTrainerNameOffset, *img.trainerName, 26);
  putU32(d, kBdspTrainerIdOffset, img.trainerId | (0x0202u << 16));
  return d;
}

}  // namespace lumi::testing
