// The encrypted record codec and the name texts of generations 4 to 9, on records built by the
// test writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumivarrent/data.hpp"
#include "saves/record_codec.hpp"
#include "writers/ds_writers.hpp"

namespace lumi {
namespace {

using dstest::Image;
using dstest::MonFields;
using dstest::Units;

// Lays the units out little-endian in the caller's store and returns a view of it, so the store
// must outlive the result. The store is cleared first, which lets one vector serve several calls.
Bytes unitsBytes(const Units& u, std::vector<uint8_t>& store) {
  store.clear();
  for (uint16_t x : u) {
    store.push_back(static_cast<uint8_t>(x));
    store.push_back(static_cast<uint8_t>(x >> 8));
  }
  return store;
}

// The decoders take a length in bytes, hence two per unit. The local vector lives until the return
// expression is done, long enough for the decoder to build its own string.
std::string gen4(const Units& u) { std::vector<uint8_t> b; return decodeGen4Text(unitsBytes(u, b), u.size() * 2); }
std::string gen5(const Units& u) { std::vector<uint8_t> b; return decodeGen5Text(unitsBytes(u, b), u.size() * 2); }
std::string utf16(const Units& u) { std::vector<uint8_t> b; return decodeUtf16Text(unitsBytes(u, b), u.size() * 2); }

const RecordFormat* const kAll[] = {&kGen4Record, &kGen5Record, &kGen6Record,
                                    &kGen7Record, &kSwitch328Record, &kSwitch360Record};

bool isSwitch(const RecordFormat& f) {
  return f.kind == RecordKind::Switch328 || f.kind == RecordKind::Switch360;
}

// The generator keeps its state in the caller's variable, so four calls in a row check the state
// update as well as the word taken from it.
TEST(Keystream, KnownWordsForSeedsZeroAndOne) {
  for (auto [seed, words] : {std::pair<uint32_t, std::vector<uint16_t>>{0, {0x0000, 0xE97E, 0x5271, 0x31B0}},
                             {1, {0x41C6, 0xAC21, 0xD2EE, 0x1FB7}}}) {
    uint32_t state = seed;
    std::vector<uint16_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(nextKeystreamWord(state));
    EXPECT_EQ(got, words) << "seed " << seed;
  }
}

TEST(Unshuffle, KeyBitsPickTheBlockOrderRow) {
  // Block k of the stored record is filled with the byte k+1; check where each lands.
  struct Case { uint32_t bits; std::vector<uint8_t> logical; };
  // Bits 3 is the one case here that is not its own inverse: logical blocks 2, 3 and 4 come from
  // stored blocks 4, 2 and 3. Copying in the wrong direction would give 1, 3, 4, 2 and fail only
  // there. Bits 25 lies past the 24 possible orders and wraps to row 1, which swaps the last two
  // blocks.
  for (const Case& c : {Case{25, {1, 2, 4, 3}}, Case{3, {1, 4, 2, 3}}, Case{0, {1, 2, 3, 4}}, Case{23, {4, 3, 2, 1}}}) {
    std::vector<uint8_t> rec(8 + 4 * 32, 0);
    for (int k = 0; k < 4; ++k) std::fill_n(rec.begin() + 8 + k * 32, 32, static_cast<uint8_t>(k + 1));
    // The row number sits in bits 13-17 of the key, so the shift builds a key that holds nothing
    // else. The 8 header bytes stay in front of the blocks, which is why block k is read at 8 + k
    // * 32.
    std::vector<uint8_t> out = unshuffleBlocks(rec, c.bits << 13, 32);
    std::vector<uint8_t> got;
    for (int k = 0; k < 4; ++k) got.push_back(out[8 + k * 32]);
    EXPECT_EQ(got, c.logical) << "bits " << c.bits;
  }
}

// One record per format through encode and decode: every field the readers read.
TEST(RecordCodec, RoundTripsEveryFormat) {
  for (const RecordFormat* f : kAll) {
    SCOPED_TRACE(static_cast<int>(f->kind));
    MonFields m = dstest::mon(*f, 150, "Mewtwo", "Red");
    // Key and personality differ on purpose: gens 4 and 5 have one word for both, the later
    // formats keep the personality apart, and the label and personality checks below show which
    // one was read.
    m.key = 0x89ABCDEF;
    m.personality = 0x13572468;
    m.heldItem = 17;
    m.experience = 1250000;
    m.abilityNumber = 2;
    m.nature = 27;  // 27 mod 25 = 2
    // Five bits per stat from bit 0: HP, Attack, Defense, Speed, Sp. Atk, Sp. Def. Speed comes
    // fourth, before the two specials, so equal values would hide a swapped order. The top value
    // ends at bit 29, which leaves the egg flag in bit 30 clear.
    m.ivWord = 31 | (30 << 5) | (29 << 10) | (28 << 15) | (27 << 20) | (26 << 25);
    Image rec = dstest::makeRecord(*f, m, false);
    ASSERT_EQ(rec.size(), f->storedSize);
    std::optional<SaveMon> d = decodeBoxRecord(rec, *f, 7, 3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->speciesId, 150);
    EXPECT_EQ(d->nickname, "Mewtwo");
    EXPECT_EQ(d->displayName, "Mewtwo");
    EXPECT_EQ(d->otName, "Red");
    EXPECT_EQ(d->heldItemId, 17);
    EXPECT_EQ(d->heldItemLabel, itemName(17));
    EXPECT_EQ(d->experience, 1250000u);
    EXPECT_EQ(d->slotId, 7);
    EXPECT_EQ(d->boxIndex, 3);
    // A box decode leaves the battle values unset for every format; only decodePartyRecord is
    // expected to fill them.
    EXPECT_FALSE(d->battle);
    // Moves, EVs, friendship and ability 9 are not set above; they are the values the test writers
    // put into a record by default.
    ASSERT_EQ(d->moves.size(), 2u);
    EXPECT_EQ(d->moves[0].id, 33);
    EXPECT_EQ(d->moves[0].label, "Move #33");
    EXPECT_EQ(d->moves[1].pp, 40);
    EXPECT_EQ(d->ivs->hp, 31);
    EXPECT_EQ(d->ivs->speed, 28);
    EXPECT_EQ(d->ivs->spDefense, 26);
    EXPECT_EQ(d->evs->hp, 1);
    EXPECT_EQ(d->evs->spDefense, 6);
    EXPECT_FALSE(d->isEgg);
    const bool old = f->kind == RecordKind::Gen4 || f->kind == RecordKind::Gen5;
    EXPECT_EQ(d->personality, old ? 0x89ABCDEFu : 0x13572468u);
    // Gen 4 derives the nature from the personality, so the nature byte of 27 must have no effect
    // there.
    if (f->kind == RecordKind::Gen4) EXPECT_EQ(d->nature, natureName(0x89ABCDEF));
    else EXPECT_EQ(d->nature, natureName(2));
    EXPECT_EQ(d->friendship, 70);
    if (old) EXPECT_EQ(d->personalityLabel, "0x89ABCDEF (Ability 9)");
    else if (!isSwitch(*f)) EXPECT_EQ(d->personalityLabel, "PID 0x13572468 · Ability 9");
    else EXPECT_EQ(d->personalityLabel, "PID 0x13572468");
    // Gens 4 and 5 are left out because this ability number does not give their slot; the gen 5
    // rule has its own test below.
    if (!old) EXPECT_EQ(d->abilitySlot, 2);
  }
}

TEST(RecordCodec, HeaderTestsRejectBadRecords) {
  for (const RecordFormat* f : kAll) {
    SCOPED_TRACE(static_cast<int>(f->kind));
    MonFields m = dstest::mon(*f, 1);
    m.key = 0xFFFFFFFF;
    Image ok = dstest::makeRecord(*f, m, false);
    EXPECT_TRUE(decodeBoxRecord(ok, *f, 1, 0)) << "key 0xFFFFFFFF decodes";
    // The same bytes that decode at a known position are passed over by a scan, so the two entry
    // points do not accept the same set of records.
    EXPECT_TRUE(scanForRecords(ok, f->kind == RecordKind::Gen4 ? ScanMember::Gen4 : ScanMember::Gen6, 0, ok.size()).empty());
    Image flipped = ok;
    // Offset 0x30 lies in the enciphered body. Flipping a cipher bit flips the same plain bit, so
    // the word sum moves by one and no longer matches the stored checksum.
    flipped[0x30] ^= 0x01;
    EXPECT_FALSE(decodeBoxRecord(flipped, *f, 1, 0)) << "bit flip";
    EXPECT_FALSE(decodeBoxRecord(Bytes(ok).first(f->storedSize - 1), *f, 1, 0)) << "one byte short";
    // This record gets an ordinary key again. The word at offset 4 lies before the summed bytes,
    // which start at 8, so the checksum stays valid and only the format's word4MustBeZero flag
    // decides the outcome.
    Image word4 = dstest::plainRecord(*f, dstest::mon(*f, 1), false);
    word4[4] = 1;
    EXPECT_EQ(decodeBoxRecord(dstest::encodeRecord(word4, *f), *f, 1, 0).has_value(), !f->word4MustBeZero);
  }
}

TEST(RecordCodec, SpeciesBounds) {
  for (const RecordFormat* f : kAll) {
    for (auto [species, ok] : {std::pair{0, false}, {f->maxSpecies, true}, {f->maxSpecies + 1, false}}) {
      // makeRecord gives each record a matching checksum, so a refusal here can only come from the
      // species test: 0 and maxSpecies + 1 fail, while maxSpecies itself passes.
      Image rec = dstest::makeRecord(*f, dstest::mon(*f, species), false);
      EXPECT_EQ(decodeBoxRecord(rec, *f, 1, 0).has_value(), ok) << static_cast<int>(f->kind) << " species " << species;
    }
  }
}

TEST(RecordCodec, Gen4ZeroChecksumDecodesButScanAndProbePassOver) {
  // Search for a record whose plain words sum to 0 (mod 65,536) by adjusting one spare word.
  MonFields m = dstest::mon(kGen4Record, 1, "", "");
  Image plain = dstest::plainRecord(kGen4Record, m, false);
  uint16_t sum = 0;
  for (size_t o = 8; o < 136; o += 2) sum = static_cast<uint16_t>(sum + (plain[o] | (plain[o + 1] << 8)));
  // A sum of 0x1234 needs 0xEDCC to wrap to 0; a sum already at 0 gives 0x10000, which the cast
  // cuts to 0. The word at 0x86, the last of the 64 summed, must hold 0 beforehand for this to
  // come out, and the assertion on bytes 6 and 7 confirms it.
  uint16_t fix = static_cast<uint16_t>(0x10000 - sum);
  plain[0x86] = static_cast<uint8_t>(fix);
  plain[0x87] = static_cast<uint8_t>(fix >> 8);
  Image rec = dstest::encodeRecord(plain, kGen4Record);
  ASSERT_EQ(rec[6] | (rec[7] << 8), 0);
  EXPECT_TRUE(decodeBoxRecord(rec, kGen4Record, 1, 0));
  // A scan has no slot to vouch for the bytes, so it is stricter than the decoder and skips a
  // stored checksum of 0.
  EXPECT_TRUE(scanForRecords(rec, ScanMember::Gen4, 0, rec.size()).empty());
}

// A 16-bit sum lands on 0x0000 or 0xFFFF for one creature in 32,768; the games store it like
// any other, and empty slots are refused by key and species anyway.
TEST(RecordCodec, ChecksumsOfZeroAndAllOnesDecode) {
  for (const RecordFormat* f : kAll)
    for (uint16_t want : {uint16_t{0x0000}, uint16_t{0xFFFF}}) {
      SCOPED_TRACE(std::to_string(f->storedSize) + " checksum " + std::to_string(want));
      Image plain = dstest::plainRecord(*f, dstest::mon(*f, 133, "Eevee", "Ash"), false);
      // 0x3C is a word no format reads; it takes whatever makes the sum come out.
      plain[0x3C] = plain[0x3D] = 0;
      uint16_t sum = 0;
      for (size_t o = 8; o + 1 < f->storedSize; o += 2)
        sum = static_cast<uint16_t>(sum + (plain[o] | (plain[o + 1] << 8)));
      // The subtraction wraps modulo 65,536: with a sum of 0x1234, want 0xFFFF gives 0xEDCB and
      // want 0 gives 0xEDCC. The word was zeroed before summing, so adding the result lands
      // exactly on want.
      const uint16_t fix = static_cast<uint16_t>(want - sum);
      plain[0x3C] = static_cast<uint8_t>(fix);
      plain[0x3D] = static_cast<uint8_t>(fix >> 8);
      // The plain record must be finished before this call, because encoding computes the checksum
      // from the body and stores it in bytes 6 and 7.
      Image rec = dstest::encodeRecord(plain, *f);
      ASSERT_EQ(rec[6] | (rec[7] << 8), want);
      std::optional<SaveMon> d = decodeBoxRecord(rec, *f, 1, 0);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->nickname, "Eevee");
      // A damaged record with such a stored word is still refused by the sum itself.
      rec[0x40] ^= 0x10;
      EXPECT_FALSE(decodeBoxRecord(rec, *f, 1, 0));
    }
}

// An empty nickname falls back to the species number in both name fields, and an empty trainer
// name to a dash, so callers never receive an empty string for these.
TEST(RecordCodec, EmptyNamesGivePlaceholders) {
  for (const RecordFormat* f : kAll) {
    std::optional<SaveMon> d = decodeBoxRecord(dstest::makeRecord(*f, dstest::mon(*f, 133, "", ""), false), *f, 1, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->nickname, "Species #133");
    EXPECT_EQ(d->displayName, "Species #133");
    EXPECT_EQ(d->otName, "—");
  }
}

TEST(RecordCodec, ShinyThresholdPerFormat) {
  struct Case { const RecordFormat* f; uint16_t x; bool shiny; };
  for (const Case& c : {Case{&kGen4Record, 7, true}, {&kGen4Record, 8, false}, {&kGen5Record, 7, true},
                        {&kGen5Record, 8, false}, {&kGen6Record, 15, true}, {&kGen6Record, 16, false},
                        {&kGen7Record, 15, true}, {&kSwitch328Record, 16, false}, {&kSwitch360Record, 15, true}}) {
    MonFields m = dstest::mon(*c.f, 1);
    // Gens 4 and 5 read the personality from the key and later formats from its own word, so both
    // are set. The halves give 0x1234, the equal trainer id cancels that to 0, and the secret id
    // then makes the final XOR exactly c.x.
    m.key = m.personality = 0x12340000;  // halves XOR to 0x1234
    m.trainerId = 0x1234;
    m.secretId = c.x;
    std::optional<SaveMon> d = decodeBoxRecord(dstest::makeRecord(*c.f, m, false), *c.f, 1, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->isShiny, c.shiny) << static_cast<int>(c.f->kind) << " xor " << c.x;
  }
  // The limit is exclusive: the upper half 7 XOR the lower half 0 gives 7, which is below 8.
  EXPECT_TRUE(shinyFromIds(0, 0, 0x00070000, 8));
}

TEST(RecordCodec, AbilityNumberGivesSlotAndHidden) {
  struct Case { int number, slot; bool hidden; };
  for (const RecordFormat* f : {&kGen6Record, &kGen7Record, &kSwitch328Record, &kSwitch360Record})
    for (const Case& c : {Case{1, 1, false}, Case{2, 2, false}, Case{4, 1, true}, Case{6, 2, true}}) {
      MonFields m = dstest::mon(*f, 1);
      m.abilityNumber = c.number;
      std::optional<SaveMon> d = decodeBoxRecord(dstest::makeRecord(*f, m, false), *f, 1, 0);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->abilitySlot, c.slot) << c.number;
      EXPECT_EQ(d->isHiddenAbility, c.hidden) << c.number;
    }
}

