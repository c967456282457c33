#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "lumivarrent/records.hpp"
#include "saves/gb_text.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

// The digits of 0-999, as move numbers are: one copy instead of a division per digit.
struct Digits {
  char text[3];
  uint8_t size;
};

constexpr std::array<Digits, 1000> buildDigits() {
  std::array<Digits, 1000> t{};
  for (unsigned v = 0; v < 1000; ++v) {
    Digits& d = t[v];
    if (v >= 100) d.text[d.size++] = static_cast<char>('0' + v / 100);
    if (v >= 10) d.text[d.size++] = static_cast<char>('0' + v / 10 % 10);
    d.text[d.size++] = static_cast<char>('0' + v % 10);
  }
  return t;
}

constexpr std::array<Digits, 1000> kDigits = buildDigits();

void writeLabel(InlineText<15>& out, int id) {
  char text[24] = "Move #";
  size_t size;
  if (id >= 0 && id < 1000) {
    const Digits& d = kDigits[static_cast<size_t>(id)];
    std::memcpy(text + 6, d.text, 3);
    size = 6 + d.size;
  } else {  // the general conversion for anything else
    size = static_cast<size_t>(std::to_chars(text + 6, text + sizeof text, id).ptr - text);
  }
  out.assignPadded(text, size);
}

}  // namespace

MoveSlot MoveSlot::numbered(int id, int pp) {
  MoveSlot m{id, {}, pp};
  writeLabel(m.label, id);
  return m;
}

void MoveList::pushNumbered(int id, int pp) {
  if (size_ == kCapacity) return;
  MoveSlot& m = slots_[size_++];
  m.id = id;
  m.pp = pp;
  writeLabel(m.label, id);
}

void MoveList::pushNumberedUnlessZero(int id, int pp) {
  if (size_ == kCapacity) return;
  // Written in the next place either way; an empty slot's is not counted.
  MoveSlot& m = slots_[size_];
  m.id = id;
  m.pp = pp;
  writeLabel(m.label, id);
  size_ += id != 0;
}

// Here rather than beside the Game Boy text, so that the label writer is inlined into it.
void readGbMoves(MoveList& moves, Bytes record, size_t movesAt, size_t ppAt) {
  for (size_t slot = 0; slot < 4; ++slot) {
    const int id = u8(record, movesAt + slot);
    moves.pushNumberedUnlessZero(id, u8(record, ppAt + slot) & 0x3F);
  }
}

}  // namespace lumi
