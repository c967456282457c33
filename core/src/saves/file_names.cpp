/*
 * Lower-cases ASCII letters and turns each run of separators into one space, so needles can match
 * however a name was punctuated; the search itself does not fold case.
 */
#include "saves/file_names.hpp"

namespace lumi {

std::string nameWords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (char c : text) {
    if (c == '-' || c == '_' || c == '.' || c == ' ') {
      if (!inRun) out.push_back(' ');
      inRun = true;
      continue;
    }
    inRun = false;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A needle ending in a digit must not run on into another digit: "v2" passes over "v20" but
// matches later in "v20 v2". An empty needle matches any text.
bool contains(std::string_view words, std::string_view needle) {
  if (needle.empty() || !isDigit(needle.back())) return words.find(needle) != std::string_view::npos;
  for (size_t at = words.find(needle); at != std::string_view::npos; at = words.find(needle, at + 1)) {
    const size_t end = at + needle.size();
    if (end == words.size() || !isDigit(words[end])) return true;
  }
  return false;
}
}  // namespace

bool hasAny(std::string_view words, std::initializer_list<std::string_view> needles) {
  for (std::string_view n : needles)
    if (contains(words, n)) return true;
  return false;
}

}  // namespace lumi
