#include "saves/record_codec.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "lumivarrent/data.hpp"
#include "saves/block_orders.hpp"
#include "util/bytes.hpp"

namespace lumi {

const RecordFormat kGen4Record{
    RecordKind::Gen4, 136, 236, 32, true, 493, 8, true, NameText::Gen4,
    /*pid*/ -1, /*nature*/ -1, /*friendship*/ 0x14, /*abilityId*/ 0x15, /*abilityNumber*/ -1,
    /*ev*/ 0x18, /*moves*/ 0x28, /*pp*/ 0x30, /*iv*/ 0x38, 0x48, 22, 0x68, 16,
    /*status*/ 0x88, /*level*/ 0x8C, /*curHp*/ 0x8E, /*maxHp*/ 0x90, /*stats*/ 0x92, &gen4ItemName};

// Nature is its own byte from generation 5 on; PID mod 25 only agrees for transferred creatures.
const RecordFormat kGen5Record{
    RecordKind::Gen5, 136, 220, 32, true, 649, 8, false, NameText::Gen5,
    -1, 0x41, 0x14, 0x15, -1,
    0x18, 0x28, 0x30, 0x38, 0x48, 22, 0x68, 16,
    0x88, 0x8C, 0x8E, 0x90, 0x92, nullptr};

// 0x78 holds the current handler's name; the original trainer's is at 0xB0.
const RecordFormat kGen6Record{
    RecordKind::Gen6, 232, 260, 56, false, 721, 16, true, NameText::Utf16,
    0x18, 0x1C, 0xCA, 0x14, 0x15,
    0x1E, 0x5A, 0x62, 0x74, 0x40, 24, 0xB0, 24,
    0xE8, 0xEC, 0xF0, 0xF2, 0xF4, nullptr};

const RecordFormat kGen7Record{
    RecordKind::Gen7, 232, 260, 56, false, 809, 16, false, NameText::Utf16,
    0x18, 0x1C, 0xCA, 0x14, 0x15,
    0x1E, 0x5A, 0x62, 0x74, 0x40, 24, 0xB0, 24,
    0xE8, 0xEC, 0xF0, 0xF2, 0xF4, nullptr};

// Current HP sits in the stored part; the tail holds the computed stats. The original trainer's
// friendship is the byte after that trainer's name.
const RecordFormat kSwitch328Record{
    RecordKind::Switch328, 328, 344, 80, false, 1025, 16, false, NameText::Utf16,
    0x1C, 0x20, 0x112, -1, 0x16,
    0x26, 0x72, 0x7A, 0x8C, 0x58, 26, 0xF8, 26,
    -1, 0x148, 0x8A, 0x14A, 0x14C, nullptr};

const RecordFormat kSwitch360Record{
    RecordKind::Switch360, 360, 376, 88, false, 1025, 16, false, NameText::Utf16,
    0x1C, 0x20, 0x12A, -1, 0x16,
    0x26, 0x54, 0x5C, 0x94, 0x60, 26, 0x110, 26,
    -1, 0x168, 0x92, 0x16A, 0x16C, nullptr};

namespace {

constexpr uint32_t kMul = 0x41C64E6D;
constexpr uint32_t kAdd = 0x6073;

bool isSwitch(const RecordFormat& f) {
  return f.kind == RecordKind::Switch328 || f.kind == RecordKind::Switch360;
}

void cryptRange(std::vector<uint8_t>& out, uint32_t seed, size_t from, size_t to) {
  uint32_t state = seed;
  for (size_t o = from; o + 1 < to && o + 1 < out.size(); o += 2) {
    uint16_t k = nextKeystreamWord(state);
    out[o] ^= static_cast<uint8_t>(k);
    out[o + 1] ^= static_cast<uint8_t>(k >> 8);
  }
}

uint32_t storedSeed(Bytes record, const RecordFormat& f) {
  return f.seedFromChecksum ? u16le(record, 6) : u32le(record, 0);
}

// Neither the key nor the checksum word is tested: a key of 0 is a real creature's (personality
// or encryption constant 0), 0x0000 and 0xFFFF are ordinary sums, and empty slots already fail
// on the checksum or the species.
bool headerPasses(Bytes record, const RecordFormat& f) {
  return !(f.word4MustBeZero && u16le(record, 4) != 0);
}

// Eight upper-case hex digits.
char* putHex8(char* p, uint32_t v) {
  if constexpr (std::endian::native != std::endian::little) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) p[7 - i] = kHex[(v >> (4 * i)) & 15];
    return p + 8;
  }
  // Each nibble to its own byte, most significant first, then to its digit in all eight bytes
  // at once: 0-9 -> '0'-'9', 10-15 -> 'A'-'F'.
  uint64_t x = v;
  x = ((x & 0xFFFF0000u) >> 16) | ((x & 0x0000FFFFu) << 32);
  x = ((x & 0x0000FF000000FF00ull) >> 8) | ((x & 0x000000FF000000FFull) << 16);
  x = ((x & 0x00F000F000F000F0ull) >> 4) | ((x & 0x000F000F000F000Full) << 8);
  // x now holds one nibble a byte, the first digit in the lowest byte.
  const uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;  // 1 where >= 10
  x += 0x3030303030303030ull + letters * 7;
  std::memcpy(p, &x, 8);
  return p + 8;
}