// 3DS records: ability id at 0x14, number at 0x15, friendship at 0xCA, OT at 0xB0 (0x78 is the
// handler), egg in the IV word (0x1D holds form bits).
TEST(RecordCodec, Gen6And7FieldPlaces) {
  for (const RecordFormat* f : {&kGen6Record, &kGen7Record}) {
    MonFields m = dstest::mon(*f, f == &kGen7Record ? 774 : 700, "Minior", "Kukui");
    m.abilityId = 160;
    m.abilityNumber = 2;
    m.friendship = 70;
    // A handler name unlike the trainer's makes a read from the wrong name field show up as "X"
    // instead of "Kukui".
    m.handlerName = dstest::asciiUnits("X");
    Image plain = dstest::plainRecord(*f, m, false);
    // 8 << 3 sets bit 6 of this byte, so a reader that took the egg flag from here would report an
    // egg. The edits are made on the plain record so that encodeRecord covers them with the
    // checksum.
    plain[0x1D] = 8 << 3;  // form 8
    plain[0x16] = 85;      // unrelated data beside the ability number
    std::optional<SaveMon> d = decodeBoxRecord(dstest::encodeRecord(plain, *f), *f, 1, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->abilitySlot, 2);
    EXPECT_FALSE(d->isHiddenAbility);
    EXPECT_EQ(d->friendship, 70);
    EXPECT_EQ(d->otName, "Kukui");
    EXPECT_FALSE(d->isEgg);
    EXPECT_NE(d->personalityLabel.find("Ability 160"), std::string::npos);
    // Bit 30 is the first bit above the six 5-bit IVs, so this word means an egg with all IVs 0.
    m.ivWord = 1u << 30;
    EXPECT_TRUE(decodeBoxRecord(dstest::makeRecord(*f, m, false), *f, 1, 0)->isEgg);
  }
}

