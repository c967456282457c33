// lumivarrent-inspect FILE...: prints each file's SaveSummary as one JSON line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"

// Handles the files in argument order, each loaded whole into memory before it is parsed. One that
// cannot be opened is reported on stderr and skipped; the rest still run and the exit status
// becomes 1.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lumivarrent-inspect FILE...\n");
    return 2;
  }
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    std::ifstream in(argv[i], std::ios::binary);
    // A directory can open as a stream on some systems, hence the second test; passing ec keeps it
    // from throwing.
    if (!in || std::filesystem::is_directory(argv[i], ec)) {
      std::fprintf(stderr, "lumivarrent-inspect: cannot open %s\n", argv[i]);
      rc = 1;
      continue;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
      std::fprintf(stderr, "lumivarrent-inspect: cannot read %s\n", argv[i]);
      rc = 1;
      continue;
    }
    const std::string json = lumi::toJson(lumi::readSaveFile(argv[i], bytes));
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
  }
  return rc;
}
