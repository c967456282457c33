// Test-only writers of checksum-correct generation-1, 2 and 3 save images, so each case can
// build the small image that shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumi::testing {

using Image = std::vector<uint8_t>;

// Letters, digits, space and a few marks; other characters are dropped.
std::vector<uint8_t> encodeGbText(std::string_view text, size_t field = 11);
std::vector<uint8_t> encodeGen3Text(std::string_view text, size_t field);

void putU16be(Image& img, size_t at, uint32_t v);
void putU24be(Image& img, size_t at, uint32_t v);
void putU16le(Image& img, size_t at, uint32_t v);
void putU32le(Image& img, size_t at, uint32_t v);
void putBytes(Image& img, size_t at, const std::vector<uint8_t>& bytes);

// ---- Game Boy (generations 1 and 2) ----
struct GbMon {
  int species = 0;        // list byte: generation-1 index or generation-2 national number (0xFD egg)
  int recordSpecies = 0;  // record byte 0 (generation 2 eggs); 0 = same as species
  std::string nickname;   // "" = empty (first byte terminator)
  std::string otName = "ASH";
  uint16_t otId = 1234;
  uint32_t experience = 1000;
  std::array<uint8_t, 4> moves{33, 0, 0, 0};
  std::array<uint8_t, 4> pp{35, 0, 0, 0};
  uint8_t item = 0;                       // generation 2
  uint8_t dvAtkDef = 0x99, dvSpdSpc = 0x99;  // generation 2
  uint8_t friendship = 70;                // generation 2
  int level = 10;
  int level2 = 0;  // generation 2: the second level byte (33)
  uint8_t status = 0;
  uint16_t hp = 30, maxHp = 31, attack = 20, defense = 21, speed = 22, spAttack = 23, spDefense = 24;
};

struct Gen1Writer {
  Image img = Image(32768, 0);
  void trainer(std::string_view name, uint16_t id);
  void party(const std::vector<GbMon>& mons, int count = -1);  // count -1 = mons.size()
  void box(size_t offset, const std::vector<GbMon>& mons, int count = -1);
  static size_t bankBox(int i);  // offset of box i in the banks
  static constexpr size_t kOpenBox = 0x30C0, kCurrentBoxByte = 0x284C;
  Image finish();                // with the main checksum
};

struct Gen2Writer {
  bool crystal = false;
  Image img = Image(32768, 0);
  void trainer(std::string_view name, uint16_t id);
  void party(const std::vector<GbMon>& mons, int count = -1);
  void box(int index, const std::vector<GbMon>& mons, int count = -1);
  Image finish();  // with the checksum of its own layout
};

// ---- generation 3 ----
struct Gen3Mon {
  uint32_t pid = 0x1234ABCD;
  uint32_t otId = 0x0001E240;
  int species = 25;  // stored index
  int item = 0;
  uint32_t experience = 500;
  int friendship = 70;
  std::array<uint16_t, 4> moves{33, 45, 0, 0};
  std::array<uint8_t, 4> pp{35, 40, 0, 0};
  std::array<uint8_t, 6> evs{1, 2, 3, 4, 5, 6};
  uint32_t ivWord = 0;
  std::string nickname = "PIKACHU";
  std::vector<uint8_t> rawNickname;  // used instead of nickname when set (10 bytes)
  std::string otName = "RED";
  uint8_t flags = 0x02;
  bool breakChecksum = false;
  uint32_t status = 0;
  int level = 5;
  uint16_t hp = 20, maxHp = 20, attack = 10, defense = 11, speed = 12, spAttack = 13, spDefense = 14;
};
std::vector<uint8_t> gen3Record(const Gen3Mon& mon);       // 80 bytes
std::vector<uint8_t> gen3PartyRecord(const Gen3Mon& mon);  // 100 bytes

// The 14 sections of one save, before they are spread over sectors.
struct Gen3Sections {
  std::array<Image, 14> data;
  Gen3Sections();
  void trainer(std::string_view name, uint16_t id);
  // count at countOffset, records from dataOffset of section 1 (RSE 0x234/0x238, FRLG 0x34/0x38)
  void party(size_t countOffset, size_t dataOffset, const std::vector<Gen3Mon>& mons, int count = -1);
  void pcByte(size_t at, uint8_t v);
  void pcBytes(size_t at, const std::vector<uint8_t>& bytes);
  void boxMon(int box, int slot, const Gen3Mon& mon);  // slot 0-based
  void boxName(int box, std::string_view name);
};

inline constexpr size_t kGen3Flash = 131072;
size_t gen3SectorAt(int slot, int sector);  // slot 0 or 1, sector 0..13
// Writes the sections into slot (0/1) with the counter; sector i holds section (i + rotation) % 14.
void writeGen3Slot(Image& image, int slot, const Gen3Sections& sections, uint32_t counter, int rotation = 0);
// Recomputes one sector's footer checksum after a test changed its data or footer.
void resealGen3Sector(Image& image, int slot, int sector);
Image gen3Image(const Gen3Sections& sections, uint32_t counter = 1);  // slot 1 only, 128 KB

}  // namespace lumi::testing
