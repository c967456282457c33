// Pieces of the reference data shared between its own source files.
#pragma once

#include "lumivarrent/data.hpp"

namespace lumi::data {

// The cached table of one of the six groups (a GrowthGroup value; others give medium-fast).
const LevelTable& growthTable(int group);

}  // namespace lumi::data
