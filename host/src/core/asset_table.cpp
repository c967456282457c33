/*
 * Finds a packed asset by its path in one probe, unpacks it, and also builds the tables that make
 * this possible. A path is hashed into three numbers: one picks a displacement pair, and the pair
 * with the other two gives a slot. Since a path that was never packed lands on some slot too, a
 * lookup ends by comparing the stored path. The packer and the lookups share the same hash
 * helpers, so a change to those makes tables that are already packed unreadable. Asset and page
 * maps keep separate displacements but one hash key.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "crypto.hpp"

namespace lumi::host {

namespace {
// g picks the bucket and so the displacement pair; f1 and f2 place the key once that pair is
// known.
struct KeyHash {
  uint32_t g, f1, f2;
};
KeyHash hashKeyText(uint64_t hashKey, std::string_view key) {
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  SipHash128 h = sipHash13(0, hashKey, bytes);
  return {uint32_t(h.h1 >> 32), uint32_t(h.h1), uint32_t(h.h2)};
}
// The sum wraps at 32 bits before the remainder is taken, the same way when building and when
// looking up. With f1 = 7, f2 = 3, the pair {1, 2} and 5 slots: 2 + 7 * 1 + 3 = 12, so slot 2.
uint32_t slotFor(const KeyHash& h, Displacement d, size_t count) {
  return (d.d2 + h.f1 * d.d1 + h.f2) % uint32_t(count);
}
}  // namespace

// Gives a slot for unknown keys as well, so the caller has to compare the key stored there. An
// empty map would mean a remainder by zero.
uint32_t perfectHashSlot(uint64_t hashKey, std::span<const Displacement> displacements, size_t count,
                         std::string_view key) {
  KeyHash h = hashKeyText(hashKey, key);
  return slotFor(h, displacements[h.g % displacements.size()], count);
}

// The returned pointer refers to the table's own entry array and is valid only while that array
// lives.
const AssetEntry* findAsset(const EmbeddedAssetTable& table, std::string_view path) {
  if (table.entries.empty() || table.displacements.empty()) return nullptr;
  const AssetEntry& e = table.entries[perfectHashSlot(table.hashKey, table.displacements, table.entries.size(), path)];
  return e.path == path ? &e : nullptr;
}

std::optional<std::vector<uint8_t>> brotliDecompress(std::span<const uint8_t> stored, size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<uint8_t> out(size);
  uint8_t none = 0;  // an empty asset still needs somewhere to point
  size_t availIn = stored.size();
  const uint8_t* nextIn = stored.data();
  size_t availOut = size;
  uint8_t* nextOut = size ? out.data() : &none;
  // The decoder advances both pointers and lowers both counts as it works, so zero in both means
  // all input was read and the buffer was filled exactly. The state is freed before the result is
  // judged, which covers both returns below.
  BrotliDecoderResult r = BrotliDecoderDecompressStream(state, &availIn, &nextIn, &availOut, &nextOut, nullptr);
  BrotliDecoderDestroyInstance(state);
  // A stream longer or shorter than its recorded size, or trailing bytes after
  // it, would mean a damaged entry.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || availIn != 0 || availOut != 0) return std::nullopt;
  return out;
}

// An unknown path and an entry that fails to decode both come back as nothing; the caller can't
// tell them apart.
std::optional<std::vector<uint8_t>> EmbeddedAssetSource::get(std::string_view path) const {
  const AssetEntry* e = findAsset(table_, path);
  if (!e) return std::nullopt;
  return brotliDecompress(e->stored, e->size);
}

// Copies the entries but not what they view: paths and streams still point into the table's data.
std::vector<AssetEntry> EmbeddedAssetSource::iterate() const {
  return {table_.entries.begin(), table_.entries.end()};
}

// The global hashes come first, then those of the page. A page without an entry of its own gets
// just the global ones.
std::vector<CspHash> EmbeddedAssetSource::cspHashes(std::string_view pagePath) const {
  std::vector<CspHash> out(table_.globalHashes.begin(), table_.globalHashes.end());
  if (!table_.pages.empty() && !table_.pageDisplacements.empty()) {
    // Uses the asset map's hash key with the page map's displacements, which is why packAssets
    // looks for one key that suits both.
    const PageHashes& p =
        table_.pages[perfectHashSlot(table_.hashKey, table_.pageDisplacements, table_.pages.size(), pagePath)];
    if (p.path == pagePath) out.insert(out.end(), p.hashes.begin(), p.hashes.end());
  }
  return out;
}

// Tries one hash key after another until each bucket of keys finds a displacement pair that puts
// its members on free slots. Keys must be distinct: equal ones share a slot under any hash key, so
// the search would not end. No keys give an empty result with hash key 0.
PerfectHash buildPerfectHash(const std::vector<std::string>& keys, uint64_t firstKey) {
  PerfectHash result;
  const size_t n = keys.size();
  if (n == 0) return result;
  // At most five keys a bucket on average, rounded up: 10 keys make 2 buckets, 11 make 3.
  const size_t bucketCount = (n + 4) / 5;
  for (uint64_t hashKey = firstKey;; ++hashKey) {
    std::vector<KeyHash> hashes;
    hashes.reserve(n);
    for (const auto& k : keys) hashes.push_back(hashKeyText(hashKey, k));
    std::vector<std::vector<uint32_t>> buckets(bucketCount);
    for (uint32_t i = 0; i < n; ++i) buckets[hashes[i].g % bucketCount].push_back(i);
    std::vector<uint32_t> order(bucketCount);
    std::iota(order.begin(), order.end(), 0);
    // The fullest buckets are the hardest to place, so they go first while most slots are free.
    // The stable sort keeps equal buckets in index order, so the same keys give the same table.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return buckets[a].size() > buckets[b].size(); });

    std::vector<Displacement> disps(bucketCount, {0, 0});
    std::vector<int64_t> owner(n, -1);  // slot -> key index
    // Holds the number of the last attempt that touched each slot, so a failed attempt needs no
    // clearing. Attempts count from 1, leaving 0 for untouched.
    std::vector<uint32_t> generation(n, 0);
    uint32_t gen = 0;
    bool failed = false;
    for (uint32_t b : order) {
      const auto& members = buckets[b];
      if (members.empty()) continue;
      bool placed = false;
      for (uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          ++gen;
          bool ok = true;
          for (uint32_t k : members) {
            uint32_t s = slotFor(hashes[k], {d1, d2}, n);
            // The slot belongs to an earlier bucket, or another member of this bucket took it in
            // the same attempt.
            if (owner[s] >= 0 || generation[s] == gen) { ok = false; break; }
            generation[s] = gen;
          }
          if (!ok) continue;
          disps[b] = {d1, d2};
          // Slots are claimed only after the whole bucket fits, so failed attempts leave owner
          // unchanged.
          for (uint32_t k : members) owner[slotFor(hashes[k], {d1, d2}, n)] = k;
          placed = true;
        }
      }
      if (!placed) { failed = true; break; }
    }
    if (failed) continue;
    result.hashKey = hashKey;
    result.displacements = disps;
    result.slotOfKey.resize(n);
    // With n keys placed on n slots no owner is still -1, so the list can be inverted directly.
    for (uint32_t s = 0; s < n; ++s) result.slotOfKey[uint32_t(owner[s])] = s;
    return result;
  }
}

namespace {
std::vector<uint8_t> compressStream(const std::vector<uint8_t>& in, int quality) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()) + 64);
  // Goes in as the buffer's capacity and comes back as the stream's length.
  size_t outSize = out.size();
  // Window of 22 bits, as every stored stream declares.
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, in.size(), in.data(), &outSize, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(outSize);
  return out;
}
// The length test comes first, or the subtraction would wrap for a text shorter than the suffix.
bool endsWith(const std::string& s, const char* suffix) {
  size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
}  // namespace

PackedAssets packAssets(std::vector<std::pair<std::string, std::vector<uint8_t>>> files, int quality) {
  // Sorting fixes the order of the script hashes and brings equal paths together, so comparing
  // neighbours finds each duplicate.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < files.size(); ++i)
    if (files[i].first == files[i - 1].first) throw std::runtime_error("duplicate asset path " + files[i].first);
  PackedAssets out;
  std::vector<std::vector<uint8_t>> stored(files.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0 when it is unknown, hence the minimum of one worker; four is
  // the cap.
  unsigned n = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned w = 0; w < n; ++w)
    workers.emplace_back([&] {
      // The atomic counter hands each index to one worker, and each result goes to its own element
      // of a vector that is never resized, so no lock is needed.
      for (size_t i; (i = next++) < files.size();) stored[i] = compressStream(files[i].second, quality);
    });
  for (auto& t : workers) t.join();

  std::vector<std::string> keys, pageKeys;
  // Keys follow the order of files, so slotOfKey[i] also applies to files[i]. Script hashes cover
  // the unpacked bytes, the ones a page would run.
  for (const auto& [path, bytes] : files) {
    keys.push_back(path);
    if (endsWith(path, ".html")) pageKeys.push_back(path);
    if (endsWith(path, ".js")) out.scriptHashes.push_back(sha256Source(bytes));
  }
  PerfectHash phf = buildPerfectHash(keys);
  PerfectHash pagePhf;
  // Both maps share one key: search until a key suits both.
  for (;;) {
    // Each search starts at the key the other map settled on, so the key only moves up. If the
    // assets settle on K and the pages on K + 2, the assets are tried again from K + 2. Without
    // pages the page map reports key 0, so that case is tested before the keys are compared.
    pagePhf = buildPerfectHash(pageKeys, phf.hashKey);
    if (pageKeys.empty() || pagePhf.hashKey == phf.hashKey) break;
    phf = buildPerfectHash(keys, pagePhf.hashKey);
    if (phf.hashKey == pagePhf.hashKey) break;
  }
  out.hashKey = phf.hashKey;
  out.displacements = phf.displacements;
  out.paths.resize(files.size());
  out.stored.resize(files.size());
  out.sizes.resize(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    out.paths[phf.slotOfKey[i]] = files[i].first;
    out.stored[phf.slotOfKey[i]] = std::move(stored[i]);
    out.sizes[phf.slotOfKey[i]] = files[i].second.size();
  }
  out.pageDisplacements = pagePhf.displacements;
  out.pages.resize(pageKeys.size());
  // Page slots come from the page map and have nothing to do with the slots of the same paths in
  // the asset map.
  for (size_t i = 0; i < pageKeys.size(); ++i) out.pages[pagePhf.slotOfKey[i]] = pageKeys[i];
  return out;
}

std::string sha256Source(std::span<const uint8_t> data) {
  auto digest = sha256(data);
  return "'sha256-" + base64Encode(digest) + "'";
}

}  // namespace lumi::host
