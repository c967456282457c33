// Time to read DS and 3DS saves built by the test writers: a full DS save, a full 3DS save, and
// a 3DS save without a party, which falls back to the record scan of the whole file. With
// LUMI_DS_IMAGE_DIR set, the images are also written there for the WebAssembly run
// (scripts/bench/wasm-ds.mjs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"
// The bench binary builds only core/bench; the test writers come along with this file.
#include "writers/ds_writers.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

using namespace lumi;
using namespace lumi::dstest;

struct NamedImage {
  std::string name;
  Image bytes;
};

MonFields varied(const RecordFormat& f, int i) {
  MonFields m = mon(f, 1 + (i * 37) % f.maxSpecies, "Creature", "Trainer");
  m.key = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
  m.personality = m.key ^ 0xA5A5A5A5u;
  m.heldItem = i % 200;
  return m;
}

const std::vector<NamedImage>& images() {
  static const std::vector<NamedImage> all = [] {
    std::vector<NamedImage> v;
    Gen4Writer g4("hgss");
    g4.setTrainer("Lyra", 1234);
    std::vector<Image> party4;
    for (int i = 0; i < 6; ++i) party4.push_back(makeRecord(kGen4Record, varied(kGen4Record, i), true));
    g4.setParty(party4);
    for (int i = 0; i < 18 * 30; ++i) g4.setBox(i / 30, i % 30, makeRecord(kGen4Record, varied(kGen4Record, i + 6), false));
    v.push_back({"soulsilver-full.sav", g4.img});

    Gen7Writer g7(true);
    g7.setTrainer("Elio", 4321);
    std::vector<Image> party7;
    for (int i = 0; i < 6; ++i) party7.push_back(makeRecord(kGen7Record, varied(kGen7Record, i), true));
    g7.setParty(party7);
    for (int i = 0; i < 32 * 30; ++i) g7.setBox(i / 30, i % 30, makeRecord(kGen7Record, varied(kGen7Record, i + 6), false));
    v.push_back({"ultra-sun-full.main", g7.img});

    // No party and no records: the scan visits every second offset and finds nothing.
    Gen7Writer scan(true);
    scan.setTrainer("Elio", 4321);
    for (size_t i = 0x8000; i < scan.img.size(); i += 7) scan.img[i] = static_cast<uint8_t>(i * 31);
    v.push_back({"ultra-sun-scan.main", scan.img});

    if (const char* dir = std::getenv("LUMI_DS_IMAGE_DIR")) {
      for (const NamedImage& i : v) {
        std::ofstream out(std::string(dir) + "/" + i.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(i.bytes.data()), static_cast<std::streamsize>(i.bytes.size()));
      }
    }
    return v;
  }();
  return all;
}

void readImage(benchmark::State& state, const std::string& which) {
  const NamedImage* img = nullptr;
  for (const NamedImage& i : images())
    if (i.name == which) img = &i;
  if (!img) std::abort();
  size_t creatures = 0;
  for (auto _ : state) {
    SaveSummary s = readSaveFile(img->name, img->bytes);
    creatures = s.party.size();
    if (s.storage)
      for (const auto& b : s.storage->boxes)
        for (const auto& m : b.pokemon) creatures += m.has_value();
    benchmark::DoNotOptimize(s);
  }
  state.counters["creatures"] = static_cast<double>(creatures);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(img->bytes.size()));
}

// The page's road: the summary as JSON text, as core.wasm answers it (compared by wasm-ds.mjs).
void readImageJson(benchmark::State& state, const std::string& which) {
  for (const NamedImage& i : images())
    if (i.name == which)
      for (auto _ : state) benchmark::DoNotOptimize(toJson(readSaveFile(i.name, i.bytes)));
}

void BM_DsFullSave(benchmark::State& s) { readImage(s, "soulsilver-full.sav"); }
void BM_3dsFullSave(benchmark::State& s) { readImage(s, "ultra-sun-full.main"); }
void BM_3dsScanFallback(benchmark::State& s) { readImage(s, "ultra-sun-scan.main"); }
void BM_DsJson_soulsilver_full(benchmark::State& s) { readImageJson(s, "soulsilver-full.sav"); }
void BM_DsJson_ultra_sun_full(benchmark::State& s) { readImageJson(s, "ultra-sun-full.main"); }
void BM_DsJson_ultra_sun_scan(benchmark::State& s) { readImageJson(s, "ultra-sun-scan.main"); }

BENCHMARK(BM_DsFullSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_3dsFullSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_3dsScanFallback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsJson_soulsilver_full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsJson_ultra_sun_full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsJson_ultra_sun_scan)->Unit(benchmark::kMillisecond);

}  // namespace