TEST(RecordCodec, Gen5NatureSlotAndHiddenAbility) {
  struct Case { uint32_t pid; int origin, flags, slot; bool hidden; };
  // Each case sets the deciding PID bit against the other one where it can. Origin 10 with PID
  // 0x00010000 gives slot 1 because bit 0 is clear, while origin 21 with the same PID gives slot 2
  // from bit 16. Only bit 0 of the flags means hidden, so flags 2 and 4 do not.
  for (const Case& c : {Case{0x00000001, 20, 0, 1, false},  // met in gen 5: bit 16 decides
                        Case{0x00010000, 21, 1, 2, true},
                        Case{0x00010000, 10, 2, 1, false},  // older origin: bit 0; bit 1 is N's flag
                        Case{0x00000001, 3, 4, 2, false},
                        Case{0x00010001, 23, 1, 2, true}}) {
    MonFields m = dstest::mon(kGen5Record, 1);
    m.key = c.pid;
    m.origin = c.origin;
    m.flags42 = c.flags;
    // None of the PIDs leaves 24 when divided by 25 (they leave 1, 11 and 12), so a nature taken
    // from the PID would fail the check.
    m.nature = 24;
    std::optional<SaveMon> d = decodeBoxRecord(dstest::makeRecord(kGen5Record, m, false), kGen5Record, 1, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->abilitySlot, c.slot) << std::hex << c.pid << " origin " << std::dec << c.origin;
    EXPECT_EQ(d->isHiddenAbility, c.hidden) << c.flags;
    EXPECT_EQ(d->nature, natureName(24));  // its own byte, not PID mod 25
  }
}

