// Cost of the reference lookups the interface makes for every creature it shows.
#include <benchmark/benchmark.h>

#include "lumivarrent/data.hpp"

namespace {

void BM_LookupSpeciesAll(benchmark::State& state) {
  for (auto _ : state) {
    for (int n = 1; n <= lumi::kSpeciesCount; ++n) {
      lumi::SpeciesInfo s = lumi::lookupSpecies(n);
      benchmark::DoNotOptimize(s);
    }
  }
  // One iteration is a full sweep of 1025 lookups, so the item rate counts single lookups while
  // the reported time covers the sweep.
  state.SetItemsProcessed(state.iterations() * lumi::kSpeciesCount);
}
BENCHMARK(BM_LookupSpeciesAll);

void BM_LookupSpeciesPlaceholder(benchmark::State& state) {
  for (auto _ : state) {
    // 1026 is one past kSpeciesCount, so no species entry matches.
    lumi::SpeciesInfo s = lumi::lookupSpecies(1026);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_LookupSpeciesPlaceholder);

void BM_LevelFromExperience(benchmark::State& state) {
  const lumi::LevelTable& table = lumi::levelTable("medium-slow");
  int64_t exp = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumi::levelFromExperience(exp, table));
    // Stays within 0 to 1099999: from 1090763 the sum 1100770 wraps to 770.
    exp = (exp + 10007) % 1100000;
  }
}
BENCHMARK(BM_LevelFromExperience);

void BM_LevelTableByName(benchmark::State& state) {
  // Only the table's address is consumed, so no rows are read here.
  for (auto _ : state) benchmark::DoNotOptimize(&lumi::levelTable("fluctuating"));
}
BENCHMARK(BM_LevelTableByName);

void BM_ItemName(benchmark::State& state) {
  int id = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumi::itemName(id));
    // Cycles through 1 to 2481: 2481 % 2481 + 1 gives 1 again, so id 0 never comes up.
    id = id % 2481 + 1;
  }
}
BENCHMARK(BM_ItemName);

}  // namespace
