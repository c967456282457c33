/*
 * Provides the host's hashes, text encodings and random bytes. SHA-256 comes from libcrypto, while
 * SipHash, Base64 and Z85 are written out here. Both SipHash widths run the same compression over
 * the data and differ in the constants mixed in and in how the result is drawn from the state.
 * Failures of libcrypto or of the system random source throw, while malformed Base64 is reported
 * by the return value.
 */
#include "crypto.hpp"

#include <openssl/evp.h>

#include <random>
#include <stdexcept>
#if defined(__linux__)
#include <sys/random.h>
#endif

namespace lumi::host {

namespace {
// n must lie between 1 and 63, since a shift by 64 is undefined; the rounds use 13 to 32.
inline uint64_t rotl(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  // Additions wrap at 64 bits by design. The order of the steps is part of SipHash, and changing
  // it changes the hashes.
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

// Takes in the data eight bytes at a time with c rounds a word and returns the state before
// finalization.
SipState sipCompress(int c, uint64_t k0, uint64_t k1, std::span<const uint8_t> data, bool wide) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  // Sets the 128-bit form apart from the 64-bit one, so the same key and data start from different
  // states.
  if (wide) s.v1 ^= 0xee;
  size_t n = data.size();
  size_t whole = n - n % 8;
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    // Builds the word low byte first by shifting, which gives the same hash whatever the machine's
    // byte order.
    for (int b = 0; b < 8; ++b) m |= uint64_t(data[i + b]) << (8 * b);
    s.v3 ^= m;
    for (int r = 0; r < c; ++r) s.round();
    s.v0 ^= m;
  }
  // The last word carries the length modulo 256 in its top byte and the zero to seven left-over
  // bytes below. For 13 bytes that is 13 on top and five data bytes. It is mixed in even when
  // nothing is left over.
  uint64_t last = uint64_t(n & 0xff) << 56;
  for (size_t b = 0; b < n % 8; ++b) last |= uint64_t(data[whole + b]) << (8 * b);
  s.v3 ^= last;
  for (int r = 0; r < c; ++r) s.round();
  s.v0 ^= last;
  return s;
}
}  // namespace

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data) {
  std::array<uint8_t, 32> out{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 || length != out.size())
    throw std::runtime_error("SHA-256 failed in libcrypto");
  return out;
}

std::string base64Encode(std::span<const uint8_t> data) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exact length with padding: 32 bytes give 34 / 3 * 4 = 44 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
  }
  // One or two bytes remain. They sit at the top of the 24 bits, and "=" fills the missing places:
  // the single byte "M" becomes "TQ==".
  if (size_t rest = data.size() - i) {
    uint32_t v = uint32_t(data[i]) << 16;
    if (rest == 2) v |= uint32_t(data[i + 1]) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Requires padded text without spaces or line breaks. Empty text succeeds with empty output. After
// a bad character out may hold the groups decoded so far, so use it only when the result is true.
bool base64Decode(std::string_view text, std::string& out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 4) {
    int pad = 0;
    uint32_t v = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + j];
      int x;
      // Padding counts only in the last two places of the last group, and once it starts nothing
      // else may follow: "TQ==" passes, "TQ=A" does not.
      if (c == '=' && i + 4 == text.size() && j >= 2) { x = 0; ++pad; }
      else if (pad || (x = value(c)) < 0) return false;
      v = (v << 6) | uint32_t(x);
    }
    out.push_back(char(v >> 16));
    // Each "=" drops one byte of the group, so "TQ==" yields one byte and a group without padding
    // three.
    if (pad < 2) out.push_back(char(v >> 8));
    if (pad < 1) out.push_back(char(v));
  }
  return true;
}

SipHash128 sipHash128(int c, int d, uint64_t k0, uint64_t k1, std::span<const uint8_t> data) {
  SipState s = sipCompress(c, k0, k1, data, true);
  s.v2 ^= 0xee;
  for (int r = 0; r < d; ++r) s.round();
  uint64_t h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  // The second half comes from the same state, changed by this constant and d more rounds, so h2
  // depends on h1's rounds having run first.
  s.v1 ^= 0xdd;
  for (int r = 0; r < d; ++r) s.round();
  uint64_t h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {h1, h2};
}

uint64_t sipHash64(int c, int d, uint64_t k0, uint64_t k1, std::span<const uint8_t> data) {
  SipState s = sipCompress(c, k0, k1, data, false);
  s.v2 ^= 0xff;
  for (int r = 0; r < d; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Writes five base-85 digits for every four bytes, high byte first. The length should be a
// multiple of four, as a shorter tail adds nothing to the output.
std::string z85Encode(std::span<const uint8_t> data) {
  static const char* alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  out.reserve(data.size() / 4 * 5);
  for (size_t i = 0; i + 3 < data.size(); i += 4) {
    uint32_t v = (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) | (uint32_t(data[i + 2]) << 8) | data[i + 3];
    char chunk[5];
    // Remainders give the lowest digit first, so the chunk is filled from its end. Bytes 0, 0, 0,
    // 86 make 86 = 1 * 85 + 1, written "00011".
    for (int j = 4; j >= 0; --j) { chunk[j] = alphabet[v % 85]; v /= 85; }
    out.append(chunk, 5);
  }
  return out;
}

void secureRandom(std::span<uint8_t> out) {
#if defined(__linux__)
  size_t done = 0;
  // getrandom may return fewer bytes than asked for, so the loop goes on from where the last call
  // stopped.
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) throw std::runtime_error("the system random source failed");
    done += size_t(n);
  }
#else
  std::random_device rd;
  // Each byte takes a fresh draw and keeps its low eight bits.
  for (auto& b : out) b = uint8_t(rd());
#endif
}

}  // namespace lumi::host