template <size_t N>
char* putText(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

char* putInt(char* p, int v) { return std::to_chars(p, p + 12, v).ptr; }

StatBlock ivsFromWord(uint32_t w) {
  StatBlock s;
  s.hp = w & 31;
  s.attack = (w >> 5) & 31;
  s.defense = (w >> 10) & 31;
  s.speed = (w >> 15) & 31;
  s.spAttack = (w >> 20) & 31;
  s.spDefense = (w >> 25) & 31;
  return s;
}

std::string decodeName(Bytes field, size_t len, NameText t) {
  switch (t) {
    case NameText::Gen4: return decodeGen4Text(field, len);
    case NameText::Gen5: return decodeGen5Text(field, len);
    case NameText::Utf16: break;
  }
  return decodeUtf16Text(field, len);
}

std::string itemLabelFor(int id, const RecordFormat& f) {
  if (id == 0) return "None";
  return f.itemLabel ? f.itemLabel(id) : itemName(id);
}

}  // namespace

uint16_t nextKeystreamWord(uint32_t& state) {
  state = state * kMul + kAdd;
  return static_cast<uint16_t>(state >> 16);
}

std::vector<uint8_t> decryptRecord(Bytes record, const RecordFormat& f, bool withTail) {
  std::vector<uint8_t> out(record.begin(), record.end());
  cryptRange(out, storedSeed(record, f), 8, f.storedSize);
  if (withTail && record.size() >= f.partySize)
    cryptRange(out, u32le(record, 0), f.storedSize, f.partySize);
  return out;
}

uint16_t recordChecksum(Bytes decrypted, const RecordFormat& f) {
  uint16_t sum = 0;
  for (size_t o = 8; o + 1 < f.storedSize; o += 2) sum = static_cast<uint16_t>(sum + u16le(decrypted, o));
  return sum;
}

std::vector<uint8_t> unshuffleBlocks(Bytes decrypted, uint32_t key, size_t blockSize) {
  std::vector<uint8_t> out(decrypted.begin(), decrypted.end());
  if (decrypted.size() < 8 + 4 * blockSize) return out;
  const auto& order = blockOrderTable[((key >> 13) & 31) % 24];
  for (size_t u = 0; u < 4; ++u) {
    const uint8_t* src = decrypted.data() + 8 + u * blockSize;
    std::copy(src, src + blockSize, out.begin() + 8 + order[u] * blockSize);
  }
  return out;
}

bool shinyFromIds(uint16_t tid, uint16_t sid, uint32_t pid, int threshold) {
  uint32_t x = tid ^ sid ^ (pid & 0xFFFF) ^ (pid >> 16);
  return x < static_cast<uint32_t>(threshold);
}

