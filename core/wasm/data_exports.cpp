// Reference-data entry points of core.wasm. Whole tables travel as one JSON text each, so the
// page fetches a table once and answers its lookups without crossing into WebAssembly again.
// Returned texts are owned by the core and valid until the next call of the same export.
#include <emscripten/emscripten.h>

#include <string>

#include "data/data_json.hpp"
#include "lumivarrent/data.hpp"

namespace {

const char* keep(std::string& slot, std::string text) {
  slot = std::move(text);
  return slot.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* lumi_data_table(const char* name) {
  static std::string slot;
  return keep(slot, lumi::data::tableJson(name ? name : ""));
}

EMSCRIPTEN_KEEPALIVE const char* lumi_data_query(const char* query) {
  static std::string slot;
  return keep(slot, lumi::data::queryJson(query ? query : ""));
}

EMSCRIPTEN_KEEPALIVE const char* lumi_species_name(int n) {
  static std::string slot;
  return keep(slot, std::string(lumi::speciesName(n)));
}

EMSCRIPTEN_KEEPALIVE const char* lumi_item_name(int id) {
  static std::string slot;
  return keep(slot, lumi::itemName(id));
}

EMSCRIPTEN_KEEPALIVE const char* lumi_gen3_item_name(int id) {
  static std::string slot;
  return keep(slot, lumi::gen3ItemName(id));
}

EMSCRIPTEN_KEEPALIVE const char* lumi_gen2_item_name(int id) {
  static std::string slot;
  return keep(slot, lumi::gen2ItemName(id));
}

EMSCRIPTEN_KEEPALIVE const char* lumi_move_name(int id) {
  static std::string slot;
  return keep(slot, lumi::moveName(id));
}

// 0 none, 1 male, 2 female.
EMSCRIPTEN_KEEPALIVE int lumi_gender_from_personality(unsigned personality, int genderRate) {
  switch (lumi::genderFromPersonality(personality, genderRate)) {
    case lumi::Gender::Male: return 1;
    case lumi::Gender::Female: return 2;
    default: return 0;
  }
}

// Experience fits a double exactly (the curves stay below 2^53).
EMSCRIPTEN_KEEPALIVE double lumi_experience_for_level(int level, const char* group) {
  return static_cast<double>(lumi::experienceForLevel(level, group ? group : ""));
}

EMSCRIPTEN_KEEPALIVE int lumi_level_from_experience(double experience, const char* group) {
  const auto& table = lumi::levelTable(group ? group : "");
  // Beyond the int64 range the answer is already decided by the table's ends.
  if (!(experience >= -9.2e18)) return 1;
  if (experience > 9.2e18) return 100;
  return lumi::levelFromExperience(static_cast<int64_t>(experience), table);
}

// 0 when the index names no species.
EMSCRIPTEN_KEEPALIVE int lumi_gen3_species_to_national(int index) {
  return lumi::gen3SpeciesToNational(index).value_or(0);
}

EMSCRIPTEN_KEEPALIVE int lumi_gen9_species_to_national(int internal) {
  return lumi::gen9SpeciesToNational(internal).value_or(0);
}

}  // extern "C"
