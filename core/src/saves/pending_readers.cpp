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

SaveSummary readGen4Save(std::string_view p, Bytes b) { return notYetRead(p, b, 4); }
SaveSummary readGen5Save(std::string_view p, Bytes b) { return notYetRead(p, b, 5); }
SaveSummary readGen6Save(std::string_view p, Bytes b) { return notYetRead(p, b, 6); }
SaveSummary readGen7Save(std::string_view p, Bytes b) { return notYetRead(p, b, 7); }
std::optional<std::string> detectGen4Variant(Bytes, std::string_view) { return std::nullopt; }
std::optional<EmbeddedDsSave> findEmbeddedDsSave(Bytes) { return std::nullopt; }

SaveSummary readGen8Save(std::string_view p, Bytes b) { return notYetRead(p, b, 8); }
SaveSummary readGen9Save(std::string_view p, Bytes b) { return notYetRead(p, b, 9); }
bool isGen8SaveSize(uint64_t size) { return size > 500000 && size < 2500000; }
bool isGen9SaveSize(uint64_t size) { return size >= 2500000 && size <= 20000000; }

}  // namespace lumi
