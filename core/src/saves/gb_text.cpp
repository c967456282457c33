#include "saves/gb_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr size_t kNameLength = 11;
constexpr uint8_t kTerminator = 0x50;

std::array<std::string_view, 256> buildGbCharTable() {
  std::array<std::string_view, 256> t{};
  t[0x4A] = "PK";
  t[0x4B] = "MN";
  t[0x7F] = " ";
  static constexpr std::string_view upper[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                               "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                               "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static constexpr std::string_view lower[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                               "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                               "s", "t", "u", "v", "w", "x", "y", "z"};
  for (int i = 0; i < 26; ++i) {
    t[0x80 + i] = upper[i];
    t[0xA0 + i] = lower[i];
  }
  static constexpr std::string_view punct[] = {"(", ")", ":", ";", "[", "]"};
  for (int i = 0; i < 6; ++i) t[0x9A + i] = punct[i];
  static constexpr std::string_view accents[] = {"é", "'d", "'l", "'s", "'t", "'v"};
  for (int i = 0; i < 6; ++i) t[0xBA + i] = accents[i];
  t[0xE0] = "'";
  t[0xE1] = "PK";
  t[0xE2] = "MN";
  t[0xE3] = "-";
  t[0xE6] = "?";
  t[0xE7] = "!";
  t[0xE8] = ".";
  t[0xEF] = "♂";
  t[0xF1] = "×";
  t[0xF3] = "/";
  t[0xF4] = ",";
  t[0xF5] = "♀";
  static constexpr std::string_view digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (int i = 0; i < 10; ++i) t[0xF6 + i] = digits[i];
  return t;
}

const std::array<std::string_view, 256> kGbCharTable = buildGbCharTable();

}  // namespace

std::string decodeGbText(Bytes bytes) {
  // Names are short: the text is put together on the stack and copied out once.
  char buf[256];
  size_t n = 0;
  std::string out;
  for (uint8_t c : bytes) {
    if (c == kTerminator) break;
    const std::string_view piece = kGbCharTable[c];
    if (piece.empty()) continue;  // a code without a character (its view may be null)
    if (n + piece.size() > sizeof buf) {
      out.append(buf, n);
      n = 0;
    }
    std::memcpy(buf + n, piece.data(), piece.size());
    n += piece.size();
  }
  out.append(buf, n);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

std::string readGbName(Bytes save, size_t offset, int k) {
  return decodeGbText(slice(save, offset + kNameLength * static_cast<size_t>(k), kNameLength));
}


SaveBox emptyGbBox(int index, int slots) {
  SaveBox box;
  box.index = index;
  box.name = "Box " + std::to_string(index + 1);
  box.wallpaperId = 15;
  box.pokemon.assign(static_cast<size_t>(std::max(slots, 0)), std::nullopt);
  return box;
}

MoveList gbMoves(Bytes record, size_t movesAt, size_t ppAt) {
  MoveList moves;
  for (size_t slot = 0; slot < 4; ++slot) {
    const int id = u8(record, movesAt + slot);
    if (id != 0) moves.push_back(MoveSlot::numbered(id, u8(record, ppAt + slot) & 0x3F));
  }
  return moves;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace lumi
