// Time and peak memory of the Switch readers on written images: Scarlet/Violet of 2.5 MB and
// 16 MB, Sword/Shield, and Brilliant Diamond (fixed layout and scan). With
// LUMI_SWITCH_IMAGE_DIR set, the images are also written there for the WebAssembly run
// (scripts/bench/wasm-switch.mjs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"
// The bench binary builds only core/bench; the test writers come along with this file.
#include "writers/switch_writers.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

using namespace lumi::testing;

struct Image {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Placed> fullBoxes(int count) {
  std::vector<Placed> v;
  for (int i = 0; i < count; ++i) {
    SwitchMon m;
    m.species = static_cast<uint16_t>(1 + (i * 37) % 1025);
    m.encryptionConstant = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
    m.personality = m.encryptionConstant ^ 0xA5A5A5A5u;
    m.nickname = u"Mon" + std::u16string(1, u'A' + i % 26);
    v.push_back({i / 30 % 32, i % 30, m});
  }
  return v;
}

std::vector<SwitchMon> fullParty() {
  std::vector<SwitchMon> p(6);
  for (int i = 0; i < 6; ++i) p[i].encryptionConstant = 0x1000 + 0x77777 * static_cast<uint32_t>(i);
  return p;
}

const Image& image(const std::string& which) {
  static const std::vector<Image> all = [] {
    std::vector<Image> v;
    SwitchImage sv;
    sv.boxed = fullBoxes(720);
    sv.party = fullParty();
    sv.noiseBlocks = 6000;
    sv.targetSize = 2500000;
    v.push_back({"scarlet-violet-2.5MB.bin", writeScarletVioletSave(sv)});
    sv.targetSize = 16000000;
    v.push_back({"scarlet-violet-16MB.bin", writeScarletVioletSave(sv)});
    SwitchImage sw = sv;
    sw.noiseBlocks = 3000;
    sw.targetSize = 1575632;
    v.push_back({"sword-shield.bin", writeSwordShieldSave(sw)});
    BdspImage bd;
    bd.boxed = fullBoxes(720);
    for (auto& p : bd.boxed) p.box = p.box % 40;
    bd.party = fullParty();
    v.push_back({"brilliant-diamond.bin", writeBdspSave(bd)});
    bd.size = 1000000;  // no fixed layout at this size: the record scan
    v.push_back({"brilliant-diamond-scan.bin", writeBdspSave(bd)});
    if (const char* dir = std::getenv("LUMI_SWITCH_IMAGE_DIR")) {
      for (const Image& i : v) {
        std::ofstream out(std::string(dir) + "/" + i.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(i.bytes.data()), static_cast<std::streamsize>(i.bytes.size()));
      }
    }
    return v;
  }();
  for (const Image& i : all)
    if (i.name == which) return i;
  std::abort();
}

long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string want = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(want, 0) == 0) return std::strtol(line.c_str() + want.size(), nullptr, 10);
  return -1;
}

// Peak resident growth of one read, from the kernel's high-water mark, measured in a child
// process so the parent's allocator stays as it was for the timings.
long peakGrowthKb(const Image& img, const char* path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
#if defined(__GLIBC__)
    // Big blocks mapped on use, so memory freed earlier is not counted as already resident.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    malloc_trim(0);
#endif
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = statusKb("VmRSS");
    {
      lumi::SaveSummary s = lumi::readSaveFile(path, img.bytes);
      benchmark::DoNotOptimize(s);
    }
    const long peak = statusKb("VmHWM");
    long growth = before < 0 || peak < 0 ? -1 : peak - before;
    ssize_t ignored = write(fds[1], &growth, sizeof growth);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  long growth = -1;
  if (read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return growth;
}

void readImage(benchmark::State& state, const std::string& which, const char* path) {
  const Image& img = image(which);
  const long growth = peakGrowthKb(img, path);
  size_t creatures = 0;
  // Read and JSON, as the page's export does.
  for (auto _ : state) {
    lumi::SaveSummary s = lumi::readSaveFile(path, img.bytes);
    creatures = s.party.size();
    if (s.storage)
      for (const auto& b : s.storage->boxes)
        for (const auto& m : b.pokemon) creatures += m.has_value();
    std::string json = lumi::toJson(s);
    benchmark::DoNotOptimize(json);
  }
  const double mb = static_cast<double>(img.bytes.size()) / 1e6;
  state.counters["file_MB"] = mb;
  state.counters["creatures"] = static_cast<double>(creatures);
  state.counters["peak_extra_MB"] = growth < 0 ? -1 : growth * 1024.0 / 1e6;
  // The input itself counts once: the reader's peak over the file size.
  state.counters["peak_x_file"] = growth < 0 ? -1 : 1.0 + growth * 1024.0 / 1e6 / mb;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(img.bytes.size()));
}

void BM_SwitchScarletViolet2_5MB(benchmark::State& s) { readImage(s, "scarlet-violet-2.5MB.bin", "main"); }
void BM_SwitchScarletViolet16MB(benchmark::State& s) { readImage(s, "scarlet-violet-16MB.bin", "main"); }
void BM_SwitchSwordShield(benchmark::State& s) { readImage(s, "sword-shield.bin", "main"); }
void BM_SwitchBrilliantDiamond(benchmark::State& s) { readImage(s, "brilliant-diamond.bin", "main"); }
void BM_SwitchBrilliantDiamondScan(benchmark::State& s) {
  readImage(s, "brilliant-diamond-scan.bin", "savedata.bin");
}
void BM_SwitchRandom16MB(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> v(16000000);
    uint32_t x = 1;
    for (auto& b : v) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
    return v;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(lumi::readSaveFile("clip.mp4", bytes));
}

BENCHMARK(BM_SwitchScarletViolet2_5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchScarletViolet16MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchSwordShield)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchBrilliantDiamond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchBrilliantDiamondScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchRandom16MB)->Unit(benchmark::kMillisecond);

}  // namespace
