// Whole-program timings of tarvenix-pack on a generated product (by default
// 2,000 files, 200 MB), beside tar with gzip on the same files and zlib in
// process as the yardstick. TARVENIX_BENCH_MB and TARVENIX_BENCH_FILES
// change the product's size; TARVENIX_BENCH_JOBS the tool's -j. The builds
// of a product of one large file (TARVENIX_BENCH_MB) report the tool's peak
// memory, which must not grow with the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include "product_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using tvx::bench::EnvNumber;

// Seed 42 gives the same file contents on every run; only the folder name is random. By default
// each file gets (200 << 20) / 2000 = 104,857 bytes, rounded down, so bytes is 209,714,000.
struct Product : tvx::bench::ProductFiles {
  Product() : ProductFiles("tarvenix-bench-", 2000, 200, 42) {}

  // One manifest per method, rewritten on each call. The temporary stream closes at the end of its
  // statement, so the file is complete on disk before the path goes into a command.
  fs::path Manifest(const std::string& method) const {
    fs::path m = root / ("product-" + method + ".toml");
    std::ofstream(m) << "[product]\nname = \"Bench\"\n[[file]]\nsource = \"files/*.DAT\"\nmethod = \"" << method
                     << "\"\n";
    return m;
  }
};

// The product is generated on the first call and removed when the program exits normally. Each
// benchmark gets here before its timing loop starts, so generating the files is not timed.
Product& TheProduct() {
  static Product p;
  return p;
}

// Throughput counts the unpacked bytes for packing and extracting alike, which puts the tool, tar
// and zlib on one scale.
void Run(benchmark::State& state, const std::string& command) {
  tvx::bench::RunCommand(state, command, TheProduct().bytes);
}

std::string Jobs() {
  // Unset, empty or 0 adds no option and leaves the tool its own default; 8 gives " -j 8", with
  // the blank that separates it from the path before it.
  size_t j = EnvNumber("TARVENIX_BENCH_JOBS", 0);
  return j ? " -j " + std::to_string(j) : "";
}

// Also writes the manifest the command names. BM_PackBuild and BM_PackExtract form the same OUT-
// path themselves, so a change of name must be made in all three.
std::string BuildCommand(const char* method) {
  Product& p = TheProduct();
  return std::string(TARVENIX_PACK_BIN) + " build " + p.Manifest(method).string() + " -o " +
         (p.root / (std::string("OUT-") + method)).string() + Jobs() + " > /dev/null";
}

void BM_PackBuild(benchmark::State& state, const char* method) {
  Product& p = TheProduct();
  Run(state, BuildCommand(method));
  std::error_code ec;
  // Packed size over source size, so 0.25 means a quarter. The error_code overload keeps a missing
  // archive from throwing after a failed build.
  state.counters["ratio"] = double(fs::file_size(p.root / (std::string("OUT-") + method), ec)) / double(p.bytes);
}

void BM_PackExtract(benchmark::State& state, const char* method) {
  Product& p = TheProduct();
  fs::path out = p.root / (std::string("OUT-") + method);
  // A filter may select the extraction alone, so a missing archive is built here, outside the
  // timing.
  if (!fs::exists(out) && std::system(BuildCommand(method).c_str()) != 0) state.SkipWithError("build failed");
  fs::path dir = p.root / "extracted";
  // All methods extract into the same directory, so it is removed first; the removal is part of
  // the timed command.
  Run(state, "rm -rf " + dir.string() + " && " + std::string(TARVENIX_PACK_BIN) + " extract " + out.string() +
                 " -d " + dir.string() + " > /dev/null");
}

void BM_TarCreateGzip(benchmark::State& state) {
  Product& p = TheProduct();
  Run(state, "tar -czf " + (p.root / "product.tgz").string() + " -C " + p.root.string() + " files");
  std::error_code ec;
  state.counters["ratio"] = double(fs::file_size(p.root / "product.tgz", ec)) / double(p.bytes);
}

