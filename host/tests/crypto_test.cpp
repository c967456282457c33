/*
 * Checks the digests, text encodings and keyed hashes of crypto.hpp against fixed known answers.
 * Inputs are written as string literals and passed as byte spans through bytesOf, and digests come
 * back through hex so a failure prints readable text. Bad Base64 has to be refused, and random
 * input is checked by length alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto.hpp"

using namespace lumi::host;

namespace {
// The span borrows the characters, so the string behind the view must outlive the call that reads
// it.
std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string hex(std::span<const uint8_t> b) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // High nibble first: 0xba gives "ba", as printed digests are written.
  for (uint8_t x : b) { out += d[x >> 4]; out += d[x & 15]; }
  return out;
}
}  // namespace

TEST(Sha256, KnownDigests) {
  struct Case { std::string input; const char* digest; };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the padding spills into a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(sha256(bytesOf(c.input))), c.digest) << c.input.size();
}

TEST(Base64, RoundTripsEveryTailLength) {
  // The tails of one and two bytes need "==" and "=". The last case reaches the end of the
  // alphabet: ff fe fd splits into 63, 63, 59, 61, which is "//79".
  const std::pair<const char*, const char*> cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (auto [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
    std::string back;
    ASSERT_TRUE(base64Decode(encoded, back));
    EXPECT_EQ(back, plain);
  }
  std::string out;
  // In turn: a length that is no multiple of four, a lone symbol holding only 6 bits, a character
  // outside the alphabet, and padding before the data.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9"}) EXPECT_FALSE(base64Decode(bad, out)) << bad;
}

// The reference vectors of the SipHash paper (key 00..0f); the 1-3 variant used
// by the asset table shares every step but the round counts.
TEST(SipHash, ReferenceVectors) {
  // The key bytes 00..0f read as two little-endian words, so byte 00 is the lowest of k0.
  uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  std::string fifteen;
  // Fifteen bytes make one full 8-byte word and a 7-byte tail, the longest tail there is.
  for (int i = 0; i < 15; ++i) fifteen.push_back(char(i));
  EXPECT_EQ(sipHash64(2, 4, k0, k1, {}), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(sipHash64(2, 4, k0, k1, bytesOf(fifteen)), 0xa129ca6149be45e5ULL);
  SipHash128 empty = sipHash128(2, 4, k0, k1, {});
  EXPECT_EQ(empty.h1, 0xe6a825ba047f81a3ULL);
  EXPECT_EQ(empty.h2, 0x930255c71472f66dULL);
}

TEST(Z85, EncodesTheReferenceFrameAndInvokeKeyLength) {
  const uint8_t frame[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85Encode(frame), "HelloWorld");
  uint8_t raw[16];
  secureRandom(raw);
  // Z85 turns 4 bytes into 5 characters, so 16 bytes give 20 whatever their values.
  EXPECT_EQ(z85Encode(raw).size(), 20u);
}
