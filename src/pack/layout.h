// Placing the packed files of a separate library on disks of a given
// capacity, and closing a script that the module record follows.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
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
  size_t listedDisks = 0;       // disks the manifest names or puts files on (at least this many are made)
  std::vector<uint64_t> packedSizes;  // in record order
  // Bytes of the files beside the library on disk m: DISK.ID, VOLUME.LBL
  // and the plain files.
  std::function<uint64_t(unsigned)> otherFilesSize;
};

struct DiskLayout {
  std::vector<uint64_t> starts;     // start of disk m's part within the library (index m − 1)
  std::vector<uint64_t> parts;      // bytes of library data in disk m's file
  std::vector<uint8_t> recordDisk;  // disk each record starts on
  std::vector<uint32_t> recordOffset;  // its data offset within that disk's file
  uint64_t mapSize = 0;             // map block plus the 12-byte file tail, on disk 1
};

// Fills disk 1 (after the program file, the map and the other files) and then each
// further disk up to its capacity; a file's data continues on the next disk
// where one ends. Throws LayoutError when the capacity leaves no room, when
// more than 255 disks would be needed, or when a disk part is so small that
// one chunked read would have to cross two disk boundaries.
DiskLayout LayOutDisks(const DiskLayoutInput& in);

// Turns every line end (CR LF, LF or CR) into CR LF, piece by piece: a CR
// that ends one piece and an LF that starts the next are one line end.
class DosLineEnds {
 public:
  void Convert(std::span<const uint8_t> in, std::vector<uint8_t>& out);

 private:
  bool afterCr_ = false;
};

// How the installer's prompt for a disk (the lines of message 72, "%1" the
// label, "%2" the drive) reads with this label, when it reads badly: the
// label is empty, repeats the word the prompt puts before it ("the the …")
// or the one after it ("… disk disk"). Empty when it reads well.
std::string BadlyReadingPrompt(const std::vector<std::string>& promptLines, const std::string& label);

// Prepares a publisher's script text for the program file: every line end
// (CR LF, LF or CR) becomes CR LF. When the module record follows the script
// (no library behind it in the program file), the text is ended with CR LF
// and ";;" so that the record lands in a comment line. Throws LayoutError for
// a line the installer cannot read (512 characters or more).
std::vector<uint8_t> PrepareScript(const std::vector<uint8_t>& text, bool recordFollows);

}  // namespace tvx::pack
