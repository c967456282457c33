// Experience curves of the six growth groups and the cached 100-level tables built from them.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "data/generated/tables.hpp"
#include "data/internal.hpp"
#include "lumivarrent/data.hpp"

namespace lumi {
namespace {

// Rounds towards minus infinity, as the curves require (medium-slow goes negative at level 1).
constexpr int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int groupIndex(std::string_view group) {
  for (int i = 0; i < data::kGrowthGroupCount; ++i)
    if (data::kGrowthGroupNames[i] == group) return i;
  return -1;
}

constexpr int64_t curve(int n, int group) {
  // The curves are the series' levels 1..100; outside that the nearest level answers, which
  // also keeps the cubes far from overflow.
  const int64_t x = n < 1 ? 1 : (n > 100 ? 100 : n);
  const int64_t c = x * x * x;
  switch (group) {
    case data::kFast: return floorDiv(4 * c, 5);
    case data::kMediumSlow: return floorDiv(6 * c - 75 * x * x + 500 * x - 700, 5);
    case data::kSlow: return floorDiv(5 * c, 4);
    case data::kErratic:
      if (x <= 50) return floorDiv(c * (100 - x), 50);
      if (x <= 68) return floorDiv(c * (150 - x), 100);
      if (x <= 98) return floorDiv(c * floorDiv(1911 - 10 * x, 3), 500);
      return floorDiv(c * (160 - x), 100);
    case data::kFluctuating:
      if (x <= 15) return floorDiv(c * (floorDiv(x + 1, 3) + 24), 50);
      if (x <= 36) return floorDiv(c * (x + 14), 50);
      return floorDiv(c * (floorDiv(x, 2) + 32), 50);
    default: return c;  // medium-fast, and any name that is no group
  }
}

constexpr LevelTable buildTable(int group) {
  LevelTable t{};
  for (int n = 1; n <= 100; ++n) t[n - 1] = LevelRow{n, curve(n, group)};
  return t;
}

// Built at compile time: the first read needs no set-up.
constexpr std::array<LevelTable, data::kGrowthGroupCount> kGroupTables = [] {
  std::array<LevelTable, data::kGrowthGroupCount> t{};
  for (int g = 0; g < data::kGrowthGroupCount; ++g) t[g] = buildTable(g);
  return t;
}();

const std::array<LevelTable, data::kGrowthGroupCount>& groupTables() { return kGroupTables; }

}  // namespace

int64_t experienceForLevel(int level, std::string_view group) { return curve(level, groupIndex(group)); }

const LevelTable& levelTable(std::string_view group) {
  const int g = groupIndex(group);
  if (g >= 0) return groupTables()[g];
  // Other names get the medium-fast curve in a table of their own, kept for the process life.
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<LevelTable>, std::less<>> others;
  std::lock_guard<std::mutex> hold(lock);
  auto it = others.find(group);
  if (it == others.end())
    it = others.emplace(std::string(group), std::make_unique<LevelTable>(buildTable(data::kMediumFast))).first;
  return *it->second;
}

int levelFromExperience(int64_t experience, const LevelTable& table) {
  int level = 1;
  for (const LevelRow& row : table) {
    if (experience < row.experience) break;
    level = row.level;
  }
  return level;
}

namespace data {
const LevelTable& growthTable(int group) {
  return groupTables()[group >= 0 && group < kGrowthGroupCount ? group : kMediumFast];
}
}  // namespace data

}  // namespace lumi
