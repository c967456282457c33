// Real DS and 3DS saves and real creature records, read from the shared fixtures folder; each
// test skips with a message when its file is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"
#include "lumivarrent/numfmt.hpp"
#include "saves/record_codec.hpp"
#include "writers/ds_writers.hpp"

namespace lumi {
namespace {

std::string fixturePath(const std::string& rel) { return std::string(LUMI_FIXTURES_DIR) + "/" + rel; }

// Gives an empty vector when the file cannot be opened. Callers take empty to mean absent, so a
// fixture of zero bytes is skipped as well.
std::vector<uint8_t> readFixture(const std::string& rel) {
  std::ifstream f(fixturePath(rel), std::ios::binary);
  if (!f) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Expands to a declaration and an if, so the variable lands in the caller's scope and the macro
// cannot be the body of an unbraced if. GTEST_SKIP returns from the enclosing function, so use it
// directly in a test body.
#define LOAD_OR_SKIP(var, rel)                                                   \
  std::vector<uint8_t> var = readFixture(rel);                                   \
  if (var.empty()) GTEST_SKIP() << "real fixture " << fixturePath(rel) << " is absent"

// Counts creatures in boxes only, party members left out. A summary without storage counts as 0.
int occupied(const SaveSummary& s) {
  int n = 0;
  if (s.storage)
    for (const auto& b : s.storage->boxes)
      for (const auto& m : b.pokemon) n += m.has_value();
  return n;
}

// What is known about one save. The species and levels lists describe the party in order, one
// entry per member in each, while boxed counts the storage apart from it.
struct SaveFacts {
  std::string file;
  int generation;
  std::string trainer;
  uint32_t trainerId;
  std::vector<int> species;
  std::vector<int> levels;
  int boxed;  // -1: not stated
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SaveFacts. Without it a failing case would be printed as raw bytes.
void PrintTo(const SaveFacts& f, std::ostream* os) { *os << f.file; }

class RealDsSave : public ::testing::TestWithParam<SaveFacts> {};

TEST_P(RealDsSave, GivesItsKnownFacts) {
  const SaveFacts& f = GetParam();
  LOAD_OR_SKIP(bytes, f.file);
  SaveSummary s = readSaveFile(fixturePath(f.file), bytes);
  EXPECT_EQ(s.generation, f.generation);
  EXPECT_EQ(s.validity, "valid") << s.status;
  EXPECT_EQ(s.trainerName, f.trainer);
  EXPECT_EQ(s.trainerId, f.trainerId);
  std::vector<int> species, levels;
  for (const auto& m : s.party) {
    species.push_back(m.speciesId);
    // A member without battle fields becomes level -1, which no row expects, so it fails the
    // comparison below without an empty optional being read.
    levels.push_back(m.battle ? m.battle->level : -1);
  }
  // Comparing whole lists checks the party's size and order along with its values.
  EXPECT_EQ(species, f.species);
  EXPECT_EQ(levels, f.levels);
  if (f.boxed >= 0) EXPECT_EQ(occupied(s), f.boxed);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealDsSave,
    ::testing::Values(
        SaveFacts{"gen4/diamond.sav", 4, "Paul", 58121, {466, 229, 389, 107, 260, 373},
                  {100, 100, 100, 100, 100, 100}, 372},
        SaveFacts{"gen4/soulsilver.sav", 4, "Elijah", 8714, {493, 487, 483, 484, 491, 485},
                  {100, 100, 100, 100, 100, 100}, 533},
        SaveFacts{"gen5/black.sav", 5, "Dii", 14568, {501, 504, 506, 504}, {6, 3, 3, 2}, -1},
        SaveFacts{"gen6/x.main", 6, "Serina", 37278, {650}, {5}, 0}),
    [](const auto& info) {
      // Turns "gen4/diamond.sav" into "diamond". GoogleTest allows only letters, digits and
      // underscores here, and each name must be unique in the suite, so two fixtures that differ
      // only in folder or extension would clash.
      std::string n = info.param.file.substr(info.param.file.find('/') + 1);
      return n.substr(0, n.find('.'));
    });

TEST(RealDsSave, BlackPartyBattleFieldsAndIvs) {
  LOAD_OR_SKIP(bytes, "gen5/black.sav");
  SaveSummary s = readSaveFile(fixturePath("gen5/black.sav"), bytes);
  // Has to stop the test on a mismatch, since the loop below indexes four members.
  ASSERT_EQ(s.party.size(), 4u);
  const int hp[4][2] = {{10, 23}, {8, 16}, {3, 16}, {5, 14}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.party[i].battle->currentHp, hp[i][0]);
    EXPECT_EQ(s.party[i].battle->maxHp, hp[i][1]);
    // Symbol nicknames are text, not the placeholder.
    EXPECT_NE(s.party[i].nickname.rfind("Species #", 0), 0u) << s.party[i].nickname;
  }
  // The list below puts speed last, whereas StatBlock itself keeps speed ahead of the two special
  // stats. Naming the fields keeps the two orders from being mixed up.
  const StatBlock& iv = *s.party[0].ivs;
  EXPECT_EQ((std::vector<int>{iv.hp, iv.attack, iv.defense, iv.spAttack, iv.spDefense, iv.speed}),
            (std::vector<int>{12, 25, 15, 7, 22, 20}));
  ASSERT_TRUE(s.storage);
  EXPECT_EQ(s.storage->boxes.size(), 24u);
  EXPECT_EQ(s.storage->boxes[0].name, "BOX 1");
}

TEST(RealDsSave, Gen4DefaultBoxNamesReadWithTheirSpace) {
  for (const char* file : {"gen4/diamond.sav", "gen4/soulsilver.sav"}) {
    std::vector<uint8_t> bytes = readFixture(file);
    if (bytes.empty()) GTEST_SKIP() << "real fixture " << fixturePath(file) << " is absent";
    SaveSummary s = readSaveFile(fixturePath(file), bytes);
    ASSERT_TRUE(s.storage) << file;
    ASSERT_EQ(s.storage->boxes.size(), 18u);
    // A question mark in a box name is taken as a character that was not read, so a default name
    // with its space must contain none.
    for (const auto& b : s.storage->boxes) EXPECT_EQ(b.name.find('?'), std::string::npos) << file << ": " << b.name;
  }
}

TEST(RealDsSave, DiamondJapaneseNamesAreRead) {
  LOAD_OR_SKIP(bytes, "gen4/diamond.sav");
  SaveSummary s = readSaveFile(fixturePath("gen4/diamond.sav"), bytes);
  ASSERT_TRUE(s.storage);
  // Both indexes count from zero: this is the fifth box and its twentieth slot.
  const auto& arceus = s.storage->boxes[4].pokemon[19];
  ASSERT_TRUE(arceus);
  EXPECT_EQ(arceus->speciesId, 493);
  EXPECT_EQ(arceus->nickname, "アルセウス");
  EXPECT_EQ(arceus->otName, "えいがかん");
  for (const auto& b : s.storage->boxes)
    for (const auto& m : b.pokemon)
      if (m) {
        // rfind with position 0 tests only the start of the text. It gives 0 when the nickname
        // begins with the placeholder and npos otherwise.
        EXPECT_NE(m->nickname.rfind("Species #", 0), 0u) << b.index << "/" << m->slotId;
        EXPECT_NE(m->otName, "—") << b.index << "/" << m->slotId;
      }
}

// The newer box copy (at 0xC100, counter 524) damaged by one byte: the older intact copy is read.
TEST(RealDsSave, DiamondDamagedNewerBoxCopyLosesNoCreature) {
  LOAD_OR_SKIP(bytes, "gen4/diamond.sav");
  // XOR with 0xFF changes the byte whatever it held, so the damage is certain. The offset comes to
  // 0xC134.
  bytes[0xC100 + 4 + 0x30] ^= 0xFF;  // inside box 1, slot 1
  SaveSummary s = readSaveFile(fixturePath("gen4/diamond.sav"), bytes);
  // The same count as in the facts of the undamaged file above, so falling back to the older copy
  // costs nothing.
  EXPECT_EQ(occupied(s), 372);
  ASSERT_TRUE(s.storage && s.storage->boxes[0].pokemon[0]);
  EXPECT_EQ(s.storage->boxes[0].pokemon[0]->speciesId, 399);
}

TEST(RealDsSave, SunMoonMainIsReadAsGeneration7) {
  LOAD_OR_SKIP(bytes, "gen7/sun-moon.main");
  SaveSummary s = readSaveFile(fixturePath("gen7/sun-moon.main"), bytes);
  EXPECT_EQ(s.generation, 7);
  // The file name contains both "sun" and "moon", and the expected answer is the first of them.
  EXPECT_EQ(s.gameName, "Pokemon Sun");
  EXPECT_EQ(s.validity, "valid") << s.status;
  EXPECT_NE(s.trainerName, "Unknown");
  ASSERT_EQ(s.party.size(), 1u);
  EXPECT_EQ(s.party[0].speciesId, 801);  // Magearna alone, not box creatures from a scan
  EXPECT_EQ(occupied(s), 841);
  int slot2 = 0, hidden = 0, eggs = 0;
  for (const auto& b : s.storage->boxes)
    for (const auto& m : b.pokemon)
      if (m) {
        // Each comparison adds 0 or 1. With 54 creatures in slot 2 and only 7 hidden abilities, at
        // least 47 have slot 2 without being hidden, so the slot number alone must not set the
        // flag.
        slot2 += m->abilitySlot == 2;
        hidden += m->isHiddenAbility;
        eggs += m->isEgg;  // Minior's form bits must not read as an egg flag
      }
  EXPECT_EQ(slot2, 54);
  EXPECT_EQ(hidden, 7);
  EXPECT_EQ(eggs, 0);
}

// Truncated, padded and bit-flipped copies of every DS/3DS image, real or written, give a
// summary, both through the import entry and handed straight to their reader.
TEST(DsRobustness, MutatedCopiesNeverCrash) {
  // Real fixtures that are absent are left out of this list without a skip, because the written
  // images below still give the test something to work on.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
  for (const char* f : {"gen4/diamond.sav", "gen4/soulsilver.sav", "gen5/black.sav", "gen6/x.main", "gen7/sun-moon.main"})
    if (auto b = readFixture(f); !b.empty()) images.emplace_back(f, std::move(b));
  {
    dstest::Gen4Writer w("hgss");
    w.setParty({dstest::makeRecord(kGen4Record, dstest::mon(kGen4Record, 1), true)});
    images.emplace_back("hgss.sav", w.img);
    dstest::Gen5Writer g5;
    g5.markVariant("b2w2");
    images.emplace_back("b2w2.sav", g5.img);
    dstest::Gen6Writer g6(true);
    g6.setParty({dstest::makeRecord(kGen6Record, dstest::mon(kGen6Record, 1), true)});
    images.emplace_back("oras.main", g6.img);
    dstest::Gen7Writer g7(true);
    g7.setBox(0, 0, dstest::makeRecord(kGen7Record, dstest::mon(kGen7Record, 1), false));
    images.emplace_back("usum.main", g7.img);
  }
  using Reader = SaveSummary (*)(std::string_view, Bytes);
  for (const auto& [name, img] : images) {
    std::vector<std::vector<uint8_t>> copies;
    // Empty, too short for any header, half, and one byte short. Each n must stay within the
    // image, or the end iterator would run past it.
    for (size_t n : {size_t{0}, size_t{7}, img.size() / 2, img.size() - 1}) copies.emplace_back(img.begin(), img.begin() + n);
    std::vector<uint8_t> padded = img;
    // 4099 is 4096 + 3, so the padded copy matches neither a known size nor an even boundary.
    padded.resize(img.size() + 4099, 0xFF);
    copies.push_back(padded);
    std::vector<uint8_t> flipped = img;
    // Flips one bit in every 331st byte. As 331 is odd, the bit moves along each time: offset 0
    // flips bit 0, 331 flips bit 3, 662 flips bit 6, and all eight positions get their turn.
    for (size_t i = 0; i < flipped.size(); i += 331) flipped[i] ^= static_cast<uint8_t>(1u << (i % 8));
    copies.push_back(flipped);
    // Chosen from the untouched image, so the reader also meets copies whose size the import entry
    // would send elsewhere. Generations 4 and 5 share 524288 bytes and are told apart by name. Of
    // the rest, generation 6 has the sizes below 440000 and also 483328, which lies above that
    // limit and needs its own test.
    Reader own = img.size() == 524288 ? (name.find("gen5") != std::string::npos || name == "b2w2.sav" ? &readGen5Save : &readGen4Save)
                 : img.size() < 440000 || img.size() == 483328 ? &readGen6Save : &readGen7Save;
    for (const auto& c : copies) {
      SaveSummary a = readSaveFile(name, c);
      EXPECT_FALSE(a.validity.empty()) << name << " " << c.size();
      SaveSummary b = own(name, c);
      // A reader called directly reports exactly the length it was handed, even when that length
      // is wrong for its format.
      EXPECT_EQ(b.fileSize, c.size()) << name;
      EXPECT_LE(b.party.size(), 6u) << name;
    }
  }
}

// ---- records ----

struct RecordPair {
  // Two file names below records/, the second holding the same creature decrypted and with its
  // blocks in order. The format is only pointed to, not owned.
  std::string encrypted, plain;
  const RecordFormat* fmt;
};

void PrintTo(const RecordPair& p, std::ostream* os) { *os << p.encrypted; }

class RealRecordPair : public ::testing::TestWithParam<RecordPair> {};

TEST_P(RealRecordPair, DecryptsToItsTwin) {
  const RecordPair& p = GetParam();
  LOAD_OR_SKIP(enc, "records/" + p.encrypted);
  LOAD_OR_SKIP(plain, "records/" + p.plain);
  std::vector<uint8_t> dec = decryptRecord(enc, *p.fmt, true);
  // The key is the first four bytes, lowest first: 78 56 34 12 gives 0x12345678. The top byte is
  // widened to unsigned before the shift, because shifting a value of 0x80 or more by 24 would not
  // fit a signed int.
  uint32_t key = enc[0] | (enc[1] << 8) | (enc[2] << 16) | (uint32_t(enc[3]) << 24);
  // The sum is taken while the blocks are still shuffled, whereas the plain records further down
  // are summed in their final order. Both must equal bytes 6 and 7, so the checksum cannot depend
  // on the order of the blocks.
  EXPECT_EQ(recordChecksum(dec, *p.fmt), uint16_t(enc[6] | (enc[7] << 8)));
  // Compares every byte and the length, so an error in decryption or in block order shows even in
  // fields that no reader uses.
  EXPECT_EQ(unshuffleBlocks(dec, key, p.fmt->blockSize), plain);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealRecordPair,
    ::testing::Values(RecordPair{"gen6-encrypted.ek6", "gen6-decrypted.pk6", &kGen6Record},
                      RecordPair{"gen7-encrypted.ek7", "gen7-decrypted.pk7", &kGen7Record},
                      RecordPair{"gen8-encrypted.ek8", "gen8-decrypted.pk8", &kSwitch328Record},
                      RecordPair{"gen8-arceus-encrypted.ea8", "gen8-arceus-decrypted.pa8", &kSwitch360Record},
                      RecordPair{"gen9-encrypted.ek9", "gen9-decrypted.pk9", &kSwitch328Record}),
    [](const auto& info) {
      std::string n = info.param.plain;
      // Maps "gen6-decrypted.pk6" to "gen6_decrypted_pk6". The cast matters because isalnum is
      // undefined for negative char values.
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// What is known about one record. A fact may be left unstated, and each field has its own mark for
// that: an empty optional, text or list, 0 for the ability slot and -1 for friendship. Species,
// shininess and nickname are checked for every row.
struct RecordFacts {
  std::string file;
  const RecordFormat* fmt;
  bool encrypted;
  int species;
  // Optional because 0 is a real value here: the Gastly row states an experience of 0 and wants it
  // checked.
  std::optional<uint32_t> personality;
  std::optional<uint32_t> experience;
  std::string nature;
  int abilitySlot;
  std::vector<int> moves, pp;
  std::vector<int> ivs;  // hp, atk, def, spa, spd, spe
  int friendship;        // -1: not checked
  bool shiny;
  // For ot, empty means unchecked, and "*" asks only for the shape of the name, not its letters.
  std::string nickname, ot;
};

void PrintTo(const RecordFacts& f, std::ostream* os) { *os << f.file; }

class RealRecord : public ::testing::TestWithParam<RecordFacts> {};

TEST_P(RealRecord, DecodesToItsKnownFacts) {
  const RecordFacts& f = GetParam();
  LOAD_OR_SKIP(bytes, "records/" + f.file);
  std::optional<SaveMon> m;
  // An enciphered file takes the whole route of a box slot, with decryption and unshuffling. A
  // plain one would be garbled by that, so its fields are read directly.
  if (f.encrypted) {
    m = decodeBoxRecord(bytes, *f.fmt, 1, 0);
  } else {
    // A plain record file: its checksum holds and its fields read directly.
    EXPECT_EQ(recordChecksum(bytes, *f.fmt), uint16_t(bytes[6] | (bytes[7] << 8)));
    m = readRecordFields(bytes, *f.fmt, 1, 0);
  }
  // Everything below dereferences m, so a record taken for an empty slot has to end the test here.
  ASSERT_TRUE(m);
  EXPECT_EQ(m->speciesId, f.species);
  if (f.personality) EXPECT_EQ(m->personality, *f.personality);
  if (f.experience) EXPECT_EQ(m->experience, *f.experience);
  if (!f.nature.empty()) EXPECT_EQ(m->nature, f.nature);
  if (f.abilitySlot) EXPECT_EQ(m->abilitySlot, f.abilitySlot);
  std::vector<int> moves, pp;
  // Only filled move slots are listed: Gastly knows two moves, and its expected lists have two
  // entries, not four.
  for (const auto& mv : m->moves) {
    moves.push_back(mv.id);
    pp.push_back(mv.pp);
  }
  if (!f.moves.empty()) EXPECT_EQ(moves, f.moves);
  if (!f.pp.empty()) EXPECT_EQ(pp, f.pp);
  if (!f.ivs.empty()) {
    const StatBlock& iv = *m->ivs;
    // Same order as the row's list, with speed at the end.
    EXPECT_EQ((std::vector<int>{iv.hp, iv.attack, iv.defense, iv.spAttack, iv.spDefense, iv.speed}), f.ivs);
  }
  if (f.friendship >= 0) EXPECT_EQ(m->friendship, f.friendship);
  EXPECT_EQ(m->isShiny, f.shiny);
  EXPECT_FALSE(m->isEgg);
  EXPECT_EQ(m->nickname, f.nickname);
  if (f.ot == "*") {
    // These records carry a five-letter trainer name; the handler's field is read elsewhere.
    EXPECT_EQ(m->otName.size(), 5u) << m->otName;
    for (char c : m->otName) EXPECT_TRUE(isalpha(static_cast<unsigned char>(c))) << m->otName;
  } else if (!f.ot.empty()) {
    EXPECT_EQ(m->otName, f.ot);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealRecord,
    ::testing::Values(
        RecordFacts{"gen4-riolu-party.pk4", &kGen4Record, false, 447, {}, {}, "", 0, {}, {}, {}, -1, false, "RIOLU", ""},
        RecordFacts{"gen5-612-shiny-Haxorus-A1AC5BB800F7.pk5", &kGen5Record, false, 612, 0x5BB800F7, {}, "", 0,
                    {}, {}, {}, -1, true, "Haxorus", ""},
        RecordFacts{"gen5-546-Jersey-C31DDBEA71D8.pk5", &kGen5Record, false, 546, 0xDBEA71D8, {}, "", 0,
                    {}, {}, {}, -1, false, "Jersey", ""},
        RecordFacts{"gen6-encrypted.ek6", &kGen6Record, true, 597, 0xC674E645, 9261, "Bold", 2,
                    {174, 232, 42, 360}, {10, 35, 20, 4}, {3, 12, 12, 21, 20, 20}, 70, false, "Ferroseed", "*"},
        RecordFacts{"gen7-encrypted.ek7", &kGen7Record, true, 92, 0xCEAA0F7A, 0, "Bold", 1,
                    {95, 122}, {20, 30}, {26, 19, 10, 25, 17, 26}, 138, false, "Gastly", "*"},
        RecordFacts{"gen8-encrypted.ek8", &kSwitch328Record, true, 710, 0x69352800, 2744, "Lonely", 2,
                    {310, 425, 109, 75}, {15, 30, 10, 25}, {17, 4, 13, 29, 20, 28}, 50, false, "Pumpkaboo", "*"},
        RecordFacts{"gen8-arceus-encrypted.ea8", &kSwitch360Record, true, 41, 0xA4C657F0, 4096, "Naive", 1,
                    {16, 95, 44}, {25, 20, 18}, {7, 25, 26, 25, 10, 25}, -1, false, "Zubat", "*"},
        RecordFacts{"gen9-encrypted.ek9", &kSwitch328Record, true, 133, 0xAAD73457, 1728, "Mild", 1,
                    {33, 39, 28, 98}, {35, 30, 15, 30}, {31, 8, 11, 14, 11, 26}, 50, false, "Eevee", "*"}),
    [](const auto& info) {
      // Drops the extension, then turns the remaining dashes into underscores. Two rows that
      // differ only in extension would therefore get the same name.
      std::string n = info.param.file.substr(0, info.param.file.find('.'));
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(RealRecord, Gen5FrenchTrainerNameKeepsItsAccents) {
  LOAD_OR_SKIP(bytes, "records/gen5-546-Jersey-C31DDBEA71D8.pk5");
  // The .pk5 file is already plain, so it goes straight to the field reader.
  SaveMon m = readRecordFields(bytes, kGen5Record, 1, 0);
  bool nonAscii = false;
  // Accented letters are the bytes from 0x80 up in UTF-8. The loop variable must be unsigned,
  // since a signed char never reaches 0x80 and the flag would stay false.
  for (unsigned char c : m.otName) nonAscii |= c >= 0x80;
  EXPECT_TRUE(nonAscii) << m.otName;
  EXPECT_EQ(m.otName.find('?'), std::string::npos) << m.otName;
}

// Only a record stored with its party part has the bytes read here. No exact values are stated, so
// the test checks ranges, and current HP may be 0 for a fainted creature.
TEST(RealRecord, Gen4RioluPartyTailReads) {
  LOAD_OR_SKIP(bytes, "records/gen4-riolu-party.pk4");
  BattleFields b = readBattleFields(bytes, kGen4Record);
  EXPECT_GE(b.level, 1);
  EXPECT_LE(b.level, 100);
  EXPECT_GT(b.maxHp, 0);
  EXPECT_LE(b.currentHp, b.maxHp);
}

// The summary with its name taken out: what must not change when only the file's name does.
std::string withoutName(SaveSummary s) {
  // Must run before gameName is cleared: an empty name is found at position 0 and erases nothing,
  // which would leave the old name in the status. Only the first occurrence is taken out. The
  // summary is passed by value, so the caller's copy keeps its names.
  if (size_t at = s.status.find(s.gameName); at != std::string::npos) s.status.erase(at, s.gameName.size());
  s.fileName.clear();
  s.gameName.clear();
  return toJson(s);
}

// Every real save copied under names as players write them (and under its own name): each copy
// gets the game its name says and, apart from the name, the summary of the original.
TEST(RealSaveNames, CopiesUnderPlayersNamesGetTheirGame) {
  struct Name { const char* file; const char* game; };
  struct Case { const char* fixture; std::vector<Name> names; };
  // Separators between words do not matter, and a name without a game gives the pair, as
  // "my-save.sav" does. A 2 counts only as a number of its own: "black2__200920251452.sav" is
  // Black 2, but in "black__200920251452.sav" the 2 merely begins a longer run of digits, so that
  // is Black.
  const Case cases[] = {
      {"gen1/red.sav", {{"red.sav", "Pokemon Red"}, {"pokemon-red.sav", "Pokemon Red"},
                        {"Pokemon_Blue.sav", "Pokemon Blue"}, {"poke.mon.yellow.sav", "Pokemon Yellow"}}},
      {"gen2/gold.sav", {{"gold.sav", "Pokemon Gold"}, {"pokemon_gold.sav", "Pokemon Gold"},
                         {"Pokemon-Silver.sav", "Pokemon Silver"}}},
      {"gen3/firered-green.sav", {{"firered-green.sav", "Pokemon FireRed"}, {"fire-red.sav", "Pokemon FireRed"},
                                  {"leaf_green.sav", "Pokemon LeafGreen"}, {"Pokemon.Fire.Red.sav", "Pokemon FireRed"},
                                  {"leaf - green.sav", "Pokemon LeafGreen"}}},
      {"gen3/emerald-rtc.sav", {{"emerald-rtc.sav", "Pokemon Emerald"}, {"Pokemon_Emerald.sav", "Pokemon Emerald"}}},
      {"gen4/diamond.sav", {{"diamond.sav", "Pokemon Diamond"}, {"pokemon_pearl.sav", "Pokemon Pearl"},
                            {"Pokemon-Diamond.sav", "Pokemon Diamond"}, {"my-save.sav", "Pokemon Diamond/Pearl"}}},
      {"gen4/soulsilver.sav", {{"soulsilver.sav", "Pokemon SoulSilver"}, {"soul-silver.sav", "Pokemon SoulSilver"},
                               {"Heart_Gold.sav", "Pokemon HeartGold"}, {"pokemon.soul.silver.sav", "Pokemon SoulSilver"},
                               {"backup.sav", "Pokemon HeartGold/SoulSilver"}}},
      {"gen5/black.sav", {{"black.sav", "Pokemon Black"}, {"white-2-snivy-get.sav", "Pokemon White 2"},
                          {"pokemon_white_2.sav", "Pokemon White 2"}, {"Pokemon.Black-2.sav", "Pokemon Black 2"},
                          {"pokemon_black.sav", "Pokemon Black"},
                          {"Pokemon - White Version 2 (USA, Europe) (NDSi Enhanced).sav", "Pokemon White 2"},
                          {"Pokemon - Black Version 2 (USA, Europe).sav", "Pokemon Black 2"},
                          {"Pokemon - Black Version (USA, Europe) (NDSi Enhanced).sav", "Pokemon Black"},
                          {"black__200920251452.sav", "Pokemon Black"}, {"Pokemon Black 20230501.sav", "Pokemon Black"},
                          {"white_2023-05-01.sav", "Pokemon White"}, {"black2__200920251452.sav", "Pokemon Black 2"},
                          {"Pokemon White 2 20230501.sav", "Pokemon White 2"}}},
      {"gen6/x.main", {{"x.main", "Pokemon X/Y"}, {"pokemon_y.main", "Pokemon X/Y"},
                       {"omega-ruby.main", "Pokemon Omega Ruby"}}},
      {"gen7/sun-moon.main", {{"sun-moon.main", "Pokemon Sun"}, {"ultra-sun__011020252224", "Pokemon Ultra Sun"},
                              {"ultra-moon__011020252224", "Pokemon Ultra Moon"}, {"Ultra_Sun.main", "Pokemon Ultra Sun"},
                              {"Ultra.Moon.main", "Pokemon Ultra Moon"}}},
  };
  namespace fs = std::filesystem;
  // The readers of generations 6 and 7 read folder names too: the copies are read by their path
  // below the machine's temp folder, whose own name is no part of a case.
  const fs::path tmp = fs::temp_directory_path();
  // The process id keeps test runs at the same time from writing into each other's folder.
  const fs::path rel = "lumivarrent-names-" + std::to_string(::getpid());
  fs::create_directories(tmp / rel);
  int read = 0;
  for (const Case& c : cases) {
    const std::vector<uint8_t> original = readFixture(c.fixture);
    // One missing fixture does not stop the others. The test is skipped only if none was found.
    if (original.empty()) continue;
    ++read;
    // Worked out once per fixture from the original under its own name, then compared with every
    // copy.
    const std::string want = withoutName(readSaveFile(c.fixture, original));
    for (const Name& n : c.names) {
      SCOPED_TRACE(std::string(c.fixture) + " as " + n.file);
      fs::copy_file(fixturePath(c.fixture), tmp / rel / n.file, fs::copy_options::overwrite_existing);
      std::ifstream in(tmp / rel / n.file, std::ios::binary);
      // The empty braces make a default iterator, which marks the end of the stream.
      const std::vector<uint8_t> copy{std::istreambuf_iterator<char>(in), {}};
      const SaveSummary s = readSaveFile((rel / n.file).string(), copy);
      EXPECT_EQ(s.gameName, n.game);
      EXPECT_EQ(s.fileName, n.file);
      EXPECT_EQ(withoutName(s), want);
    }
  }
  // Comes before the skip below, because GTEST_SKIP leaves the function and the folder would
  // remain.
  fs::remove_all(tmp / rel);
  if (read == 0) GTEST_SKIP() << "no real save under " << LUMI_FIXTURES_DIR;
}

// A real DS save in an emulator file, a doubled 1 MB dump or behind an Action Replay header
// (whose own title names another game) reads as the save itself, under the size of the file the
// player chose; the name still comes from the file name.
TEST(RealSaveNames, ContainersReadAsTheSaveInsideUnderTheFilesSize) {
  // The expected status texts contain "524,288", so the comma has to be set whatever an earlier
  // test left behind.
  setNumberFormat(",", ".");
  int read = 0;
  for (const char* f : {"gen4/diamond.sav", "gen4/soulsilver.sav", "gen5/black.sav"}) {
    const std::vector<uint8_t> save = readFixture(f);
    if (save.empty()) continue;
    ++read;
    std::vector<uint8_t> doubled = save;
    // Inserts from save, not from doubled itself, since a vector may not insert a range of its own
    // elements.
    doubled.insert(doubled.end(), save.begin(), save.end());
    // leftOut is the file's length less the 524,288 bytes of the save, written as the status
    // prints it. For the doubled dump that is 1,048,576 - 524,288 = 524,288.
    struct Case { const char* name; std::vector<uint8_t> file; const char* leftOut; };
    const Case cases[] = {{"pokemon_pearl.duc", dstest::withActionReplayHeader(save), "164"},
                          {"backup.duc", dstest::withActionReplayHeader(save), "164"},
                          {"pokemon_pearl.dsv", dstest::withEmulatorFooter(save), "122"},
                          {"backup 1MB.sav", doubled, "524,288"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f) + " as " + c.name);
      // The bare save is read under the container's name, so that fileName and gameName must agree
      // between the two summaries.
      SaveSummary plain = readSaveFile(c.name, save);
      SaveSummary s = readSaveFile(c.name, c.file);
      EXPECT_EQ(s.fileSize, c.file.size());
      EXPECT_EQ(s.status, plain.status + " Read the 524,288-byte DS save inside this file; " + c.leftOut +
                              " other byte(s) were left out.");
      EXPECT_NE(s.gameName, "Pokemon Platinum");
      // Size and status are meant to differ and have been checked above. Copying them over lets
      // the text comparison cover all the other fields at once.
      plain.fileSize = s.fileSize;
      plain.status = s.status;
      EXPECT_EQ(toJson(s), toJson(plain));
    }
  }
  if (read == 0) GTEST_SKIP() << "no real DS save under " << LUMI_FIXTURES_DIR;
}

// The summary text of every real save, as the page receives it, pinned by length and FNV-1a
// hash: a change that moves one byte of any reader's answer shows here (the text itself is
// derived from files that may not be copied, so only its fingerprint is kept).
TEST(RealSavesJson, EverySummaryTextIsUnchanged) {
  // The expected length and hash of one summary text. An intended change to the JSON or to a
  // reader's answer needs new values here.
  struct Pinned {
    const char* file;
    size_t length;
    uint64_t fnv1a;
  };
  const Pinned pinned[] = {
      {"gen1/red.sav", 83988, 0x68C12778CF34572FULL},
      {"gen2/gold.sav", 90924, 0xC57D0FB1AF669CDAULL},
      {"gen3/emerald-rtc.sav", 4048, 0x776D4CB0BD2C48D4ULL},
      {"gen3/firered-green.sav", 13357, 0x686FF19383E3324FULL},
      {"gen4/diamond.sav", 271886, 0x714F87FA5C571F0FULL},
      {"gen4/soulsilver.sav", 380670, 0x891776A06792E20CULL},
      {"gen5/black.sav", 8367, 0x0C59329FFBAE42F1ULL},
      {"gen6/x.main", 7596, 0xB4654E3FDA34FF26ULL},
      {"gen7/sun-moon.main", 536661, 0x55A4BB568FE787E1ULL},
  };
  int read = 0;
  for (const Pinned& p : pinned) {
    const std::vector<uint8_t> bytes = readFixture(p.file);
    if (bytes.empty()) continue;
    ++read;
    // Passes the short relative name, not the full path: some readers look at folder names too,
    // and the hash must not depend on where the fixtures lie.
    const std::string json = toJson(readSaveFile(p.file, bytes));
    uint64_t h = 0xCBF29CE484222325ULL;
    // FNV-1a takes the XOR first and then multiplies, wrapping at 64 bits. The byte must be
    // unsigned, or UTF-8 bytes from 0x80 up would be sign-extended and spoil the upper bits.
    for (unsigned char c : json) h = (h ^ c) * 0x100000001B3ULL;
    // The length is compared as well because it tells whether text was added or lost, which a
    // differing hash cannot show.
    EXPECT_EQ(json.size(), p.length) << p.file;
    EXPECT_EQ(h, p.fnv1a) << p.file;
  }
  if (read == 0) GTEST_SKIP() << "no real save under " << LUMI_FIXTURES_DIR;
}

}  // namespace
}  // namespace lumi
