// Bytes written once and read back once, kept in memory up to a limit and
// beyond it in a temporary file: the packed form of a file on its way into
// the library, and the tree compressor's parsed stream. The temporary file
// lies in a folder the caller chooses (beside the output, on its disk) and
// has no name while it is used, so that nothing is left behind, whatever
// becomes of the build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "formats/codec.h"

namespace tvx::pack {

namespace fs = std::filesystem;

class Spill : public codec::SpillStore {
 public:
  Spill(fs::path folder, size_t memoryLimit);
  ~Spill() override;
  Spill(const Spill&) = delete;
  Spill& operator=(const Spill&) = delete;

  void Write(std::span<const uint8_t> bytes) override;
  void Rewind() override;
  bool Read(std::span<uint8_t> bytes) override;

  uint64_t Size() const { return size_; }
  // Writes every byte to `out` from the start, however far it was read.
  void CopyTo(std::ostream& out);

 private:
  void OpenFile();

  fs::path folder_;
  size_t memoryLimit_;
  std::vector<uint8_t> memory_;   // the first bytes
  std::unique_ptr<std::fstream> file_;   // the rest, once there is more
  uint64_t size_ = 0;
  uint64_t readAt_ = 0;
};

// Eight hexadecimal digits, different each time: for names of temporary files.
std::string UniqueSuffix();

}  // namespace tvx::pack
