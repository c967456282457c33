// The Switch save container: a run of key/type/value blocks under a fixed pad, each block
// enciphered with a keystream seeded by its own key, and a 32-byte trailer (a hash, ignored).
// The file is copied once; the pad and every block's keystream are undone in that copy, and the
// blocks are (offset, length) views into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumivarrent/import.hpp"

namespace lumi {

enum class SCBlockType : uint8_t {
  None = 0,
  Bool1 = 1,
  Bool2 = 2,
  Bool3 = 3,
  Object = 4,
  Array = 5,
  Byte = 8,
  UInt16 = 9,
  UInt32 = 10,
  UInt64 = 11,
  SByte = 12,
  Int16 = 13,
  Int32 = 14,
  Int64 = 15,
  Single = 16,
  Double = 17,
};

// 0, 1, 2, 4 or 8 for any byte value; 0 for codes that are not value types.
int blockElementSize(uint8_t code);

inline constexpr size_t kContainerTrailerSize = 32;
inline constexpr size_t kContainerMinSize = 48;
// The pad repeats every 127 bytes; its 128th byte is 0, so windows of 128 stepped by 127 are the
// same as byte i XOR pad[i mod 127].
inline constexpr size_t kContainerPadPeriod = 127;
extern const std::array<uint8_t, 128> kContainerPad;

struct SCBlock {
  uint32_t key = 0;
  SCBlockType type = SCBlockType::None;
  SCBlockType subType = SCBlockType::None;  // element type of an Array, else None
  // 32-bit so a save of thousands of tiny blocks stays small; regions are clamped to 4 GiB.
  uint32_t offset = 0;  // of the value bytes inside the deciphered region
  uint32_t length = 0;  // of the value bytes (0 for Bool1/2/3)
};

// XORs the pad over a region in place.
void applyContainerPad(std::span<uint8_t> region);

class BlockKeyStream {
 public:
  explicit BlockKeyStream(uint32_t key);
  uint8_t next();
  // XORs the next n stream bytes over p, in order.
  void apply(uint8_t* p, size_t n);

 private:
  void advance();
  uint32_t state_;
  unsigned counter_ = 0;
};

struct SCBlockRead {
  std::optional<SCBlock> block;
  size_t nextOffset = 0;
  std::string error;  // why no block was read
};

// Reads the block at `offset` of a pad-deciphered region, deciphering its value bytes in place.
// A block whose header or value would run past the end is refused (nothing is allocated or
// touched), as is an unknown type code.
SCBlockRead readSCBlock(std::span<uint8_t> region, size_t offset);

struct SwitchContainer {
  std::vector<uint8_t> region;  // the one deciphered copy of the file, trailer excluded
  std::vector<SCBlock> blocks;  // in file order
  std::string stopNote;         // why the parse ended before the region's end, if it did
  std::string error;            // set only for a buffer too short to be a container

  Bytes data(const SCBlock& b) const { return Bytes(region).subspan(b.offset, b.length); }
};

SwitchContainer parseSwitchBlocks(Bytes file);
const SCBlock* findBlockByKey(const std::vector<SCBlock>& blocks, uint32_t key);

}  // namespace lumi
