// The words the readers look for in file names and paths.
#include <gtest/gtest.h>

#include "saves/file_names.hpp"

namespace lumi {
namespace {

TEST(FileNames, SeparatorsReadAsOneSpaceAndTrailingDigitsEndTheNumber) {
  EXPECT_EQ(nameWords("Pokemon_White__2.SAV"), "pokemon white 2 sav");
  EXPECT_EQ(nameWords("ultra-sun -- 011020252224"), "ultra sun 011020252224");
  struct Case { const char* text; std::string_view needle; bool found; };
  const Case cases[] = {
      {"white 2 sav", "white 2", true},
      {"white 2", "white 2", true},
      {"white 200920251452 sav", "white 2", false},
      {"white2023 05 01 sav", "white2", false},
      {"white 2012 white 2 sav", "white 2", true},  // a later match counts
      {"white 2nd run sav", "white 2", true},       // a letter ends the number
      {"white 2(1) sav", "white 2", true},
      // Title ids in folder names follow the same rule.
      {"/3ds/000400000011c400/main", "0011c400", true},
      {"/3ds/000400000011c4001/main", "0011c400", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasAny(c.text, {c.needle}), c.found) << c.text << " / " << c.needle;
}

}  // namespace
}  // namespace lumi
