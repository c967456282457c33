/*
 * Builds save images in memory with the test writers, reads them back, and compares the resulting
 * SaveSummary field by field. The tests follow the reader's own path: file name and size choose
 * the game, then the trainer, party and boxes are located. For the three container games that
 * means blocks found by key, with searches by size or content when a key gives nothing. Brilliant
 * Diamond/Shining Pearl is read at fixed offsets, or by scanning for records and grouping them by
 * their spacing. Many images put a decoy before the real data or cut a block by a byte, so block
 * order and exact sizes matter when cases are changed.
 */
#include <gtest/gtest.h>

#include "lumivarrent/import.hpp"
#include "saves/switch_readers.hpp"
#include "writers/switch_writers.hpp"

namespace lumi {
namespace {

using namespace lumi::testing;

// The personality is derived from ec, so it is repeatable and differs from it. Fields not set here
// keep the defaults of SwitchMon, and some tests rely on those, such as level 50 in PartySlots.
SwitchMon mon(uint16_t species, std::u16string nick, uint32_t ec) {
  SwitchMon m;
  m.species = species;
  m.nickname = std::move(nick);
  m.encryptionConstant = ec;
  m.personality = ec ^ 0x5A5A5A5A;
  return m;
}

// Box and slot count from 0 here, while slotId in the result counts from 1. Missing storage, a box
// past the end and an empty slot all give nullptr; a slot past the end makes at() throw. The
// pointer leads into s, so s must outlive it and not be reassigned while it is in use.
const SaveMon* at(const SaveSummary& s, int box, int slot) {
  if (!s.storage || box >= static_cast<int>(s.storage->boxes.size())) return nullptr;
  const auto& m = s.storage->boxes[box].pokemon.at(slot);
  return m ? &*m : nullptr;
}

// Joins nickname and slot number, so one comparison covers the members, their order and their
// positions: a creature alone in the third slot reads "Sq@3".
std::vector<std::string> partyNames(const SaveSummary& s) {
  std::vector<std::string> v;
  for (const auto& m : s.party) v.push_back(m.nickname + "@" + std::to_string(m.slotId));
  return v;
}

// ---- routing ----

TEST(SwitchRouting, VariantFromNameAndSize) {
  struct Case {
    uint64_t size;
    const char* name;
    // Empty when no variant fits, as for both sizes just outside the generation 8 range.
    std::optional<Gen8Variant> want;
  };
  // A telling name is taken before the size: 1,273,310 bytes means Legends: Arceus for "main" but
  // Sword/Shield for "Sword backup". Names are matched without regard to case. Without a hint from
  // either, a size inside the range falls to Sword/Shield, as 1,000,000 does.
  const Case cases[] = {
      {1273310, "main", Gen8Variant::LegendsArceus},
      {1273310, "SaveData.BIN", Gen8Variant::Bdsp},
      {1000000, "main", Gen8Variant::SwordShield},
      {973856, "main", Gen8Variant::Bdsp},          // public BDSP sizes
      {956456, "main", Gen8Variant::Bdsp},
      {1289478, "main", Gen8Variant::LegendsArceus},
      {1603249, "main", Gen8Variant::SwordShield},
      {1575705, "my bdsp.sav", Gen8Variant::Bdsp},  // name beats a Sword/Shield size
      {1273310, "Sword backup", Gen8Variant::SwordShield},
      {1000000, "my pla save", Gen8Variant::LegendsArceus},
      {1000000, "pla", Gen8Variant::SwordShield},  // " pla" wants its space
      {1000000, "pokemon_pla.bin", Gen8Variant::LegendsArceus},  // or a separator
      {1000000, "savedata.bin.bak", Gen8Variant::SwordShield},     // the whole name
      {1000000, "Pokemon Shining Pearl", Gen8Variant::Bdsp},
      {500000, "main", std::nullopt},
      {2500000, "main", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detectGen8Variant(c.size, c.name), c.want) << c.size << " " << c.name;
}

TEST(SwitchRouting, SizeRulesAndDispatch) {
  // Generation 8 covers 500,001 to 2,499,999 bytes and generation 9 covers 2,500,000 to
  // 20,000,000. The ranges meet without a gap or an overlap, so a size never fits both.
  EXPECT_FALSE(isGen8SaveSize(500000));
  EXPECT_TRUE(isGen8SaveSize(500001));
  EXPECT_TRUE(isGen8SaveSize(2499999));
  EXPECT_FALSE(isGen8SaveSize(2500000));
  EXPECT_FALSE(isGen9SaveSize(2499999));
  EXPECT_TRUE(isGen9SaveSize(2500000));
  EXPECT_TRUE(isGen9SaveSize(20000000));
  EXPECT_FALSE(isGen9SaveSize(20000001));

  // Zeros hold no container: "invalid" from the container readers; the scan of Brilliant
  // Diamond/Shining Pearl finds nothing in them and says so.
  struct Case {
    size_t size;
    const char* path;
    int generation;
    const char* game;
    const char* validity;
  };
  // The path column covers both kinds of separator. A folder called violet does not name the game,
  // a file name with Violet in it does, and Scarlet wins when both words appear. The two smaller
  // "main" files with a special size show routing by size alone.
  const Case cases[] = {
      {2500000, "C:\\saves\\main", 9, "Pokemon Scarlet/Violet", "invalid"},
      {2499999, "/saves/main", 8, "Pokemon Sword/Shield", "invalid"},
      {1048576, "main", 8, "Pokemon Sword/Shield", "invalid"},
      {3000000, "violet/main", 9, "Pokemon Scarlet/Violet", "invalid"},  // only the base name counts
      {3000000, "my Violet.bin", 9, "Pokemon Violet", "invalid"},
      {3000000, "scarlet+violet", 9, "Pokemon Scarlet", "invalid"},
      {973856, "main", 8, "Pokemon Brilliant Diamond/Shining Pearl", "warning"},
      {1289478, "main", 8, "Pokemon Legends: Arceus", "invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> zeros(c.size, 0);
    SaveSummary s = readSaveFile(c.path, zeros);
    EXPECT_EQ(s.generation, c.generation);
    EXPECT_EQ(s.gameName, c.game);
    EXPECT_EQ(s.fileSize, c.size);
    // The source reads "filename" even for a plain "main", where the size did the choosing.
    EXPECT_EQ(s.gameNameSource, "filename");
    EXPECT_TRUE(s.supportedSize);
    EXPECT_EQ(s.imageLayout, "unsupported");
    EXPECT_EQ(s.validity, c.validity);
    EXPECT_TRUE(s.party.empty());
  }
}

// ---- Sword/Shield ----

TEST(SwordShield, BoxesAtTheirSlotsPartyAndTrainer) {
  SwitchImage img;
  // The first and last slots of 32 boxes of 30 are filled, indexes 0 and 31 * 30 + 29 = 959,
  // together with one in between. A wrong stride or box count would lose or move at least one of
  // them.
  img.boxed = {{0, 0, mon(25, u"First", 0x11112222)}, {31, 29, mon(133, u"Last", 0x33334444)},
               {4, 7, mon(1, u"", 0x55556666)}};
  // These stats differ from the defaults, and from each other, so they can only come from the
  // party record's battle part.
  SwitchMon hurt = mon(6, u"Zard", 0x77778888);
  hurt.currentHp = 37;
  hurt.maxHp = 120;
  hurt.level = 61;
  img.party = {hurt, mon(9, u"Blasty", 0x9999AAAA)};
  img.targetSize = 1575632;
  img.noiseBlocks = 200;
  auto file = writeSwordShieldSave(img);
  ASSERT_EQ(file.size(), 1575632u);
  SaveSummary s = readSaveFile("/x/main", file);
  EXPECT_EQ(s.generation, 8);
  EXPECT_EQ(s.gameName, "Pokemon Sword/Shield");
  EXPECT_EQ(s.validity, "valid");
  // The counts in the status are of creatures, not of slots or boxes: two in the party and three
  // boxed.
  EXPECT_EQ(s.status, "Pokemon Sword/Shield save loaded. 2 party · 3 in boxes.");
  EXPECT_EQ(s.trainerName, "Ash");
  EXPECT_EQ(s.trainerId, 4242u);
  ASSERT_TRUE(s.storage);
  ASSERT_EQ(s.storage->boxes.size(), 32u);
  EXPECT_EQ(s.storage->boxes[31].name, "Box 32");
  EXPECT_EQ(s.storage->boxes[31].wallpaperId, 0);
  ASSERT_NE(at(s, 0, 0), nullptr);
  EXPECT_EQ(at(s, 0, 0)->nickname, "First");
  EXPECT_EQ(at(s, 0, 0)->slotId, 1);
  ASSERT_NE(at(s, 31, 29), nullptr);
  EXPECT_EQ(at(s, 31, 29)->speciesId, 133);
  EXPECT_EQ(at(s, 31, 29)->slotId, 30);
  EXPECT_EQ(at(s, 31, 29)->boxIndex, 31);
  ASSERT_NE(at(s, 4, 7), nullptr);
  // This creature was written with an empty nickname, so the display name is built from its
  // species number.
  EXPECT_EQ(at(s, 4, 7)->displayName, "Species #1");
  EXPECT_EQ(partyNames(s), (std::vector<std::string>{"Zard@1", "Blasty@2"}));
  ASSERT_TRUE(s.party[0].battle);
  EXPECT_EQ(s.party[0].battle->currentHp, 37);
  EXPECT_EQ(s.party[0].battle->maxHp, 120);
  EXPECT_EQ(s.party[0].battle->level, 61);
  // Party members carry -1, which keeps them apart from box 0.
  EXPECT_EQ(s.party[0].boxIndex, -1);
}

TEST(SwordShield, BoxBlockWithoutItsKeyOrShortened) {
  SwitchImage img;
  img.boxed = {{2, 3, mon(150, u"Mew2", 0x0BADF00D)}};
  // The writer leaves its own box block out, so the blocks put into img.extra below are the only
  // candidates.
  img.writeBoxBlock = false;
  img.targetSize = 1000000;

  // Under another key: the first Object block of exactly 330,240 bytes.
  std::vector<uint8_t> boxes(330240, 0);
  // 330,240 is 32 boxes * 30 slots * 344 bytes. Box 2, slot 3 is index 63, so the record goes to
  // 63 * 344 = 21,672.
  auto rec = encodeSwitchRecord(img.boxed[0].mon, SwitchFormat::F328, false);
  std::copy(rec.begin(), rec.end(), boxes.begin() + (2 * 30 + 3) * 344);
  // The first block is 960 records of 328 bytes without the 16 bytes between them. It comes
  // earlier and is large, yet must be passed over because its size is not exact.
  img.extra = {objectBlock(0x00000100, std::vector<uint8_t>(314880, 0)), objectBlock(0x00000200, boxes)};
  SaveSummary s = readGen8Save("main", writeSwordShieldSave(img));
  ASSERT_TRUE(s.storage);
  ASSERT_NE(at(s, 2, 3), nullptr);
  EXPECT_EQ(at(s, 2, 3)->nickname, "Mew2");

  // The keyed block shorter than 32 boxes: only whole boxes.
  img.extra = {objectBlock(kKeyBoxes, std::vector<uint8_t>(boxes.begin(), boxes.begin() + 3 * 10320 + 500))};
  s = readGen8Save("main", writeSwordShieldSave(img));
  ASSERT_TRUE(s.storage);
  EXPECT_EQ(s.storage->boxes.size(), 3u);
  ASSERT_NE(at(s, 2, 3), nullptr);

  // No box block at all (a 314,880-byte block no longer counts).
  img.extra = {objectBlock(0x00000100, std::vector<uint8_t>(314880, 0))};
  s = readGen8Save("main", writeSwordShieldSave(img));
  // Storage is absent, not present with 32 empty boxes, and the status drops its counts to match.
  EXPECT_FALSE(s.storage);
  EXPECT_EQ(s.status, "Pokemon Sword/Shield save recognized.");
  EXPECT_EQ(s.validity, "valid");  // the trainer's name alone
}

TEST(SwordShield, PartySlots) {
  const size_t ps = 344;
  // Builds a party block of exactly size bytes with a record at each filled slot's offset. The
  // block must reach at least to the start of the last filled slot, because size - i * ps is
  // unsigned and would wrap below zero.
  auto party = [&](std::vector<std::optional<SwitchMon>> slots, size_t size) {
    std::vector<uint8_t> d(size, 0);
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i]) {
        auto r = encodeSwitchRecord(*slots[i], SwitchFormat::F328, true);
        // Cuts a record that would cross the end of the block. With size 672 and slot 1, 672 - 344
        // leaves 328 bytes of it.
        r.resize(std::min(r.size(), size - i * ps));
        std::copy(r.begin(), r.end(), d.begin() + i * ps);
      }
    return d;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<std::string> want;
    int firstLevel;
  };
  // 2,072 bytes have room for six slots of 344 (2,064) and 8 bytes more. The two shorter blocks
  // end 328 and 327 bytes into the second slot: with 328 the stored part is whole and the creature
  // counts, with one byte less it is dropped. The empty slots before the third must not renumber
  // it.
  const Case cases[] = {
      {"third slot only", party({std::nullopt, std::nullopt, mon(7, u"Sq", 0x1234ABCD)}, 2072), {"Sq@3"}, 50},
      {"second cut after its stored part", party({mon(1, u"A", 0x1000001), mon(4, u"B", 0x2000002)}, ps + 328),
       {"A@1", "B@2"}, 50},
      {"second cut inside its stored part", party({mon(1, u"A", 0x1000001), mon(4, u"B", 0x2000002)}, ps + 327),
       {"A@1"}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchImage img;
    img.writeBoxBlock = false;
    // The keyed party block of the writer stays empty; this one comes first.
    img.extra = {objectBlock(0x00000050, c.block)};
    SaveSummary s = readGen8Save("sword.bin", writeSwordShieldSave(img));
    EXPECT_EQ(partyNames(s), c.want);
    ASSERT_FALSE(s.party.empty());
    EXPECT_EQ(s.party[0].battle->level, c.firstLevel);
    // The second creature has lost its battle part. It still gets a battle entry, with level 0 and
    // 1 of 1 HP in place of stored stats.
    if (c.want.size() == 2) {
      EXPECT_EQ(s.party[1].battle->level, 0);
      EXPECT_EQ(s.party[1].battle->currentHp, 1);
      EXPECT_EQ(s.party[1].battle->maxHp, 1);
    }
  }
}

// A lower-keyed block of party size that holds a record (one stored creature, as the games keep
// for fused forms) must not stand in for the party block.
TEST(SwitchParty, KeyedBlockBeforeLowerKeyedRecords) {
  // A nickname found in none of the parties below, so its appearance in a result means that this
  // block was chosen.
  std::vector<uint8_t> single = encodeSwitchRecord(mon(646, u"Kyu", 0x0F0F0F0F), SwitchFormat::F328, true);
  struct Case {
    const char* name;
    // Chooses both the writer and the reader, which have to match.
    bool sv;
    std::vector<SwitchMon> party;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"sword/shield", false, {mon(1, u"Bulba", 0x03030303), mon(4, u"Char", 0x04040404)}, {"Bulba@1", "Char@2"}},
      {"scarlet/violet", true, {mon(1, u"Bulba", 0x03030303), mon(4, u"Char", 0x04040404)}, {"Bulba@1", "Char@2"}},
      // An empty keyed block leaves the search by size to it.
      {"sword/shield, keyed block empty", false, {}, {"Kyu@1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchImage img;
    // An empty party leaves the keyed block without creatures, and that is what allows the search
    // to reach Kyu in the last case.
    img.party = c.party;
    img.extra = {objectBlock(0x00000100, single)};
    img.targetSize = c.sv ? 2500000 : 1575632;
    SaveSummary s = c.sv ? readGen9Save("main", writeScarletVioletSave(img))
                         : readGen8Save("main", writeSwordShieldSave(img));
    EXPECT_EQ(partyNames(s), c.want);
  }
}

// ---- trainer search ----

std::vector<uint8_t> nameBlock(size_t size, size_t nameAt, std::u16string name,
                               std::vector<std::pair<size_t, uint16_t>> words) {
  // The name goes in after the words, so where the two overlap the name's characters stand.
  std::vector<uint8_t> d(size, 0);
  for (auto [o, v] : words) putU16(d, o, v);
  putUtf16(d, nameAt, name, 26);
  return d;
}

TEST(SwitchTrainerSearch, KeyedBlockFirstThenTheSearch) {
  struct Case {
    const char* name;
    std::vector<WBlock> blocks;
    TrainerNameRule rule;
    // Where to look first: the block's key, then the offset of the name, then that of the id.
    // Without it the search starts at once.
    std::optional<TrainerBlockLayout> known;
    std::string wantName;
    std::optional<uint32_t> wantId;
  };
  // The two layouts differ in order of magnitude, not just in key: here the name is at 0x10 and
  // the id at 0, while the next has them at 0xB0 and 0xA0.
  const TrainerBlockLayout sv{kKeySvTrainer, 0x10, 0x00};
  const TrainerBlockLayout swsh{kKeySwShTrainer, 0xB0, 0xA0};
  // Id words are kept out of ASCII so they never read as names themselves.
  auto decoyA = objectBlock(0x00000010, nameBlock(64, 0, u"A", {}));
  // In the search, the id is a nonzero word at one of several offsets, some fixed and some counted
  // back from the name. For a name at 48, a word at 16 wins over one at 0, 0 wins over 20, and 32
  // wins over 40. Words inside the name do not count. An id of zero is treated as not found, which
  // is why wantId can be empty while the name is known.
  const Case cases[] = {
      {"scarlet/violet block, decoy ignored",
       {decoyA, objectBlock(kKeySvTrainer, nameBlock(0x68, 0x10, u"Ash", {{0x00, 12345}}))},
       TrainerNameRule::Strict, sv, "Ash", 12345},
      {"sword/shield block: id at 0xA0, not appearance bytes at 0x10",
       {objectBlock(kKeySwShTrainer, nameBlock(0x110, 0xB0, u"Hop", {{0x10, 999}, {0xA0, 31337}}))},
       TrainerNameRule::Loose, swsh, "Hop", 31337},
      {"keyed block with an empty name falls back to the search",
       {decoyA, objectBlock(kKeySwShTrainer, nameBlock(0x110, 0xB0, u"", {{0xA0, 5}}))},
       TrainerNameRule::Loose, swsh, "A", std::nullopt},
      {"name at 48: id from 16",
       {objectBlock(1, nameBlock(100, 48, u"Red", {{16, 0x1111}, {0, 0x2222}}))}, TrainerNameRule::Loose,
       std::nullopt, "Red", 0x1111},
      {"name at 48: 16 zero, then 0",
       {objectBlock(1, nameBlock(100, 48, u"Red", {{0, 0x2222}, {20, 0x3333}}))}, TrainerNameRule::Loose,
       std::nullopt, "Red", 0x2222},
      {"name at 48: r - 16 last but one",
       {objectBlock(1, nameBlock(100, 48, u"Red", {{32, 0x4444}, {40, 0x5555}}))}, TrainerNameRule::Loose,
       std::nullopt, "Red", 0x4444},
      // 16, 20 and 24 lie inside the name and 0 and 8 hold nothing: no id.
      {"name at 16: its own characters are no id",
       {objectBlock(1, nameBlock(100, 16, u"Blue", {}))}, TrainerNameRule::Loose, std::nullopt,
       "Blue", std::nullopt},
      {"strict: one character and digits only are passed over",
       {objectBlock(1, nameBlock(64, 0, u"A", {})), objectBlock(2, nameBlock(64, 0, u"1234", {})),
        objectBlock(3, nameBlock(64, 0, u"Nemo\u2642", {}))},
       TrainerNameRule::Strict, std::nullopt, "Nemo\u2642", std::nullopt},
      {"loose takes one character", {objectBlock(1, nameBlock(64, 0, u"A", {}))},
       TrainerNameRule::Loose, std::nullopt, "A", std::nullopt},
      {"blocks outside 64-512 bytes are skipped",
       {objectBlock(1, nameBlock(63, 0, u"Tiny", {})), objectBlock(2, nameBlock(513, 0, u"Huge", {}))},
       TrainerNameRule::Loose, std::nullopt, "Unknown", std::nullopt},
      {"nothing plausible", {objectBlock(1, nameBlock(64, 0, u"**", {}))}, TrainerNameRule::Loose,
       std::nullopt, "Unknown", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the extra block is added to a copy.
    auto blocks = c.blocks;
    blocks.push_back(valueBlock(0xFFFFFFF0u, 10, std::vector<uint8_t>(4, 0)));  // over 48 bytes
    SwitchContainer con = parseSwitchBlocks(writeSwitchContainer(blocks));
    // An empty note shows that the parser reached the end, so a name that was not found is the
    // search's answer and not the result of a broken image.
    ASSERT_EQ(con.stopNote, "");
    SwitchTrainer t = findSwitchTrainer(con, c.rule, c.known);
    EXPECT_EQ(t.name, c.wantName);
    EXPECT_EQ(t.id, c.wantId);
  }
}

// ---- Legends: Arceus ----

TEST(LegendsArceus, PartyAndBoxes) {
  SwitchImage img;
  img.trainerName = u"Rei";
  img.trainerId = 2024;
  // Again the first and the last slot, which fixes both the start and the stride of the box block.
  img.boxed = {{0, 0, mon(722, u"Owl", 0x01020304)}, {31, 29, mon(493, u"God", 0x0A0B0C0D)}};
  img.party = {mon(155, u"Cyn", 0x11223344), mon(501, u"Osha", 0x55667788)};
  img.targetSize = 1289478;
  auto file = writeLegendsArceusSave(img);
  SaveSummary s = readSaveFile("main", file);
  EXPECT_EQ(s.gameName, "Pokemon Legends: Arceus");
  EXPECT_EQ(s.trainerName, "Rei");
  EXPECT_EQ(s.trainerId, 2024u);
  EXPECT_EQ(s.status, "Pokemon Legends: Arceus save loaded. 2 party · 2 in boxes.");
  EXPECT_EQ(partyNames(s), (std::vector<std::string>{"Cyn@1", "Osha@2"}));
  ASSERT_NE(at(s, 31, 29), nullptr);
  EXPECT_EQ(at(s, 31, 29)->speciesId, 493);
  // The HP was not set by mon(), so this is the writer's default read back from the second
  // record's battle part. A wrong party stride would miss it.
  EXPECT_EQ(s.party[1].battle->currentHp, 90);

  // A box block one byte short is ignored.
  img.writeBoxBlock = false;
  // 32 * 30 slots of 360 bytes make 345,600, so this block is one byte short. Unlike the
  // Sword/Shield box block, which is cut down to whole boxes, this one is dropped entirely.
  img.extra = {objectBlock(kKeyLaBoxes, std::vector<uint8_t>(345599, 0))};
  s = readGen8Save("Legends Arceus main", writeLegendsArceusSave(img));
  EXPECT_FALSE(s.storage);
  // The party lies in a block of its own and is unaffected by the missing boxes.
  EXPECT_EQ(s.party.size(), 2u);
}

// ---- Scarlet/Violet ----

TEST(ScarletViolet, SpeciesAreConvertedToNationalNumbers) {
  // Pairs of the number stored in the save and the National Dex number expected from it. 25 and
  // 916 stay the same, while from 917 on the two orders part: 917 becomes 982 and 918 becomes 917.
  // An unconverted number would often still be a valid species, so a mistake would show as the
  // wrong creature, not as an error.
  const std::pair<uint16_t, int> vectors[] = {{916, 916}, {917, 982}, {918, 917}, {1008, 983},
                                              {1010, 979}, {1024, 1012}, {1025, 1013}, {25, 25}};
  SwitchImage img;
  // The slot ties a creature to its pair. Braced initializers run from left to right, so slot has
  // already been raised when the encryption constant is computed: the first creature gets slot 0
  // and 0x10000 * 4 + 77.
  int slot = 0;
  for (auto [internal, national] : vectors)
    img.boxed.push_back({1, slot++, mon(internal, u"", 0x10000 * (slot + 3) + 77)});
  img.party = {mon(1008, u"King", 0xABCDEF01)};
  img.targetSize = 2500000;
  SaveSummary s = readSaveFile("main", writeScarletVioletSave(img));
  ASSERT_EQ(s.generation, 9);
  // Starts again at 0, because this loop must visit the pairs in the order in which they were
  // written.
  slot = 0;
  for (auto [internal, national] : vectors) {
    SCOPED_TRACE(internal);
    const SaveMon* m = at(s, 1, slot++);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->speciesId, national);
    EXPECT_EQ(m->displayName, "Species #" + std::to_string(national));
  }
  ASSERT_EQ(s.party.size(), 1u);
  // Party members go through the same conversion as boxed ones: 1008 is stored and 983 comes out.
  EXPECT_EQ(s.party[0].speciesId, 983);
  EXPECT_EQ(s.party[0].nickname, "King");
}

TEST(ScarletViolet, LayoutTrainerAndStatus) {
  SwitchImage img;
  img.trainerName = u"Ash";
  img.trainerId = 12345;
  img.boxed = {{0, 0, mon(906, u"Sprig", 0x01010101)}, {31, 29, mon(25, u"Pika", 0x02020202)}};
  img.party = {mon(1, u"Bulba", 0x03030303), mon(4, u"Char", 0x04040404), mon(7, u"Squirt", 0x05050505)};
  img.extra = {objectBlock(0x00000001, nameBlock(64, 0, u"A", {}))};  // lower-keyed decoy
  // Thousands of unrelated blocks surround the real ones, so finding them must not depend on their
  // position in the file.
  img.noiseBlocks = 3000;
  img.targetSize = 3000000;
  // Violet is a folder here and the base name is just "main", so the game stays "Scarlet/Violet".
  SaveSummary s = readGen9Save("C:\\Switch\\Violet\\main", writeScarletVioletSave(img));
  EXPECT_EQ(s.gameName, "Pokemon Scarlet/Violet");
  EXPECT_EQ(s.fileName, "main");
  EXPECT_EQ(s.trainerName, "Ash");
  EXPECT_EQ(s.trainerId, 12345u);
  EXPECT_EQ(s.validity, "valid");
  EXPECT_EQ(s.status, "Pokemon Scarlet/Violet save loaded. 3 party · 2 in boxes.");
  ASSERT_NE(at(s, 0, 0), nullptr);
  ASSERT_NE(at(s, 31, 29), nullptr);
  EXPECT_EQ(at(s, 31, 29)->nickname, "Pika");
  EXPECT_EQ(partyNames(s), (std::vector<std::string>{"Bulba@1", "Char@2", "Squirt@3"}));

  // Without its block the search runs with the stricter name test: "A" is passed over.
  img.trainerName = std::nullopt;
  // The name starts at 20 and the id is the word at 0. The first decoy is still in img.extra with
  // its lower key, so the search meets "A" before this block.
  img.extra.push_back(objectBlock(0x00000002, nameBlock(80, 20, u"Nemona", {{0, 77}})));
  s = readGen9Save("main", writeScarletVioletSave(img));
  EXPECT_EQ(s.trainerName, "Nemona");
  EXPECT_EQ(s.trainerId, 77u);
}

// ---- Brilliant Diamond/Shining Pearl ----

TEST(Bdsp, FixedLayoutKeepsPositions) {
  BdspImage img;
  // The layout has 40 boxes of 30, so box 39, slot 29 is the last of 1,200 positions. The gaps
  // between the three creatures matter: a reader that packed them together would fail the lookups
  // below.
  img.boxed = {{0, 0, mon(387, u"Turt", 0x0A0A0A0A)}, {3, 20, mon(390, u"Chim", 0x0B0B0B0B)},
               {39, 29, mon(393, u"Pip", 0x0C0C0C0C)}};
  img.party = {mon(25, u"Pika", 0x0D0D0D0D), mon(26, u"Rai", 0x0E0E0E0E)};
  // All four sizes share one layout; nothing but the length of the image changes between rounds.
  for (size_t size : {956456u, 973856u, 978316u, 979108u}) {
    SCOPED_TRACE(size);
    img.size = size;
    SaveSummary s = readSaveFile("main", writeBdspSave(img));
    EXPECT_EQ(s.gameName, "Pokemon Brilliant Diamond/Shining Pearl");
    EXPECT_EQ(s.trainerName, "Lucas");
    EXPECT_EQ(s.trainerId, 777u);
    ASSERT_TRUE(s.storage);
    ASSERT_EQ(s.storage->boxes.size(), 40u);
    ASSERT_NE(at(s, 0, 0), nullptr);
    ASSERT_NE(at(s, 3, 20), nullptr);
    EXPECT_EQ(at(s, 3, 20)->nickname, "Chim");
    // Index 20 within the box is slot 21 in the summary.
    EXPECT_EQ(at(s, 3, 20)->slotId, 21);
    ASSERT_NE(at(s, 39, 29), nullptr);
    EXPECT_EQ(partyNames(s), (std::vector<std::string>{"Pika@1", "Rai@2"}));
    EXPECT_EQ(s.status, "Pokemon Brilliant Diamond/Shining Pearl save loaded. 2 party · 3 in boxes.");
  }

  // The count byte bounds the party.
  img.size = 973856;
  // Both party records are still given to the writer, but with a count of 1 the second must not be
  // read.
  img.partyCount = 1;
  EXPECT_EQ(partyNames(readGen8Save("main", writeBdspSave(img))), (std::vector<std::string>{"Pika@1"}));
}

TEST(Bdsp, ClusteringByStride) {
  struct Case {
    const char* name;
    std::vector<size_t> offsets;
    std::vector<std::vector<size_t>> want;  // clusters, largest first
  };
  // Ten records at the box stride, from 1000 to 3952. Being the longest run, it comes first in the
  // expected clusters.
  std::vector<size_t> run10;
  for (size_t i = 0; i < 10; ++i) run10.push_back(1000 + i * 328);
  // Returns the run and the extra offsets in ascending order, the order in which clusterByStride
  // gets its input in these cases.
  auto with = [&](std::vector<size_t> extra) {
    std::vector<size_t> v = run10;
    v.insert(v.end(), extra.begin(), extra.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  // Nearly 200,000 bytes from the end of the run, far beyond eight steps of either stride, so a
  // group placed here cannot join it.
  const size_t far = 200000;
  // A gap of up to eight strides stays inside a cluster: 8 * 328 = 2,624 joins, 9 * 328 = 2,952
  // splits. Clusters are sorted by size, and equal sizes by their first offset, so {0} comes
  // before {2952}. Order matters because the reader tells the box run from the party run by it.
  const Case cases[] = {
      {"8 strides apart: one cluster", {0, 2624}, {{0, 2624}}},
      {"9 strides apart: two", {0, 2952}, {{0}, {2952}}},
      {"party stride after the boxes",
       with({far, far + 344, far + 688}),
       {run10, {far, far + 344, far + 688}}},
      {"runs of 3 and 5: the 5 second",
       with({far, far + 328, far + 656, 2 * far, 2 * far + 344, 2 * far + 688, 2 * far + 1032, 2 * far + 1376}),
       {run10, {2 * far, 2 * far + 344, 2 * far + 688, 2 * far + 1032, 2 * far + 1376}, {far, far + 328, far + 656}}},
      {"two runs of 4: the earlier first",
       with({2 * far, 2 * far + 328, 2 * far + 656, 2 * far + 984, far, far + 344, far + 688, far + 1032}),
       {run10, {far, far + 344, far + 688, far + 1032}, {2 * far, 2 * far + 328, 2 * far + 656, 2 * far + 984}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 328 is the spacing of boxed records and 344 that of party records; 8 is the largest number
    // of missing steps bridged.
    auto clusters = clusterByStride(c.offsets, {328, 344}, 8);
    std::vector<std::vector<size_t>> got;
    for (const auto& k : clusters) got.push_back(k.offsets);
    EXPECT_EQ(got, c.want);
  }
}

TEST(Bdsp, ScanFillsBoxesInFileOrder) {
  struct Case {
    const char* name;
    size_t records;
    size_t boxes;
    size_t creatures;
  };
  // Boxes are filled 30 at a time, so record 31 opens a second box. 40 boxes hold 1,200 creatures,
  // and the last 50 of 1,250 are left out.
  const Case cases[] = {{"single record", 1, 1, 1}, {"31 records", 31, 2, 31}, {"1,250 records", 1250, 40, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image(600000, 0);  // no fixed-layout size: scanned
    for (size_t i = 0; i < c.records; ++i) {
      // Species numbers start over after 1,025. The multiplier below is odd, so the encryption
      // constants stay distinct even when the product wraps at 32 bits.
      SwitchMon m = mon(static_cast<uint16_t>(1 + i % 1025), u"M" + std::u16string(1, u'a' + i % 26),
                        0x01000193u * static_cast<uint32_t>(i + 1));
      // The scan has no trainer block to read, so the trainer is taken from the first creature.
      // The others carry different values to show that they are not used.
      m.otName = i == 0 ? u"Dawn" : u"Other";
      m.trainerId = i == 0 ? 6060 : 1;
      placeRecord(image, 4 + i * 328, m, false);
    }
    // At 600,000 bytes a plain name would lead to Sword/Shield; savedata.bin is what sends the
    // image to this reader.
    SaveSummary s = readGen8Save("savedata.bin", image);
    EXPECT_EQ(s.validity, "valid");
    ASSERT_TRUE(s.storage);
    EXPECT_EQ(s.storage->boxes.size(), c.boxes);
    EXPECT_EQ(countBoxCreatures(s.storage), c.creatures);
    EXPECT_EQ(s.trainerName, "Dawn");
    EXPECT_EQ(s.trainerId, 6060u);
    // All the records form one evenly spaced run, which is taken as boxes, so no party is left.
    EXPECT_TRUE(s.party.empty());
    // The 31st record is alone in the second box: its first slot is filled and the next one empty.
    if (c.records == 31) {
      EXPECT_NE(at(s, 1, 0), nullptr);
      EXPECT_EQ(at(s, 1, 1), nullptr);
    }
  }
}

TEST(Bdsp, ScanFindsThePartyRunAndHandlesNothing) {
  std::vector<uint8_t> image(700000, 0);
  // The box run ends near 14,000 and the party starts at 400,000, so the two fall into separate
  // clusters. The run of 40 is the longer one and becomes the boxes.
  for (size_t i = 0; i < 40; ++i) placeRecord(image, 1000 + i * 328, mon(100, u"Box", 0x777 + 0x10000 * i), false);
  // Fixed-layout writing of the party with its tail, far from the boxes.
  for (size_t i = 0; i < 6; ++i) {
    // A step of 0x20000 keeps these encryption constants distinct from one another and from those
    // of the boxed records.
    SwitchMon m = mon(static_cast<uint16_t>(200 + i), u"P" + std::u16string(1, u'0' + i), 0xABC0000 + i * 0x20000);
    m.level = static_cast<uint8_t>(10 + i);
    placeRecord(image, 400000 + i * 344, m, true);
  }
  SaveSummary s = readGen8Save("Brilliant.sav", image);
  EXPECT_EQ(countBoxCreatures(s.storage), 40u);
  ASSERT_EQ(s.party.size(), 6u);
  EXPECT_EQ(s.party[5].slotId, 6);
  // Levels rise from 10, so the sixth member has 10 + 5 = 15. The value is in the tail, which
  // shows that the tail is read at the 344-byte stride.
  EXPECT_EQ(s.party[5].battle->level, 15);
  EXPECT_EQ(s.status, "Pokemon Brilliant Diamond/Shining Pearl save loaded. 6 party · 40 in boxes.");

  // An empty first OT name shows as a dash.
  std::vector<uint8_t> one(600000, 0);
  SwitchMon m = mon(1, u"X", 0x4242);
  m.otName = u"";
  placeRecord(one, 4096, m, false);
  EXPECT_EQ(readGen8Save("savedata.bin", one).trainerName, "—");

  // Finding no records gives a warning, not "invalid", and the name is "Unknown"; the dash above
  // is kept for a creature whose trainer name is empty.
  SaveSummary none = readGen8Save("savedata.bin", std::vector<uint8_t>(600000, 0));
  EXPECT_EQ(none.validity, "warning");
  EXPECT_EQ(none.trainerName, "Unknown");
  EXPECT_FALSE(none.storage);
  EXPECT_EQ(none.status,
            "Pokemon Brilliant Diamond/Shining Pearl save recognized. No PB8 entries found in save.");

  // At a fixed-layout size where nothing lies at the layout, the scan still finds the records.
  std::vector<uint8_t> moved(973856, 0);
  placeRecord(moved, 8000, mon(1, u"Moved", 0x999), false);
  SaveSummary sc = readGen8Save("main", moved);
  // The scan keeps the order of the file but not its distances, so a lone record at offset 8000
  // lands in the first slot of the first box.
  ASSERT_NE(at(sc, 0, 0), nullptr);
  EXPECT_EQ(at(sc, 0, 0)->nickname, "Moved");
}

}  // namespace
}  // namespace lumi