TEST(RecordCodec, Gen4MailHasItsOwnNames) {
  MonFields m = dstest::mon(kGen4Record, 1);
  m.heldItem = 137;
  EXPECT_EQ(decodeBoxRecord(dstest::makeRecord(kGen4Record, m, false), kGen4Record, 1, 0)->heldItemLabel, "Grass Mail");
  EXPECT_EQ(gen4ItemName(148), "Brick Mail");
  // Ids that are not gen 4 mail fall through to the shared item table.
  EXPECT_EQ(gen4ItemName(17), itemName(17));
  m = dstest::mon(kGen5Record, 1);
  m.heldItem = 137;
  EXPECT_EQ(decodeBoxRecord(dstest::makeRecord(kGen5Record, m, false), kGen5Record, 1, 0)->heldItemLabel, itemName(137));
  m.heldItem = 0;
  EXPECT_EQ(decodeBoxRecord(dstest::makeRecord(kGen5Record, m, false), kGen5Record, 1, 0)->heldItemLabel, "None");
}

TEST(PartyRecord, HandheldFormatsReadTheTailAsStored) {
  for (const RecordFormat* f : {&kGen4Record, &kGen5Record, &kGen6Record, &kGen7Record}) {
    MonFields m = dstest::mon(*f, 1);
    m.level = 200;  // meaningless values are taken as they are
    m.status = 0x40;
    m.currentHp = 999;
    // Current HP above the maximum is kept too; the handheld decoder neither clamps nor refuses
    // it.
    m.maxHp = 12;
    Image rec = dstest::makeRecord(*f, m, true);
    std::optional<PartyMon> p = decodePartyRecord(rec, *f, 4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->slotId, 4);
    // A box index of -1 marks a creature that sits in the party.
    EXPECT_EQ(p->boxIndex, -1);
    EXPECT_EQ(p->battle->level, 200);
    EXPECT_EQ(p->battle->status, 0x40);
    EXPECT_EQ(p->battle->currentHp, 999);
    EXPECT_EQ(p->battle->maxHp, 12);
    EXPECT_EQ(p->battle->attack, 11);
    EXPECT_EQ(p->battle->spDefense, 15);
    // One byte less than partySize refuses the whole record, although the stored part is complete.
    // The Switch formats differ, as the next test shows.
    EXPECT_FALSE(decodePartyRecord(Bytes(rec).first(f->partySize - 1), *f, 1)) << "no room for the tail";
  }
}

