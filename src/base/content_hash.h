// A 64-bit hash of a file's content (XXH64 with seed 0), fed in pieces of
// any size: the journal names the content the installation left in a file
// by its size and this hash, so that an undo can tell a file the run wrote
// from one changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvx::base {

class ContentHash {
 public:
  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The hash of everything fed so far; feeding may go on.
  uint64_t Value() const;
  uint64_t Size() const { return total_; }

 private:
  uint64_t lanes_[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full, 0xC2B2AE3D27D4EB4Full, 0,
                        0 - 0x9E3779B185EBCA87ull};
  unsigned char pending_[32] = {};
  size_t pendingSize_ = 0;
  uint64_t total_ = 0;
};

// The hash written as 16 lower-case hexadecimal digits, and read back
// (false for anything else).
void HashText(uint64_t hash, char (&text)[17]);
bool ParseHashText(std::string_view text, uint64_t& hash);

}  // namespace tvx::base
