/*
 * Serves positioned reads from a byte span in memory, shortening one that crosses the end to what
 * remains.
 */
#include "formats/program_file.h"

#include <algorithm>

namespace tvx::formats {

size_t MemoryFile::ReadAt(uint64_t position, uint8_t* buffer, size_t count) {
  if (position >= bytes_.size()) return 0;
  const size_t n = std::min<uint64_t>(count, bytes_.size() - position);
  std::copy_n(bytes_.data() + position, n, buffer);
  return n;
}

}  // namespace tvx::formats
