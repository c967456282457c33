/*
 * Checks how readSaveFile picks a reader for a file. Length decides first: an exact or bounded
 * size leads to one generation, and a length no reader takes gives an invalid summary of
 * generation 0. At the 32 KB size two generations compete, so the name hint and the two checksums
 * settle it. The images are either filled with one byte value, for routing alone, or built by the
 * writers and then altered in a few bytes or lengthened.
 */
#include <gtest/gtest.h>

#include "lumivarrent/import.hpp"
#include "lumivarrent/numfmt.hpp"
#include "writers/gb_writers.hpp"

namespace lumi {
namespace {

using testing::Image;

TEST(ImportDispatch, BaseFileName) {
  struct Case { const char* path; const char* base; };
  // The last separator of either kind ends the folder part, so a path that ends in one leaves an
  // empty name.
  const Case cases[] = {{"C:\\saves\\red.sav", "red.sav"}, {"/home/me/saves/red.sav", "red.sav"},
                        {"C:\\saves/sub\\red.sav", "red.sav"}, {"red.sav", "red.sav"},
                        {"/saves/", ""}, {"C:\\saves\\", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(baseFileName(c.path), c.base) << c.path;
}

TEST(ImportDispatch, Gen2NameHints) {
  struct Case { const char* name; bool hint; };
  // Case does not matter, but the letters gs do not count in every setting: "Pokemon - GS.sav" is
  // a hint while "pokemon gs.sav" is not.
  const Case cases[] = {{"Pokemon Crystal.sav", true}, {"GOLD.SAV", true}, {"silver (1).sav", true},
                        {"Pokemon - GS.sav", true},     {"poke_g_s.sav", true}, {"gs.sav", false},
                        {"pokemon gs.sav", false},      {"red.sav", false}};
  for (const Case& c : cases) EXPECT_EQ(hasGen2NameHint(c.name), c.hint) << c.name;
}

// Which reader answers for each size around the boundaries.
TEST(ImportDispatch, SizesRouteToReaders) {
  struct Case { size_t size; int generation; };
  // Generation 0 means that no reader took the size. From 65536 up generation 3 is the fallback,
  // so 300000 goes there while the exact size 415232 goes to generation 6.
  const Case cases[] = {
      {0, 0},          {32767, 0},      {32768, 1},       {32816, 1},       {32832, 1},
      {32833, 0},      {40000, 0},      {65535, 0},       {65536, 3},       {100000, 3},
      {131071, 3},     {131072, 3},     {131088, 3},      {300000, 3},      {415232, 6},
      {483328, 6},     {441856, 7},     {442880, 7},      {445440, 7},      {524288, 5},
      {1048576, 8},    {3000000, 9},
  };
  for (const Case& c : cases) {
    // Filled with 1s: an all-zero 32 KB file would pass the Gen-2 sum.
    const SaveSummary s = readSaveFile("x/save.sav", Image(c.size, 1));
    EXPECT_EQ(s.generation, c.generation) << c.size;
    EXPECT_EQ(s.fileName, "save.sav");
  }
}

TEST(ImportDispatch, UnrecognisedSize) {
  // The separators are shared state that outlives a call, and the status texts at the end of this
  // test depend on them.
  setNumberFormat(",", ".");
  for (size_t size : {size_t{0}, size_t{32767}, size_t{40000}, size_t{65535}}) {
    const SaveSummary s = readSaveFile("C:\\x\\file.bin", Image(size, 0x11));
    EXPECT_EQ(s.validity, "invalid");
    EXPECT_EQ(s.generation, 0);
    EXPECT_EQ(s.gameName, "Unknown");
    EXPECT_EQ(s.gameNameSource, "unknown");
    EXPECT_EQ(s.trainerName, "Unknown");
    EXPECT_FALSE(s.trainerId);
    EXPECT_FALSE(s.supportedSize);
    EXPECT_EQ(s.imageLayout, "unsupported");
    EXPECT_FALSE(s.storage);
    EXPECT_TRUE(s.party.empty());
    EXPECT_EQ(s.fileSize, size);
  }
  EXPECT_EQ(readSaveFile("f", Image(40000, 0)).status, "Unrecognised save size (40,000 bytes).");
  EXPECT_EQ(readSaveFile("f", Image(7, 0)).status, "Unrecognised save size (7 bytes).");
}

testing::GbMon gbMon(int species) {
  testing::GbMon m;
  m.species = species;
  m.nickname = "X";
  return m;
}

Image gen1Save() {
  testing::Gen1Writer w;
  w.trainer("RED", 1);
  w.party({gbMon(84)});
  return w.finish();
}

Image gen2Save() {
  testing::Gen2Writer w;
  w.trainer("GOLD", 2);
  w.party({gbMon(152)});
  return w.finish();
}

TEST(ImportDispatch, GameBoyFilesPickTheirReader) {
  // A Gen-2 image that also passes the 8-bit Gen-1 sum: its checksum byte lies outside the
  // Gen-2 range, so setting it leaves the Gen-2 sum intact.
  Image both = gen2Save();
  {
    uint8_t sum = 0;
    // The sum covers 0x2598 to 0x3522 and the byte after it holds the complement: a sum of 0x34 is
    // stored as 0xCB.
    for (size_t i = 0x2598; i < 0x3523; ++i) sum = static_cast<uint8_t>(sum + both[i]);
    both[0x3523] = static_cast<uint8_t>(~sum);
    // Proves the image passes as generation 1 too, or the case for both sums would test nothing.
    ASSERT_EQ(readGen1Save("save.sav", both).validity, "valid");
  }
  Image bad1 = gen1Save();
  // One changed bit in the stored checksum is enough to break the match.
  bad1[0x3523] ^= 1;
  Image badBoth = bad1;
  Image gen1Trailer = gen1Save();
  gen1Trailer.resize(32768 + 48, 0xEE);
  Image gen2Trailer = gen2Save();
  gen2Trailer.resize(32832, 0xEE);

  struct Case {
    const char* what;
    Image bytes;
    const char* file;
    int generation;
    const char* validity;
  };
  // Together these fix the order of choice: name hint, then Gen-2 sum, then Gen-1, which also
  // takes files that match neither.
  const Case cases[] = {
      {"gen 1", gen1Save(), "red.sav", 1, "valid"},
      {"gen 2 without hint", gen2Save(), "save.sav", 2, "valid"},
      {"gen 2 passing both sums", both, "save.sav", 2, "valid"},
      {"hint wins over a valid gen-1 sum", gen1Save(), "Pokemon Crystal.sav", 2, "warning"},
      {"both fail: gen 1 warning", badBoth, "save.sav", 1, "warning"},
      {"trailer ignored", gen1Trailer, "red.sav", 1, "valid"},
      {"64-byte trailer", gen2Trailer, "x.sav", 2, "valid"},
      // A blank file matches the Gen-2 zero sum but holds no save.
      {"all-zero file", Image(32768, 0), "red.sav", 1, "warning"},
      {"all-zero file with a hint", Image(32768, 0), "Pokemon Crystal.sav", 2, "warning"},
  };
  for (const Case& c : cases) {
    const SaveSummary s = readSaveFile(c.file, c.bytes);
    EXPECT_EQ(s.generation, c.generation) << c.what;
    EXPECT_EQ(s.validity, c.validity) << c.what;
    // Trailers are cut before reading, so even the 32816 and 32832 byte files report 32768.
    EXPECT_EQ(s.fileSize, 32768u) << c.what;
  }
}

TEST(ImportDispatch, LargeFilesReadAsGen3FromTheFirst128K) {
  testing::Gen3Sections sections;
  sections.trainer("MAY", 1);
  Image img = testing::gen3Image(sections);
  img.resize(300000, 0x5A);
  const SaveSummary s = readSaveFile("C:/x/emerald.sav", img);
  EXPECT_EQ(s.generation, 3);
  EXPECT_EQ(s.validity, "valid");
  EXPECT_EQ(s.imageLayout, "extended-standard");
  // Unlike the Game Boy trailers, the bytes beyond the part that is read still count in the
  // reported size.
  EXPECT_EQ(s.fileSize, 300000u);
  EXPECT_EQ(s.trainerName, "MAY");
}

}  // namespace
}  // namespace lumi
