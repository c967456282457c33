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

bool hasAny(std::string_view words, std::initializer_list<std::string_view> needles) {
  for (std::string_view n : needles)
    if (words.find(n) != std::string_view::npos) return true;
  return false;
}

}  // namespace lumi
