// Sun, Moon, Ultra Sun and Ultra Moon: the decrypted main save, layout chosen by size.
#include <exception>

#include "saves/ds_readers.hpp"
#include "saves/record_codec.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

// Picks an offset table by size, refuses an image whose bytes look encrypted, then fills in
// trainer, party and boxes. The refusal comes before any field is decoded, so noise is not shown
// as a name or a creature. Trainer name and party each have a fallback: a search of a small window
// when the fixed offset gives no name, and a scan of the image when the party comes out empty.
constexpr size_t kUsumSize = 445440;
constexpr int kBoxes = 32;
constexpr int kSlots = 30;

struct Gen7Layout {
  const char* titleFolder;  // named in the refusal of a still-encrypted file
  // The search window starts at the trainer id and ends where the party data begins, in both
  // tables.
  size_t trainerNameOffset, trainerIdOffset, nameSearchStart, nameSearchEnd;
  size_t partyDataOffset, partyCountOffset, boxDataOffset;
};
constexpr Gen7Layout kSm{"00164800", 0x1238, 0x1200, 0x1200, 0x1400, 0x1400, 0x1A18, 0x4E00};
constexpr Gen7Layout kUsum{"001b5100", 0x1438, 0x1400, 0x1400, 0x1600, 0x1600, 0x1C18, 0x5200};

// Zero is not accepted here; findGen7TrainerName treats it as the end of the name before asking.
bool isAsciiOrGlyph(uint16_t u) { return (u >= 0x20 && u <= 0x7E) || u == 0xE08E || u == 0xE08F; }

std::vector<PartyMon> readGen7Party(Bytes bytes, const Gen7Layout& l) {
  std::vector<PartyMon> party;
  int count = u8(bytes, l.partyCountOffset);
  if (count > 6) count = 6;
  const size_t n = kGen7Record.partySize;
  for (int k = 0; k < count; ++k)
    if (auto m = decodePartyRecord(slice(bytes, l.partyDataOffset + k * n, n), kGen7Record, k + 1))
      party.push_back(std::move(*m));
  return party;
}

SaveStorage readGen7Boxes(Bytes bytes, const Gen7Layout& l) {
  SaveStorage st;
  const size_t n = kGen7Record.storedSize;
  for (int b = 0; b < kBoxes; ++b) {
    // Box names are made from the index rather than read from the save.
    SaveBox box = ds::emptyBox(b, "Box " + std::to_string(b + 1), kSlots);
    for (int s = 0; s < kSlots; ++s)
      decodeBoxRecordInto(box.pokemon[s], slice(bytes, l.boxDataOffset + (b * kSlots + s) * n, n), kGen7Record, s + 1, b);
    st.boxes.push_back(std::move(box));
  }
  return st;
}

}  // namespace

// Samples one byte in 16. An image of 445440 bytes gives 27840 samples, so 1391 zeros count as
// encrypted and 1392 do not. Evenly random bytes would be zero about once in 256, well under the
// limit. An empty image returns false.
bool looksLikeEncryptedDump(Bytes bytes) {
  uint64_t looked = 0, zeros = 0;
  for (size_t o = 0; o < bytes.size(); o += 16) {
    ++looked;
    if (bytes[o] == 0) ++zeros;
  }
  return looked > 0 && zeros * 20 < looked;  // fewer than 5 % zeros
}

long findGen7TrainerName(Bytes bytes, size_t start, size_t end) {
  // Without this test the unsigned subtraction below would wrap for a short image.
  if (bytes.size() < 24) return -1;
  size_t last = std::min(end, bytes.size() - 24);
  // An odd start is moved up by one, so that reading stays on even offsets.
  for (size_t o = start + (start & 1); o <= last; o += 2) {
    size_t n = 0;
    bool ok = true;
    for (; n < 12; ++n) {
      uint16_t u = u16le(bytes, o + 2 * n);
      if (u == 0) break;
      if (!isAsciiOrGlyph(u)) { ok = false; break; }
    }
    // A name may fill all 12 units without a terminator, but a zero in the first unit is no name
    // and the search moves on.
    if (ok && n > 0) return static_cast<long>(o);
  }
  return -1;
}

std::string gen7GameFromPath(std::string_view path, std::string_view variant) {
  const std::string p = nameWords(path);
  // The Ultra names contain "sun" and "moon" themselves, so they must be tested before the plain
  // ones.
  if (hasAny(p, {"ultra sun", "ultrasun", "001b5000"})) return "Pokemon Ultra Sun";
  if (hasAny(p, {"ultra moon", "ultramoon", "001b5100"})) return "Pokemon Ultra Moon";
  if (hasAny(p, {"sun"})) return "Pokemon Sun";
  if (hasAny(p, {"moon"})) return "Pokemon Moon";
  return variant == "usum" ? "Pokemon Ultra Sun/Moon" : "Pokemon Sun/Moon";
}

SaveSummary readGen7Save(std::string_view path, Bytes bytes) {
  SaveSummary s = ds::baseSummary(path, bytes, 7);
  const bool usum = bytes.size() == kUsumSize;
  const Gen7Layout& l = usum ? kUsum : kSm;
  s.gameName = gen7GameFromPath(path, usum ? "usum" : "sm");

  // This return skips ds::settle, so validity and status are set in full here.
  if (looksLikeEncryptedDump(bytes)) {
    s.validity = "invalid";
    s.trainerName = "Unknown";
    s.status = s.gameName +
               " save detected, but it looks like an on-cart encrypted dump (high entropy, no zero padding). "
               "3DS saves at `Nintendo 3DS/<id0>/<id1>/title/00040000/" +
               l.titleFolder +
               "/data/00000001/main` are encrypted with your console's keys. Re-export with **JKSV** or "
               "**Checkpoint** instead — those produce a decrypted `main` file that Lumivarrent can read.";
    return s;
  }

  std::string name = decodeUtf16Text(slice(bytes, l.trainerNameOffset, 24), 24);
  if (name.empty()) {
    long o = findGen7TrainerName(bytes, l.nameSearchStart, l.nameSearchEnd);
    if (o >= 0) name = decodeUtf16Text(slice(bytes, static_cast<size_t>(o), 24), 24);
  }
  s.trainerName = name.empty() ? "Unknown" : name;
  s.trainerId = u16le(bytes, l.trainerIdOffset);

  std::string notes;
  try {
    s.party = readGen7Party(bytes, l);
  } catch (const std::exception& e) {
    s.party.clear();
    notes += std::string(" Party parse failed (") + e.what() + ").";
  }
  try {
    s.storage = readGen7Boxes(bytes, l);
  } catch (const std::exception& e) {
    s.storage.reset();
    notes += std::string(" Storage parse failed (") + e.what() + ").";
  }
  // This also runs when the count byte was simply zero.
  if (s.party.empty()) s.party = ds::scanParty(bytes, ScanMember::Gen7, kGen7Record);
  ds::settle(s, notes, " save recognized.");
  return s;
}

}  // namespace lumi
