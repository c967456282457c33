// Bounded reads from a save image: every read outside the buffer answers 0, so a reader can
// never step past the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A sub-range clamped to the buffer.
inline ByteSpan slice(ByteSpan b, size_t off, size_t len) {
  if (off >= b.size()) return {};
  return b.subspan(off, len < b.size() - off ? len : b.size() - off);
}

}  // namespace lumi
