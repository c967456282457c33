// Digest and encoding helpers shared by the packer and the runtime, so both
// agree byte for byte. SHA-256 is libcrypto's; the rest is small enough to keep.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lumi::host {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data);
std::string base64Encode(std::span<const uint8_t> data);
// Nothing when the text is not standard Base64.
bool base64Decode(std::string_view text, std::string& out);

struct SipHash128 {
  uint64_t h1;
  uint64_t h2;
};
// SipHash with c compression and d finalisation rounds, 128-bit output.
SipHash128 sipHash128(int c, int d, uint64_t k0, uint64_t k1, std::span<const uint8_t> data);
uint64_t sipHash64(int c, int d, uint64_t k0, uint64_t k1, std::span<const uint8_t> data);
inline SipHash128 sipHash13(uint64_t k0, uint64_t k1, std::span<const uint8_t> data) {
  return sipHash128(1, 3, k0, k1, data);
}

// ZeroMQ base-85; the input length must be a multiple of four.
std::string z85Encode(std::span<const uint8_t> data);
// Fills the buffer from the operating system's cryptographic source.
void secureRandom(std::span<uint8_t> out);

}  // namespace lumi::host
