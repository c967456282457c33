#include "saves/gb_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>

#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr size_t kNameLength = 11;
constexpr uint8_t kTerminator = 0x50;

// Each code's text packed in one word: up to three UTF-8 bytes, their count in the top byte.
// Built at compile time: nothing to set up when the program starts.
constexpr std::array<uint32_t, 256> buildGbCharTable() {
  std::array<uint32_t, 256> t{};
  auto fill = [&t](uint8_t from, std::initializer_list<std::string_view> chars) {
    for (std::string_view c : chars) {
      uint32_t packed = static_cast<uint32_t>(c.size()) << 24;
      for (size_t i = 0; i < c.size(); ++i) packed |= static_cast<uint32_t>(static_cast<uint8_t>(c[i])) << (8 * i);
      t[from++] = packed;
    }
  };
  fill(0x4A, {"PK", "MN"});
  fill(0x7F, {" "});
  fill(0x80, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
              "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"});
  fill(0x9A, {"(", ")", ":", ";", "[", "]"});
  fill(0xA0, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"});
  fill(0xBA, {"é", "'d", "'l", "'s", "'t", "'v"});
  fill(0xE0, {"'", "PK", "MN", "-"});
  fill(0xE6, {"?", "!", "."});
  fill(0xEF, {"♂"});
  fill(0xF1, {"×"});
  fill(0xF3, {"/", ",", "♀", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  return t;
}

constexpr std::array<uint32_t, 256> kGbCharTable = buildGbCharTable();

}  // namespace

void decodeGbTextInto(std::string& out, Bytes bytes) {
  // Names are short: the text is put together on the stack and copied out once. Every code
  // stores four bytes and keeps as many as its text has.
  char buf[64 + 4];
  size_t n = 0;
  out.clear();
  size_t i = 0;
  // Eight capitals (0x80-0x99, most of every name) at a time: each is its letter less 0x3F.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  for (; i + 8 <= bytes.size() && n + 8 <= sizeof buf - 4; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    const uint64_t x = w ^ kHigh;  // 0x00-0x19 for a capital
    if (((x + (0x80 - 0x1A) * kOnes) | x) & kHigh) break;
    const uint64_t letters = x + 'A' * kOnes;
    std::memcpy(buf + n, &letters, 8);
    n += 8;
  }
  for (const uint8_t c : bytes.subspan(i)) {
    if (c == kTerminator) break;
    if (n > sizeof buf - 4 - 4) {  // only longer texts than any name
      out.append(buf, n);
      n = 0;
    }
    const uint32_t piece = kGbCharTable[c];
    const char four[4] = {static_cast<char>(piece), static_cast<char>(piece >> 8), static_cast<char>(piece >> 16), 0};
    std::memcpy(buf + n, four, 4);
    n += piece >> 24;  // codes without a character add nothing
  }
  // Trailing white space goes; only a space is in the table, but what was flushed may end in it.
  while (n > 0 && buf[n - 1] == ' ') --n;
  out.append(buf, n);
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

std::string decodeGbText(Bytes bytes) {
  std::string out;
  decodeGbTextInto(out, bytes);
  return out;
}

void readGbNameInto(std::string& out, Bytes save, size_t offset, int k) {
  decodeGbTextInto(out, slice(save, offset + kNameLength * static_cast<size_t>(k), kNameLength));
}

std::string readGbName(Bytes save, size_t offset, int k) {
  std::string out;
  readGbNameInto(out, save, offset, k);
  return out;
}

SaveBox emptyGbBox(int index, int slots) {
  SaveBox box;
  box.index = index;
  box.name = "Box " + std::to_string(index + 1);
  box.wallpaperId = 15;
  box.pokemon.assign(static_cast<size_t>(std::max(slots, 0)), std::nullopt);
  return box;
}

void readGbMoves(MoveList& moves, Bytes record, size_t movesAt, size_t ppAt) {
  for (size_t slot = 0; slot < 4; ++slot) {
    const int id = u8(record, movesAt + slot);
    if (id != 0) moves.pushNumbered(id, u8(record, ppAt + slot) & 0x3F);
  }
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace lumi
