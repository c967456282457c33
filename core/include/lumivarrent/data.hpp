// Game reference data: species, growth curves, items, moves, natures, types. Static tables and
// pure lookups; a lookup hands out views of the tables and copies none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumi {

// ---- growth curves ----
struct LevelRow {
  int level;
  int64_t experience;
};
using LevelTable = std::array<LevelRow, 100>;

int64_t experienceForLevel(int level, std::string_view group);
// Cached per group name; the same name always yields the very same table.
const LevelTable& levelTable(std::string_view group);
int levelFromExperience(int64_t experience, const LevelTable& table);

// ---- species ----
inline constexpr int kSpeciesCount = 1025;

struct SpeciesInfo {
  int speciesId;
  std::optional<int> nationalDexNumber;
  std::string speciesName;
  std::span<const std::string_view> abilityNames;  // regular abilities
  std::string_view hiddenAbility;                 // "" when the species has none
  std::span<const std::string_view> types;
  int genderRate;
  const LevelTable* growthLevels;
};

// Entry 0 is ""; entries 1..1025 the English names.
std::span<const std::string_view> speciesNames();
// "" outside 1..1025.
std::string_view speciesName(int nationalDex);
SpeciesInfo lookupSpecies(int number);     // placeholder "Species #n"
SpeciesInfo lookupDexSpecies(int number);  // placeholder "Pokémon #n"

enum class Gender { None, Male, Female };
Gender genderFromPersonality(uint32_t personality, int genderRate);
std::optional<int> generationOfDex(int number);
std::optional<std::string> spritePath(int number, bool shiny = false);
std::optional<std::string> creatureSpritePath(int number, bool isEgg = false, bool shiny = false);

// ---- items, moves, natures ----
std::string itemName(int id);      // generations 4-9
std::string gen3ItemName(int id);  // generation 3
std::string gen2ItemName(int id);  // generation 2
std::string moveName(int id);
std::span<const std::string_view> natureNames();
std::string_view natureName(uint64_t value);  // natureNames()[value % 25]
std::optional<int> gen3SpeciesToNational(int index);
// Scarlet/Violet internal species number -> national number (1..916 unchanged); none when unknown.
std::optional<int> gen9SpeciesToNational(int internal);

// ---- types ----
std::span<const std::string_view> typeNames();
struct TypeChartRow {
  std::span<const std::string_view> weakTo;
  std::span<const std::string_view> resistsFrom;
  std::span<const std::string_view> immuneTo;
};
// Row of a defending type; none when the text is no type name.
std::optional<TypeChartRow> typeChartRow(std::string_view defending);
double typeMultiplier(std::string_view attacking, std::span<const std::string_view> defending);

}  // namespace lumi
