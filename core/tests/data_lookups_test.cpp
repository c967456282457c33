// Species lookups, placeholders, gender, generations and sprite paths.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lumivarrent/data.hpp"

namespace {

using lumi::Gender;

TEST(DataLookups, ValidNumbersReadTheirRow) {
  const lumi::SpeciesInfo p = lumi::lookupSpecies(25);
  EXPECT_EQ(p.speciesId, 25);
  EXPECT_EQ(p.nationalDexNumber, 25);
  EXPECT_EQ(p.speciesName, "Pikachu");
  // The field is a view of string_views, so it is copied into strings before the comparison.
  EXPECT_EQ(std::vector<std::string>(p.types.begin(), p.types.end()), std::vector<std::string>{"Electric"});
  EXPECT_EQ(std::vector<std::string>(p.abilityNames.begin(), p.abilityNames.end()),
            std::vector<std::string>{"Static"});
  EXPECT_EQ(p.hiddenAbility, "Lightning Rod");
  EXPECT_EQ(lumi::lookupSpecies(249).hiddenAbility, "Multiscale");
  EXPECT_EQ(lumi::lookupSpecies(151).hiddenAbility, "");  // a species without one
  EXPECT_EQ(lumi::lookupSpecies(0).hiddenAbility, "");
  EXPECT_EQ(p.genderRate, 4);
  EXPECT_EQ(p.growthLevels, &lumi::levelTable("medium-fast"));
  // The lists are views of the table itself, the same for every lookup.
  EXPECT_EQ(lumi::lookupSpecies(25).types.data(), p.types.data());
  // Equal data pointers show that both lookup functions hand out the same stored list and that
  // nothing is built per call; the views therefore don't depend on the SpeciesInfo they came from.
  EXPECT_EQ(lumi::lookupDexSpecies(25).abilityNames.data(), p.abilityNames.data());
  EXPECT_EQ(lumi::lookupDexSpecies(1025).speciesName, "Pecharunt");
}

// Both lookups accept any int and return a filled placeholder rather than failing. They differ
// only in the prefix of the name: "Species #" from lookupSpecies, "Pokémon #" from
// lookupDexSpecies.
TEST(DataLookups, InvalidNumbersGetPlaceholders) {
  struct Case {
    int n;
    bool dex;
    std::string name;
  };
  const std::vector<Case> cases = {
      {0, false, "Species #0"},          {0, true, "Pok\u00e9mon #0"},
      {1026, false, "Species #1026"},    {1026, true, "Pok\u00e9mon #1026"},
      {-3, true, "Pok\u00e9mon #-3"},    {-3, false, "Species #-3"},
      {-2147483647 - 1, false, "Species #-2147483648"}, {2147483647, true, "Pok\u00e9mon #2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lumi::SpeciesInfo s = c.dex ? lumi::lookupDexSpecies(c.n) : lumi::lookupSpecies(c.n);
    EXPECT_EQ(s.speciesId, c.n);
    // The requested number stays in speciesId, while the empty national number is how a caller can
    // tell a placeholder from a real row.
    EXPECT_EQ(s.nationalDexNumber, std::nullopt);
    EXPECT_EQ(s.speciesName, c.name);
    // Must stop on failure, since the next line reads the first element.
    ASSERT_EQ(s.abilityNames.size(), 1u);
    EXPECT_EQ(s.abilityNames[0], "Unknown Ability");
    EXPECT_TRUE(s.types.empty());
    EXPECT_EQ(s.genderRate, 4);
    EXPECT_EQ(s.growthLevels, &lumi::levelTable("medium-fast"));
  }
  // The plain name function gives an empty string for invalid numbers, not the placeholder text of
  // the lookups.
  EXPECT_EQ(lumi::speciesName(0), "");
  EXPECT_EQ(lumi::speciesName(1026), "");
  EXPECT_EQ(lumi::speciesName(-1), "");
}

// A low byte below the threshold means female, otherwise male. For rates 1 to 6 the cases put the
// threshold at 32 * rate - 1, so rate 2 splits between 62 and 63. Rate 7 breaks the pattern: it
// splits at 225, not 223.
TEST(DataLookups, GenderFollowsTheLowByteThreshold) {
  struct Case {
    uint32_t personality;
    int rate;
    Gender want;
  };
  // Rates 0, 8 and -1 ignore the byte, so byte 0 with rate 0 is still male. Rates outside the
  // range, such as 9 and -2, act like rate 4 with its threshold of 127. In the last row 0xFFFFFF1F
  // has low byte 0x1F = 31, which is male at rate 1.
  const std::vector<Case> cases = {
      {30, 1, Gender::Female},  {31, 1, Gender::Male},    {62, 2, Gender::Female},  {63, 2, Gender::Male},
      {94, 3, Gender::Female},  {95, 3, Gender::Male},    {126, 4, Gender::Female}, {127, 4, Gender::Male},
      {158, 5, Gender::Female}, {159, 5, Gender::Male},   {190, 6, Gender::Female}, {191, 6, Gender::Male},
      {224, 7, Gender::Female}, {225, 7, Gender::Male},   {0, 0, Gender::Male},     {255, 8, Gender::Female},
      {0xFFFFFFFF, 0, Gender::Male}, {0, 8, Gender::Female}, {127, -1, Gender::None}, {0, -1, Gender::None},
      {126, 9, Gender::Female}, {127, 9, Gender::Male},   {126, -2, Gender::Female},
      // only the low byte counts
      {0x12345600 + 30, 1, Gender::Female}, {0xFFFFFF1F, 1, Gender::Male},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lumi::genderFromPersonality(c.personality, c.rate), c.want) << c.personality << " rate " << c.rate;
}

TEST(DataLookups, GenerationRanges) {
  // Each generation is tried at its first and last number, then the numbers just outside the table
  // give no generation at all.
  const std::vector<std::pair<int, std::optional<int>>> cases = {
      {1, 1},   {151, 1}, {152, 2}, {251, 2}, {252, 3}, {386, 3}, {387, 4}, {493, 4}, {494, 5},
      {649, 5}, {650, 6}, {721, 6}, {722, 7}, {809, 7}, {810, 8}, {905, 8}, {906, 9}, {1025, 9},
      {0, std::nullopt}, {1026, std::nullopt}, {-1, std::nullopt},
  };
  for (const auto& [n, gen] : cases) EXPECT_EQ(lumi::generationOfDex(n), gen) << n;
}

// The folder comes from the generation of the number and the optional flag of spritePath selects
// the "-shiny" folder. A number without a generation yields no path instead of a broken one.
TEST(DataLookups, SpritePaths) {
  using P = std::optional<std::string>;
  EXPECT_EQ(lumi::spritePath(25), P("/sprites/gen1/25.png"));
  EXPECT_EQ(lumi::spritePath(25, true), P("/sprites/gen1-shiny/25.png"));
  EXPECT_EQ(lumi::spritePath(387), P("/sprites/gen4/387.png"));
  EXPECT_EQ(lumi::spritePath(1025), P("/sprites/gen9/1025.png"));
  EXPECT_EQ(lumi::spritePath(0), std::nullopt);
  EXPECT_EQ(lumi::spritePath(-25, true), std::nullopt);
  EXPECT_EQ(lumi::spritePath(1026), std::nullopt);
  EXPECT_EQ(lumi::creatureSpritePath(25, false, true), P("/sprites/gen1-shiny/25.png"));
  EXPECT_EQ(lumi::creatureSpritePath(650), P("/sprites/gen6/650.png"));
  // The second argument suppresses the path altogether, and it wins over the third, which asks for
  // the shiny folder.
  EXPECT_EQ(lumi::creatureSpritePath(25, true, true), std::nullopt);
  EXPECT_EQ(lumi::creatureSpritePath(25, true), std::nullopt);
  EXPECT_EQ(lumi::creatureSpritePath(1026), std::nullopt);
  EXPECT_EQ(lumi::creatureSpritePath(0), std::nullopt);
}

}  // namespace
