// JSON forms of the reference tables and lookups (see data_json.hpp).
#include "data/data_json.hpp"

#include <charconv>
#include <cstdio>
#include <vector>

#include "data/generated/tables.hpp"
#include "lumivarrent/data.hpp"
#include "lumivarrent/json.hpp"

namespace lumi::data {
namespace {

// Builds JSON by hand with small append helpers, which each write one complete value at the end of
// a shared string. tableJson picks a table by name and writes it whole; queryJson cuts a request
// at '|', parses its arguments once, then calls one lookup and writes the answer. Callers write
// the keys, commas and brackets around the helpers' values, so the order of calls is the order of
// the text.
void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

// Seventeen significant digits are enough for a double to read back unchanged, and %g drops
// trailing zeros: 4.0 becomes 4 and 0.25 stays 0.25. The longest such text, about 24 characters,
// fits the buffer.
void appendNumber(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

template <typename Range>
void appendTexts(std::string& out, const Range& texts) {
  out += '[';
  bool first = true;
  for (std::string_view t : texts) {
    if (!first) out += ',';
    first = false;
    appendJsonString(out, t);
  }
  out += ']';
}

void appendOptInt(std::string& out, const std::optional<int>& v) {
  if (v) appendInt(out, *v); else out += "null";
}

void appendOptText(std::string& out, const std::optional<std::string>& v) {
  if (v) appendJsonString(out, *v); else out += "null";
}

// Level numbers are not written: position i holds the experience of level i + 1. Medium-slow
// starts [-54,9,57.
void appendLevels(std::string& out, const LevelTable& t) {
  out += '[';
  for (size_t i = 0; i < t.size(); ++i) {
    if (i) out += ',';
    appendInt(out, t[i].experience);
  }
  out += ']';
}

// For a number outside the table the lookup has already filled in defaults, such as types [] and
// genderRate 4. growthLevels is dereferenced without a test, so s must have a table set, as
// lookup() in species.cpp ensures.
void appendSpecies(std::string& out, const SpeciesInfo& s) {
  out += "{\"speciesId\":";
  appendInt(out, s.speciesId);
  out += ",\"nationalDexNumber\":";
  appendOptInt(out, s.nationalDexNumber);
  out += ",\"speciesName\":";
  appendJsonString(out, s.speciesName);
  out += ",\"abilityNames\":";
  appendTexts(out, s.abilityNames);
  out += ",\"hiddenAbility\":";
  appendJsonString(out, s.hiddenAbility);
  out += ",\"types\":";
  appendTexts(out, s.types);
  out += ",\"genderRate\":";
  appendInt(out, s.genderRate);
  out += ",\"growthLevels\":";
  appendLevels(out, *s.growthLevels);
  out += '}';
}

void appendChartRow(std::string& out, const TypeChartRow& r) {
  out += "{\"weakTo\":";
  appendTexts(out, r.weakTo);
  out += ",\"resistsFrom\":";
  appendTexts(out, r.resistsFrom);
  out += ",\"immuneTo\":";
  appendTexts(out, r.immuneTo);
  out += '}';
}

template <size_t N>
void appendDense(std::string& out, const std::array<std::string_view, N>& table) {
  appendTexts(out, table);
}

// Position i of "national" belongs to index first + i, so a reader subtracts first before looking
// up, as gen3SpeciesToNational does.
template <size_t N>
void appendIndex(std::string& out, int first, const std::array<uint16_t, N>& table) {
  out += "{\"first\":";
  appendInt(out, first);
  out += ",\"national\":[";
  for (size_t i = 0; i < N; ++i) {
    if (i) out += ',';
    appendInt(out, table[i]);
  }
  out += "]}";
}

// The parts are views into text, which must outlive them. There is always at least one: an empty
// text gives one empty part, and "a||b" gives three with the middle one empty.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// from_chars takes no leading space or plus sign, and p == end turns down trailing characters.
// "25x" returns false yet leaves 25 in out, so callers must go by the result and not the value.
bool parseInt(std::string_view text, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && !text.empty();
}

std::string error(std::string_view message) {
  std::string out = "{\"error\":";
  appendJsonString(out, message);
  return out + '}';
}

}  // namespace

std::string tableJson(std::string_view name) {
  std::string out;
  if (name == "species") {
    out.reserve(96 * 1024);
    out += "{\"names\":";
    appendTexts(out, kSpeciesNames);
    // The null fills place 0, so that rows[n] is species n, as in kSpecies.
    out += ",\"rows\":[null";
    for (int n = 1; n <= kSpeciesRows; ++n) {
      const SpeciesRow& r = kSpecies[n];
      out += ",{\"types\":";
      // Only the first typeCount places of the row's array are in use; the span keeps the rest out
      // of the text. abilityCount does the same below.
      appendTexts(out, std::span<const std::string_view>(r.types.data(), r.typeCount));
      out += ",\"abilities\":";
      appendTexts(out, std::span<const std::string_view>(r.abilities.data(), r.abilityCount));
      out += ",\"hidden\":";
      appendJsonString(out, r.hiddenAbility);
      out += ",\"genderRate\":";
      appendInt(out, r.genderRate);
      out += ",\"growth\":";
      appendJsonString(out, kGrowthGroupNames[r.growth]);
      out += '}';
    }
    out += "]}";
  } else if (name == "moves") {
    appendDense(out, kMoveNames);
  } else if (name == "items") {
    appendDense(out, kModernItemNames);
  } else if (name == "gen3Items") {
    appendDense(out, kGen3ItemNames);
  } else if (name == "gen2Items") {
    appendDense(out, kGen2ItemNames);
  } else if (name == "natures") {
    appendTexts(out, kNatureNames);
  } else if (name == "types") {
    appendTexts(out, kTypeNames);
  } else if (name == "typeChart") {
    out += '{';
    for (int i = 0; i < kTypeCount; ++i) {
      if (i) out += ',';
      appendJsonString(out, kTypeNames[i]);
      out += ':';
      // The name comes from the same table typeChartRow searches, so the optional holds a row and
      // can be dereferenced.
      appendChartRow(out, *typeChartRow(kTypeNames[i]));
    }
    out += '}';
  } else if (name == "gen3Index") {
    appendIndex(out, kGen3IndexFirst, kGen3IndexToNational);
  } else if (name == "gen9Index") {
    appendIndex(out, kGen9IndexFirst, kGen9IndexToNational);
  } else if (name == "generations") {
    out += '[';
    // The ranges are found again through generationOfDex: from 1, last runs on to 151, because 152
    // belongs to generation 2, and the next turn starts at 152. last begins at first, so a turn
    // moves on by at least one number and the loop ends.
    for (int g = 1, first = 1; first <= kSpeciesRows; ++g) {
      int last = first;
      while (last < kSpeciesRows && generationOfDex(last + 1) == g) ++last;
      if (g > 1) out += ',';
      out += "{\"gen\":" + std::to_string(g) + ",\"min\":" + std::to_string(first) +
             ",\"max\":" + std::to_string(last) + '}';
      first = last + 1;
    }
    out += ']';
  } else if (name.starts_with("levels:")) {
    // The group name follows the seven characters of "levels:". A name that is no group still
    // gives the medium-fast numbers, not null.
    appendLevels(out, levelTable(name.substr(7)));
  } else {
    out = "null";
  }
  return out;
}

std::string queryJson(std::string_view query) {
  const std::vector<std::string_view> a = split(query, '|');
  const std::string_view kind = a[0];
  std::vector<int64_t> num(a.size(), 0);
  std::vector<bool> isNum(a.size(), false);
  for (size_t i = 1; i < a.size(); ++i) isNum[i] = parseInt(a[i], num[i]);
  auto need = [&](std::initializer_list<size_t> numeric, size_t count) {
    // The count is tested first, so the indexes below stay within isNum.
    if (a.size() != count + 1) return false;
    for (size_t i : numeric)
      if (!isNum[i]) return false;
    return true;
  };
  auto asInt = [&](size_t i) { return static_cast<int>(num[i]); };

  std::string out;
  if ((kind == "species" || kind == "dexSpecies") && need({1}, 1)) {
    appendSpecies(out, kind == "species" ? lookupSpecies(asInt(1)) : lookupDexSpecies(asInt(1)));
  } else if (kind == "speciesName" && need({1}, 1)) {
    appendJsonString(out, speciesName(asInt(1)));
  } else if (kind == "gender" && need({1, 2}, 2)) {
    const Gender g = genderFromPersonality(static_cast<uint32_t>(num[1]), asInt(2));
    out = g == Gender::Male ? "\"male\"" : g == Gender::Female ? "\"female\"" : "null";
  } else if (kind == "generation" && need({1}, 1)) {
    appendOptInt(out, generationOfDex(asInt(1)));
  } else if (kind == "sprite" && need({1, 2}, 2)) {
    appendOptText(out, spritePath(asInt(1), num[2] != 0));
  } else if (kind == "creatureSprite" && need({1, 2, 3}, 3)) {
    appendOptText(out, creatureSpritePath(asInt(1), num[2] != 0, num[3] != 0));
  } else if (kind == "experience" && need({1}, 2)) {
    appendInt(out, experienceForLevel(asInt(1), a[2]));
  } else if (kind == "levels" && a.size() == 2) {
    appendLevels(out, levelTable(a[1]));
  } else if (kind == "levelFrom" && need({2}, 2)) {
    // "levelFrom|medium-slow|9" gives 2, as level 2 needs 9 and level 3 needs 57.
    appendInt(out, levelFromExperience(num[2], levelTable(a[1])));
  } else if (kind == "item" && need({1}, 1)) {
    appendJsonString(out, itemName(asInt(1)));
  } else if (kind == "gen3Item" && need({1}, 1)) {
    appendJsonString(out, gen3ItemName(asInt(1)));
  } else if (kind == "gen2Item" && need({1}, 1)) {
    appendJsonString(out, gen2ItemName(asInt(1)));
  } else if (kind == "move" && need({1}, 1)) {
    appendJsonString(out, moveName(asInt(1)));
  } else if (kind == "nature" && need({1}, 1)) {
    appendJsonString(out, natureName(static_cast<uint64_t>(num[1])));
  } else if (kind == "gen3Species" && need({1}, 1)) {
    appendOptInt(out, gen3SpeciesToNational(asInt(1)));
  } else if (kind == "gen9Species" && need({1}, 1)) {
    appendOptInt(out, gen9SpeciesToNational(asInt(1)));
  } else if (kind == "typeChartRow" && a.size() == 2) {
    const std::optional<TypeChartRow> row = typeChartRow(a[1]);
    if (row) appendChartRow(out, *row); else out = "null";
  } else if (kind == "typeMultiplier" && a.size() == 3) {
    // Splitting an empty text would give one empty name, so an empty argument becomes an empty
    // list instead, and the answer is 1.
    const std::vector<std::string_view> defending =
        a[2].empty() ? std::vector<std::string_view>{} : split(a[2], ',');
    appendNumber(out, typeMultiplier(a[1], defending));
  } else {
    // A known kind also ends here when its arguments do not fit, as with "species|x", because kind
    // and arguments are tested in one condition.
    out = error("unknown lookup: " + std::string(query));
  }
  return out;
}

}  // namespace lumi::data