namespace {

// Fills a default SaveMon in place: the readers decode straight into a box's slot.
void fillRecordFields(SaveMon& m, Bytes p, const RecordFormat& f, int slotId, int boxIndex) {
  m.speciesId = u16le(p, 0x08);
  m.heldItemId = u16le(p, 0x0A);
  m.heldItemLabel = itemLabelFor(m.heldItemId, f);
  uint16_t tid = u16le(p, 0x0C), sid = u16le(p, 0x0E);
  m.experience = u32le(p, 0x10);
  m.friendship = f.friendshipOffset >= 0 ? u8(p, f.friendshipOffset) : 0;
  int abilityId = f.abilityIdOffset >= 0 ? u8(p, f.abilityIdOffset) : 0;
  m.personality = f.personalityOffset >= 0 ? u32le(p, f.personalityOffset) : u32le(p, 0);
  m.nature.assign(natureName(f.natureOffset >= 0 ? u8(p, f.natureOffset) : m.personality));

  uint32_t ivWord = u32le(p, f.ivOffset);
  m.isEgg = (ivWord >> 30) & 1;
  m.ivs = ivsFromWord(ivWord);
  StatBlock ev;
  ev.hp = u8(p, f.evOffset);
  ev.attack = u8(p, f.evOffset + 1);
  ev.defense = u8(p, f.evOffset + 2);
  ev.speed = u8(p, f.evOffset + 3);
  ev.spAttack = u8(p, f.evOffset + 4);
  ev.spDefense = u8(p, f.evOffset + 5);
  m.evs = ev;

  if (f.abilityNumberOffset >= 0) {
    uint8_t n = u8(p, f.abilityNumberOffset);
    m.abilitySlot = (n & 2) ? 2 : 1;
    m.isHiddenAbility = (n & 4) != 0;
  } else if (f.kind == RecordKind::Gen5) {
    // Creatures met in generation 5 (origin 20-23) take their slot from bit 16.
    uint8_t origin = u8(p, 0x5F);
    int shift = (origin >= 20 && origin <= 23) ? 16 : 0;
    m.abilitySlot = static_cast<int>((m.personality >> shift) & 1) + 1;
    m.isHiddenAbility = (u8(p, 0x42) & 1) != 0;  // bit 1 is N's flag
  } else {
    m.abilitySlot = static_cast<int>(m.personality & 1) + 1;
    m.isHiddenAbility = false;
  }

  for (int i = 0; i < 4; ++i) {
    const int id = u16le(p, f.movesOffset + 2 * i);
    if (id != 0) m.moves.pushNumbered(id, u8(p, f.ppOffset + i));
  }

  std::string nick = decodeName(slice(p, f.nicknameOffset, f.nicknameBytes), f.nicknameBytes, f.nameText);
  if (nick.empty()) nick = "Species #" + std::to_string(m.speciesId);
  m.displayName = nick;
  m.nickname = std::move(nick);
  m.otName = decodeName(slice(p, f.otNameOffset, f.otNameBytes), f.otNameBytes, f.nameText);
  if (m.otName.empty()) m.otName = "—";

  char label[64];
  char* e = label;
  switch (f.kind) {
    case RecordKind::Gen4:
    case RecordKind::Gen5:
      e = putHex8(putText(e, "0x"), m.personality);
      e = putText(putInt(putText(e, " (Ability "), abilityId), ")");
      break;
    case RecordKind::Gen6:
    case RecordKind::Gen7:
      e = putHex8(putText(e, "PID 0x"), m.personality);
      e = putInt(putText(e, " · Ability "), abilityId);
      break;
    default:
      e = putHex8(putText(e, "PID 0x"), m.personality);
  }
  m.personalityLabel.assignPadded(label, static_cast<size_t>(e - label));
  m.isShiny = shinyFromIds(tid, sid, m.personality, f.shinyThreshold);
  m.isBadEgg = false;
  m.checksumValid = true;
  m.slotId = slotId;
  m.boxIndex = boxIndex;
}

}  // namespace

SaveMon readRecordFields(Bytes p, const RecordFormat& f, int slotId, int boxIndex) {
  SaveMon m;
  fillRecordFields(m, p, f, slotId, boxIndex);
  return m;
}

BattleFields readBattleFields(Bytes p, const RecordFormat& f) {
  BattleFields b;
  b.status = f.statusOffset >= 0 ? u8(p, f.statusOffset) : 0;
  b.level = u8(p, f.levelOffset);
  b.currentHp = u16le(p, f.currentHpOffset);
  b.maxHp = u16le(p, f.maxHpOffset);
  if (isSwitch(f) && b.maxHp == 0) b.maxHp = 1;
  b.attack = u16le(p, f.statsOffset);
  b.defense = u16le(p, f.statsOffset + 2);
  b.speed = u16le(p, f.statsOffset + 4);
  b.spAttack = u16le(p, f.statsOffset + 6);
  b.spDefense = u16le(p, f.statsOffset + 8);
  return b;
}

