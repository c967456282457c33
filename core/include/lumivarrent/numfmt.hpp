// Numbers inside status texts follow the user's digit grouping, set once by the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumi {

// Defaults to "," and "." (English).
void setNumberFormat(std::string_view groupSeparator, std::string_view decimalSeparator);
std::string formatCount(uint64_t value);

}  // namespace lumi
