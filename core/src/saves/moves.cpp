#include <charconv>

#include "lumivarrent/records.hpp"

namespace lumi {
namespace {

void writeLabel(InlineText<15>& out, int id) {
  char text[24] = "Move #";
  char* end = std::to_chars(text + 6, text + sizeof text, id).ptr;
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
