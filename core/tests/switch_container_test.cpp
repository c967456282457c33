/*
 * Tests the encrypted block container in both directions: writeSwitchContainer builds an image
 * from WBlock descriptions and parseSwitchBlocks must give the same keys, types and data back. The
 * two layers are also tested alone, the per-block key stream and the 127-byte pad laid over the
 * region before the 32-byte trailer. Malformed images must keep the blocks read so far and explain
 * the stop in stopNote, while error is kept for buffers too short to parse. Block data is read
 * through the container that owns it, so the helper bytesOf takes both.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "saves/switch_blocks.hpp"
#include "writers/switch_writers.hpp"

namespace lumi {
namespace {

using testing::arrayBlock;
using testing::boolBlock;
using testing::objectBlock;
using testing::valueBlock;
using testing::WBlock;
using testing::writeSwitchContainer;

// Counts upward from start and wraps after 255, so seq(300) runs 1 to 255, then 0, 1 and on.
// Neighbouring bytes differ, which makes data shifted by one position visible.
std::vector<uint8_t> seq(size_t n, uint8_t start = 1) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

// Copies the block's bytes out so that they compare with a plain vector. The block must come from
// this same container.
std::vector<uint8_t> bytesOf(const SwitchContainer& c, const SCBlock& b) {
  auto d = c.data(b);
  return {d.begin(), d.end()};
}

TEST(SwitchKeyStream, KnownStreamsAndBulkApplyAgree) {
  BlockKeyStream one(1);
  std::vector<uint8_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(one.next());
  EXPECT_EQ(got, (std::vector<uint8_t>{0x05, 0xA0, 0x00, 0x00, 0x15, 0x80, 0x00, 0x44}));

  BlockKeyStream zero(0);
  // Key 0 gives a stream of zeros, and XOR with zero changes nothing; KeyZeroStoresBytesAsTheyAre
  // builds on this.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(zero.next(), 0) << i;

  // The word-at-a-time path must give the byte-at-a-time stream from any starting phase.
  for (uint32_t key : {1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    // With four-byte words, skips of 1, 2 and 3 start inside a word, and 5 starts one byte into
    // the second. The lengths below add the empty call, tails shorter than a word, and long runs.
    for (size_t skip : {0u, 1u, 2u, 3u, 5u}) {
      for (size_t n : {0u, 1u, 3u, 4u, 7u, 64u, 129u}) {
        BlockKeyStream a(key), b(key);
        for (size_t i = 0; i < skip; ++i) a.next(), b.next();
        std::vector<uint8_t> bulk(n, 0), bytewise(n, 0);
        // Applying the stream to zeros leaves the stream itself in the buffer.
        a.apply(bulk.data(), n);
        for (auto& v : bytewise) v ^= b.next();
        ASSERT_EQ(bulk, bytewise) << "key " << key << " skip " << skip << " n " << n;
        // One more byte from both streams shows that apply moved its position by exactly n,
        // leaving no skipped or repeated byte for a later call.
        ASSERT_EQ(a.next(), b.next());
      }
    }
  }
}

TEST(SwitchPad, RepeatsEvery127Bytes) {
  // Padding zeros exposes the pad. With 130 bytes, indexes 127 to 129 are the first three bytes of
  // the second round, so r[127] must equal r[0].
  std::vector<uint8_t> r(130, 0);
  applyContainerPad(r);
  EXPECT_EQ(r[0], 0xA0);
  EXPECT_EQ(r[126], 0x6E);
  EXPECT_EQ(r[127], 0xA0);
  EXPECT_EQ(r[128], 0x92);
  EXPECT_EQ(r[129], 0xD1);

  // The lengths sit at and beside one and two pad periods (127 and 254), with the empty buffer and
  // a long run added.
  for (size_t n : {0u, 1u, 127u, 128u, 129u, 254u, 255u, 1000u}) {
    auto plain = seq(n, 7);
    std::vector<uint8_t> padded = plain;
    applyContainerPad(padded);
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(padded[i], plain[i] ^ kContainerPad[i % 127]) << "n " << n << " i " << i;
  }
}

// The writer pads with overlapping 128-byte windows stepped by 127; lengths around the window
// edges must come back whole.
TEST(SwitchContainer, DataLengthsAroundThePadWindows) {
  // The bool block takes 5 bytes and the object header 9, so the object's data starts at 14 and
  // the whole region is 20 + n bytes. The value block behind it decodes only if the parser steps
  // over exactly n bytes.
  for (size_t n : {0u, 127u, 128u, 129u, 255u}) {
    SCOPED_TRACE(n);
    auto file = writeSwitchContainer(
        {boolBlock(7, 2), objectBlock(0x1234, seq(n)), valueBlock(0x99, 8, {0x5A})});
    SwitchContainer c = parseSwitchBlocks(file);
    ASSERT_EQ(c.blocks.size(), 3u);
    EXPECT_EQ(bytesOf(c, c.blocks[1]), seq(n));
    EXPECT_EQ(bytesOf(c, c.blocks[2]), std::vector<uint8_t>{0x5A});
  }
}

TEST(SwitchContainer, DecodesEveryTypeCode) {
  std::vector<WBlock> blocks = {
      boolBlock(0x10, 1),
      boolBlock(0x11, 2),
      boolBlock(0x12, 3),
      objectBlock(0x13, seq(40)),
      objectBlock(0x14, {}),
      arrayBlock(0x15, 9, 5, seq(10)),        // UInt16 x5
      arrayBlock(0x16, 3, 7, seq(7)),         // Bool3 x7: one byte each
      arrayBlock(0x17, 1, 1000, {}),          // Bool1 x1000: no bytes
      arrayBlock(0x18, 4, 3, {}),             // Object elements: no bytes, no error
  };
  // These types have a payload whose size comes from blockElementSize. Starting the sequence at t
  // gives them different contents, and 0x100 + t keeps their keys clear of those above.
  const uint8_t valueTypes[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (uint8_t t : valueTypes)
    blocks.push_back(valueBlock(0x100 + t, t, seq(static_cast<size_t>(blockElementSize(t)), t)));
  auto file = writeSwitchContainer(blocks);
  SwitchContainer c = parseSwitchBlocks(file);
  ASSERT_TRUE(c.error.empty());
  EXPECT_EQ(c.stopNote, "");  // the last block ends exactly at the end
  ASSERT_EQ(c.blocks.size(), blocks.size());
  // The region is the file without its 32-byte trailer.
  EXPECT_EQ(c.region.size(), file.size() - 32);
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.blocks[i].key, blocks[i].key);
    EXPECT_EQ(static_cast<int>(c.blocks[i].type), blocks[i].type);
    // An element type is stored for arrays alone (type 5); the other blocks must report 0.
    EXPECT_EQ(static_cast<int>(c.blocks[i].subType), blocks[i].type == 5 ? blocks[i].subType : 0);
    EXPECT_EQ(bytesOf(c, c.blocks[i]), blocks[i].data);
  }
  // For arrays, length is in bytes, not elements: seven one-byte elements give 7, and the 1000
  // elements below give 0.
  EXPECT_EQ(c.blocks[6].length, 7u);  // Array of Bool3
  EXPECT_EQ(c.blocks[7].length, 0u);  // Array of Bool1

  // The caller's bytes stay as they were.
  EXPECT_EQ(file, writeSwitchContainer(blocks));
}

TEST(SwitchContainer, KeyZeroStoresBytesAsTheyAre) {
  auto file = writeSwitchContainer({objectBlock(0, seq(20))});
  // Drops the trailer and takes the pad off by hand, since applying the XOR a second time undoes
  // it. What remains is the block as its key left it.
  std::vector<uint8_t> region(file.begin(), file.end() - 32);
  applyContainerPad(region);
  EXPECT_EQ(region[4], 4);  // type byte plain
  EXPECT_EQ(region[5], 20);
  // The data starts at 9: four bytes of key, one of type and four of length.
  EXPECT_EQ(std::vector<uint8_t>(region.begin() + 9, region.end()), seq(20));
}

TEST(SwitchContainer, TrailerIsIgnored) {
  std::vector<WBlock> blocks = {objectBlock(0xAB, seq(100)), valueBlock(0xAC, 10, seq(4))};
  std::array<uint8_t, 32> junk;
  // Any fixed fill will do, as long as it differs from what the writer puts there by default.
  junk.fill(0xEE);
  auto a = parseSwitchBlocks(writeSwitchContainer(blocks));
  auto b = parseSwitchBlocks(writeSwitchContainer(blocks, junk));
  ASSERT_EQ(a.blocks.size(), 2u);
  ASSERT_EQ(b.blocks.size(), 2u);
  EXPECT_EQ(a.region, b.region);
  EXPECT_EQ(b.stopNote, "");
}

TEST(SwitchContainer, StopsAtUnknownTypeKeepingEarlierBlocks) {
  struct Case {
    const char* name;
    std::vector<WBlock> blocks;
    // How many blocks come before the one that stops the parse.
    size_t kept;
    std::string note;
  };
  // The offsets in the notes are where the bad block's key starts. In the first case the object
  // takes 9 + 50 bytes and the bool 5, which makes 64, or 0x40. In the last, the value block takes
  // 4 + 1 + 2, so the stop is at 0x7.
  std::vector<Case> cases = {
      {"type 6 after two", {objectBlock(1, seq(50)), boolBlock(2, 1), boolBlock(0x55, 6)}, 2,
       "SCBlock parse stopped at offset 0x40: Unknown SCBlock type 6 at offset 0x40"},
      {"first block None", {boolBlock(9, 0), objectBlock(10, seq(60))}, 0,
       "SCBlock parse stopped at offset 0x0: Unknown SCBlock type 0 at offset 0x0"},
      {"type 200", {valueBlock(3, 9, seq(2)), boolBlock(4, 200), objectBlock(10, seq(60))}, 1,
       "SCBlock parse stopped at offset 0x7: Unknown SCBlock type 200 at offset 0x7"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto file = writeSwitchContainer(k.blocks);
    SwitchContainer c = parseSwitchBlocks(file);
    EXPECT_EQ(c.blocks.size(), k.kept);
    EXPECT_EQ(c.stopNote, k.note);
  }
}

TEST(SwitchContainer, OverlongDeclarationsStopWithoutAllocating) {
  WBlock hugeObject = objectBlock(0x30, {});
  // The header now claims 4,294,967,295 bytes while the block carries none.
  hugeObject.declared = 0xFFFFFFFFu;
  // 0x20000000 elements of 8 bytes make exactly 2^32, which becomes 0 in 32-bit arithmetic. The
  // parser must multiply in a wider type, or the block would look empty and pass.
  WBlock hugeArray = arrayBlock(0x31, 11, 0x20000000u, {});  // UInt64: 4 GiB of data declared
  WBlock oneShort = objectBlock(0x32, seq(50));
  oneShort.declared = 51;
  struct Case {
    const char* name;
    WBlock last;
  };
  for (const Case& k : {Case{"object 0xFFFFFFFF", hugeObject}, Case{"array 2^29 x u64", hugeArray},
                        Case{"one byte past the end", oneShort}}) {
    SCOPED_TRACE(k.name);
    auto file = writeSwitchContainer(
        {objectBlock(1, seq(64)), valueBlock(2, 10, seq(4)), k.last});
    SwitchContainer c = parseSwitchBlocks(file);
    ASSERT_EQ(c.blocks.size(), 2u);
    EXPECT_EQ(bytesOf(c, c.blocks[0]), seq(64));
    EXPECT_NE(c.stopNote.find("runs past the end"), std::string::npos) << c.stopNote;
    // The region's buffer must not have grown towards the declared size.
    EXPECT_LE(c.region.capacity(), file.size());
  }

  // Ending exactly at the end of the region is fine.
  WBlock exact = objectBlock(0x33, seq(50));
  // The counterpart of the case one byte too long: the bounds check must accept an end equal to
  // the region's size.
  auto file = writeSwitchContainer({objectBlock(1, seq(64)), exact});
  SwitchContainer c = parseSwitchBlocks(file);
  ASSERT_EQ(c.blocks.size(), 2u);
  EXPECT_EQ(bytesOf(c, c.blocks[1]), seq(50));
  EXPECT_EQ(c.stopNote, "");

  // A header cut by the end of the region.
  auto cut = writeSwitchContainer({objectBlock(1, seq(64))});
  // Three bytes placed before the trailer are too few even for a key, so the parse ends there and
  // keeps the block already read.
  cut.insert(cut.end() - 32, {0x11, 0x22, 0x33});
  EXPECT_EQ(parseSwitchBlocks(cut).blocks.size(), 1u);
}

TEST(SwitchContainer, RefusesBuffersShorterThanTheTrailerPlus16) {
  // 47 is the trailer plus 15 bytes and 48 the trailer plus 16, the two sides of the limit. An
  // empty error means that the buffer was parsed, not that it holds useful blocks.
  std::vector<uint8_t> b47(47, 0), b48(48, 0);
  EXPECT_FALSE(parseSwitchBlocks(b47).error.empty());
  EXPECT_TRUE(parseSwitchBlocks(b47).blocks.empty());
  EXPECT_TRUE(parseSwitchBlocks(b48).error.empty());
}

TEST(SwitchContainer, FindBlockByKeyAnswersTheFirst) {
  // The two blocks with the same key differ in their data, so the result shows which of them was
  // returned.
  auto file = writeSwitchContainer(
      {objectBlock(5, seq(3)), objectBlock(0xF25C070Eu, seq(4, 1)), objectBlock(0xF25C070Eu, seq(4, 9))});
  SwitchContainer c = parseSwitchBlocks(file);
  const SCBlock* b = findBlockByKey(c.blocks, 0xF25C070Eu);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bytesOf(c, *b), seq(4, 1));
  // A key that is not there gives a null pointer, so callers must test the result.
  EXPECT_EQ(findBlockByKey(c.blocks, 6), nullptr);
}

}  // namespace
}  // namespace lumi
