// The encrypted creature records of generations 4 to 9: an 8-byte plain header (key, one word,
// checksum), a body enciphered with the games' LCG keystream and split into four blocks kept in
// one of 24 orders, and for party members a separately enciphered battle tail. One codec serves
// every format; formats differ only in the constants below. Every function is pure, never
// throws, and never reads past the bytes it is given: bad records decode to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumivarrent/import.hpp"
#include "lumivarrent/records.hpp"

namespace lumi {

enum class RecordKind { Gen4, Gen5, Gen6, Gen7, Switch328, Switch360 };
enum class NameText { Gen4, Gen5, Utf16 };

// Offsets are from the record's first byte, after decryption and unshuffling. -1: not read.
struct RecordFormat {
  RecordKind kind;
  size_t storedSize;  // 8 + 4 * blockSize
  size_t partySize;   // stored part plus the battle tail
  size_t blockSize;
  bool seedFromChecksum;  // gens 4/5 seed the stored part with the checksum word, later the key
  int maxSpecies;
  int shinyThreshold;
  bool word4MustBeZero;    // header test on the u16 at 0x04
  NameText nameText;
  int personalityOffset;  // -1: the record key is the personality
  int natureOffset;       // -1: personality mod 25
  int friendshipOffset;   // -1: 0
  int abilityIdOffset;    // u8, label only; -1: not read
  int abilityNumberOffset;  // -1: slot from personality bits, never hidden
  int evOffset, movesOffset, ppOffset, ivOffset;
  int nicknameOffset, nicknameBytes;
  int otNameOffset, otNameBytes;
  // Party tail.
  int statusOffset;   // -1: 0
  int levelOffset;
  int currentHpOffset;
  int maxHpOffset;
  int statsOffset;    // five u16: attack, defense, speed, spAttack, spDefense
  // Held-item label for a nonzero id; null: itemName().
  std::string (*itemLabel)(int id);
};

// Generation-4 held-item names (its own mail numbers 137-148, else itemName).
std::string gen4ItemName(int id);

extern const RecordFormat kGen4Record;
extern const RecordFormat kGen5Record;
extern const RecordFormat kGen6Record;
extern const RecordFormat kGen7Record;
extern const RecordFormat kSwitch328Record;  // Sword/Shield, BD/SP, Scarlet/Violet
extern const RecordFormat kSwitch360Record;  // Legends: Arceus

// Keystream: state = state * 0x41C64E6D + 0x6073, each word XORed with the new state's top half.
uint16_t nextKeystreamWord(uint32_t& state);

// A copy with the stored part deciphered (and the tail, when asked and present).
std::vector<uint8_t> decryptRecord(Bytes record, const RecordFormat& fmt, bool withTail);
// Sum of the 16-bit words 0x08 .. storedSize-2 of a deciphered record.
uint16_t recordChecksum(Bytes decrypted, const RecordFormat& fmt);
// A copy with the four blocks in logical order.
std::vector<uint8_t> unshuffleBlocks(Bytes decrypted, uint32_t key, size_t blockSize);
bool shinyFromIds(uint16_t trainerId, uint16_t secretId, uint32_t personality, int threshold);

// Fields of a record that is already deciphered and in logical block order (as a plain record
// file holds it). No header, checksum or species test; slot/box as given; no battle fields.
SaveMon readRecordFields(Bytes plain, const RecordFormat& fmt, int slotId, int boxIndex);
// Battle fields of a deciphered record holding its tail (partySize bytes).
BattleFields readBattleFields(Bytes plain, const RecordFormat& fmt);

std::optional<SaveMon> decodeBoxRecord(Bytes record, const RecordFormat& fmt, int slotId,
                                       int boxIndex);
// The same, decoded straight into `slot` (left empty when nothing decodes); answers whether
// a creature was read.
bool decodeBoxRecordInto(MonSlot& slot, Bytes record, const RecordFormat& fmt, int slotId,
                         int boxIndex);
// boxIndex of the result is -1.
std::optional<PartyMon> decodePartyRecord(Bytes record, const RecordFormat& fmt, int slotId);

enum class ScanMember { Gen4, Gen5, Gen6, Gen7 };
// Offsets in [start, end) at which a record passes the member's header and checksum tests, in
// ascending order; at most maxHits of them.
std::vector<size_t> scanForRecords(Bytes save, ScanMember member, size_t start, size_t end,
                                   size_t maxHits = SIZE_MAX);

// Name texts, reading at most byteLength / 2 little-endian units from the start of `bytes`.
// Answer UTF-8, possibly empty.
std::string decodeGen4Text(Bytes bytes, size_t byteLength);
std::string decodeGen5Text(Bytes bytes, size_t byteLength);
std::string decodeUtf16Text(Bytes bytes, size_t byteLength);
// Whether a unit is a Western letter, digit, space or mark of the generation-4 table (not kana).
bool isGen4TextUnit(uint16_t unit);

}  // namespace lumi
