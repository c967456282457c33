// The packed page assets compiled into the executable, with the perfect hash
// that finds a path in one probe.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumi::host {

struct AssetEntry {
  std::string_view path;           // "/" + components
  std::span<const uint8_t> stored; // one Brotli stream
  size_t size = 0;                 // bytes the stream decodes to
};

struct Displacement {
  uint32_t d1;
  uint32_t d2;
};

enum class CspKind { Script, Style };

struct CspHash {
  CspKind kind;
  std::string_view source;  // "'sha256-...'"
};

struct PageHashes {
  std::string_view path;
  std::span<const CspHash> hashes;
};

struct EmbeddedAssetTable {
  uint64_t hashKey = 0;
  std::span<const AssetEntry> entries;  // in slot order
  std::span<const Displacement> displacements;
  std::span<const CspHash> globalHashes;
  std::span<const PageHashes> pages;  // in slot order, same hash key
  std::span<const Displacement> pageDisplacements;
};

// Slot of a key in a map of `count` entries; count and displacements non-empty.
uint32_t perfectHashSlot(uint64_t hashKey, std::span<const Displacement> displacements, size_t count,
                         std::string_view key);

const AssetEntry* findAsset(const EmbeddedAssetTable& table, std::string_view path);

// The whole decompressed stream, decoded in one pass into a buffer of exactly
// `size` bytes; nothing when it is not one valid stream of that length.
std::optional<std::vector<uint8_t>> brotliDecompress(std::span<const uint8_t> stored, size_t size);

// What the context owns the table through.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual void setup() {}
  virtual std::optional<std::vector<uint8_t>> get(std::string_view path) const = 0;
  virtual std::vector<AssetEntry> iterate() const = 0;
  virtual std::vector<CspHash> cspHashes(std::string_view pagePath) const = 0;
};

class EmbeddedAssetSource final : public AssetSource {
 public:
  explicit EmbeddedAssetSource(const EmbeddedAssetTable& table) : table_(table) {}
  std::optional<std::vector<uint8_t>> get(std::string_view path) const override;
  std::vector<AssetEntry> iterate() const override;
  std::vector<CspHash> cspHashes(std::string_view pagePath) const override;
  const EmbeddedAssetTable& table() const { return table_; }

 private:
  EmbeddedAssetTable table_;
};

// Build-time generator: a key and displacements giving every key its own slot.
struct PerfectHash {
  uint64_t hashKey = 0;
  std::vector<Displacement> displacements;
  std::vector<uint32_t> slotOfKey;  // slotOfKey[i] is the slot of keys[i]
};
PerfectHash buildPerfectHash(const std::vector<std::string>& keys, uint64_t firstKey = 0x4c756d6976617272ULL);

// The packer's whole job short of writing files: one Brotli stream per file,
// the script hashes in path order, both perfect-hash maps, entries in slot order.
struct PackedAssets {
  uint64_t hashKey = 0;
  std::vector<std::string> paths;             // slot order
  std::vector<std::vector<uint8_t>> stored;   // slot order
  std::vector<size_t> sizes;                  // slot order, decoded bytes
  std::vector<Displacement> displacements;
  std::vector<std::string> scriptHashes;      // path order
  std::vector<std::string> pages;             // slot order of the page map
  std::vector<Displacement> pageDisplacements;
};
PackedAssets packAssets(std::vector<std::pair<std::string, std::vector<uint8_t>>> files, int quality = 11);

// "'sha256-" + Base64 digest + "'".
std::string sha256Source(std::span<const uint8_t> data);

}  // namespace lumi::host
