// Time to read a full 32 KB Game Boy save and a full 128 KB flash save, through the import entry
// and the JSON text (what the page receives). With LUMI_GB_IMAGE_DIR set, the images are also
// written there so scripts/bench/wasm-read.mjs can time core.wasm on the very same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"

// The writers are test-only code; the benchmark binary does not link the test sources.
#include "writers/gb_writers.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

using namespace lumi::testing;

GbMon gbMon(int species, int i) {
  GbMon m;
  m.species = species;
  m.nickname = "MON" + std::to_string(i);
  m.moves = {33, 45, 52, 98};
  m.pp = {35, 40, 25, 30};
  return m;
}

Image gen1Full() {
  Gen1Writer w;
  w.trainer("ROG", 25582);
  std::vector<GbMon> party, box;
  for (int i = 0; i < 6; ++i) party.push_back(gbMon(153 + i % 3, i));
  for (int i = 0; i < 20; ++i) box.push_back(gbMon(84, i));
  w.party(party);
  for (int b = 0; b < 12; ++b) w.box(Gen1Writer::bankBox(b), box);
  w.img[Gen1Writer::kCurrentBoxByte] = 0x80;
  w.box(Gen1Writer::kOpenBox, box);
  return w.finish();
}

Image gen2Full() {
  Gen2Writer w;
  w.trainer("ASH", 6749);
  std::vector<GbMon> party, box;
  for (int i = 0; i < 6; ++i) party.push_back(gbMon(152 + i, i));
  for (int i = 0; i < 20; ++i) box.push_back(gbMon(1 + i, i));
  w.party(party);
  for (int b = 0; b < 14; ++b) w.box(b, box);
  return w.finish();
}

Image gen3Full() {
  Gen3Sections s;
  s.trainer("MAY", 4321);
  std::vector<Gen3Mon> party(6);
  for (int i = 0; i < 6; ++i) party[i].pid = 0x1000 + i;
  s.party(0x234, 0x238, party);
  for (int b = 0; b < 14; ++b)
    for (int p = 0; p < 30; ++p) {
      Gen3Mon m;
      m.pid = 0x9E3779B9u * (b * 30 + p + 1);
      m.species = 1 + (b * 30 + p) % 250;
      s.boxMon(b, p, m);
    }
  Image img(kGen3Flash, 0);
  writeGen3Slot(img, 0, s, 41, 3);
  writeGen3Slot(img, 1, s, 42, 9);
  return img;
}

struct Case {
  const char* name;
  const char* file;
  Image (*make)();
};
const Case kCases[] = {
    {"BM_GbJson_gen1_32k", "red.sav", gen1Full},
    {"BM_GbJson_gen2_32k", "gold.sav", gen2Full},
    {"BM_GbJson_gen3_128k", "emerald.sav", gen3Full},
};

void readAndSerialise(benchmark::State& state, const Case* c) {
  const Image bytes = c->make();
  for (auto _ : state) {
    std::string json = lumi::toJson(lumi::readSaveFile(c->file, bytes));
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

const bool kRegistered = [] {
  const char* dir = std::getenv("LUMI_GB_IMAGE_DIR");
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark(c.name, readAndSerialise, &c)->Unit(benchmark::kMillisecond);
    if (dir) {
      const Image img = c.make();
      std::ofstream(std::string(dir) + "/" + c.file, std::ios::binary)
          .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    }
  }
  return true;
}();

}  // namespace
