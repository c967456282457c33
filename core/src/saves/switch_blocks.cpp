/*
 * Turns a Switch save container into a list of keyed blocks whose payloads lie deciphered in one
 * shared buffer. parseSwitchBlocks copies the file without its trailer, strips the repeating XOR
 * pad, then calls readSCBlock at successive offsets until the region ends or a block is refused.
 * Each block has its own keystream, started from its key and consumed strictly in byte order:
 * type, length fields, payload. Blocks hold an offset and length into the region, so they mean
 * nothing without that buffer.
 */
#include "saves/switch_blocks.hpp"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

#include "util/bytes.hpp"

namespace lumi {

const std::array<uint8_t, 128> kContainerPad{{
    0xA0, 0x92, 0xD1, 0x06, 0x07, 0xDB, 0x32, 0xA1, 0xAE, 0x01, 0xF5, 0xC5, 0x1E, 0x84, 0x4F, 0xE3,
    0x53, 0xCA, 0x37, 0xF4, 0xA7, 0xB0, 0x4D, 0xA0, 0x18, 0xB7, 0xC2, 0x97, 0xDA, 0x5F, 0x53, 0x2B,
    0x75, 0xFA, 0x48, 0x16, 0xF8, 0xD4, 0x8A, 0x6F, 0x61, 0x05, 0xF4, 0xE2, 0xFD, 0x04, 0xB5, 0xA3,
    0x0F, 0xFC, 0x44, 0x92, 0xCB, 0x32, 0xE6, 0x1B, 0xB9, 0xB1, 0x2E, 0x01, 0xB0, 0x56, 0x53, 0x36,
    0xD2, 0xD1, 0x50, 0x3D, 0xDE, 0x5B, 0x2E, 0x0E, 0x52, 0xFD, 0xDF, 0x2F, 0x7B, 0xCA, 0x63, 0x50,
    0xA4, 0x67, 0x5D, 0x23, 0x17, 0xC0, 0x52, 0xE1, 0xA6, 0x30, 0x7C, 0x2B, 0xB6, 0x70, 0x36, 0x5B,
    0x2A, 0x27, 0x69, 0x33, 0xF5, 0x63, 0x7B, 0x36, 0x3F, 0x26, 0x9B, 0xA3, 0xED, 0x7A, 0x53, 0x00,
    0xA4, 0x48, 0xB3, 0x50, 0x9E, 0x14, 0xA0, 0x52, 0xDE, 0x7E, 0x10, 0x2B, 0x1B, 0x77, 0x6E, 0x00,
}};

// Answers 0 for codes without a fixed width, which readSCBlock's default case treats as an unknown
// type. Bool3 has a width only as an array element; on its own it has no payload.
int blockElementSize(uint8_t code) {
  switch (static_cast<SCBlockType>(code)) {
    case SCBlockType::Bool3:
    case SCBlockType::Byte:
    case SCBlockType::SByte: return 1;
    case SCBlockType::UInt16:
    case SCBlockType::Int16: return 2;
    case SCBlockType::UInt32:
    case SCBlockType::Int32:
    case SCBlockType::Single: return 4;
    case SCBlockType::UInt64:
    case SCBlockType::Int64:
    case SCBlockType::Double: return 8;
    default: return 0;
  }
}

// XOR is its own inverse, so the same call adds or removes the pad. The pad's phase counts from
// the region's first byte, so a slice from elsewhere would come out wrong.
void applyContainerPad(std::span<uint8_t> region) {
  uint8_t* p = region.data();
  size_t n = region.size();
  // Whole periods first: a fixed-length inner loop the compiler vectorises.
  while (n >= kContainerPadPeriod) {
    for (size_t j = 0; j < kContainerPadPeriod; ++j) p[j] ^= kContainerPad[j];
    p += kContainerPadPeriod;
    n -= kContainerPadPeriod;
  }
  for (size_t j = 0; j < n; ++j) p[j] ^= kContainerPad[j];
}

// Warms the state up once per set bit of the key: 0x0B has three, so three advances. A key of 0
// stays 0 and leaves the bytes unchanged.
BlockKeyStream::BlockKeyStream(uint32_t key) : state_(key) {
  for (int i = std::popcount(key); i > 0; --i) advance();
}

void BlockKeyStream::advance() {
  state_ ^= state_ << 2;
  state_ ^= state_ >> 15;
  state_ ^= state_ << 13;
}

// Hands out the state's bytes lowest first and advances after the fourth, keeping counter_ within
// 0 to 3.
uint8_t BlockKeyStream::next() {
  uint8_t out = static_cast<uint8_t>(state_ >> (8 * counter_));
  if (counter_ == 3) {
    advance();
    counter_ = 0;
  } else {
    ++counter_;
  }
  return out;
}

void BlockKeyStream::apply(uint8_t* p, size_t n) {
  // Uses up a partly spent state so that the loop below can take whole ones. After an Object's
  // five enciphered header bytes counter_ is 1, so a 10-byte payload goes as 3 single bytes, one
  // group of 4, then 3 single bytes.
  while (n > 0 && counter_ != 0) {
    *p++ ^= next();
    --n;
  }
  for (; n >= 4; n -= 4, p += 4) {
    p[0] ^= static_cast<uint8_t>(state_);
    p[1] ^= static_cast<uint8_t>(state_ >> 8);
    p[2] ^= static_cast<uint8_t>(state_ >> 16);
    p[3] ^= static_cast<uint8_t>(state_ >> 24);
    advance();
  }
  while (n > 0) {
    *p++ ^= next();
    --n;
  }
}

namespace {

std::string hex(size_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%zx", v);
  return buf;
}

SCBlockRead refuse(std::string why) {
  SCBlockRead r;
  r.error = std::move(why);
  return r;
}

std::string pastEnd(uint64_t need, size_t offset, size_t left) {
  return "SCBlock of " + std::to_string(need) + " bytes at offset 0x" + hex(offset) +
         " runs past the end of the data (" + std::to_string(left) + " bytes left)";
}

// Spends four keystream bytes, so calls must follow the order of the fields in the block.
uint32_t streamU32(const uint8_t* p, BlockKeyStream& ks) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i] ^ ks.next()) << (8 * i);
  return v;
}

}  // namespace

