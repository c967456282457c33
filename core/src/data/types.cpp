// The 18 types and the defensive type chart (the chart with Fairy, generation 6 on).
#include "data/generated/tables.hpp"
#include "lumivarrent/data.hpp"

namespace lumi {
namespace {

// Finds types by name in a linear search whose result indexes both chart forms: the lists behind
// typeChartRow and the factor grid behind typeMultiplier. An unknown name is no error: the row is
// absent, and the multiplier leaves that type out.
int typeIndex(std::string_view name) {
  for (int i = 0; i < data::kTypeCount; ++i)
    if (data::kTypeNames[i] == name) return i;
  return -1;
}

// Cuts one type's part out of the single array that holds all the lists, without copying.
std::span<const std::string_view> list(data::TypeChartSpan s) {
  return std::span<const std::string_view>(data::kTypeChartLists).subspan(s.offset, s.count);
}

}  // namespace

std::span<const std::string_view> typeNames() { return data::kTypeNames; }

std::optional<TypeChartRow> typeChartRow(std::string_view defending) {
  const int d = typeIndex(defending);
  if (d < 0) return std::nullopt;
  const data::TypeChartEntry& e = data::kTypeChart[d];
  return TypeChartRow{list(e.weakTo), list(e.resistsFrom), list(e.immuneTo)};
}

double typeMultiplier(std::string_view attacking, std::span<const std::string_view> defending) {
  const int a = typeIndex(attacking);
  double product = 1.0;
  if (a < 0) return product;
  for (std::string_view type : defending) {
    const int d = typeIndex(type);
    if (d < 0) continue;  // callers pass type names only; anything else is neutral
    // Factors are percentages: 200 and 50 together give 1, two of 200 give 4. A 0 returns at once,
    // since no later factor could change the product.
    switch (data::kTypeFactor[a][d]) {
      case 0: return 0.0;
      case 200: product *= 2.0; break;
      case 50: product *= 0.5; break;
      default: break;
    }
  }
  return product;
}

}  // namespace lumi
