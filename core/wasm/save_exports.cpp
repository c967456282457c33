// Save import for the page: the bytes arrive once in WebAssembly memory, the JSON goes back.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"
#include "lumivarrent/numfmt.hpp"

namespace {
std::string gLastSave;  // valid until the next lumi_read_save
}

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* lumi_read_save(const char* path, const uint8_t* bytes, uint32_t len) {
  const lumi::Bytes view = bytes && len ? lumi::Bytes(bytes, len) : lumi::Bytes();
  // The answer's buffer is kept from read to read: a save's JSON is up to half a megabyte, and
  // taking a fresh one while the last is still held doubles what the writes pass through.
  lumi::toJson(lumi::readSaveFile(path ? path : "", view), gLastSave);
  return gLastSave.c_str();
}

// Byte length of the last answer, so the page decodes it without scanning for its end.
EMSCRIPTEN_KEEPALIVE uint32_t lumi_last_save_length() { return static_cast<uint32_t>(gLastSave.size()); }

EMSCRIPTEN_KEEPALIVE void lumi_set_number_format(const char* group, const char* decimal) {
  lumi::setNumberFormat(group ? group : ",", decimal ? decimal : ".");
}

}
