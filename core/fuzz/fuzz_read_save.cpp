// libFuzzer over the import entry. The first byte picks a file name, so the name-driven routes
// (Game Boy hints, game words, DS variants) are explored as well as the sizes.
#include <cstddef>
#include <cstdint>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"save.sav", "Pokemon Crystal.sav", "gold.sav", "red.sav",
                                       "emerald.sav", "firered.sav", "platinum.sav", "white2.sav"};
  const char* name = size ? kNames[data[0] % 8] : kNames[0];
  const lumi::SaveSummary s = lumi::readSaveFile(name, lumi::Bytes(data, size));
  const std::string json = lumi::toJson(s);
  if (json.empty() || s.party.size() > 6) __builtin_trap();
  return 0;
}
