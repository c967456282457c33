// Generation 8 on the Switch: the router (Sword/Shield, Brilliant Diamond/Shining Pearl, Legends:
// Arceus) and the two container readers, plus the pieces Scarlet/Violet shares with them.
#include <algorithm>
#include <array>
#include <exception>

#include "lumivarrent/numfmt.hpp"
#include "saves/file_names.hpp"
#include "saves/switch_readers.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

// Chooses a reader from size and name words, and holds the steps the container readers share.
// readSwitchContainerSave sets the order: parse the blocks, find the trainer, let the game's
// callback fill storage and party, then write the status, which counts what the callback stored.
// Lookups go by block key first; the trainer and the 328-byte boxes and party can also be searched
// for by block size. An optional fix is applied to each creature that decodes.
constexpr std::array<uint64_t, 11> kSwShSizes{1513822, 1513139, 1513459, 1575705, 1576336, 1576516,
                                              1575632, 1603146, 1603176, 1603219, 1603249};
constexpr std::array<uint64_t, 7> kBdspSizes{780288, 786432, 956712, 956456, 973856, 978316, 979108};
constexpr std::array<uint64_t, 3> kLaSizes{1273310, 1277754, 1289478};

constexpr TrainerBlockLayout kSwShTrainer{kSwitchTrainerKey, 0xB0, 0xA0};
constexpr TrainerBlockLayout kLaTrainer{kSwitchTrainerKey, 0x20, 0x10};

// 26 bytes are 13 UTF-16 units, one more than the 12 characters isPlausibleTrainerName allows.
constexpr size_t kTrainerNameBytes = 26;
constexpr size_t kTrainerBlockMin = 64, kTrainerBlockMax = 512, kTrainerSearchEnd = 192;

template <size_t N>
bool inSet(const std::array<uint64_t, N>& set, uint64_t v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// "Sword/Shield" of "Pokemon Sword/Shield".
std::string switchTitle(std::string_view gameName) {
  constexpr std::string_view kSeries = "Pokemon ";
  if (gameName.starts_with(kSeries)) gameName.remove_prefix(kSeries.size());
  return std::string(gameName);
}

// An id of zero is reported as absent, not as the number 0.
std::optional<uint32_t> nonZero(uint32_t v) {
  if (v == 0) return std::nullopt;
  return v;
}

}  // namespace

bool isGen8SaveSize(uint64_t size) {
  // Both bounds of the range are exclusive. It admits sizes found in no list, which
  // detectGen8Variant gives to Sword/Shield unless the name says otherwise.
  return inSet(kSwShSizes, size) || inSet(kBdspSizes, size) || inSet(kLaSizes, size) ||
         (size > 500000 && size < 2500000);
}

std::optional<Gen8Variant> detectGen8Variant(uint64_t size, std::string_view baseName) {
  const std::string n = nameWords(baseName);
  // The order of the tests settles conflicts between size and name. A file of 1273310 bytes, a
  // size in kLaSizes, with "shield" in its name becomes Sword/Shield, because that name test comes
  // before the Legends sizes.
  if (n == "savedata bin" /* savedata.bin */ || hasAny(n, {"brilliant", "shining", "bdsp"}) ||
      inSet(kBdspSizes, size))
    return Gen8Variant::Bdsp;
  if (inSet(kSwShSizes, size) || hasAny(n, {"sword", "shield", "swsh"}))
    return Gen8Variant::SwordShield;
  if (inSet(kLaSizes, size) || hasAny(n, {"arceus", "legends", " pla"}))
    return Gen8Variant::LegendsArceus;
  if (size > 500000 && size < 2500000) return Gen8Variant::SwordShield;
  return std::nullopt;
}

// ---- trainer ----

