#include <array>
#include <charconv>
#include <cstdint>

#include "lumivarrent/records.hpp"
#include "saves/gb_text.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

// Every label of 0-999 made whole at compile time: writing one is a single copy of 16 bytes,
// where joining "Move #" and the digits in place makes the copy wait on the smaller stores.
struct RawLabel {
  uint8_t size;
  char text[15];
};
static_assert(sizeof(RawLabel) == sizeof(InlineText<15>));

constexpr std::array<InlineText<15>, 1000> buildLabels() {
  std::array<InlineText<15>, 1000> t{};
  for (unsigned v = 0; v < 1000; ++v) {
    RawLabel r{6, {'M', 'o', 'v', 'e', ' ', '#'}};
    if (v >= 100) r.text[r.size++] = static_cast<char>('0' + v / 100);
    if (v >= 10) r.text[r.size++] = static_cast<char>('0' + v / 10 % 10);
    r.text[r.size++] = static_cast<char>('0' + v % 10);
    t[v] = __builtin_bit_cast(InlineText<15>, r);
  }
  return t;
}

constexpr std::array<InlineText<15>, 1000> kLabels = buildLabels();

void writeLabel(InlineText<15>& out, int id) {
  if (id >= 0 && id < 1000) {
    out = kLabels[static_cast<size_t>(id)];
    return;
  }
  char text[24] = "Move #";  // the general conversion for anything else
  const size_t size = static_cast<size_t>(std::to_chars(text + 6, text + sizeof text, id).ptr - text);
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
