// C entry points of core.wasm shared by all feature exports.
#include <emscripten/emscripten.h>

extern "C" {
EMSCRIPTEN_KEEPALIVE const char* lumi_version() { return "1.0.0"; }
}
