// An asset table packed in memory, the same way the build packs ui/dist.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "asset_table.hpp"

namespace lumi::host::testing {

// Packs a map of path to text and builds an EmbeddedAssetTable from the result. The packed data
// and the lists are members beside the table, so they live as long as it does.
struct TestTable {
  PackedAssets packed;
  std::vector<AssetEntry> entries;
  std::vector<CspHash> hashes;
  std::vector<PageHashes> pages;
  EmbeddedAssetTable table;

  explicit TestTable(const std::map<std::string, std::string>& files) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
    // Files are taken in the map's sorted order, so the same files are handed over in the same
    // order. Text is copied byte for byte, zero bytes included.
    for (const auto& [path, text] : files) list.emplace_back(path, std::vector<uint8_t>(text.begin(), text.end()));
    packed = packAssets(std::move(list), 5);
    // Paths, stored bytes and sizes are parallel lists: index i is the same asset in all three,
    // and the packed order is kept.
    for (size_t i = 0; i < packed.paths.size(); ++i) entries.push_back({packed.paths[i], packed.stored[i], packed.sizes[i]});
    for (const auto& h : packed.scriptHashes) hashes.push_back({CspKind::Script, h});
    // Pages get an empty second field, so the sample's script hashes come only from the shared
    // list.
    for (const auto& p : packed.pages) pages.push_back({p, {}});
    // Assembled last, once the lists are complete and no longer grow.
    table = {packed.hashKey, entries, packed.displacements, hashes, pages, packed.pageDisplacements};
  }
};

// The length 16 is given because the zero bytes would otherwise end the string early: 8 bytes of
// signature, 4 of chunk length and "IHDR".
inline std::string pngBytes() { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); }

// A small stand-in for ui/dist.
inline std::map<std::string, std::string> sampleDist() {
  return {
      {"/index.html", "<!doctype html><html><head><title>Lumivarrent</title></head><body></body></html>"},
      {"/assets/index-abc.js", "import './x.js'; export const a = 1;"},
      {"/assets/locations-def.js", "export const places = [];"},
      {"/assets/index-abc.css", "body { margin: 0 }"},
      {"/assets/core-123.wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/app-icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"},
      {"/sprites/gen1/25.png", pngBytes()},
      {"/sprites/gen1-shiny/0.png", pngBytes()},
      {"/help/index.html", "<!doctype html><p>help</p>"},
      {"/notes.txt", "plain words"},
  };
}

}  // namespace lumi::host::testing
