/*
 * Tests the reading of Gen 1 saves, from single characters up to a whole summary. Most tests build
 * an image with Gen1Writer, filling in trainer, party and boxes and sometimes overwriting single
 * bytes, and pass it through view() to the reader. Tests of readGen1Save call finish() first,
 * since that function judges the checksum; the party and box readers take the unfinished image
 * directly. The small helpers supply a standard record and count filled box positions, so each
 * test states only what differs.
 */
#include <gtest/gtest.h>

#include "lumivarrent/import.hpp"
#include "saves/gb_text.hpp"
#include "writers/gb_writers.hpp"

namespace lumi {
namespace {

using testing::GbMon;
using testing::Gen1Writer;

// Where the image comes straight from finish(), it is a temporary, so the tests pass the result on
// within the same statement and don't keep it.
Bytes view(const testing::Image& img) { return Bytes(img); }

// Counts filled positions, not the size of the list: a box keeps its empty positions as empty
// optionals.
int occupied(const SaveBox& box) {
  int n = 0;
  for (const auto& m : box.pokemon) n += m.has_value();
  return n;
}

// The species field holds the game's internal index, not the national number, so tests that change
// it have to use internal indices too.
GbMon pikachu(std::string nickname = "SPARKY") {
  GbMon m;
  m.species = 84;  // index 84 = national 25
  m.nickname = std::move(nickname);
  return m;
}

TEST(GbText, DecodesTheCharacterTable) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  };
  // Beyond single letters, the cases fix the rules for odd input: text ends at 0x50 or at the end
  // of the bytes, codes without an entry add nothing, and one code may add two characters. The
  // rows with eight or more bytes place a space, a two-character code or the terminator within or
  // right after a group of eight, where a shortcut for capitals could go wrong.
  const Case cases[] = {
      {{0x80, 0x99, 0xA0, 0xB9, 0x50, 0x80}, "AZaz"},                 // 0x50 ends the text
      {{0x4A, 0x4B, 0xE1, 0xE2}, "PKMNPKMN"},                         // two-character codes
      {{0xBA, 0xBB, 0xBF, 0xE0, 0xE3}, "é'd'v'-"},                    // accents and marks
      {{0xEF, 0xF5, 0xF1, 0xF3, 0xF4, 0xF6, 0xFF}, "♂♀×/,09"},
      {{0x9A, 0x9F, 0xE6, 0xE7, 0xE8}, "(]?!."},
      {{0x81, 0x7F, 0x7F, 0x7F}, "B"},                                // trailing spaces removed
      {{0x81, 0x00, 0x4C, 0x82}, "BC"},                               // codes without entry vanish
      {{0x50}, ""},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, "AAAAAAAAAAA"},  // no terminator
      // Eight capitals go at once; a group of eight with anything else in it goes code by code.
      {{0x81, 0x94, 0x8B, 0x81, 0x80, 0x92, 0x80, 0x94, 0x50, 0x80, 0x80}, "BULBASAU"},
      {{0x81, 0x94, 0x8B, 0x81, 0x80, 0x92, 0x80, 0x94, 0x7F, 0x7F, 0x50}, "BULBASAU"},
      {{0x99, 0x80, 0x99, 0x80, 0x99, 0x80, 0x99, 0x9A, 0x50}, "ZAZAZAZ("},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F, 0x80}, "AAAAAAA A"},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x4A, 0x80}, "AAAAAAAPKA"},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x50, 0x80}, "AAAAAAA"},
      {{0xA0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xF6}, "aAAAAAAA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeGbText(c.bytes), c.text);
}