void BM_TarExtractGzip(benchmark::State& state) {
  Product& p = TheProduct();
  // As in BM_PackExtract, the archive is made untimed when BM_TarCreateGzip has not left one.
  if (!fs::exists(p.root / "product.tgz"))
    std::system(("tar -czf " + (p.root / "product.tgz").string() + " -C " + p.root.string() + " files").c_str());
  fs::path dir = p.root / "untarred";
  // tar's -C needs a directory that exists, hence the mkdir after the removal.
  Run(state, "rm -rf " + dir.string() + " && mkdir -p " + dir.string() + " && tar -xzf " +
                 (p.root / "product.tgz").string() + " -C " + dir.string());
}

// One file of TARVENIX_BENCH_MB megabytes.
struct LargeFile : tvx::bench::ProductFiles {
  // The final true fixes the count at one, so TARVENIX_BENCH_FILES cannot split the file.
  LargeFile() : ProductFiles("tarvenix-bench-large-", 1, 200, 43, true) {}
};

LargeFile& TheLargeFile() {
  static LargeFile f;
  return f;
}

// Runs the program with its output to /dev/null; its peak resident memory
// in kilobytes, or -1 when it failed.
long RunForPeakMemory(const std::vector<std::string>& args) {
  // The pointers borrow the strings of args, which outlive the child's start. posix_spawn wants
  // non-const pointers and a null at the end.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // No shell stands between, so the usage measured is the tool's own. argv[0] must be a path,
  // since posix_spawn does not search PATH.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 reports this one child; getrusage over all children would keep the largest peak of any
  // earlier one. A signal or a nonzero exit code counts as failure.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void BM_PackBuildLargeFile(benchmark::State& state, const char* method) {
  LargeFile& f = TheLargeFile();
  const fs::path manifest = f.root / (std::string("large-") + method + ".toml");
  std::ofstream(manifest) << "[product]\nname = \"Large\"\n[[file]]\nsource = \"files/*.DAT\"\nmethod = \"" << method
                          << "\"\n";
  const std::string out = (f.root / (std::string("LARGE-") + method)).string();
  long peak = 0;
  for (auto _ : state) {
    peak = RunForPeakMemory({TARVENIX_PACK_BIN, "build", manifest.string(), "-o", out});
    if (peak < 0) {
      state.SkipWithError("the build failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
  // Both counters are in units of 2^20 bytes so that they can be compared directly: a peak of
  // 51,200 kilobytes shows as 50.
  state.counters["peak_MB"] = double(peak) / 1024;
  state.counters["file_MB"] = double(f.bytes) / (1 << 20);
}

// zlib's default level over the same files, one thread, in memory.
void BM_ZlibCompressInProcess(benchmark::State& state) {
  Product& p = TheProduct();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(p.root / "files")) files.push_back(e.path());
  size_t packed = 0;
  for (auto _ : state) {
    // Starts afresh in each iteration, so the ratio describes one pass over the files.
    packed = 0;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), {});
      // n goes in as the buffer's capacity and comes back as the compressed size. compressBound
      // covers the worst case, so incompressible data fits too.
      uLongf n = compressBound(uLong(data.size()));
      std::vector<Bytef> out(n);
      compress2(out.data(), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), Z_DEFAULT_COMPRESSION);
      packed += n;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes));
  state.counters["ratio"] = double(packed) / double(p.bytes);
}

}  // namespace

// One iteration is a whole program run. Real time is used because the work happens in child
// processes, whose processor time is not this process's. Each build stands before its extraction,
// which then finds the archive ready.
BENCHMARK_CAPTURE(BM_PackBuild, tree, "tree")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PackExtract, tree, "tree")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PackBuild, dictionary, "dictionary")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PackExtract, dictionary, "dictionary")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PackBuild, stored, "stored")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PackExtract, stored, "stored")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PackBuildLargeFile, tree, "tree")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PackBuildLargeFile, dictionary, "dictionary")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarCreateGzip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarExtractGzip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCompressInProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
