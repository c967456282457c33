// Name texts of the DS, 3DS and Switch games.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "saves/record_codec.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr char32_t kMale = U'\u2642';
constexpr char32_t kFemale = U'\u2640';

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Room for the UTF-8 of a name of n units on the stack (three bytes a unit at most; a pair
// of units makes four): decoding one allocates only the answer, none at all when it is short.
class Utf8Room {
 public:
  explicit Utf8Room(size_t units) {
    if (units > kInlineUnits) heap_.resize(3 * units);
    data_ = units > kInlineUnits ? heap_.data() : inline_;
  }
  char* data() { return data_; }

 private:
  static constexpr size_t kInlineUnits = 64;
  char inline_[3 * kInlineUnits];
  std::vector<char> heap_;
  char* data_;
};

char* putUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

size_t unitCount(Bytes bytes, size_t byteLength) {
  size_t n = byteLength < bytes.size() ? byteLength : bytes.size();
  return n / 2;
}

// UTF-16 units up to the first that `stop` accepts, each through `glyph` (the games' own
// symbols), straight to UTF-8 with trailing white space dropped, in one pass on the stack. An
// unpaired surrogate becomes U+FFFD so the text stays valid.
template <class Stop, class Glyph>
std::string utf16ToUtf8(Bytes bytes, size_t n, Stop stop, Glyph glyph) {
  Utf8Room room(n);
  char* const buf = room.data();
  char* out = buf;
  char* kept = buf;  // end of the text without its trailing white space
  const uint8_t* p = bytes.data();  // n units lie within bytes
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four units at a time while all of them are plain ASCII (0x20-0x7F), which neither ends
    // the text nor maps to a symbol.
    constexpr uint64_t kHigh = 0xFF80FF80FF80FF80ull, kBias = 0x0060006000600060ull, kSeventh = 0x0080008000800080ull;
    for (; i + 4 <= n; i += 4) {
      uint64_t w;
      std::memcpy(&w, p + 2 * i, 8);
      if ((w & kHigh) != 0 || ((w + kBias) & kSeventh) != kSeventh) break;
      const uint32_t four = static_cast<uint32_t>((w & 0xFF) | ((w >> 8) & 0xFF00) | ((w >> 16) & 0xFF0000) |
                                                  ((w >> 24) & 0xFF000000));
      std::memcpy(out, &four, 4);
      out += 4;
      for (int k = 1; k <= 4; ++k)
        if (out[-k] != ' ') {
          kept = out - k + 1;
          break;
        }
    }
  }
  for (; i < n; ++i) {
    const uint16_t u = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (stop(u)) break;
    if (u >= 0x20 && u < 0x80) {  // most names are plain ASCII
      *out++ = static_cast<char>(u);
      if (u != 0x20) kept = out;
      continue;
    }
    char32_t c = glyph(u);
    if (c >= 0xD800 && c <= 0xDFFF) {
      const uint16_t next = i + 1 < n ? static_cast<uint16_t>(p[2 * i + 2] | (p[2 * i + 3] << 8)) : 0;
      if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF && !stop(next)) {
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    }
    out = putUtf8(out, c);
    if (!isUnicodeSpace(c)) kept = out;
  }
  return std::string(buf, kept);
}

// Kana of the Japanese games (traded or event creatures in any save), in Unicode order without
// the obsolete small wa, wi and we.
char32_t gen4Kana(uint16_t u) {
  char32_t c;
  if (u >= 0x0002 && u <= 0x0051) c = 0x3041 + (u - 0x0002);
  else if (u >= 0x0052 && u <= 0x00A1) c = 0x30A1 + (u - 0x0052);
  else return 0;
  char32_t base = c < 0x30A0 ? 0x3041 : 0x30A1;  // hiragana or katakana block
  if (c >= base + 0x4D) ++c;                      // small wa
  if (c >= base + 0x4F) c += 2;                   // wi, we
  return c;
}

