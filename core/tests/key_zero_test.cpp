// A record key of 0 belongs to real creatures: personality 0 in generations 4 and 5, where the
// personality is the key, and encryption constant 0 later (creatures brought forward from
// personality-0 originals, some event gifts). Such a record reads as a creature in every format,
// while the two shapes of an empty slot (all zero bytes, or a blank record enciphered under key
// 0 as the games leave it) still read as empty.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lumivarrent/import.hpp"
#include "saves/record_codec.hpp"
#include "writers/ds_writers.hpp"
#include "writers/switch_writers.hpp"

namespace lumi {
namespace {

using dstest::Image;

const RecordFormat* const kAll[] = {&kGen4Record, &kGen5Record, &kGen6Record,
                                    &kGen7Record, &kSwitch328Record, &kSwitch360Record};

dstest::MonFields keyZero(const RecordFormat& f, int species) {
  dstest::MonFields m = dstest::mon(f, species, "ZERO", "OAK");
  m.key = 0;
  m.personality = 0;
  return m;
}

// A blank record as the games store an empty slot: zero fields, checksum 0, enciphered.
Image encipheredBlank(const RecordFormat& f, bool party) {
  return dstest::encodeRecord(Image(party ? f.partySize : f.storedSize, 0), f);
}

TEST(KeyZero, RecordOfKeyZeroDecodesAndEmptySlotsDoNot) {
  for (const RecordFormat* f : kAll) {
    SCOPED_TRACE(static_cast<int>(f->kind));
    std::optional<SaveMon> box = decodeBoxRecord(dstest::makeRecord(*f, keyZero(*f, 133), false), *f, 4, 2);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->speciesId, 133);
    EXPECT_EQ(box->nickname, "ZERO");
    EXPECT_EQ(box->personality, 0u);
    EXPECT_EQ(box->slotId, 4);

    std::optional<PartyMon> party = decodePartyRecord(dstest::makeRecord(*f, keyZero(*f, 133), true), *f, 1);
    ASSERT_TRUE(party);
    ASSERT_TRUE(party->battle);
    EXPECT_EQ(party->battle->level, 5);
    EXPECT_EQ(party->battle->maxHp, 20);

    EXPECT_FALSE(decodeBoxRecord(Image(f->storedSize, 0), *f, 1, 0)) << "zero bytes";
    EXPECT_FALSE(decodeBoxRecord(encipheredBlank(*f, false), *f, 1, 0)) << "enciphered blank";
    EXPECT_FALSE(decodePartyRecord(Image(f->partySize, 0), *f, 1)) << "zero party bytes";
    EXPECT_FALSE(decodePartyRecord(encipheredBlank(*f, true), *f, 1)) << "enciphered party blank";
  }
}

struct Occupied {
  int box, slot;
  uint32_t personality;
  int species;
};

std::vector<Occupied> occupied(const SaveSummary& s) {
  std::vector<Occupied> v;
  if (!s.storage) return v;
  for (const SaveBox& b : s.storage->boxes)
    for (size_t i = 0; i < b.pokemon.size(); ++i)
      if (const auto& m = b.pokemon[i]) v.push_back({b.index, static_cast<int>(i), m->personality, m->speciesId});
  return v;
}

// Each save format with one key-0 creature in its first box, between empty slots of both shapes.
TEST(KeyZero, ReadsInABoxOfEverySaveFormat) {
  struct Case {
    std::string name;
    std::function<SaveSummary()> read;
    int species;
  };
  std::vector<Case> cases;
  // A DS or 3DS writer's image: blanks in every second slot of box 0, the creature in slot 2.
  auto dsCase = [&](std::string name, auto writer, const RecordFormat& f, int species, const char* file) {
    cases.push_back({std::move(name), [=, &f] {
                       auto w = writer;
                       for (int slot = 1; slot < 30; slot += 2) w.setBox(0, slot, encipheredBlank(f, false));
                       w.setBox(0, 2, dstest::makeRecord(f, keyZero(f, species), false));
                       return readSaveFile(file, w.img);
                     }, species});
  };
  auto switchMon = [] {
    testing::SwitchMon m;
    m.species = 133;
    m.encryptionConstant = 0;
    m.personality = 0;
    m.nickname = u"Zero";
    return m;
  };
  for (const char* variant : {"dp", "pt", "hgss"})
    dsCase(std::string("gen4 ") + variant, dstest::Gen4Writer(variant), kGen4Record, 133, "save.sav");
  dstest::Gen5Writer black;
  black.markVariant("bw");
  dsCase("gen5", black, kGen5Record, 570, "Black.sav");
  dsCase("gen6 xy", dstest::Gen6Writer(false), kGen6Record, 650, "main");
  dsCase("gen6 oras", dstest::Gen6Writer(true), kGen6Record, 650, "main");
  dsCase("gen7 sm", dstest::Gen7Writer(false), kGen7Record, 722, "main");
  dsCase("gen7 usum", dstest::Gen7Writer(true), kGen7Record, 722, "main");
  struct SwitchGame {
    std::string name;
    std::vector<uint8_t> (*write)(const testing::SwitchImage&);
    size_t size;
  };
  for (const SwitchGame& g : {SwitchGame{"sword/shield", testing::writeSwordShieldSave, 1575632},
                              SwitchGame{"legends arceus", testing::writeLegendsArceusSave, 1289478},
                              SwitchGame{"scarlet/violet", testing::writeScarletVioletSave, 2500000}})
    cases.push_back({g.name, [=] {
                       testing::SwitchImage img;
                       img.boxed.push_back({0, 2, switchMon()});
                       img.targetSize = g.size;
                       return readSaveFile("main", g.write(img));
                     }, 133});
  cases.push_back({"bdsp", [=] {
                     testing::BdspImage img;
                     img.boxed.push_back({0, 2, switchMon()});
                     return readSaveFile("main", testing::writeBdspSave(img));
                   }, 133});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SaveSummary s = c.read();
    const std::vector<Occupied> got = occupied(s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].box, 0);
    EXPECT_EQ(got[0].slot, 2);
    EXPECT_EQ(got[0].personality, 0u);
    EXPECT_EQ(got[0].species, c.species);
  }
}

}  // namespace
}  // namespace lumi
