// The reference tables and single lookups as JSON texts: what core.wasm hands the page, and
// what the native lookup tool prints, so both sides can be compared byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace lumi::data {

// A whole table: "species", "moves", "items", "gen3Items", "gen2Items", "natures", "types",
// "typeChart", "gen3Index", "gen9Index", "generations", or "levels:" + group name.
// Unknown names give "null".
std::string tableJson(std::string_view name);

// One lookup, written "kind|arg|arg", e.g. "species|25", "levelFrom|medium-slow|9",
// "typeMultiplier|Electric|Water,Ground". Unknown kinds and unreadable arguments give an
// object with an "error" text.
std::string queryJson(std::string_view query);

}  // namespace lumi::data
