/*
 * Checks how a 128 KB Gen 3 flash image becomes a save summary: which sectors count, which of the
 * two slots wins and what is reported when parts are missing. Most tests write the sections from
 * fullSave into a slot with writeGen3Slot, damage sector footers and then call readGen3Save.
 * Changing a section id calls for resealGen3Sector afterwards, since the id decides how many bytes
 * the checksum covers. The helpers number slots from 0, the summary from 1.
 */
#include <gtest/gtest.h>

#include "lumivarrent/import.hpp"
#include "lumivarrent/numfmt.hpp"
#include "saves/gen3_flash.hpp"
#include "writers/gb_writers.hpp"

namespace lumi {
namespace {

using testing::Gen3Mon;
using testing::Gen3Sections;
using testing::Image;

// Gives each kind of recoverable data one entry: the trainer in section 0, a party member in
// section 1 and a creature in the PC sections. The party count sits at 0x234 and the records start
// at 0x238.
Gen3Sections fullSave() {
  Gen3Sections s;
  s.trainer("MAY", 4321);
  s.party(0x234, 0x238, {Gen3Mon{}});
  s.boxMon(0, 0, Gen3Mon{});
  return s;
}

// Damages sector i of a slot so the scan drops it.
void breakSector(Image& img, int slot, int sector) { img[testing::gen3SectorAt(slot, sector) + 0xFF6] ^= 0xFF; }

// The counter is the last footer field, after the section id at 0xFF4, the checksum at 0xFF6 and
// the signature at 0xFF8. The checksum sums at most the first 3,968 bytes, so a new counter does
// not change it.
void setCounter(Image& img, int slot, int sector, uint32_t counter) {
  testing::putU32le(img, testing::gen3SectorAt(slot, sector) + 0xFFC, counter);
}

// Words of 32 bits are summed with wrap-around, then the upper and lower halves are added into 16
// bits: 0x00010004 becomes 0x0001 + 0x0004 = 0x0005.
TEST(Gen3Flash, SectionChecksumFoldsTheCarry) {
  std::vector<uint8_t> data(3968, 0);
  EXPECT_EQ(gen3SectionChecksum(data, 0), 0);
  testing::putU32le(data, 0, 0xFFFF0001);
  testing::putU32le(data, 4, 0x00020003);  // sum 0x00010004 after the 32-bit wrap
  EXPECT_EQ(gen3SectionChecksum(data, 0), 0x0005);
  testing::putU32le(data, 3884, 0x11111111);  // beyond section 0's 3,884 bytes
  EXPECT_EQ(gen3SectionChecksum(data, 0), 0x0005);
  // Section 1 is longer than section 0 and takes in the word at 3884. The sum is then 0x11121115,
  // and its halves add up to 0x2227.
  EXPECT_EQ(gen3SectionChecksum(data, 1), static_cast<uint16_t>(0x0005 + 0x1111 + 0x1111));
  EXPECT_EQ(gen3SectionSize(4), 3848u);
  EXPECT_EQ(gen3SectionSize(13), 2000u);
}

TEST(Gen3Flash, ReadsACompleteSaveInAnySectorOrder) {
  // Rotation changes which sector holds which section, so the reader has to go by the id in the
  // footer and not by position. The first slot stays zeroed, hence sourceSlot 2 below.
  for (int rotation : {0, 5, 13}) {
    Image img(testing::kGen3Flash, 0);
    testing::writeGen3Slot(img, 1, fullSave(), 6, rotation);
    const SaveSummary s = readGen3Save("saves/Emerald.sav", img);
    EXPECT_EQ(s.validity, "valid") << rotation;
    EXPECT_EQ(s.status, "Valid Gen 3 save detected.");
    EXPECT_EQ(s.gameName, "Pokemon Emerald");
    EXPECT_EQ(s.gameNameSource, "filename");
    EXPECT_EQ(s.trainerName, "MAY");
    EXPECT_EQ(s.trainerId, 4321u);
    EXPECT_TRUE(s.looksLikeGen3);
    EXPECT_EQ(s.recognizedSections, 14);
    EXPECT_EQ(s.sourceSlot, 2);
    EXPECT_EQ(s.saveIndex, 6u);
    EXPECT_EQ(s.imageLayout, "standard-flash");
    ASSERT_EQ(s.party.size(), 1u);
    ASSERT_TRUE(s.storage);
    EXPECT_TRUE(s.storage->boxes[0].pokemon[0]);
  }
}

// Slots are compared in steps, and the later rows tie on the earlier steps to reach the next one.
// A complete slot beats an incomplete one; then come the larger counter, more distinct sections,
// more valid sectors with the slot's counter, and finally slot 1.
TEST(Gen3Flash, SlotChoice) {
  struct Case {
    const char* what;
    void (*build)(Image&);
    int slot;
    uint32_t counter;
    int sections;
    const char* validity;
  };
  const Case cases[] = {
      {"newer complete slot", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 5);
         testing::writeGen3Slot(i, 1, fullSave(), 6);
       }, 2, 6, 14, "valid"},
      {"newer slot 1", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 9, 3);
         testing::writeGen3Slot(i, 1, fullSave(), 8);
       }, 1, 9, 14, "valid"},
      {"interrupted save loses to the complete one", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 4);
         testing::writeGen3Slot(i, 1, fullSave(), 5);
         // Slot 2 has the newer counter, 5, but just 13 sections, so the older complete save is
         // used.
         breakSector(i, 1, 13);
       }, 1, 4, 14, "valid"},
      {"both incomplete: larger counter", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 4);
         testing::writeGen3Slot(i, 1, fullSave(), 3);
         // Slot 1 is left with 9 sections against 13 and still wins: between incomplete slots the
         // counter, 4 against 3, is compared before the section count.
         for (int k = 0; k < 5; ++k) breakSector(i, 0, k);
         breakSector(i, 1, 0);
       }, 1, 4, 9, "warning"},
      {"both incomplete, same counter: more sections", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 4);
         testing::writeGen3Slot(i, 1, fullSave(), 4);
         // Both counters are 4 here, so the section count decides, 9 against 13.
         for (int k = 0; k < 5; ++k) breakSector(i, 0, k);
         breakSector(i, 1, 0);
       }, 2, 4, 13, "warning"},
      {"same sections: more dominant sectors", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 4);
         testing::writeGen3Slot(i, 1, fullSave(), 4);
         breakSector(i, 0, 0);
         breakSector(i, 1, 0);
         // Slot 2's sector 1 repeats section 2: 12 sections from 13 sectors; slot 1 has 12 of 12.
         testing::putU16le(i, testing::gen3SectorAt(1, 1) + 0xFF4, 2);
         testing::resealGen3Sector(i, 1, 1);
         // A second lost sector brings slot 1 down to 12 sections as well, which leaves the number
         // of valid sectors, 12 against 13, to decide.
         breakSector(i, 0, 1);
       }, 2, 4, 12, "warning"},
      {"identical scans keep slot 1", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 4);
         testing::writeGen3Slot(i, 1, fullSave(), 4);
         breakSector(i, 0, 0);
         breakSector(i, 1, 0);
       }, 1, 4, 13, "warning"},
      {"majority counter inside a slot", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 7);
         // Eight sectors keep counter 7 and six get 6. The majority sets the slot's counter, and
         // sectors with another counter are left out, so 8 sections are recognized.
         for (int k = 8; k < 14; ++k) {
           setCounter(i, 0, k, 6);
           testing::resealGen3Sector(i, 0, k);
         }
       }, 1, 7, 8, "warning"},
      {"equal halves: larger counter", [](Image& i) {
         testing::writeGen3Slot(i, 0, fullSave(), 7);
         // With seven sectors on each side there is no majority. The larger counter is taken and
         // its seven sections remain.
         for (int k = 7; k < 14; ++k) setCounter(i, 0, k, 6);
       }, 1, 7, 7, "warning"},
      {"unsigned counters", [](Image& i) {
         // Read as signed, 0xFFFFFFFF would be -1 and lose to 0. The comparison is unsigned, with
         // no special treatment of a counter that wrapped to 0.
         testing::writeGen3Slot(i, 0, fullSave(), 0xFFFFFFFFu);
         testing::writeGen3Slot(i, 1, fullSave(), 0);
       }, 1, 0xFFFFFFFFu, 14, "valid"},
  };
  for (const Case& c : cases) {
    Image img(testing::kGen3Flash, 0);
    c.build(img);
    const SaveSummary s = readGen3Save("ruby.sav", img);
    EXPECT_EQ(s.sourceSlot, c.slot) << c.what;
    EXPECT_EQ(s.saveIndex, c.counter) << c.what;
    EXPECT_EQ(s.recognizedSections, c.sections) << c.what;
    EXPECT_EQ(s.validity, c.validity) << c.what;
  }
}

