// X, Y, Omega Ruby and Alpha Sapphire: the decrypted main save, layout chosen by size.
#include <exception>

#include "saves/ds_readers.hpp"
#include "saves/record_codec.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

// Turns a save image into a summary: the byte count picks one of two offset tables, and the path,
// backed by the same size test, picks the game's name. Party and boxes are read in separate try
// blocks, so a failure in one adds a note and leaves the other's result standing. An empty party,
// whether its count was zero, nothing decoded or reading threw, leads to a scan of the image
// before the summary is settled.
constexpr size_t kXySize = 415232;
constexpr int kBoxes = 31;
constexpr int kSlots = 30;
constexpr size_t kBoxNameBytes = 34;

struct Gen6Layout {
  size_t trainerNameOffset, trainerIdOffset, partyDataOffset, partyCountOffset;
  size_t boxDataOffset, boxNamesOffset;
};
// The two tables differ only in where the box records begin.
constexpr Gen6Layout kXy{0x14048, 0x14000, 0x14200, 0x14818, 0x22600, 0x4400};
constexpr Gen6Layout kOras{0x14048, 0x14000, 0x14200, 0x14818, 0x33000, 0x4400};

std::vector<PartyMon> readGen6Party(Bytes bytes, const Gen6Layout& l) {
  std::vector<PartyMon> party;
  int count = u8(bytes, l.partyCountOffset);
  // The count is a raw byte and could be as high as 255; the cap keeps the loop within six
  // records.
  if (count > 6) count = 6;
  const size_t n = kGen6Record.partySize;
  for (int k = 0; k < count; ++k)
    if (auto m = decodePartyRecord(slice(bytes, l.partyDataOffset + k * n, n), kGen6Record, k + 1))
      party.push_back(std::move(*m));
  return party;
}

SaveStorage readGen6Boxes(Bytes bytes, const Gen6Layout& l) {
  SaveStorage st;
  const size_t n = kGen6Record.storedSize;
  for (int b = 0; b < kBoxes; ++b) {
    std::string name = decodeUtf16Text(slice(bytes, l.boxNamesOffset + b * kBoxNameBytes, kBoxNameBytes), kBoxNameBytes);
    if (name.empty()) name = "Box " + std::to_string(b + 1);
    SaveBox box = ds::emptyBox(b, std::move(name), kSlots);
    // Records run on from box to box without gaps: b = 1, s = 2 is record 1 * 30 + 2 = 32.
    for (int s = 0; s < kSlots; ++s)
      decodeBoxRecordInto(box.pokemon[s], slice(bytes, l.boxDataOffset + (b * kSlots + s) * n, n), kGen6Record, s + 1, b);
    st.boxes.push_back(std::move(box));
  }
  return st;
}

}  // namespace

std::string gen6GameFromPath(std::string_view path, std::string_view variant) {
  const std::string p = nameWords(path);
  // The first match wins, so names of a single game are tested before the names of a pair.
  if (hasAny(p, {"0011c400", "omega", "ruby"})) return "Pokemon Omega Ruby";
  if (hasAny(p, {"0011c500", "alpha", "sapphire"})) return "Pokemon Alpha Sapphire";
  if (hasAny(p, {"00055d00"})) return "Pokemon X";
  if (hasAny(p, {"00055e00"})) return "Pokemon Y";
  if (hasAny(p, {"oras"})) return "Pokemon OR/AS";
  if (hasAny(p, {" x ", "pokemon x", "pokemon y"})) return "Pokemon X/Y";
  return variant == "oras" ? "Pokemon OR/AS" : "Pokemon X/Y";
}

SaveSummary readGen6Save(std::string_view path, Bytes bytes) {
  SaveSummary s = ds::baseSummary(path, bytes, 6);
  // Any size other than kXySize takes the kOras table.
  const bool xy = bytes.size() == kXySize;
  const Gen6Layout& l = xy ? kXy : kOras;
  s.gameName = gen6GameFromPath(path, xy ? "xy" : "oras");

  std::string name = decodeUtf16Text(slice(bytes, l.trainerNameOffset, 24), 24);
  s.trainerName = name.empty() ? "Unknown" : name;
  s.trainerId = u16le(bytes, l.trainerIdOffset);

  std::string notes;
  try {
    s.party = readGen6Party(bytes, l);
  } catch (const std::exception& e) {
    s.party.clear();
    notes += std::string(" Party parse failed (") + e.what() + ").";
  }
  try {
    s.storage = readGen6Boxes(bytes, l);
  } catch (const std::exception& e) {
    s.storage.reset();
    notes += std::string(" Storage parse failed (") + e.what() + ").";
  }
  if (s.party.empty()) s.party = ds::scanParty(bytes, ScanMember::Gen6, kGen6Record);
  ds::settle(s, notes, " save recognized but no Pokémon decoded yet.");
  return s;
}

}  // namespace lumi
