// Sun/Moon and Ultra Sun/Ultra Moon main saves built by the test writers.
#include <gtest/gtest.h>

#include <random>

#include "lumivarrent/import.hpp"
#include "saves/ds_readers.hpp"
#include "saves/record_codec.hpp"
#include "writers/ds_writers.hpp"

namespace lumi {
namespace {

using dstest::Gen7Writer;
using dstest::Image;

// The flag chooses between the party and the box form; level 9 is what the layout test expects
// from the tail.
Image rec(int species, uint32_t key, bool party) {
  dstest::MonFields m = dstest::mon(kGen7Record, species, "Rowlet", "Elio");
  m.key = key;
  m.level = 9;
  return dstest::makeRecord(kGen7Record, m, party);
}

std::vector<int> partySpecies(const SaveSummary& s) {
  std::vector<int> v;
  for (const auto& m : s.party) v.push_back(m.speciesId);
  return v;
}

TEST(Gen7Reader, GameNameFromTheWholePath) {
  struct Case { std::string path, variant, want; };
  // The variant passed in is contradicted by nearly every path, so the path must win. "ultra" has
  // to be seen together with "sun" or "moon" across any separator, or "ultra-sun" would pass for
  // Sun. "sun and moon" gives Sun, and a path that names nothing gives the joint title.
  for (const Case& c : {Case{"/ultrasun/main", "sm", "Pokemon Ultra Sun"},
                        Case{"/title/00040000/001b5100/main", "sm", "Pokemon Ultra Moon"},
                        Case{"/Moon/main", "usum", "Pokemon Moon"},
                        Case{"/sun and moon/main", "usum", "Pokemon Sun"},
                        Case{"/saves/main", "usum", "Pokemon Ultra Sun/Moon"},
                        Case{"/saves/main", "sm", "Pokemon Sun/Moon"},
                        // Hyphens, underscores and dots, in the name or a folder.
                        Case{"/saves/ultra-sun__011020252224", "sm", "Pokemon Ultra Sun"},
                        Case{"/saves/ultra-moon__011020252224", "sm", "Pokemon Ultra Moon"},
                        Case{"Ultra_Sun.main", "sm", "Pokemon Ultra Sun"},
                        Case{"/3ds/Pokemon.Ultra.Moon/main", "sm", "Pokemon Ultra Moon"}})
    EXPECT_EQ(gen7GameFromPath(c.path, c.variant), c.want) << c.path;
}

TEST(Gen7Reader, EncryptedDumpsAreRefused) {
  struct Case { size_t size; const char* folder; const char* game; };
  // The size alone tells which pair of games the message names and which title folder it shows.
  for (const Case& c : {Case{441856, "00164800", "Pokemon Sun/Moon"}, Case{442880, "00164800", "Pokemon Sun/Moon"},
                        Case{445440, "001b5100", "Pokemon Ultra Sun/Moon"}}) {
    Image img(c.size);
    std::mt19937 rng(7);
    // The remainder plus one lies between 1 and 255, so no byte is zero, which is the sign of
    // encryption tested here. The fixed seed gives the same bytes on each run.
    for (auto& b : img) b = static_cast<uint8_t>(rng() % 255 + 1);
    SaveSummary s = readGen7Save("main", img);
    EXPECT_EQ(s.validity, "invalid");
    EXPECT_EQ(s.trainerName, "Unknown");
    // A refused file has no trainer number and no storage at all, unlike an empty save, which
    // still lists its boxes.
    EXPECT_FALSE(s.trainerId);
    EXPECT_FALSE(s.storage);
    EXPECT_TRUE(s.party.empty());
    EXPECT_EQ(s.status, std::string(c.game) +
                            " save detected, but it looks like an on-cart encrypted dump (high entropy, no zero "
                            "padding). 3DS saves at `Nintendo 3DS/<id0>/<id1>/title/00040000/" + c.folder +
                            "/data/00000001/main` are encrypted with your console's keys. Re-export with **JKSV** "
                            "or **Checkpoint** instead — those produce a decrypted `main` file that Lumivarrent "
                            "can read.");
  }
}

TEST(Gen7Reader, FivePercentZerosIsNotEncrypted) {
  // 441,856 bytes: 27,616 looked at; 1,381 zeros is 5.0 %, 1,380 is below.
  for (auto [zeros, encrypted] : {std::pair{1381, false}, {1380, true}}) {
    Image img(441856, 0xAB);
    // One byte in sixteen is looked at, so each zero is put on a multiple of 16; anywhere else it
    // would not be counted.
    for (int i = 0; i < zeros; ++i) img[i * 16] = 0;
    EXPECT_EQ(looksLikeEncryptedDump(img), encrypted) << zeros;
  }
}

// Both layouts have 32 boxes, and the first and last slots are filled to pin the ends. No box name
// is written, so each box carries its default name.
TEST(Gen7Reader, BothLayouts) {
  for (bool usum : {false, true}) {
    SCOPED_TRACE(usum);
    Gen7Writer w(usum);
    w.setTrainer("Elio", 58776);
    w.setParty({rec(722, 0x10, true), rec(801, 0x20, true)});
    w.setBox(0, 0, rec(25, 0x30, false));
    w.setBox(31, 29, rec(809, 0x40, false));
    SaveSummary s = readGen7Save("main", w.img);
    EXPECT_EQ(s.generation, 7);
    EXPECT_EQ(s.validity, "valid");
    EXPECT_EQ(s.trainerName, "Elio");
    EXPECT_EQ(s.trainerId, 58776u);
    EXPECT_EQ(partySpecies(s), (std::vector<int>{722, 801}));
    EXPECT_EQ(s.party[0].battle->level, 9);
    ASSERT_EQ(s.storage->boxes.size(), 32u);
    EXPECT_EQ(s.storage->boxes[0].pokemon[0]->speciesId, 25);
    EXPECT_EQ(s.storage->boxes[31].pokemon[29]->speciesId, 809);
    for (const auto& b : s.storage->boxes) EXPECT_EQ(b.name, "Box " + std::to_string(b.index + 1));
  }
}

TEST(Gen7Reader, SunMoonSizesRouteToGeneration7) {
  for (size_t size : {size_t{441856}, size_t{442880}}) {
    // Both file sizes go through the general entry point under the plain name "main", so only the
    // contents and size can lead to generation 7.
    Gen7Writer w(false, size);
    w.setParty({rec(722, 0x10, true)});
    SaveSummary s = readSaveFile("main", w.img);
    EXPECT_EQ(s.generation, 7) << size;
    EXPECT_EQ(partySpecies(s), (std::vector<int>{722})) << size;
  }
}

TEST(Gen7Reader, TrainerNameSearchWhenTheStoredNameIsEmpty) {
  for (bool usum : {false, true}) {
    Gen7Writer w(usum);
    // The trainer block starts at a different place in each layout, and the offsets below count
    // from it.
    size_t base = usum ? 0x1400 : 0x1200;
    // The stored name begins with a unit that is no letter, so the reader has to search on. "Moon"
    // takes eight bytes from 0x20, the glyph follows at 0x28 and the terminator at 0x2A, which
    // together read as "Moon♀".
    dstest::put16(w.img, base + 0x10, 0x0001);            // not text
    dstest::putUnits(w.img, base + 0x20, dstest::asciiUnits("Moon"));
    dstest::put16(w.img, base + 0x28, 0xE08F);             // a gender glyph is allowed
    dstest::put16(w.img, base + 0x2A, 0);
    EXPECT_EQ(readGen7Save("main", w.img).trainerName, "Moon♀") << usum;
  }
  // With no text anywhere in the block the search finds nothing, and the name is "Unknown".
  EXPECT_EQ(readGen7Save("main", Gen7Writer(false).img).trainerName, "Unknown");
}

TEST(Gen7Reader, PartyScanAndWarnings) {
  Gen7Writer w(false);
  // The party is empty, so the box records stand in for it in file order: box 0 comes before box
  // 1, although it is written second. Finding them is enough to make the save valid.
  w.setBox(1, 0, rec(10, 0x50, false));
  w.setBox(0, 5, rec(11, 0x60, false));
  SaveSummary s = readGen7Save("main", w.img);
  EXPECT_EQ(partySpecies(s), (std::vector<int>{11, 10}));
  EXPECT_EQ(s.validity, "valid");
  // With no record to find, the save is still recognised but only earns a warning.
  SaveSummary e = readGen7Save("main", Gen7Writer(false).img);
  EXPECT_EQ(e.validity, "warning");
  EXPECT_EQ(e.status, "Pokemon Sun/Moon save recognized.");
}

}  // namespace
}  // namespace lumi
