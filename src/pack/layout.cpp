#include "pack/layout.h"

#include <algorithm>

#include "formats/library_format.h"

namespace tvx::pack {

DiskLayout LayOutDisks(const DiskLayoutInput& in) {
  uint64_t total = 0;
  for (uint64_t s : in.packedSizes) total += s;

  DiskLayout out;
  size_t k = std::max<size_t>(1, in.listedDisks);
  std::vector<uint64_t> room;  // capacity for library data, per disk
  for (;;) {
    if (k > 255) throw LayoutError("the library needs more than 255 disks of " + std::to_string(in.capacity) + " bytes");
    out.mapSize = formats::MapRecordsEnd(in.records) + formats::MapTailSize(in.directories, k) +
                  formats::kLibraryFileTailSize;
    const uint64_t fixed = in.programSize + in.diskIdSize(1) + out.mapSize;
    if (fixed > in.capacity)
      throw LayoutError("disk 1 has no room: the program file (" + std::to_string(in.programSize) +
                        " bytes), the library map (" + std::to_string(out.mapSize) + ") and DISK.ID need more than the capacity of " +
                        std::to_string(in.capacity) + " bytes");
    room.assign(1, in.capacity - fixed);
    size_t needed = 1;
    uint64_t covered = room[0];
    while (covered < total || room.size() < k) {
      unsigned m = unsigned(room.size() + 1);
      uint64_t id = in.diskIdSize(m);
      if (id >= in.capacity)
        throw LayoutError("disk " + std::to_string(m) + " has no room for library data: DISK.ID alone fills the capacity");
      room.push_back(in.capacity - id);
      if (covered < total) {
        covered += room.back();
        needed = room.size();
      }
      if (room.size() > 256) break;
    }
    if (needed <= k) break;
    k = needed;
  }
  room.resize(k);

  out.starts.resize(k);
  out.parts.resize(k);
  uint64_t at = 0;
  for (size_t m = 0; m < k; ++m) {
    out.starts[m] = at;
    out.parts[m] = m + 1 == k ? total - at : std::min(room[m], total - at);
    at += out.parts[m];
    if (out.starts[m] > 0xFFFFFFFFull)
      throw LayoutError("the library is too large: disk " + std::to_string(m + 1) + " would start beyond 4294967295 bytes");
    if (out.parts[m] > kMaxLibraryPosition)
      throw LayoutError("disk " + std::to_string(m + 1) + " would hold more than 2147483647 bytes of the library");
  }

  // Where each record starts: the disk whose part holds its first byte.
  out.recordDisk.resize(in.packedSizes.size());
  out.recordOffset.resize(in.packedSizes.size());
  uint64_t g = 0;
  size_t disk = 0;
  for (size_t i = 0; i < in.packedSizes.size(); ++i) {
    const uint64_t size = in.packedSizes[i];
    if (size > 0)
      while (disk + 1 < k && g >= out.starts[disk] + out.parts[disk]) ++disk;
    out.recordDisk[i] = uint8_t(disk + 1);
    out.recordOffset[i] = uint32_t(g - out.starts[disk]);
    // Every chunk the installer reads may cross at most one disk boundary.
    for (uint64_t c = g; c < g + size; c += kReadChunk) {
      const uint64_t end = std::min(c + kReadChunk, g + size);
      size_t first = 0, crossed = 0;
      for (size_t m = 1; m < k; ++m)
        if (out.starts[m] > c && out.starts[m] < end && crossed++ == 0) first = m;
      if (crossed > 1)
        throw LayoutError("disk " + std::to_string(first + 1) + " holds only " + std::to_string(out.parts[first]) +
                          " bytes of the library: a read of " + std::to_string(kReadChunk) +
                          " bytes would cross two disk boundaries; raise the capacity");
    }
    g += size;
  }
  return out;
}

std::vector<uint8_t> PrepareScript(const std::vector<uint8_t>& text, bool recordFollows) {
  std::vector<uint8_t> out;
  out.reserve(text.size() + text.size() / 16 + 4);
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back('\r');
      out.push_back('\n');
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  // Lines as the installer splits them: up to CR or Ctrl-Z, the terminator
  // and the byte after it skipped.
  size_t line = 1, length = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == 26) {
      ++line;
      length = 0;
      ++i;
      continue;
    }
    if (++length == 512)
      throw LayoutError("script line " + std::to_string(line) +
                        " is 512 characters or longer; the installer reads at most 511");
  }
  if (recordFollows) {
    if (!out.empty() && !(out.size() >= 2 && out[out.size() - 2] == '\r' && out.back() == '\n')) {
      out.push_back('\r');
      out.push_back('\n');
    }
    out.push_back(';');
    out.push_back(';');
  }
  return out;
}

}  // namespace tvx::pack
