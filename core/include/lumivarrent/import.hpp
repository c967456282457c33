// The import entry and the readers it routes to. Every reader is pure, synchronous and never
// throws on any content of the bytes; it answers bad data with a summary that says so.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lumivarrent/records.hpp"

namespace lumi {

using Bytes = std::span<const uint8_t>;

// The last piece of a path split at every "/" and "\".
std::string baseFileName(std::string_view path);

SaveSummary readSaveFile(std::string_view path, Bytes bytes);

bool hasGen2NameHint(std::string_view baseName);

SaveSummary readGen1Save(std::string_view path, Bytes bytes);
SaveSummary readGen2Save(std::string_view path, Bytes bytes);
SaveSummary readGen3Save(std::string_view path, Bytes bytes);
SaveSummary readGen4Save(std::string_view path, Bytes bytes);
SaveSummary readGen5Save(std::string_view path, Bytes bytes);
SaveSummary readGen6Save(std::string_view path, Bytes bytes);
SaveSummary readGen7Save(std::string_view path, Bytes bytes);
SaveSummary readGen8Save(std::string_view path, Bytes bytes);
SaveSummary readGen9Save(std::string_view path, Bytes bytes);

bool isGen8SaveSize(uint64_t size);
bool isGen9SaveSize(uint64_t size);

}  // namespace lumi
