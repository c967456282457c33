// Cut and padded copies of every real save: the entry never fails and always answers a summary
// that keeps the record invariants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"

namespace lumi {
namespace {

namespace fs = std::filesystem;

// Holds for any input, so it checks ranges and not values. The reported size may be below the
// given one, because a reader can leave a trailer out, but it may not exceed it.
void expectSound(const SaveSummary& s, size_t size, const std::string& what) {
  EXPECT_TRUE(s.validity == "valid" || s.validity == "warning" || s.validity == "invalid") << what;
  EXPECT_FALSE(s.status.empty()) << what;
  EXPECT_LE(s.fileSize, size) << what;
  EXPECT_LE(s.party.size(), 6u) << what;
  for (const PartyMon& m : s.party) EXPECT_NE(m.speciesId, 0) << what;
  if (s.storage)
    for (const SaveBox& b : s.storage->boxes) {
      EXPECT_TRUE(b.pokemon.size() == 20 || b.pokemon.size() == 30) << what;
      for (const auto& m : b.pokemon)
        if (m) EXPECT_NE(m->speciesId, 0) << what;
    }
  // Writing the text visits the whole summary, so a broken field would show up here too.
  EXPECT_FALSE(toJson(s).empty());
}

TEST(ReadSaveRobustness, CutAndPaddedFixturesAlwaysGiveASummary) {
  const fs::path root(LUMI_FIXTURES_DIR);
  if (!fs::is_directory(root)) GTEST_SKIP() << "real saves not found under " << root;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md" || entry.path().extension() == ".json")
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++files;
    const size_t n = bytes.size();
    // Every boundary a reader cares about, and the fixture's own size moved a little.
    std::vector<size_t> sizes{0, 1, 4096, 32767, 32768, 32800, 65536, 131071, 131072, 131073, 524288, n / 2,
                              n - std::min<size_t>(n, 1), n + 1, n + 16, n + 4096};
    // The list guards its own subtraction: an empty fixture gives 0 for "one byte less" and does
    // not wrap around.
    for (size_t size : sizes) {
      // Takes at most the n bytes that exist, and the resize below fills the rest. With n = 32768
      // and size = 32784, 32768 bytes are copied and 16 of 0xFF follow; for a shorter size the
      // resize changes nothing.
      std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, n)));
      copy.resize(size, 0xFF);
      const std::string what = entry.path().filename().string() + " at " + std::to_string(size);
      expectSound(readSaveFile(entry.path().string(), copy), size, what);
    }
  }
  // A folder that exists but holds no saves must fail, not pass with nothing tested.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace lumi
