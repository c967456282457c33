// Diamond/Pearl, Platinum and HeartGold/SoulSilver saves built by the test writers.
#include <gtest/gtest.h>

#include "lumivarrent/import.hpp"
#include "saves/ds_readers.hpp"
#include "saves/readers_internal.hpp"
#include "saves/record_codec.hpp"
#include "writers/ds_writers.hpp"

namespace lumi {
namespace {

using dstest::Gen4Writer;
using dstest::Image;

// Passing false to makeRecord asks for the box form, without the party tail. Every record shares
// the default key unless the caller gives another.
Image boxRec(int species, uint32_t key = 0x00A1B2C3) {
  dstest::MonFields m = dstest::mon(kGen4Record, species, "MON", "OT");
  m.key = key;
  return dstest::makeRecord(kGen4Record, m, false);
}

// The key depends on the species, so party members of different species get different keys: 387 is
// 0x183 and gives 0x1183. The level is set because a party record carries it in its tail, where
// the layout test reads it back.
Image partyRec(int species, int level = 10) {
  dstest::MonFields m = dstest::mon(kGen4Record, species, "MON", "OT");
  m.key = 0x1000 + species;
  m.level = level;
  return dstest::makeRecord(kGen4Record, m, true);
}

// Keeps the party order but drops the slot numbers, so tests about gaps check slotId themselves.
std::vector<int> partySpecies(const SaveSummary& s) {
  std::vector<int> v;
  for (const auto& m : s.party) v.push_back(m.speciesId);
  return v;
}

// The file name outranks the footers: most cases write the footers of one variant and name
// another, and the name must win. The three save.sav cases name no game, so there the answer can
// only come from the footers.
TEST(Gen4Variant, FileNameThenFooters) {
  struct Case { std::string name; std::string writer; std::optional<std::string> want; };
  // The first name holds both "hgss" and "diamond", and hgss is expected. The short "pt" must be
  // found after an underscore, a dot or a hyphen, and "soul-silver" and "Heart_Gold" must be found
  // across their separators.
  for (const Case& c : {Case{"hgss diamond.sav", "dp", "hgss"}, Case{"My Platinum.sav", "dp", "pt"},
                        Case{"x_pt.sav", "hgss", "pt"}, Case{"Pearl.sav", "hgss", "dp"},
                        Case{"save.sav", "hgss", "hgss"}, Case{"save.sav", "pt", "pt"},
                        Case{"save.sav", "dp", "dp"}, Case{"soul-silver.sav", "dp", "hgss"},
                        Case{"Heart_Gold.sav", "dp", "hgss"}, Case{"pokemon.pt.sav", "hgss", "pt"},
                        Case{"my-pt.sav", "hgss", "pt"}}) {
    Gen4Writer w(c.writer);
    EXPECT_EQ(detectGen4Variant(w.img, c.name), c.want) << c.name;
  }
  // An all-zero image of the right size has no footer and its name says nothing, so no variant may
  // be guessed. The generation 5 image on the next line must not pass for generation 4 either.
  EXPECT_EQ(detectGen4Variant(Image(524288, 0), "save.sav"), std::nullopt);
  EXPECT_EQ(detectGen4Variant(dstest::Gen5Writer().img, ""), std::nullopt);
}

// The writer starts without footers here, and only copy 1 of the small block gets one. A detector
// that looked at the first copy alone would return nothing for all three variants.
TEST(Gen4Variant, SecondCopyFooterAloneNamesTheVariant) {
  for (std::string v : {"dp", "pt", "hgss"}) {
    Gen4Writer w(v, false);
    w.writeFooter(false, 1);
    EXPECT_EQ(detectGen4Variant(w.img, ""), v);
  }
}

// A game named in the file name wins even over the variant passed in, as "hgss diamond.sav" shows.
// A name that tells nothing gives the joint title of the variant. Spaces, hyphens and doubled
// underscores between "heart" and "gold" or "soul" and "silver" make no difference.
TEST(Gen4Variant, GameNames) {
  struct Case { std::string name, variant, want; };
  for (const Case& c : {Case{"hgss diamond.sav", "hgss", "Pokemon Diamond"},
                        Case{"Heart Gold.sav", "hgss", "Pokemon HeartGold"},
                        Case{"soulsilver.sav", "hgss", "Pokemon SoulSilver"},
                        Case{"soul-silver.sav", "hgss", "Pokemon SoulSilver"},
                        Case{"pokemon_heart__gold.sav", "hgss", "Pokemon HeartGold"},
                        Case{"a.sav", "pt", "Pokemon Platinum"},
                        Case{"a.sav", "hgss", "Pokemon HeartGold/SoulSilver"},
                        Case{"a.sav", "dp", "Pokemon Diamond/Pearl"}})
    EXPECT_EQ(gen4GameFromFileName(c.name, c.variant), c.want);
}

TEST(Gen4Blocks, NewerCopyByFooterCounters) {
  struct Case { std::string variant; uint32_t a1, a2, b1, b2; int want; };
  // The first counter decides, and the second breaks a tie: 3/10 beats 3/9, so copy 0 is chosen.
  // 0xFFFFFFFF counts as older than 0 or 1, because a counter that has wrapped round is the later
  // one, but the pair 7 and 0xFFFFFFFF still goes to 7. Full equality keeps copy 0.
  for (const Case& c : {Case{"dp", 505, 1680, 506, 1681, 1}, Case{"dp", 3, 10, 3, 9, 0},
                        Case{"dp", 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 1}, Case{"pt", 5, 5, 5, 5, 0},
                        Case{"pt", 0xFFFFFFFF, 0, 0, 0, 1}, Case{"pt", 7, 0, 0xFFFFFFFF, 0, 0},
                        Case{"hgss", 402, 0, 401, 0, 0}, Case{"hgss", 0xFFFFFFFF, 0, 0, 0, 1}}) {
    Gen4Writer w(c.variant);
    // The first argument picks the block, false for the small one and true for the big one, and
    // the second picks the copy.
    w.setCounters(false, 0, c.a1, c.a2);
    w.setCounters(false, 1, c.b1, c.b2);
    const Gen4Layout& l = gen4Layout(c.variant);
    Bytes img(w.img);
    // The second copy starts at 0x40000. Both spans are cut to the variant's own small block size,
    // so the chooser sees one whole block and nothing after it.
    EXPECT_EQ(chooseNewerGen4Block(img.subspan(0, l.smallBlockSize), img.subspan(0x40000, l.smallBlockSize), l), c.want)
        << c.variant << " " << c.a1 << "/" << c.a2 << " vs " << c.b1 << "/" << c.b2;
  }
}

TEST(Gen4Blocks, ACopyFailingItsChecksumLosesToOneThatHolds) {
  // Counters make the second copy newer in every case; `sealed` says which copies carry a
  // right footer CRC.
  struct Case { std::string variant; bool sealFirst, sealSecond; int want; };
  // With one copy sealed, that copy wins whatever the counters say: dp with only the first sealed
  // gives 0, although 4/10 is newer than 3/9. With both or neither sealed, the checksums settle
  // nothing and the counters decide, giving 1.
  for (const Case& c : {Case{"dp", true, true, 1}, Case{"dp", true, false, 0}, Case{"dp", false, true, 1},
                        Case{"dp", false, false, 1}, Case{"pt", true, false, 0},
                        Case{"hgss", true, true, 1}, Case{"hgss", true, false, 0}}) {
    Gen4Writer w(c.variant);
    w.setCounters(false, 0, 3, 9);
    w.setCounters(false, 1, 4, 10);
    if (c.sealFirst) w.seal(false, 0);
    if (c.sealSecond) w.seal(false, 1);
    const Gen4Layout& l = gen4Layout(c.variant);
    Bytes img(w.img);
    EXPECT_EQ(chooseNewerGen4Block(img.subspan(0, l.smallBlockSize), img.subspan(0x40000, l.smallBlockSize), l), c.want)
        << c.variant << " sealed " << c.sealFirst << "/" << c.sealSecond;
  }
}

// The two copies hold different species in the same slot, so the species read back tells which
// copy was used: 1 for the older, 2 for the newer.
TEST(Gen4Reader, DamagedNewerBoxCopyFallsBackToTheIntactOlderOne) {
  Gen4Writer w("dp");
  w.setBox(0, 0, boxRec(1), 0);
  w.setBox(0, 0, boxRec(2), 1);
  w.setCounters(true, 0, 5, 5);
  w.setCounters(true, 1, 6, 6);
  w.seal(true, 0);
  w.seal(true, 1);
  // This has to follow the sealing. Flipped earlier, the bit would be covered by the checksum,
  // copy 1 would hold, and species 2 would be read.
  w.img[w.big[1] + 0x100] ^= 0x40;  // a flipped bit after the newer copy was written
  SaveSummary s = readGen4Save("save.sav", w.img);
  ASSERT_TRUE(s.storage && s.storage->boxes[0].pokemon[0]);
  EXPECT_EQ(s.storage->boxes[0].pokemon[0]->speciesId, 1);
}

TEST(Gen4Text, JapaneseKanaAndLongVowel) {
  struct Case { dstest::Units units; std::string want; };
  // Each case is a full round trip through a stored record. In the third, 0x00F1 is the long vowel
  // mark of "ヒードラン". In the last, the middle unit has no mapping and must come out as a question
  // mark without upsetting its neighbours.
  for (const Case& c : {Case{{0x0053, 0x009C, 0x006C, 0x0057, 0x006A}, "アルセウス"},
                        Case{{0x0009, 0x0005, 0x000D, 0x000C, 0x0051}, "えいがかん"},
                        Case{{0x0083, 0x00F1, 0x007A, 0x009A, 0x00A1}, "ヒードラン"},
                        Case{{0x0002, 0x004E, 0x004F, 0x0050}, "ぁろわを"},
                        Case{{0x0052, 0x009E, 0x009F, 0x00A0}, "ァロワヲ"},
                        // Full-width digits and letters follow the kana; past them, not yet mapped.
                        Case{{0x00B2, 0x00D2, 0x00C6, 0x00D7, 0x00A3}, "Ｇｍａｒ１"},
                        Case{{0x012B, 0x00E0, 0x012C}, "A?B"}}) {
    Gen4Writer w("dp");
    dstest::MonFields m = dstest::mon(kGen4Record, 493);
    m.nickname = c.units;
    // The terminator ends the text; the same units go into nickname and trainer name to check both
    // fields.
    m.nickname.push_back(0xFFFF);
    m.otName = c.units;
    m.otName.push_back(0xFFFF);
    w.setBox(0, 0, dstest::makeRecord(kGen4Record, m, false));
    SaveSummary s = readGen4Save("save.sav", w.img);
    ASSERT_TRUE(s.storage && s.storage->boxes[0].pokemon[0]);
    EXPECT_EQ(s.storage->boxes[0].pokemon[0]->nickname, c.want);
    EXPECT_EQ(s.storage->boxes[0].pokemon[0]->otName, c.want);
  }
}

// The copy is chosen for each block separately. Only the small block gets counters here, so the
// trainer comes from copy 1 while the boxes come from copy 0, and the record placed in slot 1 of
// big copy 1 must not show up.
TEST(Gen4Reader, ReadsTheNewerCopyOfEachBlock) {
  Gen4Writer w("dp");
  w.setTrainer("Old", 1, 0);
  w.setTrainer("New", 2, 1);
  w.setCounters(false, 0, 505, 1680);
  w.setCounters(false, 1, 506, 1681);
  w.setBox(0, 0, boxRec(1), 0);  // big block: copy 0 stays newer
  w.setBox(0, 1, boxRec(2), 1);
  SaveSummary s = readGen4Save("save.sav", w.img);
  EXPECT_EQ(s.trainerName, "New");
  EXPECT_EQ(s.trainerId, 2u);
  ASSERT_TRUE(s.storage);
  EXPECT_TRUE(s.storage->boxes[0].pokemon[0]);
  EXPECT_FALSE(s.storage->boxes[0].pokemon[1]);
}

// The first and last boxes and slots are filled so that a wrong box offset or stride in any
// variant shows. boxIndex counts from 0 but slotId from 1: slot 29 reports 30. Box 5 is left
// unnamed and gets the default name made from its index plus one.
TEST(Gen4Reader, EveryVariantsLayout) {
  for (std::string v : {"dp", "pt", "hgss"}) {
    SCOPED_TRACE(v);
    Gen4Writer w(v);
    w.setTrainer("Lucas", 4321);
    w.setParty({partyRec(387, 12), partyRec(390, 9)});
    w.setBox(0, 29, boxRec(25));
    w.setBox(17, 0, boxRec(493));
    w.setBoxName(0, dstest::gen4Units("LEGENDRY"));
    w.setBoxName(17, dstest::gen4Units("Uber1"));
    SaveSummary s = readGen4Save("save.sav", w.img);
    EXPECT_EQ(s.generation, 4);
    EXPECT_EQ(s.validity, "valid");
    EXPECT_EQ(s.status, gen4GameFromFileName("save.sav", v) + " save loaded.");
    EXPECT_EQ(s.trainerName, "Lucas");
    EXPECT_EQ(s.trainerId, 4321u);
    EXPECT_EQ(partySpecies(s), (std::vector<int>{387, 390}));
    EXPECT_EQ(s.party[0].battle->level, 12);
    ASSERT_TRUE(s.storage);
    ASSERT_EQ(s.storage->boxes.size(), 18u);
    const SaveBox& b0 = s.storage->boxes[0];
    ASSERT_TRUE(b0.pokemon[29]);
    EXPECT_EQ(b0.pokemon[29]->speciesId, 25);
    EXPECT_EQ(b0.pokemon[29]->slotId, 30);
    ASSERT_TRUE(s.storage->boxes[17].pokemon[0]);
    EXPECT_EQ(s.storage->boxes[17].pokemon[0]->boxIndex, 17);
    EXPECT_EQ(b0.name, "LEGENDRY");
    EXPECT_EQ(s.storage->boxes[17].name, "Uber1");
    EXPECT_EQ(s.storage->boxes[5].name, "Box 6");
    EXPECT_EQ(b0.wallpaperId, 15);
    EXPECT_EQ(s.gameNameSource, "filename");
    EXPECT_TRUE(s.supportedSize);
  }
}

TEST(Gen4Reader, PartyCountOutOfRangeFallsBackToTheFixedPairs) {
  for (int count : {0, 7}) {
    Gen4Writer w("dp");
    // The party goes to a pair of places other than the variant's own, whose count byte is at
    // 0x94. A count of 0 or 7 lies outside 1 to 6, so the reader must go on to the other pairs.
    w.setPartyAt(0x98, 0x9C, {partyRec(393), partyRec(396)});
    w.img[0x94] = static_cast<uint8_t>(count);  // the variant's own count byte
    SaveSummary s = readGen4Save("save.sav", w.img);
    EXPECT_EQ(partySpecies(s), (std::vector<int>{393, 396})) << count;
  }
}

TEST(Gen4Reader, BadPartyRecordLeavesAGap) {
  Gen4Writer w("dp");
  Image bad = partyRec(2);
  // Changing a byte of the record's body breaks its stored checksum. The record is dropped, but
  // the ones after it keep their positions, so the survivors report slots 1 and 3.
  bad[0x20] ^= 0xFF;
  w.setParty({partyRec(1), bad, partyRec(3)});
  SaveSummary s = readGen4Save("save.sav", w.img);
  ASSERT_EQ(s.party.size(), 2u);
  EXPECT_EQ(s.party[0].slotId, 1);
  EXPECT_EQ(s.party[1].slotId, 3);
}

// Here the records are found by searching, not by a known position, so a bad one ends the run:
// species 4 is intact but must not be listed. A party at its proper place only skips the bad
// record.
TEST(Gen4Reader, ScanFallbackStopsAtTheFirstBadRecord) {
  Gen4Writer w("hgss");
  Image bad = partyRec(3);
  bad[0x20] ^= 0xFF;
  // Records somewhere in the second small copy, none at any party pair.
  std::vector<Image> recs{partyRec(1), partyRec(2), bad, partyRec(4)};
  // The records lie end to end, 236 bytes each, from 0x42000; the fourth starts 708 bytes in.
  for (size_t i = 0; i < recs.size(); ++i)
    std::copy(recs[i].begin(), recs[i].end(), w.img.begin() + 0x40000 + 0x2000 + i * 236);
  SaveSummary s = readGen4Save("save.sav", w.img);
  EXPECT_EQ(partySpecies(s), (std::vector<int>{1, 2}));
}

// An image without Pokémon is still recognised: it gives a warning, placeholder trainer values and
// a full set of default box names.
TEST(Gen4Reader, EmptySaveIsAWarning) {
  SaveSummary s = readGen4Save("save.sav", Gen4Writer("dp").img);
  EXPECT_EQ(s.validity, "warning");
  EXPECT_EQ(s.status, "Pokemon Diamond/Pearl save recognized but no Pokémon decoded yet.");
  EXPECT_EQ(s.trainerName, "Unknown");
  EXPECT_EQ(s.trainerId, 0u);
  EXPECT_EQ(s.storage->boxes[17].name, "Box 18");
}

TEST(Gen4Reader, BoxNamesComeFromTheirOwnArea) {
  // Records where an older layout looked for names must not become names.
  Gen4Writer w("pt");
  // All thirty slots of box 1 are filled, each under its own key, so the stored bytes vary. No
  // name is written, so every box must keep its default.
  for (int s = 0; s < 30; ++s) w.setBox(1, s, boxRec(1 + s, 0x01234567 + s));
  SaveSummary r = readGen4Save("save.sav", w.img);
  for (const auto& b : r.storage->boxes) EXPECT_EQ(b.name, "Box " + std::to_string(b.index + 1));
}

TEST(Gen4Reader, ShortAndOddBuffersNeverReadOutside) {
  Gen4Writer w("hgss");
  w.setParty({partyRec(1)});
  // The lengths cut the image at awkward places: 252 bytes ends inside the first party record, and
  // 0x40007 leaves seven bytes of the second copy. Each call must return a generation 4 summary
  // that reports the shortened length.
  for (size_t n : {size_t{0}, size_t{1}, size_t{0x98 + 100}, size_t{0xF628}, size_t{0x40000 + 7}}) {
    SaveSummary s = readGen4Save("soulsilver.sav", Bytes(w.img).first(n));
    EXPECT_EQ(s.generation, 4);
    EXPECT_EQ(s.fileSize, n);
  }
}

}  // namespace
}  // namespace lumi
