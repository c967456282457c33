// Species lookups, gender, generation ranges and sprite paths over the generated species table.
#include <string>

#include "data/generated/tables.hpp"
#include "data/internal.hpp"
#include "lumivarrent/data.hpp"

namespace lumi {
namespace {

// Reads species data by national number and derives gender, generation and sprite path from plain
// numbers. validSpecies guards the table reads, and lookup() turns a row, or a set of defaults,
// into a SpeciesInfo whose spans and growth pointer refer to static tables, so nothing has to be
// freed. Sprite paths take their folder from generationOfDex, which goes by its own list of ranges
// and not by the species table.
constexpr std::string_view kUnknownAbility[] = {"Unknown Ability"};

struct GenerationRange {
  int gen, min, max;
};
// Both ends are inclusive and the ranges meet without gaps, so a number from 1 to 1025 has exactly
// one generation.
constexpr GenerationRange kGenerations[] = {
    {1, 1, 151},   {2, 152, 251}, {3, 252, 386}, {4, 387, 493},  {5, 494, 649},
    {6, 650, 721}, {7, 722, 809}, {8, 810, 905}, {9, 906, 1025},
};

// Number 0 is turned down although the name table has a place for it. The name table's size is the
// limit for reads of kSpecies too, so the two must stay the same length.
bool validSpecies(int n) { return n > 0 && n < static_cast<int>(data::kSpeciesNames.size()); }

SpeciesInfo lookup(int number, std::string_view placeholder) {
  if (!validSpecies(number)) {
    return SpeciesInfo{number, std::nullopt, std::string(placeholder) + std::to_string(number),
                       std::span<const std::string_view>(kUnknownAbility), {}, {}, 4,
                       &data::growthTable(data::kMediumFast)};
  }
  const data::SpeciesRow& row = data::kSpecies[number];
  return SpeciesInfo{number,
                     number,
                     std::string(data::kSpeciesNames[number]),
                     std::span<const std::string_view>(row.abilities.data(), row.abilityCount),
                     row.hiddenAbility,
                     std::span<const std::string_view>(row.types.data(), row.typeCount),
                     row.genderRate,
                     &data::growthTable(row.growth)};
}

}  // namespace

std::span<const std::string_view> speciesNames() { return data::kSpeciesNames; }

std::string_view speciesName(int nationalDex) {
  return validSpecies(nationalDex) ? data::kSpeciesNames[nationalDex] : std::string_view{};
}

// The two lookups differ only in the name of an unknown number: 0 gives "Species #0" here and
// "Pokémon #0" below.
SpeciesInfo lookupSpecies(int number) { return lookup(number, "Species #"); }
SpeciesInfo lookupDexSpecies(int number) { return lookup(number, "Pok\u00e9mon #"); }

Gender genderFromPersonality(uint32_t personality, int genderRate) {
  if (genderRate == -1) return Gender::None;
  if (genderRate == 0) return Gender::Male;
  if (genderRate == 8) return Gender::Female;
  static constexpr int kThreshold[] = {0, 31, 63, 95, 127, 159, 191, 225};
  // The lowest byte of the personality decides: at rate 1 the threshold is 31, so 30 is female and
  // 31 male. Place 0 of the table is never read, as rate 0 has returned above, and a rate outside
  // the list uses 127, like rate 4.
  const int threshold = genderRate >= 1 && genderRate <= 7 ? kThreshold[genderRate] : 127;
  return static_cast<int>(personality & 0xFF) >= threshold ? Gender::Male : Gender::Female;
}

std::optional<int> generationOfDex(int number) {
  for (const GenerationRange& r : kGenerations)
    if (number >= r.min && number <= r.max) return r.gen;
  return std::nullopt;
}

std::optional<std::string> spritePath(int number, bool shiny) {
  if (number <= 0) return std::nullopt;
  const std::optional<int> gen = generationOfDex(number);
  if (!gen) return std::nullopt;
  // Number 25, shiny, gives "/sprites/gen1-shiny/25.png".
  std::string path = "/sprites/gen" + std::to_string(*gen);
  if (shiny) path += "-shiny";
  return path + "/" + std::to_string(number) + ".png";
}

std::optional<std::string> creatureSpritePath(int number, bool isEgg, bool shiny) {
  if (isEgg || !validSpecies(number)) return std::nullopt;
  return spritePath(number, shiny);
}

}  // namespace lumi