TEST(PartyRecord, SwitchBattleFields) {
  struct Case { int cur, max; bool cut; int wantCur, wantMax, wantLevel; };
  // Missing battle data does not refuse a Switch record. Without the tail, both HP values become 1
  // and the level 0; with a tail whose maximum is 0, only the maximum is raised to 1 and current
  // HP stays 0.
  for (const RecordFormat* f : {&kSwitch328Record, &kSwitch360Record})
    for (const Case& c : {Case{1, 63, false, 1, 63, 5},    // current HP is its own word
                          Case{0, 0, false, 0, 1, 5},      // no max HP: 1
                          Case{30, 30, true, 1, 1, 0}}) {  // cut at the stored part
      MonFields m = dstest::mon(*f, 1);
      m.currentHp = c.cur;
      m.maxHp = c.max;
      Image rec = dstest::makeRecord(*f, m, true);
      std::optional<PartyMon> p = decodePartyRecord(c.cut ? Bytes(rec).first(f->storedSize) : Bytes(rec), *f, 2);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->battle->currentHp, c.wantCur);
      EXPECT_EQ(p->battle->maxHp, c.wantMax);
      EXPECT_EQ(p->battle->level, c.wantLevel);
      EXPECT_EQ(p->battle->status, 0);
    }
}

TEST(RecordScan, FindsRecordsInOrderAtTheMembersStep) {
  // Gen 7 steps by 2: a record at an offset that is 2 mod 4 is found; gen 6 steps by 4 and isn't.
  Image save(4000, 0);
  Image a = dstest::makeRecord(kGen7Record, dstest::mon(kGen7Record, 1), false);
  // Species 700 lets the gen 6 scan accept this gen 7 record as well, so the gen 6 check below can
  // miss the other one only because of its offset.
  Image b = dstest::makeRecord(kGen7Record, dstest::mon(kGen7Record, 700), false);
  std::copy(a.begin(), a.end(), save.begin() + 102);
  std::copy(b.begin(), b.end(), save.begin() + 2000);
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen7, 0, save.size()), (std::vector<size_t>{102, 2000}));
  // The last argument caps the number of hits, and the scan returns the earliest ones.
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen7, 0, save.size(), 1), (std::vector<size_t>{102}));
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen7, 104, save.size()), (std::vector<size_t>{2000}));
  // Stored records are 232 bytes here, so an end of 2231 is one byte short of holding the record
  // at 2000.
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen7, 0, 2000 + 231), (std::vector<size_t>{102})) << "must fit the range";
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen7, 0, 2000 + 232), (std::vector<size_t>{102, 2000}));
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen6, 0, save.size()), (std::vector<size_t>{2000}));
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen7, 0, size_t{1} << 30).size(), 2u) << "end beyond the save";
}

