// Cost of one asset request (lookup + decompression + typing) on the table
// compiled from ui/dist.
#include <benchmark/benchmark.h>

#include <string>

#include "asset_server.hpp"
#include "config.hpp"
#include "embedded_assets.hpp"

using namespace lumi::host;

namespace {
// The static is built on the first call and then shared, so the benchmarks that go through
// request() all run against one context.
const AppContext& context() {
  static AppContext ctx = buildAppContext(embeddedAssetTable());
  return ctx;
}

// Tries two preferred sprites, then the first .png in table order, then the start page, so the
// sprite benchmarks still have a path when the table holds no images.
std::string spritePath() {
  for (const char* p : {"/sprites/gen1/25.png", "/sprites/gen1/1.png"})
    if (findAsset(embeddedAssetTable(), p)) return p;
  for (const auto& e : embeddedAssetTable().entries)
    if (e.path.ends_with(".png")) return std::string(e.path);
  return "/index.html";
}

// The entry with the most decoded bytes whose path ends in `suffix`.
std::string largest(std::string_view suffix) {
  const AssetEntry* best = nullptr;
  size_t bestSize = 0;
  for (const auto& e : embeddedAssetTable().entries) {
    if (!e.path.ends_with(suffix)) continue;
    // The strict comparison keeps the first of equally large entries and never picks one of size
    // 0.
    if (e.size > bestSize) { best = &e; bestSize = e.size; }
  }
  return best ? std::string(best->path) : "/index.html";
}

void request(benchmark::State& state, const std::string& path) {
  const std::string url = std::string(kAssetOrigin) + path;
  size_t bytes = 0;
  for (auto _ : state) {
    HttpResponse r = serveAssetRequest(context(), url);
    // The size of the last response feeds both the label and the throughput, so bytes per second
    // counts decoded bytes, not stored ones.
    bytes = r.body.size();
    benchmark::DoNotOptimize(r.body.data());
  }
  state.SetLabel(path + " (" + std::to_string(bytes) + " bytes)");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
}  // namespace

static void BM_AssetRequestSprite(benchmark::State& state) { request(state, spritePath()); }
BENCHMARK(BM_AssetRequestSprite);

static void BM_AssetRequestLargestScript(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; the table is scanned only the first time.
  static const std::string path = largest(".js");
  request(state, path);
}
BENCHMARK(BM_AssetRequestLargestScript)->Unit(benchmark::kMillisecond);

static void BM_AssetRequestLargestAsset(benchmark::State& state) {
  // An empty suffix matches every path, so this is the largest entry of any kind.
  static const std::string path = largest("");
  request(state, path);
}
BENCHMARK(BM_AssetRequestLargestAsset)->Unit(benchmark::kMillisecond);

static void BM_AssetRequestStartPage(benchmark::State& state) { request(state, "/"); }
BENCHMARK(BM_AssetRequestStartPage);

static void BM_AssetLookupOnly(benchmark::State& state) {
  const std::string path = spritePath();
  for (auto _ : state) benchmark::DoNotOptimize(findAsset(embeddedAssetTable(), path));
}
BENCHMARK(BM_AssetLookupOnly);

static void BM_DecompressLargestScript(benchmark::State& state) {
  static const std::string path = largest(".js");
  const AssetEntry* e = findAsset(embeddedAssetTable(), path);
  // Times decompression alone; the gap to BM_AssetRequestLargestScript is the cost of lookup,
  // typing and headers.
  for (auto _ : state) benchmark::DoNotOptimize(brotliDecompress(e->stored, e->size));
}
BENCHMARK(BM_DecompressLargestScript)->Unit(benchmark::kMillisecond);
