// The text in which the readers look for game words in a file name or path.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lumi {

// Lower-cased, every run of "-", "_", "." and spaces one space: players write "Ultra_Sun",
// "ultra-sun" and "Ultra Sun" alike. The readers' words are written in this form.
std::string nameWords(std::string_view text);

// A needle that ends in a digit is found only where no digit follows: in "white 200920251452"
// (a backup named with its date) the "2" is the date's, not the sequel's.
bool hasAny(std::string_view words, std::initializer_list<std::string_view> needles);

}  // namespace lumi
