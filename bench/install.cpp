// Whole-program timings of an installation: a generated product (by default
// 300 files, 200 MB) packed into a program file with each method, then
// installed headless by QueAllFiles and GetQuedFiles onto a mapped drive,
// beside tar extracting the same files from a gzip archive.
// TARVENIX_BENCH_MB and TARVENIX_BENCH_FILES change the product's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

size_t EnvNumber(const char* name, size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? size_t(std::strtoull(v, nullptr, 10)) : fallback;
}

struct Product {
  fs::path root;
  size_t bytes = 0;

  Product() {
    root = fs::temp_directory_path() / ("tarvenix-install-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "files");
    const size_t files = EnvNumber("TARVENIX_BENCH_FILES", 300);
    const size_t each = (EnvNumber("TARVENIX_BENCH_MB", 200) << 20) / files;
    static const char* words[] = {"install", "the ", "product", "file ", "directory", "of ", "setup", "and ",
                                  "configuration", "\r\n", "system", "drive ", "0x1F", "memory", "disk ", "{ }"};
    std::mt19937 rng(7);
    std::string data;
    for (size_t i = 0; i < files; ++i) {
      data.clear();
      while (data.size() < each) {
        if (rng() % 8 == 0) {
          for (int k = 0; k < 64; ++k) data += char(rng());
        } else {
          data += words[rng() % 16];
        }
      }
      data.resize(each);
      char name[32];
      std::snprintf(name, sizeof name, "F%07zu.DAT", i);
      std::ofstream(root / "files" / name, std::ios::binary).write(data.data(), std::streamsize(data.size()));
      bytes += data.size();
    }
    std::ofstream(root / "install.inf") << "[InstallationDirectory] := C:\\APP\r\nQueAllFiles\r\n"
                                           "GetQuedFiles\r\nSoLong Quietly\r\n";
  }
  ~Product() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Builds the program file of a method once.
  fs::path Program(const std::string& method) const {
    const fs::path out = root / ("disk-" + method) / "SETUP";
    if (fs::exists(out)) return out;
    fs::create_directories(out.parent_path());
    const fs::path m = root / ("product-" + method + ".toml");
    std::ofstream(m) << "[product]\nname = \"Bench\"\n[script]\nfile = \"install.inf\"\n"
                     << "[[file]]\nsource = \"files/*.DAT\"\ncrc = true\nmethod = \"" << method << "\"\n";
    const std::string command =
        std::string(TARVENIX_PACK_BIN) + " build " + m.string() + " -o " + out.string() + " > /dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return out;
  }
};

Product& TheProduct() {
  static Product p;
  return p;
}

void Run(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheProduct().bytes));
}

void BM_Install(benchmark::State& state, const char* method) {
  Product& p = TheProduct();
  const fs::path program = p.Program(method);
  if (program.empty()) {
    state.SkipWithError("tarvenix-pack build failed");
    return;
  }
  const fs::path c = p.root / ("c-" + std::string(method));
  Run(state, "rm -rf " + c.string() + " && mkdir -p " + c.string() + " && env TARVENIX_DISPLAY=headless " +
                 "TARVENIX_KEYS= 'TARVENIX_DRIVES=A=" + program.parent_path().string() + ";C=" + c.string() + "' " +
                 program.string() + " > /dev/null");
}

void BM_TarExtractGzip(benchmark::State& state) {
  Product& p = TheProduct();
  const fs::path archive = p.root / "product.tgz";
  if (!fs::exists(archive) &&
      std::system(("tar -czf " + archive.string() + " -C " + p.root.string() + " files").c_str()) != 0) {
    state.SkipWithError("tar failed");
    return;
  }
  const fs::path dir = p.root / "untarred";
  Run(state, "rm -rf " + dir.string() + " && mkdir -p " + dir.string() + " && tar -xzf " + archive.string() +
                 " -C " + dir.string());
}

}  // namespace

BENCHMARK_CAPTURE(BM_Install, stored, "stored")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Install, tree, "tree")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Install, dictionary, "dictionary")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarExtractGzip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
