// The 24 orders in which a creature record's four blocks are stored.
// Row k gives, for stored positions 0..3, the block type kept there
// (0 growth, 1 attacks, 2 effort values/condition, 3 miscellaneous).
// The rows are the 24 permutations in lexicographic order.
#pragma once

#include <array>
#include <cstdint>

namespace lumi {

inline constexpr std::array<std::array<uint8_t, 4>, 24> blockOrderTable{{
    {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
    {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
    {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
    {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0},
}};

// Stored position of block type `type` under row `index` (inverse lookup).
constexpr int blockPosition(unsigned index, unsigned type) {
  const auto& row = blockOrderTable[index % 24];
  for (int p = 0; p < 4; ++p)
    if (row[p] == type) return p;
  return -1;
}

}  // namespace lumi
