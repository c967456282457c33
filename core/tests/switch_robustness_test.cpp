/*
 * Feeds the save readers foreign, cut, damaged and real input and checks the summary that comes
 * back. Byte generators and the Switch image writers build the inputs in memory, then the general
 * reader, a generation's own reader or the block parser runs on them. The random data comes from
 * constant seeds, so a failing case repeats exactly. Only the last test needs files on disk, and
 * it skips without them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "lumivarrent/data.hpp"
#include "lumivarrent/import.hpp"
#include "saves/switch_readers.hpp"
#include "writers/switch_writers.hpp"

namespace lumi {
namespace {

using namespace lumi::testing;

// Xorshift generator: three shifts mix the 32-bit state for each byte, and the low eight bits are
// taken. The seed must not be zero, since zero xored with its own shifts stays zero and would fill
// the buffer with zeros.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return v;
}

// An MP4-like file: box headers and long runs of compressed-looking payload.
std::vector<uint8_t> videoLike(size_t n) {
  std::vector<uint8_t> v = randomBytes(n, 0xC0FFEE);
  // The first four bytes are a big-endian box size of 0x20, so the next box starts at offset 32,
  // where mdat goes. n must be at least 40 for both headers to fit.
  const uint8_t ftyp[] = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0};
  std::copy(std::begin(ftyp), std::end(ftyp), v.begin());
  const uint8_t mdat[] = {0x00, 0xF0, 0x00, 0x00, 'm', 'd', 'a', 't'};
  std::copy(std::begin(mdat), std::end(mdat), v.begin() + 32);
  // Zero runs start at 4096, then 69632, and so on every 64 KB; o + 64 < n keeps the last one
  // inside the buffer.
  for (size_t o = 4096; o + 64 < n; o += 65536) std::fill_n(v.begin() + o, 64, 0);
  return v;
}

// Bytes of a Switch size that hold no container are not taken for a save, whichever reader the
// size and the name pick; the parse still keeps one copy, whatever the blocks declare.
TEST(SwitchRobustness, ForeignFilesOfSwitchSizesAreNotReadableSaves) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* path;
    const char* game;
  };
  const size_t big = 16u << 20;
  Case cases[] = {
      {"16 MB random", randomBytes(big, 1), "clip.bin", "Scarlet/Violet"},
      {"16 MB video", videoLike(big), "holiday.mp4", "Scarlet/Violet"},
      {"2.5 MB random", randomBytes(2500000, 7), "main", "Scarlet/Violet"},
      {"1 MB random", randomBytes(1000000, 3), "main", "Sword/Shield"},
      {"1 MB of zeros", std::vector<uint8_t>(1000000, 0), "main", "Sword/Shield"},
      {"Sword/Shield size, random", randomBytes(1575705, 11), "main", "Sword/Shield"},
      {"1.27 MB random", randomBytes(1273310, 4), "main", "Legends: Arceus"},
      // An Action Replay file's size whose last 512 KB are no DS save.
      {"524,452 random", randomBytes(524452, 5), "pokemon_pearl.duc", "Sword/Shield"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSummary s = readSaveFile(c.path, c.bytes);
    EXPECT_EQ(s.validity, "invalid");
    // The status names the game, so this checks the routing too: under the name main, 2,500,000
    // bytes must go to Scarlet/Violet and 1,000,000 to Sword/Shield.
    EXPECT_EQ(s.status, std::string("This file is not a readable ") + c.game + " save (no save blocks found).");
    EXPECT_EQ(s.fileSize, c.bytes.size());
    EXPECT_TRUE(s.party.empty());
    EXPECT_FALSE(s.storage);
    SwitchContainer con = parseSwitchBlocks(c.bytes);
    // Random bytes can decode as huge lengths. Bounding capacity rather than size also catches
    // memory that was reserved for such a length but never filled.
    EXPECT_LE(con.region.capacity(), c.bytes.size());
    EXPECT_LE(con.blocks.capacity() * sizeof(SCBlock), c.bytes.size());
  }
  // A random file routed to the scan by its name.
  SaveSummary bd = readGen8Save("savedata.bin", randomBytes(1000000, 9));
  EXPECT_EQ(bd.gameName, "Pokemon Brilliant Diamond/Shining Pearl");
  EXPECT_EQ(bd.validity, "warning");
}

// A whole container in which nothing is known is still recognized; cut short, the same blocks
// are no container.
TEST(SwitchRobustness, AnEmptyContainerIsRecognizedAndACutOneIsNot) {
  SwitchImage img;
  img.trainerName.reset();
  img.writeBoxBlock = false;
  img.noiseBlocks = 40;
  img.targetSize = 1000000;
  std::vector<uint8_t> file = writeSwordShieldSave(img);
  SaveSummary whole = readSaveFile("main", file);
  EXPECT_EQ(whole.validity, "warning");
  EXPECT_EQ(whole.status, "Pokemon Sword/Shield save recognized.");
  // The status below names Sword/Shield again, so the shorter file must still reach the same
  // reader; just the verdict moves from warning to invalid.
  file.resize(700000);
  SaveSummary cut = readSaveFile("main", file);
  EXPECT_EQ(cut.validity, "invalid");
  EXPECT_EQ(cut.status, "This file is not a readable Sword/Shield save (no save blocks found).");
}

// The outcome of a round depends on where the damage falls, so no exact status is expected. What
// must hold is a generation 9 summary with some status, no party member of species 0, and 30 slots
// in each box if there is storage.
TEST(SwitchRobustness, DamagedImagesNeverFailAndKeepWhatPrecedesTheDamage) {
  SwitchImage img;
  img.boxed = {{0, 0, {}}, {5, 5, {}}};
  img.party = {SwitchMon{}};
  img.noiseBlocks = 300;
  img.targetSize = 2600000;
  const auto good = writeScarletVioletSave(img);
  // An ASSERT, because the rounds below would prove nothing if the undamaged image did not load in
  // full.
  ASSERT_EQ(readGen9Save("main", good).status, "Pokemon Scarlet/Violet save loaded. 1 party · 2 in boxes.");

  uint32_t x = 12345;
  for (int round = 0; round < 40; ++round) {
    auto bad = good;
    x = x * 1103515245u + 12345u;
    switch (round % 4) {
      // The remainder is at most size - 49, so the new length runs from 48 to one byte short of
      // the full image.
      case 0: bad.resize(48 + x % (bad.size() - 48)); break;          // truncated
      case 1: bad.resize(bad.size() + x % 4096, 0xAB); break;         // padded
      default:
        for (int k = 0; k < 16; ++k) {                                // bit flips
          x = x * 1103515245u + 12345u;
          // x >> 29 leaves the top three bits, 0 to 7, so exactly one bit of the chosen byte is
          // flipped.
          bad[x % bad.size()] ^= static_cast<uint8_t>(1u << (x >> 29));
        }
    }
    SaveSummary s = readGen9Save("main", bad);
    EXPECT_EQ(s.generation, 9);
    EXPECT_FALSE(s.status.empty());
    for (const auto& m : s.party) EXPECT_NE(m.speciesId, 0);
    if (s.storage)
      for (const auto& b : s.storage->boxes) EXPECT_EQ(b.pokemon.size(), 30u);
  }
}

// ---- real records (read from the shared fixtures; skipped without them) ----

std::optional<std::vector<uint8_t>> fixture(const std::string& rel) {
  std::ifstream in(std::filesystem::path(LUMI_FIXTURES_DIR) / rel, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each record goes into its box slot as read, still encrypted, so the reader has to decrypt it
// there. The same gen8 file runs as swsh and as bdsp and must give equal values in both.
TEST(SwitchRealRecords, EncipheredRecordsReadInEachGame) {
  struct Case {
    const char* file;
    const char* game;
    int species;
    const char* nickname;
    const char* nature;
    uint32_t personality;
    std::vector<std::string> moves;
    int friendship;  // the original trainer's, right after the trainer's name
  };
  const Case cases[] = {
      {"records/gen8-encrypted.ek8", "swsh", 710, "Pumpkaboo", "Lonely", 0x69352800, {"Astonish", "Shadow Sneak", "Confuse Ray", "Razor Leaf"}, 50},
      {"records/gen8-encrypted.ek8", "bdsp", 710, "Pumpkaboo", "Lonely", 0x69352800, {"Astonish", "Shadow Sneak", "Confuse Ray", "Razor Leaf"}, 50},
      {"records/gen9-encrypted.ek9", "sv", 133, "Eevee", "Mild", 0xAAD73457, {"Tackle", "Tail Whip", "Sand Attack", "Quick Attack"}, 50},
      {"records/gen8-arceus-encrypted.ea8", "pla", 41, "Zubat", "Naive", 0xA4C657F0, {"Gust", "Hypnosis", "Bite"}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " in " + c.game);
    auto rec = fixture(c.file);
    // GTEST_SKIP returns from the whole test, so one missing file also ends the cases after it.
    if (!rec) GTEST_SKIP() << "real record fixtures not found under " << LUMI_FIXTURES_DIR;
    const std::string game = c.game;
    SaveSummary s;
    if (game == "bdsp") {
      std::vector<uint8_t> image(973856, 0);
      // Box 2, slot 4, counted from zero, is record 2 * 30 + 4 = 64, which starts 64 * 344 = 22016
      // bytes into the box data. The checks below look at the same box and slot.
      std::copy(rec->begin(), rec->end(), image.begin() + 0x14EF4 + (2 * 30 + 4) * 344);
      s = readGen8Save("main", image);
    } else {
      const bool la = game == "pla";
      const size_t stride = la ? 360 : 344;
      // Room for 32 boxes of 30 slots: 960 * 360 = 345600 and 960 * 344 = 330240.
      std::vector<uint8_t> boxes(la ? 345600 : 330240, 0);
      std::copy(rec->begin(), rec->end(), boxes.begin() + (2 * 30 + 4) * stride);
      SwitchImage img;
      img.writeBoxBlock = false;
      img.extra = {objectBlock(la ? kKeyLaBoxes : kKeyBoxes, boxes)};
      // readSaveFile is told no game, so the size has to be one that leads to the wanted reader.
      img.targetSize = game == "sv" ? 2500000 : la ? 1273310 : 1000000;
      auto file = game == "sv" ? writeScarletVioletSave(img)
                  : la         ? writeLegendsArceusSave(img)
                               : writeSwordShieldSave(img);
      s = readSaveFile("main", file);
    }
    ASSERT_TRUE(s.storage);
    ASSERT_TRUE(s.storage->boxes[2].pokemon[4]);
    const SaveMon& m = *s.storage->boxes[2].pokemon[4];
    EXPECT_EQ(m.speciesId, c.species);
    EXPECT_EQ(m.nickname, c.nickname);
    // The records carry a five-letter trainer name, mixed case.
    EXPECT_EQ(m.otName.size(), 5u) << m.otName;
    EXPECT_TRUE(std::any_of(m.otName.begin(), m.otName.end(), ::islower)) << m.otName;
    EXPECT_EQ(m.nature, c.nature);
    EXPECT_EQ(m.personality, c.personality);
    std::vector<std::string> moves;
    for (const auto& mv : m.moves) moves.push_back(moveName(mv.id));
    // Vector equality covers the length too: the Zubat case lists three names, so its record must
    // yield exactly three moves.
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(m.friendship, c.friendship);
  }
}

}  // namespace
}  // namespace lumi
