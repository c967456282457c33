// Item, move and nature names and the species-number conversions of generations 3 and 9.
#include <string>

#include "data/generated/tables.hpp"
#include "lumivarrent/data.hpp"

namespace lumi {
namespace {

// Answers by direct table reads, with the number as the position. Items and moves share nameOr,
// where id 0, a negative id, one past the table or an empty entry gives the placeholder and the
// number, such as "Item 0". The species conversions give no value instead when a number is out of
// range.
template <size_t N>
std::string nameOr(const std::array<std::string_view, N>& table, int id, const char* placeholder) {
  if (id > 0 && static_cast<size_t>(id) < N && !table[id].empty()) return std::string(table[id]);
  return placeholder + std::to_string(id);
}

}  // namespace

std::string itemName(int id) { return nameOr(data::kModernItemNames, id, "Item "); }
std::string gen3ItemName(int id) { return nameOr(data::kGen3ItemNames, id, "Item "); }
std::string gen2ItemName(int id) { return nameOr(data::kGen2ItemNames, id, "Item "); }
std::string moveName(int id) { return nameOr(data::kMoveNames, id, "Move "); }

std::span<const std::string_view> natureNames() { return data::kNatureNames; }
// The remainder wraps any value into the table, so this needs no placeholder.
std::string_view natureName(uint64_t value) { return data::kNatureNames[value % data::kNatureNames.size()]; }

std::optional<int> gen3SpeciesToNational(int index) {
  // Up to 251 the index is the national number itself. From kGen3IndexFirst on, the table answers,
  // its entry 0 standing for that first index.
  if (index >= 1 && index <= 251) return index;
  if (index >= data::kGen3IndexFirst && index <= data::kGen3IndexLast)
    return data::kGen3IndexToNational[index - data::kGen3IndexFirst];
  return std::nullopt;
}

std::optional<int> gen9SpeciesToNational(int internal) {
  if (internal >= 1 && internal < data::kGen9IndexFirst) return internal;
  if (internal >= data::kGen9IndexFirst && internal <= data::kGen9IndexLast)
    return data::kGen9IndexToNational[internal - data::kGen9IndexFirst];
  return std::nullopt;
}

}  // namespace lumi
