// Whole-table checks of the generated reference data: the facts the rest of the core leans on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lumivarrent/data.hpp"

namespace {

using lumi::SpeciesInfo;

// The match is exact, case included, as it is for the type chart lookups.
bool isTypeName(std::string_view t) {
  const auto names = lumi::typeNames();
  return std::find(names.begin(), names.end(), t) != names.end();
}

// Copies the views into owned strings so that a row can be compared with a plain vector and
// printed by gtest when it differs.
std::vector<std::string> types(const SpeciesInfo& s) { return {s.types.begin(), s.types.end()}; }
std::vector<std::string> abilities(const SpeciesInfo& s) { return {s.abilityNames.begin(), s.abilityNames.end()}; }

// Walks the whole species table once and checks each row by itself, plus name uniqueness across
// rows. SCOPED_TRACE adds the species number to a failure, since most of the checks don't print
// it.
TEST(DataIntegrity, EverySpeciesRowIsCompleteAndConsistent) {
  const auto names = lumi::speciesNames();
  // 1025 species plus the empty entry at index 0, which lets names[n] be read with the national
  // number directly. This has to stop the test on failure, because the loop below indexes up to
  // 1025.
  ASSERT_EQ(names.size(), 1026u);
  EXPECT_EQ(names[0], "");
  // Holds table addresses, so the check at the end of the loop passes only if a species points at
  // one of the six cached tables; an equal copy or the fallback table of an unknown name would
  // fail.
  const std::set<const lumi::LevelTable*> groups = {
      &lumi::levelTable("fast"), &lumi::levelTable("medium-fast"), &lumi::levelTable("medium-slow"),
      &lumi::levelTable("slow"), &lumi::levelTable("erratic"), &lumi::levelTable("fluctuating")};
  std::set<std::string_view> seen;
  for (int n = 1; n <= 1025; ++n) {
    SCOPED_TRACE(n);
    const SpeciesInfo s = lumi::lookupSpecies(n);
    EXPECT_EQ(s.nationalDexNumber, n);
    EXPECT_EQ(s.speciesName, names[n]);
    EXPECT_FALSE(s.speciesName.empty());
    EXPECT_TRUE(seen.insert(names[n]).second) << "duplicate name " << names[n];
    // The three bytes are the UTF-8 form of U+2019. Names must use the ASCII apostrophe, as in
    // Farfetch'd, or comparisons with plain text would miss them.
    EXPECT_EQ(s.speciesName.find("\xE2\x80\x99"), std::string::npos) << "typographic apostrophe";
    // The size bounds are asserted rather than expected, so a row with a broken list ends the test
    // here.
    ASSERT_GE(s.types.size(), 1u);
    ASSERT_LE(s.types.size(), 2u);
    for (auto t : s.types) EXPECT_TRUE(isTypeName(t)) << t;
    if (s.types.size() == 2) EXPECT_NE(s.types[0], s.types[1]);
    ASSERT_GE(s.abilityNames.size(), 1u);
    ASSERT_LE(s.abilityNames.size(), 2u);
    for (auto a : s.abilityNames) {
      EXPECT_FALSE(a.empty());
      EXPECT_EQ(a.find("\xE2\x80\x99"), std::string::npos) << a;
    }
    // No emptiness check here, unlike for the ordinary abilities: a species may have no hidden
    // ability, and the field is then an empty string.
    EXPECT_EQ(s.hiddenAbility.find("\xE2\x80\x99"), std::string::npos) << s.hiddenAbility;
    // -1 stands for no gender, 0 for male only and 8 for female only; the values between set the
    // threshold used by genderFromPersonality.
    EXPECT_GE(s.genderRate, -1);
    EXPECT_LE(s.genderRate, 8);
    EXPECT_TRUE(groups.count(s.growthLevels)) << "growth table outside the six groups";
  }
}

// Compares the full list in both directions: a listed species that lost the type fails, and so
// does an unlisted one that gained it. The expected list must stay in ascending number order,
// because the actual one is built by counting up from 1.
TEST(DataIntegrity, FairyOnlyOnTheFortyTwoLaterSpecies) {
  const std::vector<std::pair<int, std::vector<std::string>>> fairy = {
      {669, {"Fairy"}}, {670, {"Fairy"}}, {671, {"Fairy"}}, {682, {"Fairy"}}, {683, {"Fairy"}},
      {684, {"Fairy"}}, {685, {"Fairy"}}, {700, {"Fairy"}}, {702, {"Electric", "Fairy"}},
      {703, {"Rock", "Fairy"}}, {707, {"Steel", "Fairy"}}, {716, {"Fairy"}}, {719, {"Rock", "Fairy"}},
      {730, {"Water", "Fairy"}}, {742, {"Bug", "Fairy"}}, {743, {"Bug", "Fairy"}},
      {755, {"Grass", "Fairy"}}, {756, {"Grass", "Fairy"}}, {764, {"Fairy"}},
      {778, {"Ghost", "Fairy"}}, {785, {"Electric", "Fairy"}}, {786, {"Psychic", "Fairy"}},
      {787, {"Grass", "Fairy"}}, {788, {"Water", "Fairy"}}, {801, {"Steel", "Fairy"}},
      {858, {"Psychic", "Fairy"}}, {859, {"Dark", "Fairy"}}, {860, {"Dark", "Fairy"}},
      {861, {"Dark", "Fairy"}}, {868, {"Fairy"}}, {869, {"Fairy"}}, {888, {"Fairy"}},
      {905, {"Fairy", "Flying"}}, {926, {"Fairy"}}, {927, {"Fairy"}}, {957, {"Fairy", "Steel"}},
      {958, {"Fairy", "Steel"}}, {959, {"Fairy", "Steel"}}, {985, {"Fairy", "Psychic"}},
      {987, {"Ghost", "Fairy"}}, {1006, {"Fairy", "Fighting"}}, {1016, {"Poison", "Fairy"}},
  };
  // Guards the list itself, so that an entry dropped or added by mistake is reported as such
  // before the comparison.
  ASSERT_EQ(fairy.size(), 42u);
  std::vector<std::pair<int, std::vector<std::string>>> actual;
  for (int n = 1; n <= 1025; ++n) {
    const SpeciesInfo s = lumi::lookupSpecies(n);
    // The whole type list is stored, so the order of two types counts as well: 905 must be Fairy
    // then Flying, not the reverse.
    if (std::find(s.types.begin(), s.types.end(), "Fairy") != s.types.end()) actual.emplace_back(n, types(s));
  }
  EXPECT_EQ(actual, fairy);
}

// These species must carry no Fairy type in this table: 35 is plain Normal and 303 plain Steel.
// The three Electric and Steel rows check that the second type is present and comes second.
TEST(DataIntegrity, OlderSpeciesKeepTheirPreFairyTypes) {
  const std::vector<std::pair<int, std::vector<std::string>>> cases = {
      {35, {"Normal"}}, {36, {"Normal"}}, {39, {"Normal"}}, {40, {"Normal"}}, {173, {"Normal"}},
      {174, {"Normal"}}, {175, {"Normal"}}, {209, {"Normal"}}, {210, {"Normal"}}, {298, {"Normal"}},
      {176, {"Normal", "Flying"}}, {468, {"Normal", "Flying"}}, {183, {"Water"}}, {184, {"Water"}},
      {122, {"Psychic"}}, {439, {"Psychic"}}, {280, {"Psychic"}}, {281, {"Psychic"}}, {282, {"Psychic"}},
      {303, {"Steel"}}, {546, {"Grass"}}, {547, {"Grass"}},
      {81, {"Electric", "Steel"}}, {82, {"Electric", "Steel"}}, {462, {"Electric", "Steel"}},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(types(lumi::lookupSpecies(n)), want) << n;
}

TEST(DataIntegrity, RowsMatchTheSeriesExamples) {
  struct Case {
    int n;
    std::vector<std::string> abilities;
    int genderRate;
    std::string group;
  };
  // The rows cover all six growth groups, species with one and with two abilities, and the special
  // gender rates: -1 for 81 and 150, 0 for 32 and 128, 8 for 29 and 113.
  const std::vector<Case> cases = {
      {1, {"Overgrow"}, 1, "medium-slow"},       {25, {"Static"}, 4, "medium-fast"},
      {81, {"Magnet Pull", "Sturdy"}, -1, "medium-fast"}, {183, {"Thick Fat", "Huge Power"}, 4, "fast"},
      {175, {"Hustle", "Serene Grace"}, 1, "fast"}, {150, {"Pressure"}, -1, "slow"},
      {1024, {"Tera Shift"}, 4, "slow"},         {133, {"Run Away", "Adaptability"}, 1, "medium-fast"},
      {63, {"Synchronize", "Inner Focus"}, 2, "medium-slow"}, {35, {"Cute Charm", "Magic Guard"}, 6, "fast"},
      {29, {"Poison Point", "Rivalry"}, 8, "medium-slow"}, {113, {"Natural Cure", "Serene Grace"}, 8, "fast"},
      {32, {"Poison Point", "Rivalry"}, 0, "medium-slow"}, {128, {"Intimidate", "Anger Point"}, 0, "slow"},
      {290, {"Compound Eyes"}, 4, "erratic"},    {285, {"Effect Spore", "Poison Heal"}, 4, "fluctuating"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const SpeciesInfo s = lumi::lookupSpecies(c.n);
    EXPECT_EQ(abilities(s), c.abilities);
    EXPECT_EQ(s.genderRate, c.genderRate);
    // Pointer comparison, so the species must share the cached table of its group and not merely
    // hold equal numbers.
    EXPECT_EQ(s.growthLevels, &lumi::levelTable(c.group));
  }
}

TEST(DataIntegrity, NamesWithSymbolsAreSpelledAsTheSeriesDoes) {
  // Picked for characters that are easily lost or replaced: gender signs, accents, hyphens, a
  // colon, full stops and apostrophes. Several others sit at the first or last number of a
  // generation, such as 151, 251 and 1025, where a shifted row would show.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "Bulbasaur"}, {25, "Pikachu"}, {29, "Nidoran\u2640"}, {32, "Nidoran\u2642"}, {83, "Farfetch'd"},
      {122, "Mr. Mime"}, {151, "Mew"}, {233, "Porygon2"}, {250, "Ho-Oh"}, {251, "Celebi"},
      {386, "Deoxys"}, {439, "Mime Jr."}, {474, "Porygon-Z"}, {493, "Arceus"}, {649, "Genesect"},
      {669, "Flab\u00e9b\u00e9"}, {721, "Volcanion"}, {772, "Type: Null"}, {782, "Jangmo-o"},
      {785, "Tapu Koko"}, {809, "Melmetal"}, {865, "Sirfetch'd"}, {866, "Mr. Rime"}, {905, "Enamorus"},
      {984, "Great Tusk"}, {1001, "Wo-Chien"}, {1010, "Iron Leaves"}, {1023, "Iron Crown"},
      {1025, "Pecharunt"},
  };
  for (const auto& [n, name] : cases) EXPECT_EQ(lumi::speciesName(n), name) << n;
}

// Indices 277 to 411 are 135 values and must map onto 252 to 386, also 135. Comparing the sorted
// results with that run proves there is no duplicate, gap or stray number, but not which index
// goes to which species; the conversion test in the names tests samples that.
TEST(DataIntegrity, Gen3IndexValuesArePermutationOfHoennSpecies) {
  std::vector<int> values;
  for (int i = 277; i <= 411; ++i) {
    const auto v = lumi::gen3SpeciesToNational(i);
    // Asserted because the value is dereferenced on the next line.
    ASSERT_TRUE(v.has_value()) << i;
    values.push_back(*v);
  }
  std::sort(values.begin(), values.end());
  std::vector<int> want(135);
  for (int i = 0; i < 135; ++i) want[i] = 252 + i;
  EXPECT_EQ(values, want);
}

TEST(DataIntegrity, Gen9InternalNumbersArePermutationOfPaldeaTail) {
  std::vector<int> values;
  // A missing mapping becomes 0, which sorts to the front and breaks the comparison, so no
  // separate check for an empty result is needed.
  for (int i = 917; i <= 1025; ++i) values.push_back(lumi::gen9SpeciesToNational(i).value_or(0));
  std::sort(values.begin(), values.end());
  std::vector<int> want(109);
  for (int i = 0; i < 109; ++i) want[i] = 917 + i;
  EXPECT_EQ(values, want);
}

TEST(DataIntegrity, MoveNamesAreCompleteWithPlainApostrophes) {
  // An id without a name comes back as the placeholder "Move N", so differing from that text is
  // what shows the entry exists.
  for (int id = 1; id <= 919; ++id) {
    const std::string name = lumi::moveName(id);
    EXPECT_NE(name, "Move " + std::to_string(id)) << id;
    EXPECT_EQ(name.find("\xE2\x80\x99"), std::string::npos) << id;
  }
}

TEST(DataIntegrity, ItemTablesHaveTheirNamedNumbers) {
  // Counts the ids whose name is not the placeholder "Item N". It looks five ids past the last
  // number, so a table that runs on too far raises the count and fails.
  auto named = [](auto fn, int last) {
    int count = 0;
    for (int id = 1; id <= last + 5; ++id) {
      const std::string name = fn(id);
      if (name != "Item " + std::to_string(id)) ++count;
      EXPECT_EQ(name.find("\xE2\x80\x99"), std::string::npos) << name;
    }
    return count;
  };
  // 376 numbers less the 67 unused ones listed in the names tests leave 309, so the two tests have
  // to change together.
  EXPECT_EQ(named(lumi::gen3ItemName, 376), 309);
  EXPECT_EQ(named(lumi::itemName, 2481), 2124);
  EXPECT_EQ(named(lumi::gen2ItemName, 174), 90);
}

}  // namespace
