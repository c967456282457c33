// Bounded reads from a save image: every read outside the buffer answers 0, so a reader can
// never step past the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace lumi {

using ByteSpan = std::span<const uint8_t>;

inline uint8_t u8(ByteSpan b, size_t off) { return off < b.size() ? b[off] : 0; }

inline uint16_t u16le(ByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 2) return 0;
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

inline uint32_t u32le(ByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 4) return 0;
  return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
         (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

inline uint64_t u64le(ByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 8) return 0;
  return static_cast<uint64_t>(u32le(b, off)) | (static_cast<uint64_t>(u32le(b, off + 4)) << 32);
}

inline uint16_t u16be(ByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 2) return 0;
  return static_cast<uint16_t>((b[off] << 8) | b[off + 1]);
}

inline uint32_t u24be(ByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 3) return 0;
  return (static_cast<uint32_t>(b[off]) << 16) | (static_cast<uint32_t>(b[off + 1]) << 8) | b[off + 2];
}

inline uint32_t u32be(ByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 4) return 0;
  return (static_cast<uint32_t>(b[off]) << 24) | (static_cast<uint32_t>(b[off + 1]) << 16) |
         (static_cast<uint32_t>(b[off + 2]) << 8) | b[off + 3];
}

// The sum of bytes [begin, end) of b, clamped to the buffer. Eight bytes a step: the even and
// the odd bytes of a word go into 16-bit lanes, folded before a lane could overflow.
inline uint32_t byteSum(ByteSpan b, size_t begin, size_t end) {
  if (end > b.size()) end = b.size();
  if (begin >= end) return 0;
  const uint8_t* p = b.data() + begin;
  size_t n = end - begin;
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull, kLowLanes = 0x0000FFFF0000FFFFull;
  uint32_t sum = 0;
  while (n >= 8) {
    const size_t words = n / 8 < 128 ? n / 8 : 128;  // a lane gains at most 510 a word
    uint64_t lanes = 0;
    for (size_t i = 0; i < words; ++i) {
      uint64_t w;
      std::memcpy(&w, p + 8 * i, 8);
      lanes += (w & kLowBytes) + ((w >> 8) & kLowBytes);
    }
    lanes = (lanes & kLowLanes) + ((lanes >> 16) & kLowLanes);
    sum += static_cast<uint32_t>(lanes) + static_cast<uint32_t>(lanes >> 32);
    p += 8 * words;
    n -= 8 * words;
  }
  for (; n != 0; --n) sum += *p++;
  return sum;
}

// A sub-range clamped to the buffer.
inline ByteSpan slice(ByteSpan b, size_t off, size_t len) {
  if (off >= b.size()) return {};
  return b.subspan(off, len < b.size() - off ? len : b.size() - off);
}

}  // namespace lumi
