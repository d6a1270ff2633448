// The generated product the whole-program benchmarks work on: files of
// text-like data with some incompressible runs, the mix a software product
// has, in a temporary folder removed at the end, and the timing of a
// whole-program command. TARVENIX_BENCH_MB and
// TARVENIX_BENCH_FILES change its size.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tvx::bench {

namespace fs = std::filesystem;

inline size_t EnvNumber(const char* name, size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? size_t(std::strtoull(v, nullptr, 10)) : fallback;
}

struct ProductFiles {
  fs::path root;     // the files lie in root / "files", named F0000000.DAT …
  size_t bytes = 0;
  size_t files = 0;

  // `countFixed`: always `defaultFiles` files, whatever TARVENIX_BENCH_FILES says.
  ProductFiles(const std::string& prefix, size_t defaultFiles, size_t defaultMb, unsigned seed, bool countFixed = false) {
    root = fs::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
    fs::create_directories(root / "files");
    files = countFixed ? defaultFiles : EnvNumber("TARVENIX_BENCH_FILES", defaultFiles);
    const size_t each = (EnvNumber("TARVENIX_BENCH_MB", defaultMb) << 20) / files;
    static const char* words[] = {"install", "the ", "product", "file ", "directory", "of ", "setup", "and ",
                                  "configuration", "\r\n", "system", "drive ", "0x1F", "memory", "disk ", "{ }"};
    std::mt19937 rng(seed);
    // Written in pieces, so that this process stays small beside the
    // programs whose memory is measured.
    constexpr size_t kPiece = 1 << 20;
    std::string data;
    for (size_t i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "F%07zu.DAT", i);
      std::ofstream out(root / "files" / name, std::ios::binary);
      size_t left = each;
      data.clear();
      while (left > 0) {
        if (rng() % 8 == 0) {
          for (int k = 0; k < 64; ++k) data += char(rng());
        } else {
          data += words[rng() % 16];
        }
        if (data.size() >= kPiece || data.size() >= left) {
          const size_t n = std::min(data.size(), left);
          out.write(data.data(), std::streamsize(n));
          left -= n;
          data.clear();
        }
      }
      bytes += each;
    }
  }
  ~ProductFiles() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  ProductFiles(const ProductFiles&) = delete;
  ProductFiles& operator=(const ProductFiles&) = delete;
};

// Runs the shell command once per iteration; `bytes` per iteration is the
// throughput figure.
inline void RunCommand(benchmark::State& state, const std::string& command, size_t bytes) {
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace tvx::bench
