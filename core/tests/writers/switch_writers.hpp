// Test-only writers of Switch saves: the block container (pad and per-block keystream applied)
// and images of Sword/Shield, Legends: Arceus, Scarlet/Violet and Brilliant Diamond/Shining
// Pearl at the layouts the readers expect. No real Switch save is available: these are the
// fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumi::testing {

// ---- container ----
struct WBlock {
  uint32_t key = 0;
  uint8_t type = 4;       // raw type code, so unknown codes can be written too
  uint8_t subType = 0;    // Array only
  std::vector<uint8_t> data;
  // Object length / Array count as written; by default derived from data.
  std::optional<uint32_t> declared;
};

WBlock objectBlock(uint32_t key, std::vector<uint8_t> data);
WBlock arrayBlock(uint32_t key, uint8_t subType, uint32_t count, std::vector<uint8_t> data);
WBlock boolBlock(uint32_t key, uint8_t type);
WBlock valueBlock(uint32_t key, uint8_t type, std::vector<uint8_t> data);

// Blocks enciphered and back to back, the pad over them, then the trailer.
std::vector<uint8_t> writeSwitchContainer(const std::vector<WBlock>& blocks,
                                          const std::array<uint8_t, 32>& trailer = {});

// ---- records ----
struct SwitchMon {
  uint32_t encryptionConstant = 0x12345678;
  uint16_t species = 25;
  uint16_t heldItem = 0;
  uint16_t trainerId = 12345;
  uint16_t secretId = 54321;
  uint32_t experience = 1000;
  uint8_t abilityNumber = 1;
  uint32_t personality = 0xCAFEBABE;
  uint8_t nature = 3;
  std::array<uint16_t, 4> moves{33, 45, 0, 0};
  std::array<uint8_t, 4> pp{35, 40, 0, 0};
  std::array<uint8_t, 6> ivs{31, 30, 29, 28, 27, 26};
  bool egg = false;
  std::u16string nickname = u"Pika";
  std::u16string otName = u"Ash";
  // Party tail.
  uint8_t level = 50;
  uint16_t currentHp = 90;
  uint16_t maxHp = 100;
};

enum class SwitchFormat { F328, F360 };

size_t storedSize(SwitchFormat f);
size_t partySize(SwitchFormat f);
// The plain record (deciphered, blocks in logical order), of party size.
std::vector<uint8_t> plainSwitchRecord(const SwitchMon& m, SwitchFormat f);
// Checksum, block shuffle and keystream applied; `party` keeps the enciphered tail.
std::vector<uint8_t> encodeSwitchRecord(const SwitchMon& m, SwitchFormat f, bool party);

// UTF-16LE text into a field of `bytes` bytes (zero-filled).
void putUtf16(std::vector<uint8_t>& buf, size_t off, const std::u16string& text, size_t bytes);
void putU16(std::vector<uint8_t>& buf, size_t off, uint16_t v);
void putU32(std::vector<uint8_t>& buf, size_t off, uint32_t v);

// ---- game images ----
struct Placed {
  int box = 0;
  int slot = 0;
  SwitchMon mon;
};

struct SwitchImage {
  std::optional<std::u16string> trainerName = u"Ash";
  uint16_t trainerId = 4242;
  std::vector<Placed> boxed;
  std::vector<SwitchMon> party;
  std::vector<WBlock> extra;  // more blocks, sorted in with the rest by key
  bool writeBoxBlock = true;
  size_t targetSize = 0;  // pads with a filler block up to this file size (0: none)
  // Many small blocks of every type code, as real saves hold thousands of them.
  int noiseBlocks = 0;
};

// Block keys of the games.
inline constexpr uint32_t kKeyBoxes = 0x0D66012C;        // Sword/Shield, Scarlet/Violet
inline constexpr uint32_t kKeySwShParty = 0x2985FE5D;
inline constexpr uint32_t kKeySwShTrainer = 0xF25C070E;  // also Legends: Arceus
inline constexpr uint32_t kKeyLaParty = 0x2985FE5D;
inline constexpr uint32_t kKeyLaBoxes = 0x47E1CEAB;
inline constexpr uint32_t kKeySvParty = 0x3AA1A9AD;
inline constexpr uint32_t kKeySvTrainer = 0xE3E89BD1;

std::vector<WBlock> swordShieldBlocks(const SwitchImage& img);
std::vector<WBlock> legendsArceusBlocks(const SwitchImage& img);
std::vector<WBlock> scarletVioletBlocks(const SwitchImage& img);
// Sorts by key, adds noise and filler, writes the container.
std::vector<uint8_t> finishImage(std::vector<WBlock> blocks, const SwitchImage& img);

std::vector<uint8_t> writeSwordShieldSave(const SwitchImage& img);
std::vector<uint8_t> writeLegendsArceusSave(const SwitchImage& img);
std::vector<uint8_t> writeScarletVioletSave(const SwitchImage& img);

// Brilliant Diamond/Shining Pearl: a plain image at the fixed layout.
inline constexpr size_t kBdspPartyOffset = 0x14098;
inline constexpr size_t kBdspPartyCountOffset = 0x148A8;
inline constexpr size_t kBdspBoxOffset = 0x14EF4;
inline constexpr size_t kBdspTrainerNameOffset = 0x79BB4;
inline constexpr size_t kBdspTrainerIdOffset = 0x79BD0;

struct BdspImage {
  size_t size = 973856;
  std::optional<std::u16string> trainerName = u"Lucas";
  uint16_t trainerId = 777;
  std::vector<Placed> boxed;
  std::vector<SwitchMon> party;
  std::optional<uint8_t> partyCount;  // default: party.size()
};
std::vector<uint8_t> writeBdspSave(const BdspImage& img);
// Writes an enciphered record at any offset of a plain image (for the scan).
void placeRecord(std::vector<uint8_t>& image, size_t offset, const SwitchMon& m, bool party);

}  // namespace lumi::testing
