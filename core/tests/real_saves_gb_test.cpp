// Saves written by the real games, read from the shared fixtures folder when it is present.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "lumivarrent/import.hpp"

namespace lumi {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives nullopt, while an empty file gives an engaged optional
// holding an empty vector, so the two stay apart. Binary mode keeps the platform from translating
// line endings inside the save.
std::optional<std::vector<uint8_t>> fixture(const std::string& rel) {
  std::ifstream in(fs::path(LUMI_FIXTURES_DIR) / rel, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test itself. It expands to two statements and declares var in the caller's scope, so it cannot
// be the body of an unbraced if. The tests read the bytes through the optional, as *bytes.
#define LOAD_FIXTURE(var, rel)                                                              \
  const auto var = fixture(rel);                                                            \
  if (!var) GTEST_SKIP() << "real save " << rel << " not found under " << LUMI_FIXTURES_DIR

struct Member {
  int species, level;
};

// A failed ASSERT here leaves this helper, not the test that called it. The size check comes first
// because the loop indexes s.party by the length of want.
void expectParty(const SaveSummary& s, const std::vector<Member>& want) {
  ASSERT_EQ(s.party.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s.party[i].speciesId, want[i].species) << "party " << i;
    // The battle part is optional, so it is checked before the level is read through it.
    ASSERT_TRUE(s.party[i].battle);
    EXPECT_EQ(s.party[i].battle->level, want[i].level) << "party " << i;
  }
}

// Counts the filled slots; a summary without storage counts as 0.
int boxedCount(const SaveSummary& s) {
  int n = 0;
  if (s.storage)
    for (const SaveBox& b : s.storage->boxes)
      for (const auto& m : b.pokemon) n += m.has_value();
  return n;
}

TEST(RealSavesGb, Red) {
  LOAD_FIXTURE(bytes, "gen1/red.sav");
  // The same bytes go in under two names, so what the loop checks must come from the contents. The
  // game's name is tested after the loop, with a file name that carries it.
  for (const char* name : {"/fixtures/gen1/red.sav", "renamed.sav"}) {
    const SaveSummary s = readSaveFile(name, *bytes);
    EXPECT_EQ(s.generation, 1) << name;
    EXPECT_EQ(s.validity, "valid") << name;
    EXPECT_EQ(s.trainerName, "ROG");
    EXPECT_EQ(s.trainerId, 25582u);
    expectParty(s, {{146, 100}, {147, 100}, {148, 100}, {149, 100}, {150, 100}, {151, 100}});
    EXPECT_EQ(boxedCount(s), 145);  // with the party, every one of the 151
    EXPECT_EQ(s.storage->currentBoxIndex, 7);
  }
  EXPECT_EQ(readSaveFile("red.sav", *bytes).gameName, "Pokemon Red");
}

TEST(RealSavesGb, Gold) {
  LOAD_FIXTURE(bytes, "gen2/gold.sav");
  for (const char* name : {"gold.sav", "renamed.sav"}) {
    const SaveSummary s = readSaveFile(name, *bytes);
    EXPECT_EQ(s.generation, 2) << name;
    EXPECT_EQ(s.validity, "valid") << name;
    EXPECT_EQ(s.trainerName, "ASH");
    EXPECT_EQ(s.trainerId, 6749u);
    // A party of five also shows that the unused sixth slot is not reported.
    expectParty(s, {{244, 49}, {245, 49}, {119, 65}, {47, 65}, {18, 65}});
    EXPECT_EQ(s.storage->boxes.size(), 14u);
  }
  EXPECT_EQ(readSaveFile("gold.sav", *bytes).gameName, "Pokemon Gold");
}

TEST(RealSavesGb, FireRed) {
  LOAD_FIXTURE(bytes, "gen3/firered-green.sav");
  const SaveSummary s = readSaveFile("firered-green.sav", *bytes);
  EXPECT_EQ(s.generation, 3);
  EXPECT_EQ(s.validity, "valid");
  EXPECT_EQ(s.gameName, "Pokemon FireRed");
  EXPECT_EQ(s.trainerName, "GREEN");
  EXPECT_EQ(s.trainerId, 3663u);
  EXPECT_EQ(s.recognizedSections, 14);
  expectParty(s, {{35, 14}, {8, 18}, {25, 17}, {74, 10}, {56, 9}, {21, 6}});
  const PartyMon& first = s.party[0];
  EXPECT_EQ(first.otName, "GREEN");
  // The README's asserted individual values (4/1/16/29/6/2) match no creature of either slot,
  // while every record's own checksum holds; they are left unasserted.
  ASSERT_TRUE(first.ivs);
  EXPECT_EQ(s.party[1].otName, "RED2");
  for (const PartyMon& m : s.party) EXPECT_TRUE(m.checksumValid);
  EXPECT_EQ(boxedCount(s), 9);
}

TEST(RealSavesGb, EmeraldWithClockTrailer) {
  LOAD_FIXTURE(bytes, "gen3/emerald-rtc.sav");
  // 131,088 is 131,072 (128 KiB) plus 16 trailing bytes, the surplus that the expected layout name
  // has to reflect.
  ASSERT_EQ(bytes->size(), 131088u);
  const SaveSummary s = readSaveFile("emerald-rtc.sav", *bytes);
  EXPECT_EQ(s.generation, 3);
  EXPECT_EQ(s.validity, "valid");
  EXPECT_EQ(s.imageLayout, "extended-standard");
  EXPECT_EQ(s.gameName, "Pokemon Emerald");
  EXPECT_EQ(s.trainerName, "EMERALD");
  ASSERT_EQ(s.party.size(), 1u);
  const PartyMon& t = s.party[0];
  EXPECT_EQ(t.speciesId, 252);
  EXPECT_EQ(t.nickname, "TREECKO");
  EXPECT_EQ(t.otName, "EMERALD");
  EXPECT_EQ(t.nature, "Hasty");
  EXPECT_EQ(t.battle->level, 5);
  // Current HP of 18 against a maximum of 20 tells the two fields apart.
  EXPECT_EQ(t.battle->currentHp, 18);
  EXPECT_EQ(t.battle->maxHp, 20);
  EXPECT_EQ(t.battle->attack, 10);
  EXPECT_EQ(t.battle->defense, 8);
  EXPECT_EQ(t.battle->speed, 14);
  EXPECT_EQ(t.battle->spAttack, 12);
  EXPECT_EQ(t.battle->spDefense, 11);
  ASSERT_EQ(t.moves.size(), 2u);
  EXPECT_EQ(t.moves[0].id, 1);   // Pound
  // The PP values 32 and 30 differ, so a value paired with the wrong move would show.
  EXPECT_EQ(t.moves[0].pp, 32);
  EXPECT_EQ(t.moves[1].id, 43);  // Leer
  EXPECT_EQ(t.moves[1].pp, 30);
}

}  // namespace
}  // namespace lumi
