/*
 * Checks that formatCount groups digits in threes with the separator last given to
 * setNumberFormat, a setting that stays in force between calls.
 */
#include <gtest/gtest.h>

#include "lumivarrent/numfmt.hpp"

TEST(NumberFormat, GroupsDigitsWithTheUsersSeparator) {
  struct Case { uint64_t value; const char* english; const char* german; };
  const Case cases[] = {{0, "0", "0"}, {999, "999", "999"}, {1000, "1,000", "1.000"},
                        {131088, "131,088", "131.088"}, {16777216, "16,777,216", "16.777.216"}};
  for (const Case& c : cases) {
    lumi::setNumberFormat(",", ".");
    EXPECT_EQ(lumi::formatCount(c.value), c.english);
    lumi::setNumberFormat(".", ",");
    EXPECT_EQ(lumi::formatCount(c.value), c.german);
  }
  lumi::setNumberFormat("\u202f", ",");  // narrow no-break space, as French uses
  EXPECT_EQ(lumi::formatCount(524288), "524\u202f288");
  // Puts the comma back, so tests that run later in this process do not inherit the French
  // separator.
  lumi::setNumberFormat(",", ".");
}