TEST(Gen1Reader, SpeciesIndexTable) {
  struct Case { int index; std::optional<int> national; };
  const Case cases[] = {{1, 112}, {21, 151}, {84, 25}, {153, 1}, {190, 71}, {131, 150},
                        {0, std::nullopt}, {31, std::nullopt}, {191, std::nullopt}, {255, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(gen1SpeciesToNational(c.index), c.national) << c.index;
  // The mapped indices cover every national number exactly once.
  std::vector<int> seen(152, 0);
  // at() throws for a national number above 151 instead of writing outside the vector. Together
  // with the count of exactly one per number, this shows that 151 of the 256 indices are mapped
  // and no two share a species.
  for (int i = 0; i < 256; ++i)
    if (auto n = gen1SpeciesToNational(i)) ++seen.at(*n);
  for (int n = 1; n <= 151; ++n) EXPECT_EQ(seen[n], 1) << n;
}

TEST(Gen1Reader, ReadsTrainerPartyAndFields) {
  Gen1Writer w;
  w.trainer("ROG", 1234);
  GbMon a = pikachu();
  a.moves = {84, 45, 0, 86};
  // 0xC0 | 30 is 222; only the low six bits are the remaining PP, so the reader must report 30.
  a.pp = {0xC0 | 30, 40, 0, 20};  // high bits are PP-up counts
  a.experience = 0x012345;
  a.status = 0x08;
  GbMon b = pikachu("");
  // The empty nickname makes the reader fall back to the species name, expected in capitals as
  // PINSIR for both the display name and the nickname.
  b.species = 0x1D;  // index 29 = national 127; not a nickname-able name: the upper-case species name
  w.party({a, b});
  const SaveSummary s = readGen1Save("dir/Pokemon Red.sav", view(w.finish()));

  EXPECT_EQ(s.validity, "valid");
  EXPECT_EQ(s.status, "Valid Gen 1 save detected (Pokemon Red).");
  EXPECT_EQ(s.trainerName, "ROG");
  EXPECT_EQ(s.trainerId, 1234u);
  EXPECT_EQ(s.imageLayout, "gen1-32k");
  ASSERT_EQ(s.party.size(), 2u);
  const PartyMon& m = s.party[0];
  EXPECT_EQ(m.speciesId, 25);
  EXPECT_EQ(m.displayName, "SPARKY");
  EXPECT_EQ(m.nature, "—");
  EXPECT_EQ(m.experience, 0x012345u);
  // The stored trainer id also fills the personality field, and the label shows it padded to five
  // digits.
  EXPECT_EQ(m.personality, 1234u);
  EXPECT_EQ(m.personalityLabel, "OT 01234");
  // -1 marks a party member, since real boxes are numbered from 0.
  EXPECT_EQ(m.boxIndex, -1);
  // Four move slots give three moves: the empty slot with id 0 is skipped, so slot four with id 86
  // moves up to index 2.
  ASSERT_EQ(m.moves.size(), 3u);
  EXPECT_EQ(m.moves[0].id, 84);
  EXPECT_EQ(m.moves[0].pp, 30);
  EXPECT_EQ(m.moves[2].id, 86);
  EXPECT_EQ(m.moves[2].label, "Move #86");
  EXPECT_FALSE(m.ivs.has_value());
  ASSERT_TRUE(m.battle.has_value());
  EXPECT_EQ(m.battle->status, 0x08);
  EXPECT_EQ(m.battle->level, 10);
  EXPECT_EQ(m.battle->currentHp, 30);
  EXPECT_EQ(m.battle->maxHp, 31);
  EXPECT_EQ(m.battle->speed, 22);
  EXPECT_EQ(m.battle->spAttack, 23);
  EXPECT_EQ(m.battle->spDefense, 23);  // one special stat for both
  EXPECT_EQ(s.party[1].displayName, "PINSIR");
  EXPECT_EQ(s.party[1].nickname, "PINSIR");
}

TEST(Gen1Reader, PartyListLimits) {
  struct Case {
    std::vector<int> species;
    int count;
    std::vector<int> slots;  // slot ids read
  };
  // The species list and the count are set separately, so they can disagree. A count above 6 is
  // cut to six, 0 reads nothing even with records present, and 0xFF ends the list early. An
  // unmapped index only skips its own slot, and later ones keep their numbers, hence {1, 3}.
  const Case cases[] = {
      {{84, 84, 84, 84, 84, 84}, 9, {1, 2, 3, 4, 5, 6}},  // count above 6 reads six
      {{84, 84, 0xFF, 84}, 4, {1, 2}},                      // 0xFF ends the party
      {{84, 31, 84}, 3, {1, 3}},                            // unmapped index left out, slot kept
      {{84, 0, 84}, 3, {1, 3}},
      {{84, 84}, 0, {}},
  };
  for (const Case& c : cases) {
    Gen1Writer w;
    std::vector<GbMon> mons;
    for (int sp : c.species) {
      GbMon m = pikachu();
      m.species = sp;
      mons.push_back(m);
    }
    w.party(mons, c.count);
    const auto party = readGen1Party(view(w.img));
    std::vector<int> slots;
    for (const auto& m : party) slots.push_back(m.slotId);
    EXPECT_EQ(slots, c.slots);
  }
}

TEST(Gen1Reader, BoxCountAndEmptyPositions) {
  Gen1Writer w;
  std::vector<GbMon> mons(5, pikachu());
  // In a box 0xFF leaves just this position empty and reading goes on, unlike in the party, where
  // it ends the list.
  mons[1].species = 0xFF;
  w.box(Gen1Writer::bankBox(0), mons, 3);  // records 4 and 5 hold data beyond the count
  // A count of 200 must be held to the 20 positions a box has.
  w.box(Gen1Writer::bankBox(11), std::vector<GbMon>(20, pikachu()), 200);
  w.img[Gen1Writer::kCurrentBoxByte] = 0x8C;  // no open box: all twelve from the banks
  const SaveStorage st = readGen1Boxes(view(w.img));
  ASSERT_EQ(st.boxes.size(), 12u);
  const SaveBox& b0 = st.boxes[0];
  ASSERT_EQ(b0.pokemon.size(), 20u);
  EXPECT_TRUE(b0.pokemon[0].has_value());
  EXPECT_FALSE(b0.pokemon[1].has_value());
  EXPECT_TRUE(b0.pokemon[2].has_value());
  // Five records, a count of 3 and one 0xFF among those three leave two.
  EXPECT_EQ(occupied(b0), 2);
  // Slot ids are positions counted from 1, so the third position stays 3 although the second is
  // empty.
  EXPECT_EQ(b0.pokemon[2]->slotId, 3);
  EXPECT_EQ(b0.pokemon[2]->boxIndex, 0);
  EXPECT_EQ(b0.name, "Box 1");
  EXPECT_EQ(b0.wallpaperId, 15);
  EXPECT_EQ(occupied(st.boxes[11]), 20);
  EXPECT_EQ(st.boxes[11].name, "Box 12");
}

// The open box is kept at 0x30C0; the banks hold the others only once boxes were changed.
TEST(Gen1Reader, OpenBoxComesFromItsOwnPlace) {
  struct Case {
    uint8_t boxByte;
    int currentBox;
    std::vector<int> counts;  // occupied positions of boxes 0..11
  };
  // The low seven bits are the box number and the top bit says that boxes were changed. 0x87 is
  // the top bit plus 7; 0x07 is box 7 without it; 0x8C gives 12, which is outside 0 to 11, so the
  // current box is reported as 0.
  const Case cases[] = {
      {0x87, 7, {1, 1, 1, 1, 1, 1, 1, 4, 1, 1, 1, 1}},  // box 7 from 0x30C0, bank copy of 7 ignored
      {0x07, 7, {0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}},  // never changed boxes: bank leftovers ignored
      {0x8C, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  // no usable index: every box from the banks
  };
  for (const Case& c : cases) {
    Gen1Writer w;
    // Each bank box gets one record and the open box four, so the counts alone tell which place a
    // box was read from.
    for (int i = 0; i < 12; ++i) w.box(Gen1Writer::bankBox(i), {pikachu()});
    w.box(Gen1Writer::kOpenBox, std::vector<GbMon>(4, pikachu()));
    w.img[Gen1Writer::kCurrentBoxByte] = c.boxByte;
    const SaveSummary s = readGen1Save("red.sav", view(w.finish()));
    EXPECT_EQ(s.validity, "valid");
    ASSERT_TRUE(s.storage.has_value());
    EXPECT_EQ(s.storage->currentBoxIndex, c.currentBox) << int(c.boxByte);
    std::vector<int> counts;
    for (const SaveBox& b : s.storage->boxes) counts.push_back(occupied(b));
    EXPECT_EQ(counts, c.counts) << int(c.boxByte);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s.storage->boxes[i].index, i);
  }
}

TEST(Gen1Reader, BadChecksumStillShowsEverything) {
  Gen1Writer w;
  w.trainer("ROG", 7);
  w.party({pikachu()});
  testing::Image img = w.finish();
  // The bit is flipped after finish(), so the stored checksum no longer matches. That must lower
  // the validity to a warning only; trainer, party and boxes are still read.
  img[0x3523] ^= 1;
  const SaveSummary s = readGen1Save("red.sav", view(img));
  EXPECT_EQ(s.validity, "warning");
  EXPECT_EQ(s.status, "Gen 1 save parsed, but the save's checksum doesn't match — file may be corrupted or mid-write.");
  EXPECT_EQ(s.trainerName, "ROG");
  EXPECT_EQ(s.party.size(), 1u);
  EXPECT_TRUE(s.storage.has_value());
}

TEST(Gen1Reader, GameAndTrainerNames) {
  // Blue wins when both words appear, case is ignored, and a name without any known word gives the
  // combined title.
  EXPECT_EQ(gen1GameFromFileName("Pokemon Red and Blue.sav"), "Pokemon Blue");
  EXPECT_EQ(gen1GameFromFileName("YELLOW.SAV"), "Pokemon Yellow");
  EXPECT_EQ(gen1GameFromFileName("red.sav"), "Pokemon Red");
  EXPECT_EQ(gen1GameFromFileName("save.sav"), "Pokemon Red/Blue/Yellow");
  Gen1Writer w;  // no name stored
  // Without a stored trainer name the reader reports "Unknown" rather than an empty string, and
  // the game name is marked as taken from the file name.
  const SaveSummary s = readGen1Save("save.sav", view(w.finish()));
  EXPECT_EQ(s.trainerName, "Unknown");
  EXPECT_EQ(s.gameNameSource, "filename");
  EXPECT_EQ(s.fileSize, 32768u);
}

}  // namespace
}  // namespace lumi
