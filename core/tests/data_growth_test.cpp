// Growth curves, the cached level tables and the experience-to-level walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumivarrent/data.hpp"

namespace {

// The order matters: column g + 1 of the rows in the first test holds the value for kGroups[g], so
// moving a name here means moving its column too.
const char* const kGroups[] = {"fast", "medium-fast", "medium-slow", "slow", "erratic", "fluctuating"};

// The rows pin the rounding as well as the curves. Medium-slow at level 1 works out as 1.2 - 15 +
// 100 - 140 = -53.8 and must give -54, where truncation toward zero would give -53. Slow at level
// 15 is 4218.75 and gives 4218.
TEST(DataGrowth, CurvesGiveTheTellingRows) {
  // level, then fast, medium-fast, medium-slow, slow, erratic, fluctuating
  const std::vector<std::vector<int64_t>> rows = {
      {1, 0, 1, -54, 1, 1, 0},
      {2, 6, 8, 9, 10, 15, 4},
      {6, 172, 216, 179, 270, 406, 112},
      {10, 800, 1000, 560, 1250, 1800, 540},
      {15, 2700, 3375, 2035, 4218, 5737, 1957},
      {37, 40522, 50653, 43808, 63316, 63822, 50653},
      {50, 100000, 125000, 117360, 156250, 125000, 142500},
      {69, 262807, 328509, 329555, 410636, 267406, 433631},
      {99, 776239, 970299, 1027103, 1212873, 591882, 1571884},
      {100, 800000, 1000000, 1059860, 1250000, 600000, 1640000},
  };
  for (const auto& r : rows) {
    for (int g = 0; g < 6; ++g) {
      EXPECT_EQ(lumi::experienceForLevel(static_cast<int>(r[0]), kGroups[g]), r[g + 1])
          << kGroups[g] << " level " << r[0];
      // Tables are indexed from zero, so level 10 sits at index 9. The table must hold the same
      // number that experienceForLevel returns.
      EXPECT_EQ(lumi::levelTable(kGroups[g])[r[0] - 1].experience, r[g + 1]);
    }
  }
}

TEST(DataGrowth, CurvesAgreeAtTheirSeamsAndRise) {
  // The piecewise curves meet at their seams, and every curve rises level by level.
  struct Seam {
    const char* group;
    int level;
    int64_t value;
  };
  for (const Seam& s : {Seam{"erratic", 50, 125000}, Seam{"erratic", 68, 257834}, Seam{"erratic", 98, 583539},
                        Seam{"fluctuating", 15, 1957}, Seam{"fluctuating", 36, 46656}})
    EXPECT_EQ(lumi::experienceForLevel(s.level, s.group), s.value) << s.group << " " << s.level;
  for (const char* g : kGroups) {
    const lumi::LevelTable& t = lumi::levelTable(g);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(t[i].level, i + 1);
    // The rise must be strict: two equal rows would leave the lower level with no experience range
    // of its own.
    for (int i = 1; i < 100; ++i) EXPECT_LT(t[i - 1].experience, t[i].experience) << g << " " << i;
  }
}

TEST(DataGrowth, LevelTablesAreCachedPerName) {
  // Compares addresses, not contents, because species rows point at these tables and other tests
  // identify a growth group by its pointer.
  EXPECT_EQ(&lumi::levelTable("fast"), &lumi::levelTable("fast"));
  EXPECT_EQ(lumi::lookupSpecies(1).growthLevels, lumi::lookupSpecies(2).growthLevels);
  EXPECT_EQ(lumi::lookupSpecies(25).growthLevels, &lumi::levelTable("medium-fast"));
  // An unknown name must also keep one stable address, while its contents equal the medium-fast
  // curve.
  const lumi::LevelTable& unknown = lumi::levelTable("unknown");
  EXPECT_EQ(&unknown, &lumi::levelTable("unknown"));
  EXPECT_EQ(&lumi::levelTable(""), &lumi::levelTable(""));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(unknown[i].experience, lumi::levelTable("medium-fast")[i].experience);
  EXPECT_EQ(lumi::experienceForLevel(7, "Medium-Fast"), 343);  // names are exact, case included
  // The fast curve at level 7 would give 4 * 343 / 5 = 274, so 343 shows that the capitalised name
  // fell back to medium-fast.
  EXPECT_EQ(lumi::experienceForLevel(7, "Fast"), 343);
}

TEST(DataGrowth, LevelsOutsideTheSeriesRangeTakeTheNearestLevel) {
  EXPECT_EQ(lumi::experienceForLevel(0, "medium-slow"), -54);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus applies.
  EXPECT_EQ(lumi::experienceForLevel(-2147483647 - 1, "fluctuating"), 0);
  EXPECT_EQ(lumi::experienceForLevel(101, "fluctuating"), 1640000);
  EXPECT_EQ(lumi::experienceForLevel(2147483647, "erratic"), 600000);
}

TEST(DataGrowth, LevelFromExperienceWalksTheTable) {
  struct Case {
    const char* group;
    int64_t experience;
    int level;
  };
  // Thresholds are tried from both sides: fluctuating level 6 starts at 112, so 111 is still level
  // 5. Medium-slow 0 stays at level 1 because level 2 needs 9. Amounts below the first row give 1,
  // amounts past the last give 100.
  const std::vector<Case> cases = {
      {"medium-fast", 0, 1},          {"medium-fast", 1, 1},         {"medium-fast", 7, 1},
      {"medium-fast", 8, 2},          {"medium-fast", 999999, 99},   {"medium-fast", 1000000, 100},
      {"medium-fast", 5000000, 100},  {"medium-fast", -1, 1},        {"medium-slow", -54, 1},
      {"medium-slow", -55, 1},        {"medium-slow", 0, 1},         {"medium-slow", 8, 1},
      {"medium-slow", 9, 2},          {"fluctuating", 111, 5},       {"fluctuating", 112, 6},
      {"fluctuating", 1957, 15},      {"fluctuating", 50652, 36},    {"fluctuating", 50653, 37},
      {"erratic", 600000, 100},       {"erratic", 599999, 99},       {"fast", INT64_MAX, 100},
      {"fast", INT64_MIN, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lumi::levelFromExperience(c.experience, lumi::levelTable(c.group)), c.level)
        << c.group << " " << c.experience;
}

}  // namespace