// Western letters, digits and punctuation.
char32_t gen4Western(uint16_t u) {
  if (u == 0x0001 || u == 0x01DE) return U' ';  // full-width and Western space
  if (u >= 0x0121 && u <= 0x012A) return U'0' + (u - 0x0121);
  if (u >= 0x012B && u <= 0x0144) return U'A' + (u - 0x012B);
  if (u >= 0x0145 && u <= 0x015E) return U'a' + (u - 0x0145);
  // Punctuation and symbols of the Western games (real nicknames such as "MR. MIME", "HO-OH",
  // "FARFETCH'D" and "NIDORAN♀" use them).
  switch (u) {
    case 0x01AB: return U'!';
    case 0x01AC: return U'?';
    case 0x01AD: return U',';
    case 0x01AE: return U'.';
    case 0x01AF: return U'\u2026';  // …
    case 0x01B3: return U'\'';
    case 0x01BB: return U'\u2642';  // ♂
    case 0x01BC: return U'\u2640';  // ♀
    case 0x01BE: return U'-';
    default: return 0;
  }
}

// Full-width digits and Latin letters of the Japanese games, directly after the katakana.
char32_t gen4FullWidth(uint16_t u) {
  if (u >= 0x00A2 && u <= 0x00AB) return U'\uFF10' + (u - 0x00A2);
  if (u >= 0x00AC && u <= 0x00C5) return U'\uFF21' + (u - 0x00AC);
  if (u >= 0x00C6 && u <= 0x00DF) return U'\uFF41' + (u - 0x00C6);
  return 0;
}

// Units 0x0121-0x015E, as gen4Western maps them.
constexpr char kGen4Alnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

char32_t gen4Char(uint16_t u) {
  if (char32_t c = gen4Western(u)) return c;
  if (char32_t c = gen4FullWidth(u)) return c;
  if (u == 0x00F1) return U'\u30FC';  // long-vowel mark
  return gen4Kana(u);
}


}  // namespace

// The name scan of generation 5 looks for Western text only: kana units are small numbers that
// fill ordinary save data.
bool isGen4TextUnit(uint16_t unit) { return gen4Western(unit) != 0; }

std::string decodeGen4Text(Bytes bytes, size_t byteLength) {
  const size_t n = unitCount(bytes, byteLength);
  Utf8Room room(n);
  char* const buf = room.data();
  char* out = buf;
  // Units outside the table show as "?", but trailing ones are dropped, and then the white
  // space before them: the answer ends where the text stood after its last mapped unit, less
  // the white space that ended it there.
  char* nonSpaceEnd = buf;
  char* kept = buf;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t u = u16le(bytes, 2 * i);
    if (u >= 0x0121 && u <= 0x015E) {  // digits and Latin letters, most of every Western name
      *out++ = kGen4Alnum[u - 0x0121];
      kept = nonSpaceEnd = out;
      continue;
    }
    if (u == 0x0000 || u == 0xFFFF) break;
    const char32_t c = gen4Char(u);
    if (!c) {
      *out++ = '?';
      nonSpaceEnd = out;
      continue;
    }
    out = putUtf8(out, c);
    if (!isUnicodeSpace(c)) nonSpaceEnd = out;
    kept = nonSpaceEnd;
  }
  return std::string(buf, kept);
}

std::string decodeGen5Text(Bytes bytes, size_t byteLength) {
  size_t n = unitCount(bytes, byteLength);
  if (n == 0) return {};
  uint16_t first = u16le(bytes, 0);
  // Generation-5 text is UTF-16; only a field starting in the old table's range is read by it.
  if (first == 0x0001 || (first >= 0x0121 && first <= 0x015E)) return decodeGen4Text(bytes, byteLength);
  return utf16ToUtf8(
      bytes, n, [](uint16_t u) { return u == 0x0000 || u == 0xFFFF; },
      [](uint16_t u) -> char32_t { return u == 0x246D ? kMale : u == 0x246E ? kFemale : u; });
}

std::string decodeUtf16Text(Bytes bytes, size_t byteLength) {
  return utf16ToUtf8(
      bytes, unitCount(bytes, byteLength), [](uint16_t u) { return u < 0x0020; },
      [](uint16_t u) -> char32_t { return u == 0xE08E ? kMale : u == 0xE08F ? kFemale : u; });
}

}  // namespace lumi