namespace {

// Room for the largest record with its battle tail.
constexpr size_t kMaxRecordBytes = 384;

// The keystream state after `steps` steps from any seed s is a*s + c.
struct Jump {
  uint32_t a, c;
};
constexpr Jump jumpOf(size_t steps) {
  Jump j{1, 0};
  for (size_t i = 0; i < steps; ++i) j = {j.a * kMul, j.c * kMul + kAdd};
  return j;
}

// The state that enciphers the first word of each stored block, for each block size in use.
template <size_t BlockSize>
constexpr std::array<Jump, 4> kBlockStart{jumpOf(1), jumpOf(1 + BlockSize / 2), jumpOf(1 + BlockSize),
                                          jumpOf(1 + 3 * BlockSize / 2)};
Jump blockStart(size_t blockSize, int block) {
  switch (blockSize) {
    case 32: return kBlockStart<32>[block];
    case 56: return kBlockStart<56>[block];
    case 80: return kBlockStart<80>[block];
    case 88: return kBlockStart<88>[block];
    default: return jumpOf(1 + block * blockSize / 2);
  }
}

constexpr Jump kJump8 = jumpOf(8);

// Vectors of words in memory order: little-endian machines with 128-bit vectors.
#if (defined(__SSE2__) || defined(__wasm_simd128__) || defined(__ARM_NEON)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define LUMI_VECTOR_KEYSTREAM 1
#endif

// Deciphers `words` little-endian words from `src` into `dst` and answers their sum.
#ifdef LUMI_VECTOR_KEYSTREAM
// Eight keystream lanes, each eight steps ahead per round, in two vectors of four states (the
// even words' and the odd words'): one 16-byte load, XOR and store deciphers eight words, and the
// sum is kept per 16-bit lane (it is only wanted modulo 2^16).
using U32x4 = uint32_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));

// Where the CPU has SSE4.1 its 32-bit lane multiply replaces SSE2's emulation of it (chosen
// once, when the program is loaded).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
__attribute__((target_clones("sse4.1", "default")))
#endif
uint16_t decipherWords(const uint8_t* src, uint8_t* dst, size_t words, uint32_t seed) {
  uint32_t st[8];
  st[0] = seed * kMul + kAdd;
  for (int i = 1; i < 8; ++i) st[i] = st[i - 1] * kMul + kAdd;
  U32x4 even = {st[0], st[2], st[4], st[6]}, odd = {st[1], st[3], st[5], st[7]};
  U16x8 sums = {};
  size_t w = 0;
  const U32x4 top = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
  for (; w + 8 <= words; w += 8) {
    // Each 32-bit lane holds an even word's key below the next odd word's: the words' order.
    const U16x8 k = reinterpret_cast<U16x8>((even >> 16) | (odd & top));
    U16x8 v;
    std::memcpy(&v, src + 2 * w, 16);
    v ^= k;
    std::memcpy(dst + 2 * w, &v, 16);
    sums += v;
    even = even * kJump8.a + kJump8.c;
    odd = odd * kJump8.a + kJump8.c;
  }
  uint32_t sum = 0;
  for (int i = 0; i < 8; ++i) sum += sums[i];
  for (int i = 0; i < 4; ++i) {
    st[2 * i] = even[i];
    st[2 * i + 1] = odd[i];
  }
  for (size_t r = 0; w < words; ++w, ++r) {  // fewer than eight words are left: one state each
    const uint16_t v = static_cast<uint16_t>((src[2 * w] | (src[2 * w + 1] << 8)) ^ (st[r] >> 16));
    dst[2 * w] = static_cast<uint8_t>(v);
    dst[2 * w + 1] = static_cast<uint8_t>(v >> 8);
    sum += v;
  }
  return static_cast<uint16_t>(sum);
}
#else
constexpr Jump kJump4 = jumpOf(4);

