// The text in which the readers look for game words in a file name or path.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lumi {

// Lower-cased, every run of "-", "_", "." and spaces one space: players write "Ultra_Sun",
// "ultra-sun" and "Ultra Sun" alike. The readers' words are written in this form.
std::string nameWords(std::string_view text);

bool hasAny(std::string_view words, std::initializer_list<std::string_view> needles);

}  // namespace lumi