bool isPlausibleTrainerName(std::string_view t, TrainerNameRule rule) {
  // Counts characters rather than bytes, since the two gender signs take three bytes each in
  // UTF-8.
  size_t chars = 0;
  bool letter = false;
  for (size_t i = 0; i < t.size();) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      bool ok = isLetter || (c >= '0' && c <= '9') || c == '_' || c == ' ' || c == '.' ||
                c == '-' || c == '\'';
      if (!ok) return false;
      letter |= isLetter;
      ++i;
    } else if (t.substr(i, 3) == "\u2642" || t.substr(i, 3) == "\u2640") {
      i += 3;
    } else {
      return false;
    }
    ++chars;
  }
  // Strict wants at least two characters and a letter among them; Loose takes one character of any
  // accepted kind. So "A" and "123" pass Loose and fail Strict. An empty name fails both.
  const size_t minChars = rule == TrainerNameRule::Strict ? 2 : 1;
  if (chars < minChars || chars > 12) return false;
  return rule == TrainerNameRule::Loose || letter;
}

SwitchTrainer findSwitchTrainer(const SwitchContainer& c, TrainerNameRule rule,
                                std::optional<TrainerBlockLayout> known) {
  SwitchTrainer t;
  // The known layout is tried first, and its name is taken without the plausibility test. A
  // missing block or an empty name falls through to the search below.
  if (known) {
    if (const SCBlock* b = findBlockByKey(c.blocks, known->key)) {
      Bytes d = c.data(*b);
      std::string name =
          decodeUtf16Text(slice(d, known->nameOffset, kTrainerNameBytes), kTrainerNameBytes);
      if (!name.empty()) {
        t.name = std::move(name);
        t.id = nonZero(u16le(d, known->idOffset));
        return t;
      }
    }
  }
  for (const SCBlock& b : c.blocks) {
    // The lower limit also keeps the subtraction of kTrainerNameBytes below from wrapping, as long
    // as data() returns the block's full length.
    if (b.type != SCBlockType::Object || b.length < kTrainerBlockMin || b.length > kTrainerBlockMax)
      continue;
    Bytes d = c.data(b);
    const size_t end = std::min(d.size() - kTrainerNameBytes, kTrainerSearchEnd);
    // Steps by one UTF-16 unit. A 64-byte block is searched up to offset 38, the last place where
    // 26 bytes still fit.
    for (size_t r = 0; r <= end; r += 2) {
      std::string name = decodeUtf16Text(d.subspan(r, kTrainerNameBytes), kTrainerNameBytes);
      if (!isPlausibleTrainerName(name, rule)) continue;
      t.name = std::move(name);
      const long long rr = static_cast<long long>(r);
      // Candidate id offsets in order of preference; the first nonzero value wins. For a name at
      // 16, offsets 16, 20 and 24 fall inside the name and are skipped, which leaves 0 and then 8.
      // For a name near the start, the last two can be negative.
      for (long long o : {16LL, 0LL, 20LL, 24LL, rr - 16, rr - 8}) {
        if (o < 0 || static_cast<size_t>(o) + 4 > d.size()) continue;
        // The name's own bytes are never its id.
        if (o + 2 > rr && o < rr + static_cast<long long>(kTrainerNameBytes)) continue;
        if (uint16_t v = u16le(d, static_cast<size_t>(o))) {
          t.id = v;
          break;
        }
      }
      // The first plausible name ends the search, even when no id was found for it.
      return t;
    }
  }
  return t;
}

// ---- creatures ----

SaveBox emptySwitchBox(int index) {
  SaveBox box;
  box.index = index;
  box.name = "Box " + std::to_string(index + 1);
  box.wallpaperId = 0;
  // All slots exist from the start, so readSwitchBoxes can write by index and an empty slot keeps
  // its place.
  box.pokemon.resize(kSlotsPerBox);
  return box;
}

SaveStorage readSwitchBoxes(Bytes data, const RecordFormat& f, size_t stride, int boxCount,
                            MonFix fix) {
  SaveStorage s;
  s.currentBoxIndex = 0;
  for (int b = 0; b < boxCount; ++b) {
    SaveBox box = emptySwitchBox(b);
    for (int i = 0; i < kSlotsPerBox; ++i) {
      // The stride is the distance between slots and may be larger than the record; only
      // storedSize bytes of each slot are decoded.
      const size_t off = static_cast<size_t>(b * kSlotsPerBox + i) * stride;
      auto& mon = box.pokemon[i];
      // The fix may be null, and it runs only on a slot that decoded, since it is handed the
      // creature itself.
      if (decodeBoxRecordInto(mon, slice(data, off, f.storedSize), f, i + 1, b) && fix) fix(*mon);
    }
    s.boxes.push_back(std::move(box));
  }
  return s;
}