// Deciphers `words` little-endian words from `src` into `dst` and answers their sum. Four
// keystream lanes, each four steps apart, keep the multiplies independent of one another; on a
// little-endian machine their four words go through as one 64-bit load, XOR and store.
uint16_t decipherWords(const uint8_t* src, uint8_t* dst, size_t words, uint32_t seed) {
  uint32_t s0 = seed * kMul + kAdd;
  uint32_t s1 = s0 * kMul + kAdd;
  uint32_t s2 = s1 * kMul + kAdd;
  uint32_t s3 = s2 * kMul + kAdd;
  uint64_t sum = 0;
  size_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Two 32-bit lanes of sums: 44 words at most per lane stay far below a carry out.
    constexpr uint64_t kLow = 0x0000FFFF0000FFFFull;
    for (; w + 4 <= words; w += 4) {
      const uint64_t k = (s0 >> 16) | (static_cast<uint64_t>(s1 >> 16) << 16) |
                         (static_cast<uint64_t>(s2 >> 16) << 32) | (static_cast<uint64_t>(s3 >> 16) << 48);
      uint64_t v;
      std::memcpy(&v, src + 2 * w, 8);
      v ^= k;
      std::memcpy(dst + 2 * w, &v, 8);
      sum += (v & kLow) + ((v >> 16) & kLow);
      s0 = s0 * kJump4.a + kJump4.c;
      s1 = s1 * kJump4.a + kJump4.c;
      s2 = s2 * kJump4.a + kJump4.c;
      s3 = s3 * kJump4.a + kJump4.c;
    }
    sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  }
  uint32_t lanes[4] = {s0, s1, s2, s3};
  for (size_t r = 0; w < words; ++w) {
    const uint16_t v = static_cast<uint16_t>((src[2 * w] | (src[2 * w + 1] << 8)) ^ (lanes[r] >> 16));
    dst[2 * w] = static_cast<uint8_t>(v);
    dst[2 * w + 1] = static_cast<uint8_t>(v >> 8);
    sum += v;
    if (++r == 4) {
      r = 0;
      for (uint32_t& l : lanes) l = l * kJump4.a + kJump4.c;
    }
  }
  return static_cast<uint16_t>(sum);
}
#endif

// The four deciphered blocks of `work`, each to its place in logical order.
template <size_t BlockSize, class Order>
void placeBlocks(uint8_t* plain, const uint8_t* work, const Order& order) {
  for (size_t u = 0; u < 4; ++u) std::memcpy(plain + 8 + order[u] * BlockSize, work + u * BlockSize, BlockSize);
}

// Header, checksum and species tests on `record` (at least storedSize bytes), deciphering its
// stored part straight into `plain` in logical block order, without heap copies. The species
// word is deciphered first, on its own: an empty slot is turned away before the whole record.
bool decodeStoredInto(Bytes record, const RecordFormat& f, uint8_t* plain) {
  Bytes stored = record.first(f.storedSize);
  if (!headerPasses(stored, f)) return false;
  const uint32_t key = u32le(stored, 0);
  const unsigned row = ((key >> 13) & 31) % 24;
  const uint32_t seed = storedSeed(stored, f);
  const size_t bs = f.blockSize;
  const int speciesBlock = blockPosition(row, 0);
  const Jump j = blockStart(bs, speciesBlock);
  const size_t speciesAt = 8 + static_cast<size_t>(speciesBlock) * bs;
  const int early = static_cast<uint16_t>(u16le(stored, speciesAt) ^ ((j.a * seed + j.c) >> 16));
  if (early == 0 || early > f.maxSpecies) return false;

  std::array<uint8_t, kMaxRecordBytes> work;
  const uint16_t sum = decipherWords(stored.data() + 8, work.data(), (f.storedSize - 8) / 2, seed);
  if (sum != u16le(stored, 6)) return false;
  std::memcpy(plain, stored.data(), 8);
  const auto& order = blockOrderTable[row];
  switch (bs) {  // copies of a size known here are plain moves, not library calls
    case 32: placeBlocks<32>(plain, work.data(), order); break;
    case 56: placeBlocks<56>(plain, work.data(), order); break;
    case 80: placeBlocks<80>(plain, work.data(), order); break;
    case 88: placeBlocks<88>(plain, work.data(), order); break;
    default:
      for (size_t u = 0; u < 4; ++u) std::memcpy(plain + 8 + order[u] * bs, work.data() + u * bs, bs);
  }
  return true;
}

}  // namespace

namespace {

// Decodes into the creature `place()` makes, called only once the record has passed.
template <class Place>
bool decodeBox(Bytes record, const RecordFormat& f, int slotId, int boxIndex, Place place) {
  if (record.size() < f.storedSize || f.storedSize > kMaxRecordBytes) return false;
  std::array<uint8_t, kMaxRecordBytes> plain;
  if (!decodeStoredInto(record, f, plain.data())) return false;
  fillRecordFields(place(), Bytes(plain.data(), f.storedSize), f, slotId, boxIndex);
  return true;
}

}  // namespace

bool decodeBoxRecordInto(MonSlot& slot, Bytes record, const RecordFormat& f, int slotId, int boxIndex) {
  slot.reset();
  return decodeBox(record, f, slotId, boxIndex, [&]() -> SaveMon& { return slot.emplace(); });
}

