// Whole-program timings of an installation: a generated product (by default
// 300 files, 200 MB) packed into a program file with each method, then
// installed headless by QueAllFiles and GetQuedFiles onto a mapped drive,
// beside tar extracting the same files from a gzip archive.
// TARVENIX_BENCH_MB and TARVENIX_BENCH_FILES change the product's size.
#include <benchmark/benchmark.h>

#include "product_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Product : tvx::bench::ProductFiles {
  Product() : ProductFiles("tarvenix-install-bench-", 300, 200, 7) {
    // The stream is a temporary, so the script is flushed and closed by the end of the statement,
    // before the packer reads it.
    std::ofstream(root / "install.inf") << "[InstallationDirectory] := C:\\APP\r\nQueAllFiles\r\n"
                                           "GetQuedFiles\r\nSoLong Quietly\r\n";
  }

  // Builds the program file of a method once.
  fs::path Program(const std::string& method) const {
    const fs::path out = root / ("disk-" + method) / "SETUP";
    // An existing program file is taken as already built, so running a method again doesn't pack
    // it again.
    if (fs::exists(out)) return out;
    fs::create_directories(out.parent_path());
    const fs::path m = root / ("product-" + method + ".toml");
    // The methods differ only in this one setting; files, script and CRC option are the same, so
    // their timings can be compared.
    std::ofstream(m) << "[product]\nname = \"Bench\"\n[script]\nfile = \"install.inf\"\n"
                     << "[[file]]\nsource = \"files/*.DAT\"\ncrc = true\nmethod = \"" << method << "\"\n";
    const std::string command =
        std::string(TARVENIX_PACK_BIN) + " build " + m.string() + " -o " + out.string() + " > /dev/null";
    // An empty path tells the caller that packing failed; BM_Install then skips the run.
    if (std::system(command.c_str()) != 0) return {};
    return out;
  }
};

Product& TheProduct() {
  static Product p;
  return p;
}

// Gives both installer and tar the product's unpacked size, so their rates have the same base.
void Run(benchmark::State& state, const std::string& command) {
  tvx::bench::RunCommand(state, command, TheProduct().bytes);
}

void BM_Install(benchmark::State& state, const char* method) {
  Product& p = TheProduct();
  // Packing happens here, ahead of the measured command.
  const fs::path program = p.Program(method);
  if (program.empty()) {
    state.SkipWithError("tarvenix-pack build failed");
    return;
  }
  const fs::path c = p.root / ("c-" + std::string(method));
  // Clearing the target is part of the command, as it is for tar, so both start from an empty
  // directory. The drive setting is quoted because its semicolon would otherwise end the shell
  // command.
  Run(state, "rm -rf " + c.string() + " && mkdir -p " + c.string() + " && env TARVENIX_DISPLAY=headless " +
                 "TARVENIX_KEYS= 'TARVENIX_DRIVES=A=" + program.parent_path().string() + ";C=" + c.string() + "' " +
                 program.string() + " > /dev/null");
  size_t installed = 0;
  std::error_code ec;
  // With the error code, a missing APP directory gives an empty listing instead of an exception;
  // the count stays 0 and is reported below.
  for (const auto& e : fs::directory_iterator(c / "APP", ec)) installed += e.is_regular_file() ? 1 : 0;
  if (installed != p.files) state.SkipWithError("not every file was installed");
}

void BM_TarExtractGzip(benchmark::State& state) {
  Product& p = TheProduct();
  const fs::path archive = p.root / "product.tgz";
  // The archive is made only once and outside the measured command, so just the extraction counts.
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

// Wall time is used because the work is done in a child process, whose CPU time isn't this
// process's own.
BENCHMARK_CAPTURE(BM_Install, stored, "stored")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Install, tree, "tree")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Install, dictionary, "dictionary")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarExtractGzip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
