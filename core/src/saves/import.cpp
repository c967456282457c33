// The import entry: size, base-name words and footers decide which reader answers.
#include "lumivarrent/import.hpp"

#include "lumivarrent/numfmt.hpp"
#include "saves/gb_text.hpp"
#include "saves/readers_internal.hpp"
#include "util/bytes.hpp"

namespace lumi {
namespace {

constexpr uint64_t kGbSize = 32768;
constexpr uint64_t kGbMaxTrailer = 64;
constexpr uint64_t kGen3MinSize = 65536;
constexpr uint64_t kDsSize = 524288;

bool isGen6Size(uint64_t n) { return n == 415232 || n == 483328; }
bool isGen7Size(uint64_t n) { return n == 441856 || n == 442880 || n == 445440; }

SaveSummary readDsSave(std::string_view path, std::string_view base, Bytes bytes) {
  return detectGen4Variant(bytes, base) ? readGen4Save(path, bytes) : readGen5Save(path, bytes);
}

SaveSummary unrecognised(std::string base, uint64_t size) {
  SaveSummary s;
  s.fileName = std::move(base);
  s.fileSize = size;
  s.generation = 0;
  s.gameName = "Unknown";
  s.gameNameSource = "unknown";
  s.trainerName = "Unknown";
  s.validity = "invalid";
  s.status = "Unrecognised save size (" + formatCount(size) + " bytes).";
  s.supportedSize = false;
  s.imageLayout = "unsupported";
  return s;
}

}  // namespace

std::string baseFileName(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Unlike the game words, these hints are read as written: "- gs" and "g_s" hold their own
// separators, and with those read as spaces "g s" would be found in "big save.sav".
bool hasGen2NameHint(std::string_view baseName) {
  const std::string name = lowerAscii(baseName);
  for (std::string_view hint : {"gold", "silver", "crystal", "- gs", "g_s"})
    if (name.find(hint) != std::string::npos) return true;
  return false;
}

SaveSummary readSaveFile(std::string_view path, Bytes bytes) {
  const uint64_t size = bytes.size();
  const std::string base = baseFileName(path);

  if (size >= kGbSize && size <= kGbSize + kGbMaxTrailer) {
    const Bytes view = bytes.first(kGbSize);  // trailing clock bytes are never read
    if (hasGen2NameHint(base)) return readGen2Save(path, view);
    // A generation-2 checksum is 16 bits, generation 1's only 8: the stronger one goes first,
    // and only the layout it picks is decoded.
    const bool gsValid = gen2ChecksumValid(view, kGen2GoldSilver);
    const bool crystalValid = gen2ChecksumValid(view, kGen2Crystal);
    if (gsValid || crystalValid) return readGen2Save(path, view, gsValid, crystalValid);
    return readGen1Save(path, view);
  }
  if (isGen6Size(size)) return readGen6Save(path, bytes);
  if (isGen7Size(size)) return readGen7Save(path, bytes);
  if (size == kDsSize) return readDsSave(path, base, bytes);
  if (auto embedded = findEmbeddedDsSave(bytes)) {
    SaveSummary s = readDsSave(path, base, embedded->view);
    // The player chose the whole file, whatever holds the save: its size is the one shown.
    s.fileSize = size;
    s.status += " Read the " + formatCount(kDsSize) + "-byte DS save inside this file; " +
                formatCount(embedded->bytesLeftOut) + " other byte(s) were left out.";
    return s;
  }
  if (isGen9SaveSize(size)) return readGen9Save(path, bytes);
  if (isGen8SaveSize(size)) return readGen8Save(path, bytes);
  if (size >= kGen3MinSize) return readGen3Save(path, bytes);
  return unrecognised(base, size);
}

}  // namespace lumi