std::optional<SaveMon> decodeBoxRecord(Bytes record, const RecordFormat& f, int slotId, int boxIndex) {
  std::optional<SaveMon> mon;
  decodeBox(record, f, slotId, boxIndex, [&]() -> SaveMon& { return mon.emplace(); });
  return mon;
}

std::optional<PartyMon> decodePartyRecord(Bytes record, const RecordFormat& f, int slotId) {
  if (!isSwitch(f) && record.size() < f.partySize) return std::nullopt;
  if (record.size() < f.storedSize || f.partySize > kMaxRecordBytes) return std::nullopt;
  std::array<uint8_t, kMaxRecordBytes> plain;
  if (!decodeStoredInto(record, f, plain.data())) return std::nullopt;
  std::optional<PartyMon> mon;
  fillRecordFields(mon.emplace(), Bytes(plain.data(), f.storedSize), f, slotId, -1);
  if (record.size() >= f.partySize) {
    // The tail is keyed by the record key and is not shuffled.
    uint32_t state = u32le(record, 0);
    for (size_t o = f.storedSize; o + 1 < f.partySize; o += 2) {
      const uint16_t k = nextKeystreamWord(state);
      plain[o] = static_cast<uint8_t>(record[o] ^ k);
      plain[o + 1] = static_cast<uint8_t>(record[o + 1] ^ (k >> 8));
    }
    mon->battle = readBattleFields(Bytes(plain.data(), f.partySize), f);
  } else {
    // A Switch record cut off by the end of its block: no battle tail to read.
    BattleFields b;
    b.currentHp = 1;
    b.maxHp = 1;
    mon->battle = b;
  }
  return mon;
}

std::vector<size_t> scanForRecords(Bytes save, ScanMember member, size_t start, size_t end,
                                   size_t maxHits) {
  const RecordFormat* f = &kGen4Record;
  size_t step = 4;
  switch (member) {
    case ScanMember::Gen4: f = &kGen4Record; break;
    case ScanMember::Gen5: f = &kGen5Record; break;
    case ScanMember::Gen6: f = &kGen6Record; break;
    case ScanMember::Gen7: f = &kGen7Record; step = 2; break;
  }
  const bool testSpecies = member != ScanMember::Gen4;
  // The keystream state that enciphers the first word of each stored block, as a jump from the
  // seed (state * mul + add): the species word is tested before the whole checksum is summed.
  uint32_t jumpMul[4], jumpAdd[4];
  {
    uint32_t mul = 1, add = 0;
    for (size_t w = 0, block = 0; block < 4; ++w) {
      mul *= kMul;
      add = add * kMul + kAdd;
      if (w == block * f->blockSize / 2) {
        jumpMul[block] = mul;
        jumpAdd[block] = add;
        ++block;
      }
    }
  }
  std::vector<size_t> hits;
  if (end > save.size()) end = save.size();
  const size_t n = f->storedSize;
  for (size_t o = start; o < end && end - o >= n && hits.size() < maxHits; o += step) {
    uint32_t key = u32le(save, o);
    if (key == 0xFFFFFFFF) continue;  // erased flash
    if (member == ScanMember::Gen4 && u16le(save, o + 4) != 0) continue;
    uint16_t want = u16le(save, o + 6);
    if (want == 0 || want == 0xFFFF) continue;
    // Checksum and species straight from the keystream, without copying the record.
    uint32_t state = f->seedFromChecksum ? want : key;
    const int speciesBlock = blockPosition((key >> 13) & 31, 0);
    size_t speciesAt = 8 + static_cast<size_t>(speciesBlock) * f->blockSize;
    if (testSpecies) {
      const uint32_t at = state * jumpMul[speciesBlock] + jumpAdd[speciesBlock];
      const uint16_t early = static_cast<uint16_t>(u16le(save, o + speciesAt) ^ (at >> 16));
      if (early == 0 || early > f->maxSpecies) continue;
    }
    uint16_t sum = 0, species = 0;
    for (size_t w = 8; w + 1 < n; w += 2) {
      uint16_t v = static_cast<uint16_t>(u16le(save, o + w) ^ nextKeystreamWord(state));
      sum = static_cast<uint16_t>(sum + v);
      if (w == speciesAt) species = v;
    }
    if (sum != want) continue;
    if (testSpecies && (species == 0 || species > f->maxSpecies)) continue;
    hits.push_back(o);
  }
  return hits;
}

}  // namespace lumi
