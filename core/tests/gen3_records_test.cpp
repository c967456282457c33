/*
 * Checks the decoding of Gen 3 creature records, from block order and text up to whole parties and
 * PC boxes. Gen3Mon describes a record, gen3Record or gen3PartyRecord turns it into bytes, and the
 * decoders read it back; an untouched Gen3Mon is a valid Pikachu, so a test sets just the fields
 * it is about. Empty or short records decode to no value, while damaged ones decode with flags
 * set, and the choice between the two party places builds on that difference. Gen3Sections puts
 * the records at their offsets for the party and box tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lumivarrent/data.hpp"
#include "lumivarrent/json.hpp"
#include "saves/block_orders.hpp"
#include "saves/gen3_records.hpp"
#include "writers/gb_writers.hpp"

namespace lumi {
namespace {

using testing::Gen3Mon;

// next_permutation walks through the rows in the order the table must have. The inner loop checks
// that blockPosition inverts a row: in row 22, {3, 2, 0, 1}, block 0 is found at position 2.
TEST(BlockOrders, RowsAreThePermutationsInLexicographicOrder) {
  std::array<uint8_t, 4> perm{0, 1, 2, 3};
  for (size_t k = 0; k < 24; ++k) {
    EXPECT_EQ(blockOrderTable[k], perm) << k;
    for (uint8_t t = 0; t < 4; ++t) EXPECT_EQ(blockOrderTable[k][blockPosition(k, t)], t);
    std::next_permutation(perm.begin(), perm.end());
  }
  EXPECT_EQ(blockOrderTable[1], (std::array<uint8_t, 4>{0, 1, 3, 2}));   // GAME
  EXPECT_EQ(blockOrderTable[22], (std::array<uint8_t, 4>{3, 2, 0, 1}));  // MEGA
}

TEST(Gen3Text, DecodesTheCharacterTable) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  };
  // 0xFF ends the text, so the letter after it is not read. 0x00 is a space and is trimmed from
  // the end; text that comes out blank, or has no bytes at all, becomes "Unknown". One code can
  // give two letters, as 0x34 does.
  const Case cases[] = {
      {{0xBB, 0xD4, 0xD5, 0xEE, 0xFF, 0xBB}, "AZaz"},
      {{0xA1, 0xAA, 0xAB, 0xAC, 0xAD, 0xB1, 0xB2, 0xB5, 0xB6}, "09!?.“”♂♀"},
      {{0x34, 0x01, 0x2B, 0xF1, 0xF6}, "LvÀªÄü"},
      {{0xBB, 0x0A, 0x50, 0xFA}, "A???"},  // codes without an entry read "?"
      {{0xBB, 0x00, 0x00}, "A"},
      {{0x00, 0x00, 0x00}, "Unknown"},
      {{0xFF}, "Unknown"},
      {{}, "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeGen3Text(c.bytes), c.text);
}

TEST(Gen3Records, DecodesEveryFieldInEveryBlockOrder) {
  // The pid modulo 24 selects the block order, so 24 wraps to row 0 and 25 to row 1. 0x80000017
  // selects row 7; as a signed number its remainder would be negative, so the arithmetic has to
  // stay unsigned.
  for (uint32_t pid : {0u, 1u, 5u, 24u, 25u, 0x80000017u, 0xFFFFFFFFu, 0x1234ABCDu}) {
    Gen3Mon g;
    g.pid = pid;
    g.item = 13;
    g.experience = 0x00ABCDEF;
    g.friendship = 201;
    // The empty second slot is dropped together with its PP, so moves[1] is move 45 with 40 PP.
    g.moves = {33, 0, 45, 300};
    g.pp = {35, 0, 40, 5};
    g.evs = {10, 20, 30, 40, 50, 60};
    // Speed comes fourth, before the two special values, both in the EVs and in this word of
    // five-bit IVs. The 31 fills bits 25 to 29, right below the egg bit 30, which must still read
    // as clear. Bit 31 selects ability slot 2.
    g.ivWord = 1u | 2u << 5 | 3u << 10 | 4u << 15 | 5u << 20 | 31u << 25 | 1u << 31;
    const auto m = decodeGen3BoxRecord(testing::gen3Record(g), 4, 17);
    ASSERT_TRUE(m.has_value()) << pid;
    EXPECT_EQ(m->speciesId, 25) << pid;
    EXPECT_EQ(m->heldItemId, 13);
    EXPECT_EQ(m->heldItemLabel, gen3ItemName(13));
    EXPECT_EQ(m->experience, 0x00ABCDEFu);
    EXPECT_EQ(m->friendship, 201);
    ASSERT_EQ(m->moves.size(), 3u) << pid;
    EXPECT_EQ(m->moves[1].id, 45);
    EXPECT_EQ(m->moves[1].pp, 40);
    EXPECT_EQ(m->moves[2].id, 300);
    EXPECT_EQ(m->moves[2].label, "Move #300");
    EXPECT_EQ(m->evs->spDefense, 60);
    EXPECT_EQ(m->evs->speed, 40);
    EXPECT_EQ(m->ivs->hp, 1);
    EXPECT_EQ(m->ivs->speed, 4);
    EXPECT_EQ(m->ivs->spAttack, 5);
    EXPECT_EQ(m->ivs->spDefense, 31);
    EXPECT_EQ(m->abilitySlot, 2);
    EXPECT_FALSE(m->isEgg);
    EXPECT_TRUE(m->checksumValid);
    EXPECT_FALSE(m->isBadEgg);
    EXPECT_EQ(m->personality, pid);
    EXPECT_EQ(m->nature, natureName(pid));
    EXPECT_EQ(m->nickname, "PIKACHU");
    EXPECT_EQ(m->otName, "RED");
    EXPECT_EQ(m->slotId, 17);
    EXPECT_EQ(m->boxIndex, 4);
  }
}

TEST(Gen3Records, IdentityLabelsNatureAndShiny) {
  struct Case {
    uint32_t pid, ot;
    const char* label;
    std::string nature;
    bool shiny;
  };
  // Nature is the pid modulo 25: 0x80000000 leaves 23, Careful. Shiny means that the four 16-bit
  // halves of pid and OT id XOR to less than 8: 0x8000, 0x0000, 0x8000 and 0x0007 give 7, while
  // 0xDEADBEEF with 0xDEADBEE0 gives 15.
  const Case cases[] = {
      {25, 1, "0x00000019", "Hardy", false},
      {24, 1, "0x00000018", "Quirky", false},
      {0, 7, "0x00000000", "Hardy", true},  // PID 0 with an OT still decodes
      {0x80000000u, 0x80000007u, "0x80000000", "Careful", true},
      {0xDEADBEEFu, 0xDEADBEE0u, "0xDEADBEEF", "Lax", false},
      {0xABCD1234u, 0x1234ABCDu, "0xABCD1234", "Lonely", true},
  };
  for (const Case& c : cases) {
    Gen3Mon g;
    g.pid = c.pid;
    g.otId = c.ot;
    const auto m = decodeGen3Record(testing::gen3Record(g));
    ASSERT_TRUE(m.has_value()) << c.label;
    EXPECT_EQ(m->personalityLabel, c.label);
    EXPECT_EQ(m->nature, c.nature) << c.label;
    EXPECT_EQ(m->isShiny, c.shiny) << c.label;
    EXPECT_EQ(m->isShiny, isGen3Shiny(c.pid, c.ot));
  }
}

TEST(Gen3Records, EmptyPositions) {
  // Each of three conditions alone makes a position empty: pid and OT id both 0, flags without bit
  // 0x02, or species index 0. A pid of 0 with a nonzero OT id is not enough, as the test above
  // shows.
  Gen3Mon zeroIds;
  zeroIds.pid = 0;
  zeroIds.otId = 0;
  Gen3Mon noFlag;
  noFlag.flags = 0;
  Gen3Mon noSpecies;
  noSpecies.species = 0;
  for (const Gen3Mon& g : {zeroIds, noFlag, noSpecies}) EXPECT_FALSE(decodeGen3Record(testing::gen3Record(g)));
  auto short79 = testing::gen3Record(Gen3Mon{});
  // A box record is 80 bytes long and a party record 100, so one missing byte already means no
  // value.
  short79.pop_back();
  EXPECT_FALSE(decodeGen3Record(short79));
  EXPECT_FALSE(decodeGen3PartyRecord(testing::gen3Record(Gen3Mon{}), 1));  // 80 bytes is no party record
}

TEST(Gen3Records, DamagedAndUnusualRecordsAreShownFlagged) {
  struct Case {
    const char* what;
    Gen3Mon mon;
    int species;
    bool checksumValid, badEgg, egg;
    const char* nickname;
    const char* displayName;
  };
  Gen3Mon broken;
  // A failed checksum sets isBadEgg but keeps the decoded values. That is why the loop below
  // expects 500 experience points in every case, this one included.
  broken.breakChecksum = true;
  Gen3Mon badFlag;
  // Bit 0 marks a bad egg, bit 1 a present species and bit 2 an egg. 0x03 and 0x06 both keep bit
  // 1, or the record would count as empty.
  badFlag.flags = 0x03;
  Gen3Mon eggFlag;
  eggFlag.flags = 0x06;
  Gen3Mon eggIv;
  // The egg bit in the IV word is enough by itself, without the egg flag.
  eggIv.ivWord = 1u << 30;
  Gen3Mon noIndex;  // no species behind this index
  noIndex.species = 260;
  Gen3Mon hoenn;
  // Stored indices and species numbers part above 251: index 277 is species 252. Index 260 has no
  // counterpart, so its number is kept and the record is flagged as a bad egg.
  hoenn.species = 277;
  Gen3Mon spaces;
  // A blank nickname stays "Unknown", while displayName falls back to the species number.
  spaces.rawNickname = std::vector<uint8_t>(10, 0x00);
  Gen3Mon full;
  // Ten letters leave no room for a 0xFF terminator, so decoding has to stop at the end of the
  // field.
  full.rawNickname = std::vector<uint8_t>(10, 0xBB);
  const Case cases[] = {
      {"checksum", broken, 25, false, true, false, "PIKACHU", "PIKACHU"},
      {"bad-egg flag", badFlag, 25, true, true, false, "PIKACHU", "PIKACHU"},
      {"egg flag", eggFlag, 25, true, false, true, "Egg", "Egg"},
      {"egg bit", eggIv, 25, true, false, true, "Egg", "Egg"},
      {"index 260", noIndex, 260, true, true, false, "PIKACHU", "PIKACHU"},
      {"index 277", hoenn, 252, true, false, false, "PIKACHU", "PIKACHU"},
      {"blank nickname", spaces, 25, true, false, false, "Unknown", "Species #25"},
      {"ten letters", full, 25, true, false, false, "AAAAAAAAAA", "AAAAAAAAAA"},
  };
  for (const Case& c : cases) {
    const auto m = decodeGen3Record(testing::gen3Record(c.mon));
    ASSERT_TRUE(m.has_value()) << c.what;
    EXPECT_EQ(m->speciesId, c.species) << c.what;
    EXPECT_EQ(m->checksumValid, c.checksumValid) << c.what;
    EXPECT_EQ(m->isBadEgg, c.badEgg) << c.what;
    EXPECT_EQ(m->isEgg, c.egg) << c.what;
    EXPECT_EQ(m->nickname, c.nickname) << c.what;
    EXPECT_EQ(m->displayName, c.displayName) << c.what;
    EXPECT_EQ(m->experience, 500u) << c.what;
  }
}

TEST(Gen3Records, PartyRecordBattleFields) {
  Gen3Mon g;
  g.status = 0x40;
  g.level = 37;
  g.hp = 90;
  g.maxHp = 101;
  g.attack = 55;
  g.spDefense = 66;
  const auto m = decodeGen3PartyRecord(testing::gen3PartyRecord(g), 3);
  ASSERT_TRUE(m && m->battle);
  EXPECT_EQ(m->slotId, 3);
  // -1 marks a party member, which belongs to no box.
  EXPECT_EQ(m->boxIndex, -1);
  EXPECT_EQ(m->battle->status, 0x40);
  EXPECT_EQ(m->battle->level, 37);
  EXPECT_EQ(m->battle->currentHp, 90);
  EXPECT_EQ(m->battle->maxHp, 101);
  EXPECT_EQ(m->battle->attack, 55);
  EXPECT_EQ(m->battle->spDefense, 66);
  // The status word is 32 bits wide and stays unsigned, whatever its high bits hold.
  g.status = 0xC0000040;
  SaveSummary summary;
  summary.party.push_back(*decodeGen3PartyRecord(testing::gen3PartyRecord(g), 1));
  // 0xC0000040 is 3221225536; through a signed 32-bit type it would be written as -1073741760.
  EXPECT_NE(toJson(summary).find("\"status\":3221225536"), std::string::npos);
}

// Offsets in section 1 of the count and the first record, for each place. The places overlap: a
// sixth record counted from 0x38 spans 0x22C to 0x28F, across the count at 0x234. The cases below
// write at most two records there, so neither place damages the other.
constexpr size_t kRse = 0x234, kRseData = 0x238, kFrlg = 0x34, kFrlgData = 0x38;

// Party choice between the two places the games keep it.
TEST(Gen3Records, PartyCandidates) {
  Gen3Mon good;
  Gen3Mon garbage;  // decodes, but neither checksum-valid nor plausible
  garbage.breakChecksum = true;
  garbage.level = 0;
  Gen3Mon empty;
  empty.pid = empty.otId = 0;
  Gen3Mon other = good;
  other.species = 1;

  struct Place {
    std::vector<Gen3Mon> mons;
    // A count given apart from the records lets a case claim more creatures than it stores, or
    // more than the six a party can hold.
    int count;  // -1 = mons.size()
  };
  struct Case {
    const char* what;
    Place rse, frlg;
    const char* game;
    std::vector<int> species;  // party read
  };
  // A place fails when its count exceeds six or a counted record is empty. If both are readable,
  // the higher score wins, then the smaller party, then the exact game name. A readable party of 0
  // ties with one garbage record and wins by being smaller.
  const Case cases[] = {
      {"only RSE decodes", {{good, good}, -1}, {{good, empty}, 2}, "Pokemon Emerald", {25, 25}},
      {"only FRLG decodes", {{}, 7}, {{other}, -1}, "Pokemon Ruby", {1}},
      {"higher score wins", {{garbage, garbage}, -1}, {{other}, -1}, "Pokemon Emerald", {1}},
      {"tie: fewer creatures win", {{}, 0}, {{garbage}, -1}, "Pokemon Emerald", {}},
      {"tie: FireRed picks FRLG", {{good}, -1}, {{other}, -1}, "Pokemon FireRed", {1}},
      {"tie: LeafGreen picks FRLG", {{good}, -1}, {{other}, -1}, "Pokemon LeafGreen", {1}},
      {"tie: others pick RSE", {{good}, -1}, {{other}, -1}, "Unknown Gen 3 title", {25}},
      {"tie: letter case matters", {{good}, -1}, {{other}, -1}, "pokemon firered", {25}},
      {"third record empty fails", {{good, good, empty}, 3}, {{other}, -1}, "Pokemon Emerald", {1}},
      {"both fail", {{good, empty}, 2}, {{}, 9}, "Pokemon Emerald", {}},
  };
  for (const Case& c : cases) {
    testing::Gen3Sections s;
    s.party(kRse, kRseData, c.rse.mons, c.rse.count);
    s.party(kFrlg, kFrlgData, c.frlg.mons, c.frlg.count);
    const auto party = chooseGen3Party(Bytes(s.data[1]), c.game);
    std::vector<int> species;
    for (const auto& m : party) species.push_back(m.speciesId);
    EXPECT_EQ(species, c.species) << c.what;
  }
}

TEST(Gen3Records, PartyPlacesMustFitTheData) {
  testing::Gen3Sections s;
  s.party(kFrlg, kFrlgData, {Gen3Mon{}});
  const Bytes data(s.data[1]);
  EXPECT_TRUE(readGen3PartyAt(data, kFrlg, kFrlgData));
  // The size check reserves six 100-byte records whatever the count says, so 599 bytes are refused
  // although a single creature is stored.
  EXPECT_FALSE(readGen3PartyAt(data.first(kFrlgData + 599), kFrlg, kFrlgData));  // six records must fit
  EXPECT_FALSE(readGen3PartyAt(data.first(kFrlg), kFrlg, kFrlgData));
  // Twenty bytes reach neither count, which gives an empty party and not an error.
  EXPECT_EQ(chooseGen3Party(data.first(20), "Pokemon FireRed").size(), 0u);
}

TEST(Gen3Records, PcBoxes) {
  testing::Gen3Sections s;
  s.pcByte(0, 13);
  s.boxMon(0, 0, Gen3Mon{});
  Gen3Mon last;
  last.species = 1;
  // This is the last slot of the last box, at offset 4 + (13 * 30 + 29) * 80 = 33524 of the joined
  // buffer, inside section 13.
  s.boxMon(13, 29, last);
  s.boxName(0, "FAVS");
  // "Unknown" is also what the text decoder returns for a blank name, so a box really called that
  // gets its default name too.
  s.boxName(2, "Unknown");
  // Names take nine bytes each from 0x8344, and 14 of them end at 0x83C2, where one wallpaper byte
  // per box begins. A name that starts with 0xFF is blank and gives "Box 4".
  s.pcBytes(0x8344 + 9 * 3, std::vector<uint8_t>(9, 0xFF));
  s.pcByte(0x83C2 + 5, 200);
  std::vector<uint8_t> pc;
  // The PC buffer is sections 5 to 13 joined in id order: eight times 3,968 bytes plus 2,000 from
  // the last, 33,744 in all. Taking more of section 13 would shift nothing but would break the
  // expected size.
  for (int id = 5; id <= 13; ++id) pc.insert(pc.end(), s.data[id].begin(), s.data[id].begin() + (id == 13 ? 2000 : 3968));
  ASSERT_EQ(pc.size(), kGen3PcBufferSize);
  const SaveStorage st = readGen3Boxes(pc);
  EXPECT_EQ(st.currentBoxIndex, 13);
  ASSERT_EQ(st.boxes.size(), 14u);
  EXPECT_EQ(st.boxes[0].name, "FAVS");
  EXPECT_EQ(st.boxes[1].name, "Box 2");  // all zero bytes: spaces, trimmed to nothing
  EXPECT_EQ(st.boxes[2].name, "Box 3");
  EXPECT_EQ(st.boxes[3].name, "Box 4");
  EXPECT_EQ(st.boxes[5].wallpaperId, 200);
  for (const SaveBox& b : st.boxes) ASSERT_EQ(b.pokemon.size(), 30u);
  ASSERT_TRUE(st.boxes[0].pokemon[0]);
  EXPECT_EQ(st.boxes[0].pokemon[0]->slotId, 1);
  ASSERT_TRUE(st.boxes[13].pokemon[29]);
  EXPECT_EQ(st.boxes[13].pokemon[29]->speciesId, 1);
  EXPECT_EQ(st.boxes[13].pokemon[29]->slotId, 30);
  EXPECT_EQ(st.boxes[13].pokemon[29]->boxIndex, 13);
  EXPECT_FALSE(st.boxes[0].pokemon[1]);

  // Box indices end at 13, so 14 falls back to the first box.
  pc[0] = 14;
  EXPECT_EQ(readGen3Boxes(pc).currentBoxIndex, 0);
}

}  // namespace
}  // namespace lumi
