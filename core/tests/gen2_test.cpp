/*
 * Exercises the Gen 2 save reader against images built in memory by Gen2Writer. The tests of whole
 * saves fill GbMon values, hand them to the writer's party or box and call finish() before
 * readGen2Save parses the image; the expectations then look at the summary. Smaller tests call
 * gen2Gender, gen2GameFromFileName or decodeGen2BoxRecord directly. The layout test damages a byte
 * after finish(), because the reader picks the layout from the checksums first and from the file
 * name second.
 */
#include <gtest/gtest.h>

#include "lumivarrent/data.hpp"
#include "lumivarrent/import.hpp"
#include "saves/gb_text.hpp"
#include "writers/gb_writers.hpp"

namespace lumi {
namespace {

using testing::GbMon;
using testing::Gen2Writer;

// Fields not set here keep GbMon's defaults, and some expectations rely on them: 0x99 as the speed
// and special byte, level 10 and 1,000 experience points.
GbMon mon(int species, std::string nickname = "BUDDY") {
  GbMon m;
  m.species = species;
  m.nickname = std::move(nickname);
  return m;
}

// The two bytes hold attack, defence, speed and special as four-bit values, and HP is built from
// their low bits in that order. 0xFB 0xAA gives 15, 11, 10, 10: attack and defence are odd, so HP
// is 8 + 4 = 12. Shiny needs 10 in the last three and bit 1 set in attack, which 2, 10 and 15 have
// and 9 lacks.
TEST(Gen2Reader, DeterminantValuesShinyAndIdentity) {
  struct Case {
    uint8_t b21, b22;
    bool shiny;
    uint32_t personality;
    const char* label;
  };
  const Case cases[] = {
      {0xFA, 0xAA, true, 0xFAAA, "IVs 8/15/10/10/10"},
      {0xAA, 0xAA, true, 0xAAAA, "IVs 0/10/10/10/10"},
      {0x9A, 0xAA, false, 0x9AAA, "IVs 8/9/10/10/10"},
      {0x2A, 0xAA, true, 0x2AAA, "IVs 0/2/10/10/10"},
      {0xFB, 0xAA, false, 0xFBAA, "IVs 12/15/11/10/10"},
      {0xFF, 0xFF, false, 0xFFFF, "IVs 15/15/15/15/15"},
  };
  for (const Case& c : cases) {
    GbMon g = mon(25);
    g.dvAtkDef = c.b21;
    g.dvSpdSpc = c.b22;
    Gen2Writer w;
    w.box(0, {g});
    // Box 0 begins at 0x4000, and 22 bytes (count, 20 species entries, terminator) precede its
    // first 32-byte record. The image needs no finish() here, because the decoder sees the record
    // alone.
    const auto m = decodeGen2BoxRecord(Bytes(w.img).subspan(0x4000 + 22, 32), 25, "X", "ASH", 1, 0);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->isShiny, c.shiny) << c.label;
    EXPECT_EQ(m->personality, c.personality) << c.label;
    EXPECT_EQ(m->personalityLabel, c.label);
  }
}

TEST(Gen2Reader, GenderFromAttackValue) {
  struct Case { int attack, rate; Gen2Gender gender; };
  // The rate counts eighths and the attack value sixteenths, so female means attack below twice
  // the rate: with rate 4, 7 is below 8 and 8 is not. Rate 0 therefore gives male, rate 8 female,
  // and -1 no gender.
  const Case cases[] = {{7, 4, Gen2Gender::Female}, {8, 4, Gen2Gender::Male}, {0, 1, Gen2Gender::Female},
                        {2, 1, Gen2Gender::Male},   {15, 0, Gen2Gender::Male}, {0, 8, Gen2Gender::Female},
                        {5, -1, Gen2Gender::None}};
  for (const Case& c : cases) EXPECT_EQ(gen2Gender(c.attack, c.rate), c.gender) << c.attack << "/" << c.rate;
}

TEST(Gen2Reader, PartyCarriesGenderInBit30) {
  // Pikachu's rate 4: attack 7 female (bit 30 clear), 8 male; Magnemite genderless (set).
  ASSERT_EQ(lookupSpecies(25).genderRate, 4);
  ASSERT_EQ(lookupSpecies(81).genderRate, -1);
  GbMon f = mon(25), m = mon(25), n = mon(81);
  f.dvAtkDef = 0x7A;
  m.dvAtkDef = 0x8A;
  // Same bytes as the female Pikachu, so the low 16 bits agree and bit 30 alone tells the two
  // apart.
  n.dvAtkDef = 0x7A;
  Gen2Writer w;
  w.party({f, m, n});
  w.box(0, {f});
  const SaveSummary s = readGen2Save("gold.sav", Bytes(w.finish()));
  ASSERT_EQ(s.party.size(), 3u);
  EXPECT_EQ(s.party[0].personality, 0x7A99u);
  EXPECT_EQ(s.party[1].personality, 0x8A99u | 1u << 30);
  EXPECT_EQ(s.party[2].personality, 0x7A99u | 1u << 30);
  EXPECT_EQ(s.storage->boxes[0].pokemon[0]->personality, 0x7A99u);  // boxes carry no gender bit
}

TEST(Gen2Reader, RecordFields) {
  GbMon g = mon(152, "");
  g.item = 0;
  g.level = 0;
  g.level2 = 42;  // level byte 31 empty: byte 33 decides
  g.friendship = 200;
  // Empty move slots are dropped and the others close up, each with its own PP: move 45 from the
  // third slot becomes moves[1].
  g.moves = {33, 0, 45, 0};
  // The top two bits of a PP byte count PP Ups, so 0x40 | 35 must read as 35 and not as 99.
  g.pp = {0x40 | 35, 0, 40, 0};
  GbMon h = mon(153);
  h.item = 0x12;
  Gen2Writer w;
  w.trainer("ASH", 6749);
  w.party({g, h});
  const SaveSummary s = readGen2Save("Pokemon Silver.sav", Bytes(w.finish()));
  EXPECT_EQ(s.validity, "valid");
  EXPECT_EQ(s.status, "Valid Gen 2 save detected (Pokemon Silver).");
  EXPECT_EQ(s.trainerName, "ASH");
  EXPECT_EQ(s.trainerId, 6749u);
  ASSERT_EQ(s.party.size(), 2u);
  const PartyMon& a = s.party[0];
  EXPECT_EQ(a.displayName, "POKéMON");
  EXPECT_EQ(a.nickname, "POKéMON");
  EXPECT_EQ(a.battle->level, 42);
  EXPECT_EQ(a.friendship, 200);
  EXPECT_EQ(a.heldItemLabel, "None");
  EXPECT_EQ(a.experience, 1000u);
  ASSERT_EQ(a.moves.size(), 2u);
  EXPECT_EQ(a.moves[0].pp, 35);
  EXPECT_EQ(a.moves[1].id, 45);
  EXPECT_EQ(s.party[1].battle->level, 10);
  EXPECT_EQ(s.party[1].heldItemId, 0x12);
  EXPECT_EQ(s.party[1].heldItemLabel, gen2ItemName(0x12));
  EXPECT_EQ(s.party[1].battle->spDefense, 24);
}

TEST(Gen2Reader, SpeciesListBytes) {
  // 0xFD marks an egg whose species is in the record; 0xFF ends the party but only empties a
  // box position; other bytes above 251 are empty positions.
  GbMon egg = mon(0xFD, "EGG");
  // The species list before the records and the record itself each store a species; setting
  // recordSpecies lets the two differ, as they do for an egg.
  egg.recordSpecies = 25;
  GbMon badEgg = mon(0xFD);
  badEgg.recordSpecies = 0;
  Gen2Writer w;
  // The reader skips 252 without closing the gap, so species 1 keeps slot 3. Species 4 stands
  // behind the 0xFF and is not read, although the count says 5.
  w.party({egg, mon(252), mon(1), mon(0xFF), mon(4)}, 5);
  // 251 is the highest species that fills a position. The egg at position 4 names species 0 in its
  // record, so it is as empty as position 5.
  w.box(3, {egg, mon(0xFF), mon(252), mon(251), badEgg, mon(0)});
  const SaveSummary s = readGen2Save("gold.sav", Bytes(w.finish()));
  ASSERT_EQ(s.party.size(), 2u);
  EXPECT_TRUE(s.party[0].isEgg);
  EXPECT_EQ(s.party[0].speciesId, 25);
  EXPECT_EQ(s.party[1].speciesId, 1);
  EXPECT_EQ(s.party[1].slotId, 3);
  const SaveBox& box = s.storage->boxes[3];
  ASSERT_EQ(box.pokemon.size(), 20u);
  ASSERT_TRUE(box.pokemon[0].has_value());
  EXPECT_TRUE(box.pokemon[0]->isEgg);
  EXPECT_EQ(box.pokemon[0]->speciesId, 25);
  EXPECT_FALSE(box.pokemon[1].has_value());
  EXPECT_FALSE(box.pokemon[2].has_value());
  ASSERT_TRUE(box.pokemon[3].has_value());
  EXPECT_FALSE(box.pokemon[3]->isEgg);
  EXPECT_FALSE(box.pokemon[4].has_value());
  EXPECT_FALSE(box.pokemon[5].has_value());
  EXPECT_EQ(box.name, "Box 4");
  EXPECT_EQ(s.storage->boxes.size(), 14u);
}

// Gold/Silver and Crystal keep the party in different places and sum different ranges.
TEST(Gen2Reader, LayoutChosenByChecksumThenName) {
  struct Case {
    const char* file;
    bool crystalImage;
    bool breakSum;
    const char* validity;
    int partySpecies;  // species read, 0 = garbage/none
  };
  const Case cases[] = {
      {"gold.sav", false, false, "valid", 152},
      {"gold.sav", true, false, "valid", 155},        // only Crystal's sum holds
      {"crystal.sav", false, false, "valid", 152},    // only Gold/Silver's sum holds
      {"crystal.sav", true, false, "valid", 155},
      {"crystal.sav", true, true, "warning", 155},    // both fail: the name decides
      {"save.sav", true, true, "warning", 0},
      {"save.sav", false, true, "warning", 152},
  };
  for (const Case& c : cases) {
    Gen2Writer w;
    w.crystal = c.crystalImage;
    // A different species for each layout shows which party offset was read, not merely that some
    // party was found.
    w.party({mon(c.crystalImage ? 155 : 152)});
    testing::Image img = w.finish();
    // Flipping every bit of a stored checksum byte is sure to break the match. With both sums
    // failing and no hint in the name, the reader falls back to Gold/Silver, so a Crystal image
    // yields no party there while a Gold/Silver one still gives 152.
    if (c.breakSum) img[c.crystalImage ? 0x2D0D : 0x2D69] ^= 0xFF;
    const SaveSummary s = readGen2Save(c.file, Bytes(img));
    EXPECT_EQ(s.validity, c.validity) << c.file << " " << c.crystalImage;
    const int species = s.party.empty() ? 0 : s.party[0].speciesId;
    EXPECT_EQ(species, c.partySpecies) << c.file << " " << c.crystalImage;
  }
}

TEST(Gen2Reader, GameNames) {
  struct Case { const char* file; const char* game; };
  // Crystal is matched before gold when a name holds both, letter case is ignored, and a name
  // without a match gets the combined title.
  const Case cases[] = {{"Crystal gold.sav", "Pokemon Crystal"}, {"SILVER.sav", "Pokemon Silver"},
                        {"gold.sav", "Pokemon Gold"}, {"x.sav", "Pokemon Gold/Silver/Crystal"}};
  for (const Case& c : cases) EXPECT_EQ(gen2GameFromFileName(c.file), c.game);
}

}  // namespace
}  // namespace lumi
