#include <charconv>

#include "lumivarrent/records.hpp"

namespace lumi {

MoveSlot MoveSlot::numbered(int id, int pp) {
  char label[24] = "Move #";
  char* end = std::to_chars(label + 6, label + sizeof label, id).ptr;
  return MoveSlot{id, std::string(label, static_cast<size_t>(end - label)), pp};
}

}  // namespace lumi
