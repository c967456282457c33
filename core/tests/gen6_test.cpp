// X/Y and Omega Ruby/Alpha Sapphire main saves built by the test writers.
#include <gtest/gtest.h>

#include "lumivarrent/import.hpp"
#include "saves/ds_readers.hpp"
#include "saves/record_codec.hpp"
#include "writers/ds_writers.hpp"

namespace lumi {
namespace {

using dstest::Gen6Writer;
using dstest::Image;

// One builder serves both forms: the flag decides whether the party tail is added. The level is
// set either way but read back only from a tail.
Image rec(int species, uint32_t key, bool party) {
  dstest::MonFields m = dstest::mon(kGen6Record, species, "Froakie", "Serena");
  m.key = key;
  m.level = 5;
  return dstest::makeRecord(kGen6Record, m, party);
}

std::vector<int> partySpecies(const SaveSummary& s) {
  std::vector<int> v;
  for (const auto& m : s.party) v.push_back(m.speciesId);
  return v;
}

TEST(Gen6Reader, GameNameFromTheWholePath) {
  struct Case { std::string path, variant, want; };
  // Any folder of the path may name the game, either in words or by its title number, and it
  // overrides the variant. A lone "x" or "y" as a word gives only the joint title X/Y, while
  // 00055e00 gives Y exactly.
  for (const Case& c : {Case{"/saves/00055e00/main", "xy", "Pokemon Y"},
                        Case{"/saves/00055d00/main", "oras", "Pokemon X"},
                        Case{"/3ds/Ruby backup/main", "xy", "Pokemon Omega Ruby"},
                        Case{"C:\\0011c500\\main", "xy", "Pokemon Alpha Sapphire"},
                        Case{"/saves/oras/main", "xy", "Pokemon OR/AS"},
                        Case{"/saves/Pokemon X/main", "oras", "Pokemon X/Y"},
                        Case{"/saves/pokemon_y/main", "oras", "Pokemon X/Y"},
                        Case{"/saves/my-x-save.main", "oras", "Pokemon X/Y"},
                        Case{"/saves/main", "oras", "Pokemon OR/AS"},
                        Case{"/saves/main", "xy", "Pokemon X/Y"}})
    EXPECT_EQ(gen6GameFromPath(c.path, c.variant), c.want) << c.path;
  // The name never changes the layout.
  Gen6Writer w(false);
  // The image has the X/Y layout while the path names Omega Ruby. The record is found only if the
  // boxes are read where X/Y keeps them.
  w.setBox(0, 0, rec(650, 0x11, false));
  SaveSummary s = readGen6Save("/0011c400/main", w.img);
  EXPECT_EQ(s.gameName, "Pokemon Omega Ruby");
  EXPECT_TRUE(s.storage->boxes[0].pokemon[0]);
}

// Runs the same checks on both layouts, with the first slot of box 0 and the last slot of box 30
// marking the ends of the storage.
TEST(Gen6Reader, BothLayouts) {
  for (bool oras : {false, true}) {
    SCOPED_TRACE(oras);
    Gen6Writer w(oras);
    w.setTrainer("Serina", 37278);
    w.setParty({rec(650, 0x10, true), rec(653, 0x20, true)});
    w.setBox(0, 0, rec(1, 0x30, false));
    w.setBox(30, 29, rec(721, 0x40, false));
    w.setBoxName(0, dstest::asciiUnits("Starters"));
    // With no terminator the name must end at the width of its field and not run on into the next
    // one.
    w.setBoxName(1, dstest::asciiUnits("ABCDEFGHIJKLMNOPQ"));  // 17 units, no terminator
    SaveSummary s = readGen6Save("main", w.img);
    EXPECT_EQ(s.generation, 6);
    EXPECT_EQ(s.validity, "valid");
    EXPECT_EQ(s.trainerName, "Serina");
    EXPECT_EQ(s.trainerId, 37278u);
    EXPECT_EQ(partySpecies(s), (std::vector<int>{650, 653}));
    ASSERT_EQ(s.storage->boxes.size(), 31u);
    EXPECT_EQ(s.storage->boxes[0].pokemon[0]->speciesId, 1);
    EXPECT_EQ(s.storage->boxes[30].pokemon[29]->speciesId, 721);
    EXPECT_EQ(s.storage->boxes[0].name, "Starters");
    EXPECT_EQ(s.storage->boxes[1].name, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(s.storage->boxes[30].name, "Box 31");
  }
}

TEST(Gen6Reader, CountEightReadsSix) {
  Gen6Writer w(false);
  std::vector<Image> recs;
  for (int i = 0; i < 6; ++i) recs.push_back(rec(650 + i, 0x100 + i, true));
  // The stored count is 8 for six records, and the reader must stop at six.
  w.setParty(recs, 8);
  EXPECT_EQ(readGen6Save("main", w.img).party.size(), 6u);
}

// The party is empty, so records are searched for through the file. Box 2 is written before box 0,
// yet 699 must come first because it lies earlier in the image.
TEST(Gen6Reader, ScanFallbackInFileOrder) {
  Gen6Writer w(true);
  w.setBox(2, 3, rec(700, 0x50, false));
  w.setBox(0, 1, rec(699, 0x60, false));
  Image last = rec(698, 0x70, false);
  // The record fills the last 232 bytes, so it is listed third, with level and maximum HP 0 in
  // place of tail values.
  std::copy(last.begin(), last.end(), w.img.end() - 232);  // no room for a tail
  SaveSummary s = readGen6Save("main", w.img);
  EXPECT_EQ(partySpecies(s), (std::vector<int>{699, 700, 698}));
  EXPECT_EQ(s.party[2].slotId, 3);
  EXPECT_EQ(s.party[2].battle->level, 0);
  EXPECT_EQ(s.party[2].battle->maxHp, 0);
}

// The blank image uses the X/Y layout, and as "main" names no game, the status shows the joint
// title.
TEST(Gen6Reader, EmptySaveIsAWarning) {
  SaveSummary s = readGen6Save("main", Gen6Writer(false).img);
  EXPECT_EQ(s.validity, "warning");
  EXPECT_EQ(s.status, "Pokemon X/Y save recognized but no Pokémon decoded yet.");
  EXPECT_EQ(s.trainerName, "Unknown");
}

}  // namespace
}  // namespace lumi
