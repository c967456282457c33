// The one wire format of a SaveSummary: compact JSON, fields in record order, camel case,
// empty optionals as null, unsigned numbers unsigned.
#pragma once

#include <string>

#include "lumivarrent/records.hpp"

namespace lumi {

std::string toJson(const SaveSummary& summary);
// Writes into `out` from its start, reusing the room it already has.
void toJson(const SaveSummary& summary, std::string& out);
void appendJsonString(std::string& out, std::string_view text);

}  // namespace lumi