std::optional<SaveStorage> readKeyedSwitchBoxes(const SwitchContainer& c, MonFix fix) {
  constexpr size_t boxBytes = kSlotsPerBox * kSwitchBoxSlotStride;
  const SCBlock* b = findBlockByKey(c.blocks, kSwitchBoxKey);
  // Without the key, the first object block of exactly the full box size is taken instead.
  if (!b) {
    for (const SCBlock& x : c.blocks)
      if (x.type == SCBlockType::Object && x.length == kSwitchBoxBytes) {
        b = &x;
        break;
      }
  }
  if (!b) return std::nullopt;
  // Only whole boxes are read, and no more than kSwitchBoxCount even if the block is longer. A
  // block shorter than one box gives 0 and so no storage.
  const int boxes = static_cast<int>(std::min<size_t>(kSwitchBoxCount, b->length / boxBytes));
  if (boxes == 0) return std::nullopt;
  return readSwitchBoxes(c.data(*b), kSwitch328Record, kSwitchBoxSlotStride, boxes, fix);
}

std::vector<PartyMon> readSwitchPartySlots(Bytes data, const RecordFormat& f, MonFix fix) {
  std::vector<PartyMon> party;
  for (size_t i = 0; i < 6; ++i) {
    const size_t off = i * f.partySize;
    // The test asks for the stored part only, so a last slot that ends before its full party size
    // is still handed to the decoder.
    if (off + f.storedSize > data.size()) break;
    auto mon = decodePartyRecord(slice(data, off, f.partySize), f, static_cast<int>(i + 1));
    // A slot that does not decode is skipped, but later ones keep their own slot number: with slot
    // 2 empty, the third is still passed as 3.
    if (!mon) continue;
    if (fix) fix(*mon);
    party.push_back(std::move(*mon));
  }
  return party;
}

std::vector<PartyMon> findSwitchPartyBySize(const SwitchContainer& c, MonFix fix) {
  for (const SCBlock& b : c.blocks) {
    if (b.type != SCBlockType::Object || b.length < kSwitchPartyMinBytes ||
        b.length > kSwitchPartyMaxBytes)
      continue;
    auto party = readSwitchPartySlots(c.data(b), kSwitch328Record, fix);
    // Size alone proves little, so a block counts as the party only if at least one record in it
    // decodes; otherwise the next is tried.
    if (!party.empty()) return party;
  }
  return {};
}

std::vector<PartyMon> findKeyedSwitchParty(const SwitchContainer& c, uint32_t key, MonFix fix) {
  // Lower-keyed blocks of party size may hold records of their own; the size search alone
  // would take the first of them for the party.
  if (const SCBlock* b = findBlockByKey(c.blocks, key)) {
    auto party = readSwitchPartySlots(c.data(*b), kSwitch328Record, fix);
    // A keyed block without a single decoded record does not end the lookup; the size search still
    // follows.
    if (!party.empty()) return party;
  }
  return findSwitchPartyBySize(c, fix);
}

// ---- summary ----

SaveSummary switchBaseSummary(std::string_view path, Bytes bytes, int generation,
                              std::string gameName) {
  SaveSummary s;
  s.fileName = baseFileName(path);
  s.fileSize = bytes.size();
  s.generation = generation;
  s.gameName = std::move(gameName);
  s.gameNameSource = "filename";
  s.looksLikeGen3 = false;
  s.supportedSize = true;
  s.recognizedSections = 0;
  s.imageLayout = "unsupported";
  s.trainerName = "Unknown";
  // A provisional value, which finishSwitchSummary replaces once the contents are known.
  s.validity = "warning";
  return s;
}

size_t countBoxCreatures(const std::optional<SaveStorage>& s) {
  size_t n = 0;
  // Storage that was never read counts as zero creatures, the same as empty boxes.
  if (!s) return 0;
  for (const SaveBox& b : s->boxes)
    for (const auto& m : b.pokemon) n += m.has_value();
  return n;
}

