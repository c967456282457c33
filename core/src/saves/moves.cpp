#include <charconv>

#include "lumivarrent/records.hpp"

namespace lumi {
namespace {

void writeLabel(InlineText<15>& out, int id) {
  char text[24] = "Move #";
  char* end = text + 6;
  // Move numbers have one to three digits; the general conversion is for anything else.
  if (id >= 0 && id < 1000) {
    const unsigned v = static_cast<unsigned>(id);
    if (v >= 100) *end++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *end++ = static_cast<char>('0' + v / 10 % 10);
    *end++ = static_cast<char>('0' + v % 10);
  } else {
    end = std::to_chars(end, text + sizeof text, id).ptr;
  }
  out.assignPadded(text, static_cast<size_t>(end - text));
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

}  // namespace lumi
