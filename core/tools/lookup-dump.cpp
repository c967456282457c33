// lumivarrent-lookups: prints reference-data answers as one JSON array, one element per
// request, so the WebAssembly build can be checked against the native one.
//   lumivarrent-lookups 'species|25' 'table:moves' ...
// Without arguments the requests are read from standard input, one per line.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "data/data_json.hpp"

namespace {

std::string answer(const std::string& request) {
  if (request.rfind("table:", 0) == 0) return lumi::data::tableJson(std::string_view(request).substr(6));
  return lumi::data::queryJson(request);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> requests(argv + 1, argv + argc);
  if (requests.empty()) {
    for (std::string line; std::getline(std::cin, line);)
      if (!line.empty()) requests.push_back(line);
  }
  std::string out = "[";
  for (size_t i = 0; i < requests.size(); ++i) {
    if (i) out += ',';
    out += answer(requests[i]);
  }
  out += "]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