TEST(RecordScan, Gen4MemberDoesNotTestSpecies) {
  Image save(1000, 0);
  Image r = dstest::makeRecord(kGen4Record, dstest::mon(kGen4Record, 0), false);
  std::copy(r.begin(), r.end(), save.begin() + 200);
  EXPECT_EQ(scanForRecords(save, ScanMember::Gen4, 0, save.size()), (std::vector<size_t>{200}));
  // A gen 4 scan hit is no promise of a creature: species 0 passes the scan but is refused on
  // decoding, so a caller must handle an empty result for each offset.
  EXPECT_FALSE(decodeBoxRecord(Bytes(save).subspan(200), kGen4Record, 1, 0));
}

TEST(RecordScan, SpeciesIsTestedUnderEveryBlockOrder) {
  // The species block may sit at any of the four stored positions; the key picks which.
  struct Member { ScanMember member; const RecordFormat* f; };
  for (const Member& c : {Member{ScanMember::Gen5, &kGen5Record}, Member{ScanMember::Gen6, &kGen6Record},
                          Member{ScanMember::Gen7, &kGen7Record}}) {
    for (uint32_t row = 0; row < 32; ++row) {
      for (auto [species, found] : {std::pair{c.f->maxSpecies, true}, {1, true}, {c.f->maxSpecies + 1, false}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.f->kind) << " row " << row << " species " << species);
        MonFields m = dstest::mon(*c.f, species);
        // The row fills bits 13-17, which the constant leaves clear, so every row arrives
        // unchanged. Rows 24-31 wrap onto earlier orders and are tested too.
        m.key = (row << 13) | 0x5A000001u;
        Image rec = dstest::makeRecord(*c.f, m, false);
        Image save(800, 0);
        // Offset 100 is a multiple of 4, so the scan reaches it whether it steps by 2 or by 4.
        std::copy(rec.begin(), rec.end(), save.begin() + 100);
        EXPECT_EQ(scanForRecords(save, c.member, 0, save.size()),
                  found ? std::vector<size_t>{100} : std::vector<size_t>{});
      }
    }
  }
}

