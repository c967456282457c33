/*
 * Small text routines for requests: header lookup and update, percent coding, UTF-8 stepping and
 * origin parsing. None of them keeps state between calls. utf8Step carries the UTF-8 work: callers
 * move on by its length, which is at least 1 even for bad input, so their loops end.
 */
#include "http.hpp"
#include "url.hpp"

#include <cctype>

namespace lumi::host {

namespace {
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// When a header is repeated, the first one wins; setHeader likewise overwrites only the first.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreCase(k, name)) return v;
  return std::nullopt;
}

void setHeader(Headers& headers, std::string_view name, std::string_view value) {
  for (auto& [k, v] : headers)
    if (equalsIgnoreCase(k, name)) { v = value; return; }
  headers.emplace_back(std::string(name), std::string(value));
}

std::vector<uint8_t> toBytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it stays as it is: "%2F" becomes "/", but "%4" and "%zz"
    // come out unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string percentEncodeComponent(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not characters: a space, 0x20, becomes "%20", and a multi-byte character gets
  // one escape per byte.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
        c == '\'' || c == '(' || c == ')') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

Utf8Step utf8Step(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  uint32_t cp = 0;
  if (c < 0x80) return {1, true};
  // 0xC0 and 0xC1 could start only overlong forms, and bytes above 0xF4 only values beyond
  // U+10FFFF, so they are refused as first bytes.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  else return {1, false};
  size_t j = 1;
  for (; j < len && i + j < s.size(); ++j) {
    unsigned char cc = static_cast<unsigned char>(s[i + j]);
    if ((cc & 0xC0) != 0x80) break;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The sequence E0 80 80 is complete but decodes to 0, below 0x800, so it is refused as overlong.
  // In E2 82 41 the loop stops at 41 with j at 2, and the caller decodes 41 afresh.
  bool valid = j == len && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
               !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
  return {j, valid};
}

std::string sanitizeUtf8(std::string_view s) {
  static const std::string replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Utf8Step step = utf8Step(s, i);
    if (step.valid) out.append(s.substr(i, step.length));
    else out += replacement;
    i += step.length;
  }
  return out;
}

std::optional<std::string> originOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  if (url.substr(colon, 3) != "://") return std::nullopt;
  std::string_view rest = url.substr(colon + 3);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // User information before a host is refused rather than stripped.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string host;
  for (unsigned char c : authority) {
    if (std::isspace(c) || c < 0x20) return std::nullopt;
    host.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme + "://" + host;
}

}  // namespace lumi::host