// The damage always hits sector 3, whose section holds neither trainer, party nor PC data. The
// status can therefore still list everything as recovered while the section count drops to 13.
TEST(Gen3Flash, SectorsThatDoNotCount) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
  };
  const Case cases[] = {
      {"checksum", [](Image& i) { breakSector(i, 0, 3); }},
      {"signature", [](Image& i) { i[testing::gen3SectorAt(0, 3) + 0xFF8] ^= 1; }},
      {"section id 14", [](Image& i) {
         // Section ids run from 0 to 13, so 14 is the first value out of range.
         testing::putU16le(i, testing::gen3SectorAt(0, 3) + 0xFF4, 14);
         testing::resealGen3Sector(i, 0, 3);
       }},
      {"duplicate id", [](Image& i) {
         // Section 2 now appears twice and section 3 is absent. Counting distinct ids gives 13,
         // although 14 sectors are in place.
         testing::putU16le(i, testing::gen3SectorAt(0, 3) + 0xFF4, 2);
         testing::resealGen3Sector(i, 0, 3);
       }},
  };
  for (const Case& c : cases) {
    Image img(testing::kGen3Flash, 0);
    testing::writeGen3Slot(img, 0, fullSave(), 2);
    c.damage(img);
    const SaveSummary s = readGen3Save("ruby.sav", img);
    EXPECT_EQ(s.validity, "warning") << c.what;
    EXPECT_EQ(s.recognizedSections, 13) << c.what;
    EXPECT_EQ(s.status,
              "Gen 3 save data detected, but only 13/14 sections from the latest save block validated cleanly. "
              "Recovered PC storage and party slots from the readable sections.")
        << c.what;
  }
}