// Deciphers the payload in place, so a second call on the same block would encipher it again.
// Every refusal comes before the payload is touched.
SCBlockRead readSCBlock(std::span<uint8_t> region, size_t offset) {
  if (offset >= region.size()) return refuse("no SCBlock at offset 0x" + hex(offset));
  const size_t left = region.size() - offset;
  if (left < 5) return refuse(pastEnd(5, offset, left));
  uint8_t* p = region.data() + offset;
  const uint32_t key = u32le(region, offset);
  BlockKeyStream ks(key);
  const uint8_t code = p[4] ^ ks.next();
  const auto type = static_cast<SCBlockType>(code);

  SCBlock b;
  b.key = key;
  b.type = type;
  size_t header = 5;
  uint64_t size = 0;
  switch (type) {
    case SCBlockType::Bool1:
    case SCBlockType::Bool2:
    case SCBlockType::Bool3: break;
    case SCBlockType::Object:
      if (left < 9) return refuse(pastEnd(9, offset, left));
      header = 9;
      size = streamU32(p + 5, ks);
      break;
    case SCBlockType::Array: {
      if (left < 10) return refuse(pastEnd(10, offset, left));
      header = 10;
      // Counts elements, not bytes: 3 UInt16 elements make a 6-byte payload.
      const uint64_t count = streamU32(p + 5, ks);
      const uint8_t sub = p[9] ^ ks.next();
      b.subType = static_cast<SCBlockType>(sub);
      size = count * static_cast<uint64_t>(blockElementSize(sub));  // at most 2^35: no overflow
      break;
    }
    default:
      size = static_cast<uint64_t>(blockElementSize(code));
      if (size == 0)
        return refuse("Unknown SCBlock type " + std::to_string(code) + " at offset 0x" +
                      hex(offset));
      break;
  }
  // A declared length beyond the bytes that remain ends the parse here: nothing is sized by it.
  if (size > left - header) return refuse(pastEnd(header + size, offset, left));

  ks.apply(p + header, static_cast<size_t>(size));
  b.offset = static_cast<uint32_t>(offset + header);
  b.length = static_cast<uint32_t>(size);
  SCBlockRead r;
  r.block = b;
  r.nextOffset = offset + header + static_cast<size_t>(size);
  return r;
}

SwitchContainer parseSwitchBlocks(Bytes file) {
  SwitchContainer c;
  if (file.size() < kContainerMinSize) {
    c.error = "Too short for a Switch save container (" + std::to_string(file.size()) + " bytes)";
    return c;
  }
  size_t regionSize = file.size() - kContainerTrailerSize;
  // SCBlock offsets and lengths are stored in 32 bits, so the region is capped to keep them
  // representable.
  if (regionSize > std::numeric_limits<uint32_t>::max()) regionSize = std::numeric_limits<uint32_t>::max();
  c.region.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(regionSize));
  applyContainerPad(c.region);
  size_t offset = 0;
  while (offset < c.region.size()) {
    SCBlockRead r = readSCBlock(c.region, offset);
    if (!r.block) {
      // Blocks read before the stop are kept; only a too-short file sets error.
      c.stopNote = "SCBlock parse stopped at offset 0x" + hex(offset) + ": " + r.error;
      break;
    }
    c.blocks.push_back(*r.block);
    offset = r.nextOffset;
  }
  return c;
}

// With duplicate keys the first in file order wins. The pointer refers into the vector and lasts
// only until its elements move.
const SCBlock* findBlockByKey(const std::vector<SCBlock>& blocks, uint32_t key) {
  for (const SCBlock& b : blocks)
    if (b.key == key) return &b;
  return nullptr;
}

}  // namespace lumi
