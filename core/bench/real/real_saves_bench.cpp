// Reads every real save of a folder against one summing pass over its own bytes, the floor no
// reader can beat. Rounds interleave the saves and the measures, and each figure is the median
// over rounds, so a busy machine shifts all of them alike; the ratios are what count.
//   real_saves_bench [--rounds N] [--json] DIR   figures for every save under DIR
//   real_saves_bench --first FILE                one read in this fresh process: time, peak heap
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "lumivarrent/import.hpp"
#include "lumivarrent/json.hpp"

namespace {

// Live and peak heap bytes of this process, counted at every allocation.
std::atomic<size_t> gLive{0}, gPeak{0};

void* counted(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const size_t live = gLive += malloc_usable_size(p);
  size_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every byte added once; the compiler is free to vectorise it.
__attribute__((noinline)) uint64_t sumPass(const std::vector<uint8_t>& bytes) {
  uint64_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum;
}

volatile uint64_t gSink;

// Nanoseconds per call of `fn`: batches of calls fill about `budgetNs` in all, at least three
// batches, and the fastest batch counts, so a moment the machine gave to another process is
// not charged to the reader.
template <typename Fn>
double timePerCall(Fn fn, double budgetNs) {
  fn();  // warm: the first call of a round pays for caches the others find filled
  int calls = 1;
  double best = 1e300, spent = 0;
  for (int batch = 0; batch < 3 || spent < budgetNs; ++batch) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) fn();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    best = std::min(best, ns / calls);
    spent += ns;
    // Batches of about a tenth of the budget each.
    if (ns < budgetNs / 10 && calls < (1 << 20)) calls *= 2;
  }
  return best;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Save {
  std::string rel, path;
  std::vector<uint8_t> bytes;
  std::vector<double> sum, read, json, first;
  double peakMultiple = 0;
};

// The one read of a fresh process, as the page makes it: file already in memory.
int firstRead(const char* path) {
  const std::vector<uint8_t> bytes = load(path);
  const size_t before = gLive.load();
  gPeak = before;
  const auto t0 = Clock::now();
  const std::string json = lumi::toJson(lumi::readSaveFile(path, bytes));
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  std::printf("%.0f %zu %zu\n", ns, gPeak.load() - before, json.size());
  return 0;
}

bool runChild(const std::string& self, const std::string& path, double& ns, double& peak) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl(self.c_str(), self.c_str(), "--first", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[128] = {};
  ssize_t got = 0, n;
  while ((n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) got += n;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  size_t peakBytes = 0, jsonBytes = 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(buf, "%lf %zu %zu", &ns, &peakBytes, &jsonBytes) == 3 && (peak = static_cast<double>(peakBytes), true);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  bool json = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--first" && i + 1 < argc) return firstRead(argv[i + 1]);
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--json") json = true;
    else dir = a;
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: real_saves_bench [--rounds N] [--json] DIR | --first FILE\n");
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::printf("real_saves_bench: no folder %s; skipped\n", dir.c_str());
    return 0;
  }
  // Saves only: single creature records and notes are not what a user opens.
  std::vector<Save> saves;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), dir).generic_string();
    const std::string ext = e.path().extension().string();
    if (rel.rfind("records/", 0) == 0 || ext == ".md" || ext == ".json") continue;
    saves.push_back({rel, e.path().string(), load(e.path().string()), {}, {}, {}, {}, 0});
  }
  std::sort(saves.begin(), saves.end(), [](const Save& a, const Save& b) { return a.rel < b.rel; });
  const std::string self = fs::canonical("/proc/self/exe").string();

  constexpr double kBudgetNs = 2e6;
  for (int r = 0; r < rounds; ++r) {
    for (Save& s : saves) {
      s.sum.push_back(timePerCall([&] { gSink = gSink + sumPass(s.bytes); }, kBudgetNs));
      s.read.push_back(timePerCall([&] { gSink = gSink + lumi::readSaveFile(s.path, s.bytes).party.size(); }, kBudgetNs));
      s.json.push_back(timePerCall([&] { gSink = gSink + lumi::toJson(lumi::readSaveFile(s.path, s.bytes)).size(); }, kBudgetNs));
      double ns = 0, peak = 0;
      if (runChild(self, s.path, ns, peak)) {
        s.first.push_back(ns);
        s.peakMultiple = peak / static_cast<double>(s.bytes.size());
      }
    }
  }

  if (json) {
    std::printf("[");
    for (size_t i = 0; i < saves.size(); ++i) {
      const Save& s = saves[i];
      std::printf("%s{\"file\":\"%s\",\"path\":\"%s\",\"bytes\":%zu,\"sumNs\":%.1f,\"readNs\":%.1f,\"jsonNs\":%.1f,"
                  "\"firstNs\":%.1f,\"peakMultiple\":%.3f}",
                  i ? "," : "", s.rel.c_str(), s.path.c_str(), s.bytes.size(), median(s.sum), median(s.read),
                  median(s.json), median(s.first), s.peakMultiple);
    }
    std::printf("]\n");
    return 0;
  }
  std::printf("%-24s %8s %9s %9s %9s %9s %7s %7s %7s %6s\n", "save", "KB", "sum us", "read us", "json us",
              "first us", "read/s", "json/s", "1st/s", "peakx");
  for (const Save& s : saves) {
    const double sum = median(s.sum);
    std::printf("%-24s %8.0f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %7.1f %6.2f\n", s.rel.c_str(), s.bytes.size() / 1024.0,
                sum / 1e3, median(s.read) / 1e3, median(s.json) / 1e3, median(s.first) / 1e3, median(s.read) / sum,
                median(s.json) / sum, median(s.first) / sum, s.peakMultiple);
  }
  return 0;
}