void finishSwitchSummary(SaveSummary& s, const std::string& note, bool trainerCounts) {
  const size_t b = countBoxCreatures(s.storage), p = s.party.size();
  const bool found = b + p > 0;
  // With trainerCounts set, a save with no creatures is still valid if its trainer name is
  // something other than "Unknown".
  s.validity = (found || (trainerCounts && s.trainerName != "Unknown")) ? "valid" : "warning";
  if (found)
    s.status = s.gameName + " save loaded. " + formatCount(p) + " party · " + formatCount(b) +
               " in boxes." + note;
  else
    s.status = s.gameName + " save recognized." + note;
}

// ---- the two container readers ----

SaveSummary readSwitchContainerSave(Bytes bytes, SaveSummary s, TrainerNameRule rule,
                                    std::optional<TrainerBlockLayout> trainer,
                                    SwitchContentsReader readContents) {
  std::string note;
  bool wholeContainer = true;
  try {
    SwitchContainer c = parseSwitchBlocks(bytes);
    // A reported error does not stop the reading: whatever blocks were parsed are still searched,
    // and the note goes into the status.
    if (!c.error.empty()) note = " Decode error: " + c.error;
    wholeContainer = c.stopNote.empty();
    SwitchTrainer t = findSwitchTrainer(c, rule, trainer);
    s.trainerName = t.name;
    s.trainerId = t.id;
    // Trainer fields are stored before this call, so they survive if reading the contents throws.
    readContents(c, s);
  } catch (const std::exception& e) {
    // Replaces any note set above, so the status carries a single decode error.
    note = std::string(" Decode error: ") + e.what();
  }
  // Must come before the test below, which relies on the validity set here.
  finishSwitchSummary(s, note, true);
  // Blocks that break off before the end and hold nothing are no container at all (other bytes
  // of a Switch size read as a few stray blocks): saying "recognized" there would be false.
  if (!wholeContainer && note.empty() && s.validity == "warning") {
    s.validity = "invalid";
    s.status = "This file is not a readable " + switchTitle(s.gameName) + " save (no save blocks found).";
  }
  return s;
}

SaveSummary readSwordShieldSave(Bytes bytes, SaveSummary s) {
  return readSwitchContainerSave(bytes, std::move(s), TrainerNameRule::Loose, kSwShTrainer,
                                 [](const SwitchContainer& c, SaveSummary& out) {
                                   // Both calls pass a null fix, so the creatures stay as decoded.
                                   out.storage = readKeyedSwitchBoxes(c, nullptr);
                                   out.party = findKeyedSwitchParty(c, kSwitchPartyKey, nullptr);
                                 });
}

SaveSummary readLegendsArceusSave(Bytes bytes, SaveSummary s) {
  return readSwitchContainerSave(
      bytes, std::move(s), TrainerNameRule::Loose, kLaTrainer,
      [](const SwitchContainer& c, SaveSummary& out) {
        if (const SCBlock* p = findBlockByKey(c.blocks, kSwitchPartyKey))
          out.party = readSwitchPartySlots(c.data(*p), kSwitch360Record, nullptr);
        // Boxes need both the key and the exact length; there is no search by size here, and on a
        // mismatch storage is left unset.
        if (const SCBlock* b = findBlockByKey(c.blocks, kLaBoxKey); b && b->length == kLaBoxBytes)
          out.storage = readSwitchBoxes(c.data(*b), kSwitch360Record, kSwitch360Record.storedSize,
                                        kSwitchBoxCount, nullptr);
      });
}

SaveSummary readGen8Save(std::string_view path, Bytes bytes) {
  const std::string base = baseFileName(path);
  // When neither size nor name decides, the file is read as Sword/Shield.
  const Gen8Variant v = detectGen8Variant(bytes.size(), base).value_or(Gen8Variant::SwordShield);
  switch (v) {
    case Gen8Variant::Bdsp:
      return readBdspSave(bytes, switchBaseSummary(path, bytes, 8,
                                                   "Pokemon Brilliant Diamond/Shining Pearl"));
    case Gen8Variant::LegendsArceus:
      return readLegendsArceusSave(bytes,
                                   switchBaseSummary(path, bytes, 8, "Pokemon Legends: Arceus"));
    case Gen8Variant::SwordShield:
    default:
      return readSwordShieldSave(bytes, switchBaseSummary(path, bytes, 8, "Pokemon Sword/Shield"));
  }
}

}  // namespace lumi
