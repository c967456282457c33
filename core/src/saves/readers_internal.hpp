// Routing helpers the import entry shares with the DS readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lumivarrent/import.hpp"

namespace lumi {

// The generation-4 variant key ("dp", "pt", "hgss") a 512 KB image carries, or none.
std::optional<std::string> detectGen4Variant(Bytes bytes, std::string_view baseName);

// A DS save held inside an emulator file, a 1 MB flash dump or an Action Replay file: the
// 524,288-byte view to read, and how many of the file's bytes lie outside it.
struct EmbeddedDsSave {
  Bytes view;
  uint64_t bytesLeftOut;
};
std::optional<EmbeddedDsSave> findEmbeddedDsSave(Bytes bytes);

}  // namespace lumi
