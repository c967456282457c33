// Test-only writers of the encrypted creature records (generations 4 to 9) and of DS and 3DS
// save images at the layouts the readers expect, so each case builds the small image it needs.
// The offsets here are written out independently of the readers on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "saves/record_codec.hpp"

namespace lumi::dstest {

using Image = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

void put16(Image& img, size_t at, uint32_t v);
void put32(Image& img, size_t at, uint32_t v);
void putUnits(Image& img, size_t at, const Units& units);

// Letters, digits and spaces in the generation-4 table (space as 0x01DE); others dropped.
Units gen4Units(std::string_view ascii);
// ASCII as UTF-16 units.
Units asciiUnits(std::string_view ascii);
// A name in the format's own encoding.
Units nameUnits(const RecordFormat& fmt, std::string_view ascii);

struct MonFields {
  uint32_t key = 0x00A1B2C3;   // record key; the personality in generations 4 and 5
  uint32_t personality = 0x01020304;  // generations 6 and later
  int species = 25;
  int heldItem = 0;
  uint16_t trainerId = 12345, secretId = 54321;
  uint32_t experience = 1000;
  int friendship = 70;
  int abilityId = 9;
  int abilityNumber = 1;   // generations 6 and later
  int nature = 3;          // generations 5 and later
  std::array<uint8_t, 6> evs{1, 2, 3, 4, 5, 6};
  std::array<uint16_t, 4> moves{33, 45, 0, 0};
  std::array<uint8_t, 4> pp{35, 40, 0, 0};
  uint32_t ivWord = 0;
  Units nickname;          // in the format's encoding; empty = empty field
  Units otName;
  Units handlerName;       // generations 6 and 7: the current handler, at 0x78
  int origin = 0;          // generation 5: origin game byte
  int flags42 = 0;         // generation 5: byte 0x42
  bool writeTail = true;   // party records: write the battle tail
  int level = 5, status = 0, currentHp = 20, maxHp = 20;
  std::array<uint16_t, 5> stats{11, 12, 13, 14, 15};
};

// A record in logical block order, deciphered, checksum not yet set.
Image plainRecord(const RecordFormat& fmt, const MonFields& m, bool party);
// Sets the checksum, shuffles the blocks and enciphers (the tail too when the run holds it).
Image encodeRecord(Image plain, const RecordFormat& fmt);
inline Image makeRecord(const RecordFormat& fmt, const MonFields& m, bool party) {
  return encodeRecord(plainRecord(fmt, m, party), fmt);
}
// Record fields with a readable nickname and OT.
MonFields mon(const RecordFormat& fmt, int species, std::string_view nick = "PIKA",
            std::string_view ot = "ASH");

// ---- generation 4 (Diamond/Pearl "dp", Platinum "pt", HeartGold/SoulSilver "hgss") ----
struct Gen4Writer {
  explicit Gen4Writer(std::string_view variant, bool footers = true);
  Image img;
  std::string variant;
  size_t smallSize, bigSize, small[2], big[2];
  // Footer counters; copy 0 is written newer by default.
  void setCounters(bool bigBlock, int copy, uint32_t first, uint32_t second = 0);
  void writeFooter(bool bigBlock, int copy);
  // Writes the footer's CRC of the copy as it now stands (call after its last change).
  void seal(bool bigBlock, int copy);
  void setTrainer(std::string_view name, uint16_t id, int copy = 0);
  // The party at the variant's place (hgss uses the dp pair).
  void setParty(const std::vector<Image>& records, int copy = 0, int countOverride = -1);
  void setPartyAt(size_t countAt, size_t dataAt, const std::vector<Image>& records, int copy = 0);
  void setBox(int box, int slot, const Image& record, int copy = 0);
  void setBoxName(int box, const Units& units, int copy = 0);
};

// ---- generation 5 ----
struct Gen5Writer {
  Gen5Writer();
  Image img;
  void setTrainer(const Units& name, uint16_t id);
  void setParty(const std::vector<Image>& records, int countOverride = -1);
  void setBox(int box, int slot, const Image& record);
  void setBoxName(int box, const Units& units);
  // Fill one checksummed block so the layout is known without a file name.
  void markVariant(std::string_view variant);
};

// ---- generations 6 and 7 ----
struct Gen6Writer {
  explicit Gen6Writer(bool oras);
  Image img;
  size_t boxData;
  void setTrainer(std::string_view name, uint16_t id);
  void setParty(const std::vector<Image>& records, int countOverride = -1);
  void setBox(int box, int slot, const Image& record);
  void setBoxName(int box, const Units& units);
};

struct Gen7Writer {
  explicit Gen7Writer(bool usum, size_t size = 0);  // size 0: 441,856 (sm) or 445,440 (usum)
  Image img;
  size_t nameAt, idAt, partyData, partyCount, boxData;
  void setTrainer(std::string_view name, uint16_t id);
  void setParty(const std::vector<Image>& records, int countOverride = -1);
  void setBox(int box, int slot, const Image& record);
};

// An Action Replay file: a 164-byte header, whose own title names Platinum, then the save.
Image withActionReplayHeader(const Image& save);
// An emulator's save file: the save, then a 122-byte footer that ends in the emulator's tag.
Image withEmulatorFooter(const Image& save);

}  // namespace lumi::dstest
