// Item, move and nature names and the species-number conversions.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumivarrent/data.hpp"

namespace {

struct NameCase {
  int id;
  std::string name;
};

// Taking a std::function lets one helper serve the item and move name functions alike. The id is
// added to the failure message because the loop itself leaves no trace of which case failed.
void expectNames(const std::function<std::string(int)>& fn, const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) EXPECT_EQ(fn(c.id), c.name) << c.id;
}

TEST(DataNames, Gen3ItemsUseTheGamesNumbers) {
  // Ids 0, -1 and 377 lie outside the table and 52 and 267 are holes inside it; both kinds give
  // the same "Item N" form.
  expectNames(lumi::gen3ItemName, {
      {1, "Master Ball"}, {4, "Pok\u00e9 Ball"}, {13, "Potion"}, {18, "Parlyz Heal"}, {71, "PP Max"},
      {83, "Super Repel"}, {93, "Sun Stone"}, {103, "TinyMushroom"}, {106, "Pearl"},
      {133, "Cheri Berry"}, {137, "Aspear Berry"}, {175, "Enigma Berry"}, {182, "Exp. Share"},
      {200, "Leftovers"}, {205, "Miracle Seed"}, {206, "BlackGlasses"}, {212, "NeverMeltIce"},
      {214, "TwistedSpoon"}, {221, "Lax Incense"}, {225, "Stick"}, {261, "Itemfinder"},
      {271, "Basement Key"}, {289, "TM01"}, {346, "HM08"}, {376, "Old Sea Map"},
      {52, "Item 52"}, {267, "Item 267"}, {377, "Item 377"}, {0, "Item 0"}, {-1, "Item -1"},
  });
  // Exactly the numbers the games leave unused get placeholders.
  std::set<int> unused;
  for (int r : {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 72, 82, 87, 88, 89, 90, 91, 92, 99, 100,
                101, 102, 105, 112, 113, 114, 115, 116, 117, 118, 119, 120, 176, 177, 178, 267, 347, 348})
    unused.insert(r);
  for (int r = 226; r <= 253; ++r) unused.insert(r);
  // 39 single numbers plus the 28 from 226 to 253 make 67. As a set drops duplicates, a number
  // typed twice would show up here.
  ASSERT_EQ(unused.size(), 67u);
  // Comparing two booleans checks both directions at once: an unused number must have the
  // placeholder, and a used one must not.
  for (int id = 1; id <= 376; ++id)
    EXPECT_EQ(lumi::gen3ItemName(id) == "Item " + std::to_string(id), unused.count(id) == 1) << id;
}

TEST(DataNames, ModernItemsUseTheGeneration4To9Numbers) {
  // The numbering differs from the Gen 3 table, so the two functions can't be swapped: 13 is Dusk
  // Ball here and Potion there, and Leftovers is 234 here and 200 there.
  expectNames(lumi::itemName, {
      {1, "Master Ball"}, {2, "Ultra Ball"}, {4, "Pok\u00e9 Ball"}, {13, "Dusk Ball"}, {17, "Potion"},
      {149, "Cheri Berry"}, {227, "DeepSeaScale"}, {234, "Leftovers"}, {240, "BlackGlasses"},
      {328, "TM01"}, {427, "HM08"}, {0, "Item 0"}, {2482, "Item 2482"}, {-5, "Item -5"},
  });
  // The highest number with an entry; together with the placeholder expected for 2482 it fixes
  // where the table ends.
  EXPECT_NE(lumi::itemName(2481), "Item 2481");
}

TEST(DataNames, Gen2ItemsAndMoves) {
  expectNames(lumi::gen2ItemName, {
      {1, "Master Ball"}, {3, "Brightpowder"}, {13, "Parlyz Heal"}, {74, "Psn Cure Berry"},
      {173, "Berry"}, {174, "Gold Berry"}, {6, "Item 6"}, {175, "Item 175"}, {0, "Item 0"},
  });
  // Some neighbouring ids share a name, such as 622 and 623 or 656 and 657, so a name can't be
  // turned back into a single id.
  expectNames(lumi::moveName, {
      {1, "Pound"}, {33, "Tackle"}, {38, "Double-Edge"}, {120, "Self-Destruct"}, {261, "Will-O-Wisp"},
      {369, "U-turn"}, {571, "Forest's Curse"}, {588, "King's Shield"}, {622, "Breakneck Blitz"},
      {623, "Breakneck Blitz"}, {656, "Twinkle Tackle"}, {657, "Twinkle Tackle"}, {658, "Catastropika"},
      {719, "10,000,000 Volt Thunderbolt"}, {726, "Let's Snuggle Forever"}, {743, "Max Guard"},
      {851, "Tera Blast"}, {919, "Malignant Chain"}, {0, "Move 0"}, {920, "Move 920"}, {-1, "Move -1"},
  });
}

TEST(DataNames, NaturesTakeTheValueModulo25) {
  const auto names = lumi::natureNames();
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(names[3], "Adamant");
  // 0xFFFFFFFF is 4294967295, which leaves 20 and gives Calm. The largest 64-bit value leaves 15,
  // the same as the plain 15 above, so cutting it to 32 bits first would wrongly give Calm.
  const std::vector<std::pair<uint64_t, std::string>> cases = {
      {0, "Hardy"}, {24, "Quirky"}, {25, "Hardy"}, {15, "Modest"}, {0xFFFFFFFFull, "Calm"},
      {0xFFFFFFFFFFFFFFFFull, "Modest"},
  };
  for (const auto& [v, name] : cases) EXPECT_EQ(lumi::natureName(v), name) << v;
}

TEST(DataNames, SpeciesNumberConversions) {
  using O = std::optional<int>;
  // Numbers up to 251 stay as they are, 252 to 276 map to nothing, and from 277 on the order is
  // the games' own: 277 is 252, yet 411 is 358. 360 maps to itself only by coincidence.
  const std::vector<std::pair<int, O>> gen3 = {
      {1, 1}, {251, 251}, {252, std::nullopt}, {276, std::nullopt}, {277, 252}, {304, 276}, {360, 360},
      {392, 280}, {410, 386}, {411, 358}, {412, std::nullopt}, {0, std::nullopt}, {-1, std::nullopt},
  };
  for (const auto& [i, want] : gen3) EXPECT_EQ(lumi::gen3SpeciesToNational(i), want) << i;
  // The numbers agree through 916 and are shuffled from 917 on, so 917 gives 982 while 918 gives
  // 917.
  const std::vector<std::pair<int, O>> gen9 = {
      {1, 1}, {916, 916}, {917, 982}, {918, 917}, {1008, 983}, {1010, 979}, {1024, 1012}, {1025, 1013},
      {0, std::nullopt}, {1026, std::nullopt}, {-1, std::nullopt},
  };
  for (const auto& [i, want] : gen9) EXPECT_EQ(lumi::gen9SpeciesToNational(i), want) << i;
}

}  // namespace
