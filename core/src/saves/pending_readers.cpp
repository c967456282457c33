// Answers for the readers that are not built yet; each moves to its own file when it lands.
#include "lumivarrent/import.hpp"
#include "saves/readers_internal.hpp"

namespace lumi {
namespace {
SaveSummary notYetRead(std::string_view path, Bytes bytes, int generation) {
  SaveSummary s;
  s.fileName = baseFileName(path);
  s.fileSize = bytes.size();
  s.generation = generation;
  s.validity = "invalid";
  s.status = "Generation " + std::to_string(generation) + " saves cannot be read yet.";
  return s;
}
}  // namespace



}  // namespace lumi
