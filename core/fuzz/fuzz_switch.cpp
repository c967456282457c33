// libFuzzer over the Switch block container and the generation-8/9 readers, called directly so
// that small inputs reach them (the import entry sends only files of 500,000 bytes or more). The
// first byte picks the reader and the file name; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"
#include "saves/switch_blocks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"main", "savedata.bin", "arceus", "sword", "scarlet"};
  const uint8_t pick = data[0];
  const lumi::Bytes file(data + 1, size - 1);

  const lumi::SwitchContainer c = lumi::parseSwitchBlocks(file);
  for (const lumi::SCBlock& b : c.blocks)
    if (static_cast<size_t>(b.offset) + b.length > c.region.size()) __builtin_trap();

  const char* name = kNames[pick % 5];
  const lumi::SaveSummary s = (pick & 0x80) ? lumi::readGen9Save(name, file) : lumi::readGen8Save(name, file);
  const std::string json = lumi::toJson(s);
  if (json.empty() || s.party.size() > 6) __builtin_trap();
  for (const auto& m : s.party)
    if (m.speciesId == 0) __builtin_trap();
  return 0;
}
