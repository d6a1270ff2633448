// Find first / find next over one directory of 1,000 and 10,000 entries
// (half of them long host names shown under aliases). The time per entry
// should stay flat as the directory grows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

// One temporary drive per size, made once and removed at exit.
struct Trees {
  fs::path base;
  std::map<int, fs::path> bySize;
  Trees() {
    base = fs::temp_directory_path() / ("tarvenix-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(base);
  }
  ~Trees() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  const fs::path& Get(int n) {
    auto it = bySize.find(n);
    if (it != bySize.end()) return it->second;
    fs::path dir = base / std::to_string(n);
    fs::create_directories(dir);
    for (int i = 0; i < n; ++i) {
      std::string name = i % 2 ? "F" + std::to_string(i) + ".DAT" : "Long report number " + std::to_string(i) + ".text";
      std::ofstream(dir / name) << i;
    }
    return bySize.emplace(n, dir).first->second;
  }
};
Trees& AllTrees() {
  static Trees t;
  return t;
}

void MapDrive(int n) {
  std::string spec = "C=" + AllTrees().Get(n).string();
  setenv("TARVENIX_DRIVES", spec.c_str(), 1);
  tvx::dos::InitDrives("");
}

int FindAll() {
  tvx::dos::FindData f;
  int count = 0;
  for (tvx::dos::Error e = tvx::dos::FindFirst("C:\\*.*", 0x37, f); e == tvx::dos::kOk; e = tvx::dos::FindNext(f)) ++count;
  return count;
}

// A listing already read: the search itself (one status and attribute read per entry).
void BM_FindAllCached(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  MapDrive(n);
  FindAll();
  for (auto _ : state) {
    int count = FindAll();
    if (count != n) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Reading the directory afresh each time: listing, sorting, aliases, search.
void BM_FindAllFresh(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  MapDrive(n);
  for (auto _ : state) {
    tvx::dos::ForgetDirectoryListings();
    int count = FindAll();
    if (count != n) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Looking up one name in a large directory (what every open does).
void BM_LookupOne(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  MapDrive(n);
  uint8_t attr;
  tvx::dos::GetAttributes("C:\\F1.DAT", attr);
  for (auto _ : state) {
    tvx::dos::Error e = tvx::dos::GetAttributes("C:\\F1.DAT", attr);
    benchmark::DoNotOptimize(e);
  }
}

}  // namespace

BENCHMARK(BM_FindAllCached)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllFresh)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