// What is recovered depends on which sections survive: 0 holds the trainer, 1 the party, and 5 to
// 13 together the PC storage, so losing section 5 alone drops all boxes. The trainer name falls
// back to "Unknown" even when party and storage are read.
TEST(Gen3Flash, PartialSlotsSayWhatWasRecovered) {
  struct Case {
    std::vector<int> brokenSectors;  // sector k holds section k
    bool emptyParty;
    std::string tail;
    bool trainer, storage;
  };
  const Case cases[] = {
      {{0}, false, " Recovered PC storage and party slots from the readable sections.", false, true},
      {{0}, true, " Recovered PC storage from the readable sections.", false, true},
      {{5}, false, " Recovered party slots from the readable sections.", true, false},
      {{1, 13}, false, "", true, false},
  };
  for (const Case& c : cases) {
    Gen3Sections s = fullSave();
    // A party count of 0 leaves nothing to list, so the status names PC storage alone although
    // section 1 is intact.
    if (c.emptyParty) s.data[1][0x234] = 0;
    Image img(testing::kGen3Flash, 0);
    testing::writeGen3Slot(img, 0, s, 3);
    for (int k : c.brokenSectors) breakSector(img, 0, k);
    // Sector k holds section k because no rotation is passed above; the broken sector numbers can
    // then be read as section numbers.
    const SaveSummary r = readGen3Save("x.sav", img);
    const int sections = 14 - static_cast<int>(c.brokenSectors.size());
    EXPECT_EQ(r.status, "Gen 3 save data detected, but only " + std::to_string(sections) +
                            "/14 sections from the latest save block validated cleanly." + c.tail);
    EXPECT_EQ(r.trainerName, c.trainer ? "MAY" : "Unknown");
    EXPECT_EQ(r.trainerId.has_value(), c.trainer);
    EXPECT_EQ(r.storage.has_value(), c.storage);
    EXPECT_TRUE(r.looksLikeGen3);
  }
}

