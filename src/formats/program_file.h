// What the loader reads a program file or a script file through: its size
// and reads at a position. The runtime reads DOS files; the fuzz target and
// the tests read bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tvx::formats {

class ProgramFile {
 public:
  virtual ~ProgramFile() = default;
  virtual uint64_t Size() = 0;
  // Reads up to `count` bytes at `position`; returns the bytes read (0 at or
  // behind the end).
  virtual size_t ReadAt(uint64_t position, uint8_t* buffer, size_t count) = 0;
};

class MemoryFile : public ProgramFile {
 public:
  explicit MemoryFile(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() override { return bytes_.size(); }
  size_t ReadAt(uint64_t position, uint8_t* buffer, size_t count) override;

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace tvx::formats
