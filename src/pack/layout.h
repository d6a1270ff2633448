// Placing the packed files of a separate library on disks of a given
// capacity, and closing a script that the module record follows.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvx::pack {

// The installer reads packed data in chunks of this many bytes; a chunk may
// cross one disk boundary, not two.
inline constexpr uint64_t kReadChunk = 16384;
// The largest file position the library may use (the last disk's part is
// taken as ending there).
inline constexpr uint64_t kMaxLibraryPosition = 0x7FFFFFFF;

struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DiskLayoutInput {
  uint64_t capacity = 0;        // bytes each disk holds
  uint64_t programSize = 0;     // the program file on disk 1
  size_t records = 0;
  size_t directories = 0;
  size_t listedDisks = 0;       // disks the manifest names (at least this many are made)
  std::vector<uint64_t> packedSizes;  // in record order
  std::function<uint64_t(unsigned)> diskIdSize;  // size of DISK.ID on disk m
};

struct DiskLayout {
  std::vector<uint64_t> starts;     // start of disk m's part within the library (index m − 1)
  std::vector<uint64_t> parts;      // bytes of library data in disk m's file
  std::vector<uint8_t> recordDisk;  // disk each record starts on
  std::vector<uint32_t> recordOffset;  // its data offset within that disk's file
  uint64_t mapSize = 0;             // map block plus the 12-byte file tail, on disk 1
};

// Fills disk 1 (after the program file, the map and DISK.ID) and then each
// further disk up to its capacity; a file's data continues on the next disk
// where one ends. Throws LayoutError when the capacity leaves no room, when
// more than 255 disks would be needed, or when a disk part is so small that
// one chunked read would have to cross two disk boundaries.
DiskLayout LayOutDisks(const DiskLayoutInput& in);

// Prepares a publisher's script text for the program file: every line end
// (CR LF, LF or CR) becomes CR LF. When the module record follows the script
// (no library behind it in the program file), the text is ended with CR LF
// and ";;" so that the record lands in a comment line. Throws LayoutError for
// a line the installer cannot read (512 characters or more).
std::vector<uint8_t> PrepareScript(const std::vector<uint8_t>& text, bool recordFollows);

}  // namespace tvx::pack