TEST(Gen3Flash, OutcomesBySizeAndContent) {
  // The status text groups digits by this setting, which outlasts the call, so the test fixes it
  // first and sets it back at the end. The checks are EXPECTs; a failing ASSERT would return
  // before the last reset.
  setNumberFormat(",", ".");
  Image valid = testing::gen3Image(fullSave());
  struct Case {
    Image bytes;
    const char* validity;
    const char* layout;
    bool supported, looksLikeGen3;
    std::string status;
  };
  Image longer = valid;
  longer.push_back(0xAA);
  Image rtc = valid;
  // 131,088 is the standard 131,072 bytes plus 16.
  rtc.resize(131088, 0);
  const std::string noBlocks =
      "128 KB container detected, but no valid Gen 3 save blocks passed signature and checksum validation.";
  // Zeroed data sums to 0 and so matches a zero checksum, which leaves the signature to reject the
  // zeroed image. A 64 KB file counts as a supported size but still yields a warning and no save
  // data, while 100,000 bytes is refused as a size.
  const Case cases[] = {
      {valid, "valid", "standard-flash", true, true, "Valid Gen 3 save detected."},
      {longer, "valid", "extended-standard", true, true,
       "Valid Gen 3 save detected. Ignored 1 extra byte(s) after the standard 128 KB image."},
      {rtc, "valid", "extended-standard", true, true,
       "Valid Gen 3 save detected. Ignored 16 extra byte(s) after the standard 128 KB image."},
      {Image(131072, 0xFF), "invalid", "standard-flash", true, false, noBlocks},
      {Image(131072, 0x00), "invalid", "standard-flash", true, false, noBlocks},
      {Image(65536, 0), "warning", "nonstandard-64k", true, false,
       "64 KB save detected. Standard Gen 3 flash saves are 128 KB, so this file is likely SRAM-patched, "
       "truncated, or emulator-specific and is not yet supported."},
      {Image(100000, 0), "invalid", "unsupported", false, false,
       "Unsupported save size. Lumivarrent currently expects a standard 128 KB Gen 3 flash save image."},
  };
  for (const Case& c : cases) {
    // The directories must be cut off for fileName. The name that remains holds no game title, so
    // the source of the game name is "unknown".
    const SaveSummary s = readGen3Save("/a/b/my save.sav", c.bytes);
    EXPECT_EQ(s.validity, c.validity) << c.bytes.size();
    EXPECT_EQ(s.imageLayout, c.layout) << c.bytes.size();
    EXPECT_EQ(s.supportedSize, c.supported) << c.bytes.size();
    EXPECT_EQ(s.looksLikeGen3, c.looksLikeGen3) << c.bytes.size();
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.fileSize, c.bytes.size());
    EXPECT_EQ(s.fileName, "my save.sav");
    EXPECT_EQ(s.gameName, "Unknown Gen 3 title");
    EXPECT_EQ(s.gameNameSource, "unknown");
    // A rejected image leaves the slot and the storage unset instead of zero or empty, so users of
    // the summary have to test for them.
    if (!c.looksLikeGen3) {
      EXPECT_FALSE(s.sourceSlot);
      EXPECT_FALSE(s.storage);
      EXPECT_TRUE(s.party.empty());
      EXPECT_EQ(s.trainerName, "Unknown");
    }
  }
  Image big(131072 + 1234567, 0);  // the extra-byte count follows the user's grouping
  // The valid image stays at the front and 1,234,567 zero bytes follow it, enough for two group
  // separators in the message.
  std::copy(valid.begin(), valid.end(), big.begin());
  setNumberFormat(".", ",");
  EXPECT_EQ(readGen3Save("x.sav", big).status,
            "Valid Gen 3 save detected. Ignored 1.234.567 extra byte(s) after the standard 128 KB image.");
  setNumberFormat(",", ".");
}

TEST(Gen3Flash, GameNames) {
  struct Case { const char* file; const char* game; };
  // Emerald is matched first, so it wins in a name that also holds "fire red". A title needs both
  // of its words together: "firegreen" mixes two titles and matches neither.
  const Case cases[] = {{"emerald_fire red.sav", "Pokemon Emerald"}, {"Pokemon FIRE RED.sav", "Pokemon FireRed"},
                        {"firered.sav", "Pokemon FireRed"},          {"leaf green.sav", "Pokemon LeafGreen"},
                        {"LeafGreen.sav", "Pokemon LeafGreen"},      {"ruby.sav", "Pokemon Ruby"},
                        {"Sapphire.SAV", "Pokemon Sapphire"},       {"my save.sav", "Unknown Gen 3 title"},
                        // Hyphens, underscores, dots and runs of them read as one space.
                        {"fire-red.sav", "Pokemon FireRed"},        {"leaf_green.sav", "Pokemon LeafGreen"},
                        {"Pokemon.Leaf_-_Green.sav", "Pokemon LeafGreen"}, {"fire--red", "Pokemon FireRed"},
                        {"firegreen.sav", "Unknown Gen 3 title"}};
  for (const Case& c : cases) EXPECT_EQ(gen3GameFromFileName(c.file).gameName, c.game) << c.file;
}

}  // namespace
}  // namespace lumi
