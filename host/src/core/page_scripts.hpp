// The scripts installed in the page before any of its own, in order.
#pragma once
#include <string>
#include <vector>

namespace lumi::host {

std::vector<std::string> pageScripts(const std::string& invokeKey, const std::string& osName);

}  // namespace lumi::host
