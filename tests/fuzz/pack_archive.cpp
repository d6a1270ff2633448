// Opens arbitrary bytes as a program file and as a library file the way
// `tarvenix-pack list`, `verify` and `extract` do, expanding every record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "pack/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tarvenix-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  for (const char* name : {"PROGRAM", "LIB.001"}) {
    fs::path file = dir / name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    tvx::pack::Archive a(file);
    for (size_t i = 0; a.mapLoaded && i < a.map.records.size() && i < 16; ++i) {
      std::vector<std::string> problems;
      auto source = a.OpenRecord(i, problems);
      const auto& r = a.map.records[i];
      uint64_t limit = 1 << 20;
      tvx::pack::ExpandData(tvx::formats::MethodOfFlags(r.flags), r.packedSize, source,
                            [&](std::span<const uint8_t> d) { return (limit -= std::min<uint64_t>(limit, d.size())) > 0; });
    }
    fs::remove(file);
  }
  return 0;
}
