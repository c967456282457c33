/*
 * Turns a count into grouped decimal text, using separators held in file-wide strings that
 * setNumberFormat replaces for later calls.
 */
#include "lumivarrent/numfmt.hpp"

namespace lumi {
namespace {
std::string gGroup = ",";
std::string gDecimal = ".";
}  // namespace

void setNumberFormat(std::string_view groupSeparator, std::string_view decimalSeparator) {
  gGroup.assign(groupSeparator);
  gDecimal.assign(decimalSeparator);
}

std::string formatCount(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * gGroup.size());
  const size_t lead = digits.size() % 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 lead is 1, so separators go before indexes 1 and 4.
    if (i != 0 && (i + 3 - lead) % 3 == 0) out += gGroup;
    out += digits[i];
  }
  return out;
}

}  // namespace lumi
