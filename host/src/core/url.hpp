#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumi::host {

// Decodes %XX escapes; a malformed escape stays as written.
std::string percentDecode(std::string_view text);
// Encodes like the page's encodeURIComponent.
std::string percentEncodeComponent(std::string_view text);
// Replaces invalid UTF-8 sequences by U+FFFD.
std::string sanitizeUtf8(std::string_view text);
// One step through UTF-8 text at `i` (< size): a whole character, or the bytes
// of an ill-formed sequence (at least one).
struct Utf8Step {
  size_t length;
  bool valid;
};
Utf8Step utf8Step(std::string_view text, size_t i);

// "scheme://host[:port]" of an absolute hierarchical URL, lower-cased scheme
// and host; nothing when the text is no such URL.
std::optional<std::string> originOf(std::string_view url);

}  // namespace lumi::host