// ---- texts ----

TEST(NameText, Gen4Table) {
  struct Case { Units units; std::string want; };
  // 0x0000 and 0xFFFF end the text, and a code outside the table reads as "?". Trailing unknown
  // codes are dropped first and trailing spaces after that, once each: A, space, unknown gives
  // "A", but A, unknown, space keeps its "?" and gives "A?".
  for (const Case& c : {Case{{0x012B, 0x0000, 0x012C}, "A"},
                        Case{{0x012B, 0x0400, 0x012C, 0x0400, 0x0400}, "A?B"},
                        Case{{0x012B, 0x0001, 0x0400}, "A"},
                        Case{{0x012B, 0x0400, 0x0001}, "A?"},
                        Case{{0x012C, 0x0139, 0x0142, 0x01DE, 0x0122, 0xFFFF}, "BOX 1"},  // Western space
                        Case{{0x0121, 0x012A, 0x0145, 0x015E}, "09az"},
                        Case{{0xFFFF, 0x012B}, ""},
                        // Punctuation seen in real nicknames; a real "?" at the end stays.
                        Case{{0x0137, 0x013C, 0x01AE, 0x01DE, 0x0137, 0x0133, 0x0137, 0x012F}, "MR. MIME"},
                        Case{{0x0132, 0x0139, 0x01BE, 0x0139, 0x0132}, "HO-OH"},
                        Case{{0x0130, 0x01B3, 0x012E}, "F'D"},
                        Case{{0x0138, 0x01BB, 0x0138, 0x01BC}, "N\u2642N\u2640"},
                        Case{{0x012B, 0x01AB, 0x01AC}, "A!?"},
                        Case{{0x012B, 0x01AC, 0x0400}, "A?"},
                        // Full-width digits and letters after the katakana; the kana edges stay.
                        Case{{0x00A2, 0x00AB, 0x00AC, 0x00C5, 0x00C6, 0x00DF}, "\uFF10\uFF19\uFF21\uFF3A\uFF41\uFF5A"},
                        Case{{0x00B3, 0x00CA, 0x00D1, 0x00A3}, "\uFF28\uFF45\uFF4C\uFF11"},
                        Case{{0x00A1, 0x0002}, "\u30F3\u3041"}}) {
    EXPECT_EQ(gen4(c.units), c.want);
  }
  std::vector<uint8_t> b;
  // Four bytes hold two units, so the third letter must not be read.
  EXPECT_EQ(decodeGen4Text(unitsBytes({0x012B, 0x012C, 0x012D}, b), 4), "AB") << "byte length bounds the units";
}

TEST(NameText, Gen5PicksUtf16UnlessTheFirstUnitIsInTheOldTable) {
  struct Case { Units units; std::string want; };
  // The first unit settles the encoding for the whole text: 0x012B selects the old table and
  // 0x0041 UTF-16. A first unit of 0x00C9 still reads as UTF-16, although the gen 4 test has
  // full-width letters on both sides of that code. Units 0x246D and 0x246E become the gender
  // signs.
  for (const Case& c : {Case{{0x0041, 0x0062, 0xFFFF}, "Ab"},
                        Case{{0x30AD, 0x30D0, 0x30B4, 0xFFFF}, "キバゴ"},
                        Case{{0xC54C, 0x0000}, "알"},
                        Case{{0xFF32, 0xFF4F, 0xFF23}, "ＲｏＣ"},
                        Case{{0x00C9, 0x0074, 0x0020, 0xFFFF}, "Ét"},
                        Case{{0x012B, 0x012C, 0xFFFF}, "AB"},
                        Case{{0x0001, 0x012B}, " A"},
                        Case{{0x004E, 0x0069, 0x0064, 0x246D}, "Nid♂"},
                        Case{{0x004E, 0x246E}, "N♀"},
                        Case{{0x0000, 0x0041}, ""}}) {
    EXPECT_EQ(gen5(c.units), c.want);
  }
}

