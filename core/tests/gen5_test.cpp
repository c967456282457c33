// Black/White and Black 2/White 2 saves built by the test writers, and DS saves held inside
// emulator files.
#include <gtest/gtest.h>

#include <string_view>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"
#include "lumivarrent/numfmt.hpp"
#include "saves/ds_readers.hpp"
#include "saves/readers_internal.hpp"
#include "saves/record_codec.hpp"
#include "writers/ds_writers.hpp"

namespace lumi {
namespace {

using dstest::Gen5Writer;
using dstest::Image;

// The caller supplies the key, and the fixed level 7 is what the party test expects back from the
// record's tail.
Image partyRec(int species, uint32_t key) {
  dstest::MonFields m = dstest::mon(kGen5Record, species, "Mon", "Hilda");
  m.key = key;
  m.level = 7;
  return dstest::makeRecord(kGen5Record, m, true);
}

// The same record without the tail, 136 bytes long, which the scan test uses to place one right at
// the end of an image.
Image boxRec(int species, uint32_t key) {
  dstest::MonFields m = dstest::mon(kGen5Record, species, "Mon", "Hilda");
  m.key = key;
  return dstest::makeRecord(kGen5Record, m, false);
}

std::vector<int> partySpecies(const SaveSummary& s) {
  std::vector<int> v;
  for (const auto& m : s.party) v.push_back(m.speciesId);
  return v;
}

// The file name is asked first, then the checksum mark, and with neither the result is Black /
// White. An empty mark in a case leaves the image unmarked.
TEST(Gen5Variant, NamesAndChecksums) {
  struct Case { std::string name; std::string mark; std::string game; };
  // "Black.sav" on an image marked b2w2 must stay Pokemon Black, and "white 2.sav" on one marked
  // bw must become White 2. A name holding both colours, "black-white.sav", gives Black.
  for (const Case& c : {Case{"White2.sav", "", "Pokemon White 2"}, Case{"white 2.sav", "bw", "Pokemon White 2"},
                        Case{"Black.sav", "b2w2", "Pokemon Black"}, Case{"b2w2.sav", "", "Pokemon Black 2 / White 2"},
                        Case{"save.sav", "b2w2", "Pokemon Black 2 / White 2"},
                        Case{"save.sav", "bw", "Pokemon Black / White"},
                        Case{"save.sav", "", "Pokemon Black / White"},
                        // Separators as players write them; the name picks the variant too.
                        Case{"white-2-snivy-get.sav", "bw", "Pokemon White 2"},
                        Case{"pokemon_white_2.sav", "bw", "Pokemon White 2"},
                        Case{"Pokemon.Black__2.sav", "bw", "Pokemon Black 2"},
                        Case{"black-white.sav", "b2w2", "Pokemon Black"},
                        // Cartridge catalogue names: the sequel's number follows "Version".
                        Case{"Pokemon - White Version 2 (USA, Europe) (NDSi Enhanced).sav", "bw", "Pokemon White 2"},
                        Case{"Pokemon - Black Version 2 (USA, Europe).sav", "bw", "Pokemon Black 2"},
                        Case{"Pokemon - White Version (USA, Europe) (NDSi Enhanced).sav", "b2w2", "Pokemon White"},
                        Case{"Pokemon - Black Version (USA, Europe).sav", "b2w2", "Pokemon Black"}}) {
    Gen5Writer w;
    if (!c.mark.empty()) w.markVariant(c.mark);
    SaveSummary s = readGen5Save(c.name, w.img);
    EXPECT_EQ(s.gameName, c.game) << c.name << " " << c.mark;
  }
  Gen5Writer w;
  // This image has no mark, so b2w2 can only come from the number in the name.
  EXPECT_EQ(guessGen5Variant(w.img, "white-2-snivy-get.sav"), "b2w2");
  EXPECT_EQ(guessGen5Variant(w.img, "black_2.sav"), "b2w2");
  EXPECT_EQ(guessGen5Variant(w.img, "Pokemon - White Version 2 (USA, Europe) (NDSi Enhanced).sav"), "b2w2");
  EXPECT_EQ(guessGen5Variant(w.img, "Pokemon - Black Version 2 (USA, Europe).sav"), "b2w2");
  // With the sequel mark in place, a name for the first pair must still give bw, while the plain
  // "save.sav" follows the mark.
  w.markVariant("b2w2");
  EXPECT_EQ(guessGen5Variant(w.img, "black-white.sav"), "bw");
  EXPECT_EQ(guessGen5Variant(w.img, "Pokemon - White Version (USA, Europe) (NDSi Enhanced).sav"), "bw");
  EXPECT_EQ(guessGen5Variant(w.img, "save.sav"), "b2w2");
  // Flipping this bit makes the mark invalid, and "save.sav" falls back to bw, the layout used
  // when nothing tells.
  w.img[0x25F10] ^= 1;  // broken checksum: no longer recognised
  EXPECT_EQ(guessGen5Variant(w.img, "save.sav"), "bw");
}

// Backups named with a date or time, as save managers and players name them: a "2" completes
// the sequel's name only as a number of its own. Each image carries the other layout's checksum
// mark, so only the name can give the layout expected.
TEST(Gen5Variant, DatedNamesKeepTheirGameAndLayout) {
  struct Case { const char* name; const char* game; const char* variant; };
  // The digit after the colour decides. In "white_2023-05-01" the 2 is the start of 2023, so the
  // game is White; in "white2__2009..." and "White 2 20230501" it stands alone, so the game is
  // White 2. The bare "White 2" checks a number that ends the name, with no extension after it.
  const Case cases[] = {
      {"white__200920251452.sav", "Pokemon White", "bw"},
      {"white_2023-05-01.sav", "Pokemon White", "bw"},
      {"Pokemon White 20230501.sav", "Pokemon White", "bw"},
      {"pokemon-white-2012.sav", "Pokemon White", "bw"},
      {"black__200920251452.sav", "Pokemon Black", "bw"},
      {"black_2023-05-01.sav", "Pokemon Black", "bw"},
      {"Pokemon Black 20230501.sav", "Pokemon Black", "bw"},
      {"white2__200920251452.sav", "Pokemon White 2", "b2w2"},
      {"black2__200920251452.sav", "Pokemon Black 2", "b2w2"},
      {"Pokemon White 2 20230501.sav", "Pokemon White 2", "b2w2"},
      {"pokemon-black-2-2012.sav", "Pokemon Black 2", "b2w2"},
      {"White 2", "Pokemon White 2", "b2w2"},
      {"b2w2_200920251452.sav", "Pokemon Black 2 / White 2", "b2w2"},
      {"Pokemon - White Version 2 (USA, Europe) (NDSi Enhanced).sav", "Pokemon White 2", "b2w2"},
      {"Pokemon - Black Version 2 (USA, Europe).sav", "Pokemon Black 2", "b2w2"},
      {"Pokemon - White Version (USA, Europe) (NDSi Enhanced) 20230501.sav", "Pokemon White", "bw"},
      {"Pokemon - Black Version 20230501.sav", "Pokemon Black", "bw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gen5Writer w;
    // The mark is set to the opposite layout. The string_view makes the comparison look at the
    // characters, since == on two char pointers would compare addresses.
    w.markVariant(std::string_view(c.variant) == "bw" ? "b2w2" : "bw");
    EXPECT_EQ(guessGen5Variant(w.img, c.name), c.variant);
    EXPECT_EQ(readGen5Save(c.name, w.img).gameName, c.game);
    // The same name is tried behind a Windows folder through the general entry point, so the path
    // in front must not change the answer.
    EXPECT_EQ(readSaveFile(std::string("C:\\Backups\\") + c.name, w.img).gameName, c.game);
  }
}

// Fills the first and last slots of the 24 boxes to pin both ends of the box area, and checks that
// the number in the file name reaches the status text.
TEST(Gen5Reader, PartyBoxesAndNames) {
  Gen5Writer w;
  w.setTrainer(dstest::asciiUnits("Hilda"), 14568);
  w.setParty({partyRec(495, 0x10), partyRec(498, 0x20)});
  w.setBox(0, 0, boxRec(501, 0x30));
  w.setBox(23, 29, boxRec(649, 0x40));
  w.setBoxName(0, dstest::asciiUnits("BOX 1"));
  // Box 1 is written with the units of generation 4, the others with plain character codes, and
  // both must read as text. Box 2 stays unnamed and falls back to "Box 3".
  w.setBoxName(1, dstest::gen4Units("AB"));
  w.setBoxName(23, dstest::asciiUnits("Last"));
  SaveSummary s = readGen5Save("White2.sav", w.img);
  EXPECT_EQ(s.generation, 5);
  EXPECT_EQ(s.validity, "valid");
  EXPECT_EQ(s.status, "Pokemon White 2 save loaded.");
  EXPECT_EQ(s.trainerName, "Hilda");
  EXPECT_EQ(s.trainerId, 14568u);
  EXPECT_EQ(partySpecies(s), (std::vector<int>{495, 498}));
  EXPECT_EQ(s.party[1].battle->level, 7);
  ASSERT_EQ(s.storage->boxes.size(), 24u);
  EXPECT_EQ(s.storage->boxes[0].pokemon[0]->speciesId, 501);
  EXPECT_EQ(s.storage->boxes[23].pokemon[29]->speciesId, 649);
  EXPECT_EQ(s.storage->boxes[0].name, "BOX 1");
  EXPECT_EQ(s.storage->boxes[1].name, "AB");
  EXPECT_EQ(s.storage->boxes[2].name, "Box 3");
  EXPECT_EQ(s.storage->boxes[23].name, "Last");
}

// A sequel save under its cartridge's catalogue name reads as it does under a plain name.
TEST(Gen5Reader, CatalogueNameReadsLikeAPlainName) {
  Gen5Writer w;
  w.markVariant("b2w2");
  w.setTrainer(dstest::asciiUnits("Rosa"), 40213);
  w.setParty({partyRec(495, 0x10), partyRec(646, 0x20)});
  w.setBox(0, 3, boxRec(501, 0x30));
  w.setBox(12, 29, boxRec(649, 0x40));
  w.setBoxName(12, dstest::asciiUnits("Legends"));
  const SaveSummary plain = readGen5Save("white 2.sav", w.img);
  const SaveSummary catalogue = readGen5Save("Pokemon - White Version 2 (USA, Europe) (NDSi Enhanced).sav", w.img);
  EXPECT_EQ(catalogue.gameName, "Pokemon White 2");
  EXPECT_EQ(catalogue.status, plain.status);
  EXPECT_EQ(catalogue.trainerName, "Rosa");
  EXPECT_EQ(partySpecies(catalogue), (std::vector<int>{495, 646}));
  // The file names differ on purpose, so they are cleared on copies before the two summaries are
  // compared in full as JSON. Any other difference between the two readings fails the test.
  SaveSummary a = plain, b = catalogue;
  a.fileName.clear();
  b.fileName.clear();
  EXPECT_EQ(toJson(a), toJson(b));
}

TEST(Gen5Reader, CountAboveSixReadsSixPositions) {
  Gen5Writer w;
  std::vector<Image> recs;
  for (int i = 0; i < 6; ++i) recs.push_back(partyRec(1 + i, 0x100 + i));
  // The second argument stores a count of 9 although six records follow. The reader must cap it at
  // six positions rather than reject the count or read beyond the party.
  w.setParty(recs, 9);
  EXPECT_EQ(readGen5Save("Black.sav", w.img).party.size(), 6u);
}

TEST(Gen5Reader, ScanFallbackTakesTheFirstSixHits) {
  Gen5Writer w;
  // Seven records away from the party area; the last lies too near the end for its tail.
  for (int i = 0; i < 6; ++i) {
    Image r = partyRec(10 + i, 0x200 + i);
    // The copies are 0x400 bytes apart, from 0x30000 to 0x31400, and the party area stays empty,
    // so only a search can find them. Slots are numbered in the order of the hits, which makes the
    // sixth one slot 6.
    std::copy(r.begin(), r.end(), w.img.begin() + 0x30000 + i * 0x400);
  }
  SaveSummary s = readGen5Save("Black.sav", w.img);
  EXPECT_EQ(partySpecies(s), (std::vector<int>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(s.party[5].slotId, 6);

  Gen5Writer near;
  Image r = boxRec(600, 0x300);
  // The record ends exactly at the last byte of the image. It must still be listed, but with no
  // tail to read its level and maximum HP are 0, and a box index of -1 says that it came from no
  // box.
  std::copy(r.begin(), r.end(), near.img.end() - 136);
  SaveSummary t = readGen5Save("Black.sav", near.img);
  ASSERT_EQ(t.party.size(), 1u);
  EXPECT_EQ(t.party[0].battle->level, 0);
  EXPECT_EQ(t.party[0].battle->maxHp, 0);
  EXPECT_EQ(t.party[0].boxIndex, -1);
}

// No trainer name is stored at its usual place, so the reader searches for text. "Ann" has three
// units, "Cheren" and "Bianca" six each: the longest wins, and a tie goes to the earlier one.
TEST(Gen5Reader, TrainerNameScanTakesTheLongestRun) {
  Gen5Writer w;
  dstest::putUnits(w.img, 0x1000, dstest::gen4Units("Ann"));
  // Three units of two bytes end at 0x1006, so this terminator closes "Ann" there.
  dstest::put16(w.img, 0x1006, 0xFFFF);
  dstest::putUnits(w.img, 0x2000, dstest::gen4Units("Cheren"));
  dstest::putUnits(w.img, 0x3000, dstest::gen4Units("Bianca"));  // as long: the first stays
  SaveSummary s = readGen5Save("Black.sav", w.img);
  EXPECT_EQ(s.trainerName, "Cheren");
  // An image without text gives no name at all, which the reader then reports as "Unknown".
  EXPECT_EQ(scanGen5TrainerName(Gen5Writer().img, 0, 524288), std::nullopt);
  EXPECT_EQ(readGen5Save("Black.sav", Gen5Writer().img).trainerName, "Unknown");
  // Small numbers are kana to the generation-4 decoder but ordinary data here.
  Gen5Writer data;
  // Five small values followed by zero would look like a short name if they were taken as kana.
  // The scan must pass over them.
  dstest::putUnits(data.img, 0x1000, {0x0003, 0x0010, 0x0020, 0x0041, 0x0005, 0x0000});
  EXPECT_EQ(scanGen5TrainerName(data.img, 0, 524288), std::nullopt);
}

TEST(Gen5Variant, Crc16CcittCheckValue) {
  const std::string_view text = "123456789";
  // The check value for the digits 1 to 9 is 0x29B1 with a starting value of 0xFFFF. Empty input
  // returns that starting value untouched.
  std::vector<uint8_t> b(text.begin(), text.end());
  EXPECT_EQ(crc16Ccitt(b), 0x29B1);
  EXPECT_EQ(crc16Ccitt({}), 0xFFFF);
  // Every length around the eight-byte steps against the bit-at-a-time definition.
  std::vector<uint8_t> data(41);
  // Gives a fixed but uneven byte pattern, beginning 7, 158, 53, so that mixed-up byte positions
  // change the result.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 151 + 7);
  // Lengths run from 0 to 41, which is five steps of eight and one byte more, so each possible
  // remainder is tried with and without full steps before it.
  for (size_t len = 0; len <= data.size(); ++len) {
    uint16_t want = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
      // The byte enters at the top of the register and the bits leave from the high end. The cast
      // in the loop below drops what is shifted past bit 15, keeping the value at 16 bits.
      want ^= static_cast<uint16_t>(data[i] << 8);
      for (int bit = 0; bit < 8; ++bit) want = static_cast<uint16_t>(want & 0x8000 ? (want << 1) ^ 0x1021 : want << 1);
    }
    EXPECT_EQ(crc16Ccitt(Bytes(data).first(len)), want) << len;
  }
}

// Neither name nor mark tells the variant here, so the status shows the default pair.
TEST(Gen5Reader, EmptySaveIsAWarning) {
  SaveSummary s = readGen5Save("save.sav", Gen5Writer().img);
  EXPECT_EQ(s.validity, "warning");
  EXPECT_EQ(s.status, "Pokemon Black / White save recognized but no Pokémon decoded yet.");
}

// ---- DS saves inside emulator files and flash dumps ----

TEST(EmbeddedDsSave, EmulatorFooterDoubledDumpAndActionReplayHeaderReadAsThePlainImage) {
  // One plain image of each generation is built, so every wrapping below is tried with both
  // readers.
  dstest::Gen4Writer w("dp");
  w.setTrainer("Paul", 58121);
  dstest::MonFields m = dstest::mon(kGen4Record, 25, "PIKA", "Paul");
  w.setParty({dstest::makeRecord(kGen4Record, m, true)});
  Gen5Writer g5;
  g5.markVariant("bw");
  g5.setParty({partyRec(501, 0x77)});

  for (const Image& plain : {w.img, g5.img}) {
    // The plain reading serves as the yardstick: a wrapped file must give the same generation,
    // game, trainer and party.
    SaveSummary base = readSaveFile("game.sav", plain);
    Image doubled = plain;
    doubled.insert(doubled.end(), plain.begin(), plain.end());
    struct Case { Image file; uint64_t leftOut; };
    // The save sits in a different place in each case: before a 122-byte footer, twice over, and
    // after a 164-byte header. For the doubled dump the whole second copy counts as left out.
    for (const Case& c : {Case{dstest::withEmulatorFooter(plain), 122}, Case{doubled, 524288},
                          Case{dstest::withActionReplayHeader(plain), 164}}) {
      SaveSummary s = readSaveFile("game.dsv", c.file);
      EXPECT_EQ(s.generation, base.generation);
      EXPECT_EQ(s.gameName, base.gameName);
      EXPECT_EQ(s.trainerName, base.trainerName);
      EXPECT_EQ(partySpecies(s), partySpecies(base));
      // The reported size is that of the whole file, not of the save found inside, and the status
      // adds how many bytes were not read.
      EXPECT_EQ(s.fileSize, c.file.size());
      EXPECT_EQ(s.status, base.status + " Read the 524,288-byte DS save inside this file; " +
                              formatCount(c.leftOut) + " other byte(s) were left out.");
      auto found = findEmbeddedDsSave(c.file);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->view.size(), 524288u);
      EXPECT_EQ(found->bytesLeftOut, c.leftOut);
    }
  }
  // Two halves of zeros are equal, just like a doubled dump, so equality alone must not be enough
  // to find a save. The next line tries a blank image with a few bytes too many.
  EXPECT_FALSE(findEmbeddedDsSave(Image(1048576, 0)));
  EXPECT_FALSE(findEmbeddedDsSave(Image(524288 + 15, 0)));
  // The blank file must not end up with either DS generation; the test leaves open which other one
  // it gets.
  const int zerosGen = readSaveFile("zeros.sav", Image(1048576, 0)).generation;
  EXPECT_TRUE(zerosGen != 4 && zerosGen != 5) << zerosGen;
  // The header's size alone, or a name that names a DS game, makes no DS save.
  EXPECT_FALSE(findEmbeddedDsSave(dstest::withActionReplayHeader(Image(524288, 0))));
  // The file is 524,452 bytes long and is named after a DS game, but its contents are blank, so it
  // is reported as generation 8 and not 4.
  EXPECT_EQ(readSaveFile("pokemon_pearl.duc", dstest::withActionReplayHeader(Image(524288, 0))).generation, 8);
  // The save must end the file: a header after it is no Action Replay file.
  Image after = w.img;
  // The size now equals that of a file with a header, but the save comes first and the padding
  // last.
  after.insert(after.end(), 164, 0);
  EXPECT_FALSE(findEmbeddedDsSave(after));
}

}  // namespace
}  // namespace lumi
