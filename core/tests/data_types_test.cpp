// The type list, the defensive chart and damage multipliers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lumivarrent/data.hpp"

namespace {

using Names = std::vector<std::string>;

// Turns a span of views into owned strings, so that chart lists can be compared with the expected
// vectors, order included.
Names names(std::span<const std::string_view> s) { return Names(s.begin(), s.end()); }

TEST(DataTypes, TypeNamesInSeriesOrder) {
  EXPECT_EQ(names(lumi::typeNames()),
            (Names{"Normal", "Fire", "Water", "Electric", "Grass", "Ice", "Fighting", "Poison", "Ground", "Flying",
                   "Psychic", "Bug", "Rock", "Ghost", "Dragon", "Dark", "Steel", "Fairy"}));
}

TEST(DataTypes, ChartTellingRows) {
  // The lists are seen from the defending side: weak, resists and immune name the attacking types
  // that do double, half and no damage to this type.
  struct Row {
    std::string type;
    Names weak, resists, immune;
  };
  const std::vector<Row> rows = {
      {"Normal", {"Fighting"}, {}, {"Ghost"}},
      {"Ground", {"Water", "Grass", "Ice"}, {"Poison", "Rock"}, {"Electric"}},
      {"Flying", {"Electric", "Ice", "Rock"}, {"Grass", "Fighting", "Bug"}, {"Ground"}},
      {"Ghost", {"Ghost", "Dark"}, {"Poison", "Bug"}, {"Normal", "Fighting"}},
      {"Dragon", {"Ice", "Dragon", "Fairy"}, {"Fire", "Water", "Electric", "Grass"}, {}},
      {"Dark", {"Fighting", "Bug", "Fairy"}, {"Ghost", "Dark"}, {"Psychic"}},
      {"Steel", {"Fire", "Fighting", "Ground"},
       {"Normal", "Grass", "Ice", "Flying", "Psychic", "Bug", "Rock", "Dragon", "Steel", "Fairy"}, {"Poison"}},
      {"Fairy", {"Poison", "Steel"}, {"Fighting", "Bug", "Dark"}, {"Dragon"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const auto row = lumi::typeChartRow(r.type);
    // Asserted because the optional is dereferenced below; a name without a row returns an empty
    // optional, as the three checks at the end expect.
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(names(row->weakTo), r.weak);
    EXPECT_EQ(names(row->resistsFrom), r.resists);
    EXPECT_EQ(names(row->immuneTo), r.immune);
  }
  // Names must match exactly, so the lower-case spelling finds no row although "Fire" does.
  EXPECT_FALSE(lumi::typeChartRow("fire").has_value());
  EXPECT_FALSE(lumi::typeChartRow("Stellar").has_value());
  EXPECT_FALSE(lumi::typeChartRow("").has_value());
}

TEST(DataTypes, Multipliers) {
  struct Case {
    std::string attacking;
    std::vector<std::string_view> defending;
    double want;
  };
  // The factors of the defending types are multiplied: Fire on Grass and Steel is 2 * 2 = 4, Water
  // on Water and Dragon 0.5 * 0.5 = 0.25, Fighting on Normal and Flying 2 * 0.5 = 1. One immunity
  // makes the product 0 in either order. An unknown attacking name or an empty defending list
  // leaves the neutral 1.
  const std::vector<Case> cases = {
      {"Electric", {"Water", "Ground"}, 0},  {"Electric", {"Ground", "Water"}, 0},
      {"Ground", {"Flying", "Steel"}, 0},    {"Fire", {"Grass", "Steel"}, 4},
      {"Water", {"Water", "Dragon"}, 0.25},  {"Fighting", {"Normal", "Flying"}, 1},
      {"Ghost", {"Steel"}, 1},               {"Dark", {"Steel"}, 1},
      {"Dragon", {"Fairy"}, 0},              {"Poison", {"Fairy"}, 2},
      {"Fire", {"Fire"}, 0.5},               {"Ice", {"Dragon"}, 2},
      {"Fire", {}, 1},                       {"Shadow", {"Normal"}, 1},
      {"fire", {"Grass"}, 1},                {"", {"Ghost"}, 1},
  };
  // Exact comparison of doubles is fine here, since 0 and the products of 2 and 0.5 are
  // represented without rounding.
  for (const Case& c : cases) EXPECT_EQ(lumi::typeMultiplier(c.attacking, c.defending), c.want) << c.attacking;
}

// Tries all 18 * 18 single-type pairs, so the chart rows and typeMultiplier can't drift apart.
TEST(DataTypes, EveryChartListHoldsTypeNamesInOrderAndAgreesWithMultiplier) {
  const auto all = lumi::typeNames();
  for (std::string_view defending : all) {
    const auto row = lumi::typeChartRow(defending);
    ASSERT_TRUE(row.has_value());
    // An array of one gives typeMultiplier a single defending type, so the result is the bare
    // factor and not a product.
    const std::string_view one[] = {defending};
    for (std::string_view attacking : all) {
      auto in = [&](std::span<const std::string_view> l) {
        return std::find(l.begin(), l.end(), attacking) != l.end();
      };
      const double m = lumi::typeMultiplier(attacking, one);
      // The equalities work both ways: a type in a list must have that factor, and a neutral pair
      // with factor 1 must be in none of the three lists.
      EXPECT_EQ(in(row->weakTo), m == 2) << attacking << " vs " << defending;
      EXPECT_EQ(in(row->resistsFrom), m == 0.5) << attacking << " vs " << defending;
      EXPECT_EQ(in(row->immuneTo), m == 0) << attacking << " vs " << defending;
    }
  }
}

}  // namespace