TEST(NameText, Utf16) {
  Units nidoran = dstest::asciiUnits("Nidoran");
  // Copies the base name on each call, so the cases do not pile up units in one another.
  auto with = [&](uint16_t u) { Units x = nidoran; x.push_back(u); return x; };
  struct Case { Units units; std::string want; };
  // Any control unit such as 0x000A ends the text, not just 0x0000. Both the ASCII and the
  // ideographic space are trimmed at the end but kept at the start. Each unpaired surrogate
  // becomes one U+FFFD, and a terminator between two halves keeps them from pairing.
  for (const Case& c : {Case{with(0xE08E), "Nidoran♂"}, Case{with(0xE08F), "Nidoran♀"},
                        Case{with(0xE08D), "Nidoran\xEE\x82\x8D"},  // not a gender glyph
                        Case{{0x0041, 0x000A, 0x0042}, "A"},
                        Case{{0x0041, 0x0020, 0x3000}, "A"},
                        Case{{0xD83D, 0xDE00}, "😀"},
                        Case{{0x0041, 0xD83D, 0x0042}, "A\xEF\xBF\xBD" "B"},
                        // Lone halves at either end, a pair split by the end of the text.
                        Case{{0xDE00, 0x0041}, "\xEF\xBF\xBD" "A"},
                        Case{{0x0041, 0xD83D}, "A\xEF\xBF\xBD"},
                        Case{{0x0041, 0xD83D, 0x0000, 0xDE00}, "A\xEF\xBF\xBD"},
                        Case{{0x3000, 0x0041, 0x3000, 0x0020}, "\xE3\x80\x80" "A"}}) {
    EXPECT_EQ(utf16(c.units), c.want);
  }
}

// Plain ASCII goes four units at a time; every way a group of four can hold something else
// (an end, a symbol, a unit whose low byte alone is ASCII, trailing spaces) reads as before.
TEST(NameText, Utf16InGroupsOfFour) {
  auto units = [](std::string_view ascii, std::initializer_list<uint16_t> more = {}) {
    Units u = dstest::asciiUnits(std::string(ascii));
    u.insert(u.end(), more);
    return u;
  };
  struct Case { Units units; std::string want; bool gen5 = true; };  // gen5: the same text there
  // Position within the group matters. Six spaces after "AB" make trimming cross a whole group,
  // and the ninth unit of "ABCD E  F" is left over after two groups. 0x2041 is the fourth unit of
  // its group and has the low byte of "A", so testing low bytes alone would misread it.
  for (const Case& c : {Case{units("Mr. Mime"), "Mr. Mime"},
                        Case{units("AB      "), "AB"},
                        Case{units("ABCD E  F"), "ABCD E  F"},
                        Case{units("ABCD", {0x3000, 0x0045}), "ABCD\xE3\x80\x80" "E"},
                        Case{units("ABCD", {0x0000, 0x0058}), "ABCD"},
                        Case{units("AB", {0x001F, 0x0043, 0x0044}), "AB", false},
                        Case{units("ABC", {0x2041}), "ABC\xE2\x81\x81"},
                        Case{units("ABCDEFG", {0x0141}), "ABCDEFG\xC5\x81"},
                        Case{units("ABCDEFGH", {0xE08E}), "ABCDEFGH\xE2\x99\x82", false},
                        Case{units("ABC", {0x007F}), "ABC\x7F"}}) {
    EXPECT_EQ(utf16(c.units), c.want);
    // The two skipped cases are those where the decoders may part: the control unit 0x001F and the
    // private-use gender code 0xE08E.
    if (c.gen5) EXPECT_EQ(gen5(c.units), c.want);
  }
}

}  // namespace
}  // namespace lumi
