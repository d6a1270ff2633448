// The blocks appended to a program file and the 48-byte trailer that locates
// them: one reader and one writer, shared by the runtime and the building
// tool. Everything works on byte spans; callers do their own file I/O.
//
// Program file layout as written by the building tool:
//   program image | module block | script block | [library block | map block] | trailer
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvx::formats {

inline constexpr size_t kTrailerSize = 48;
// The marker is searched for in the final bytes of the file only.
inline constexpr size_t kTrailerSearchWindow = 2048;
// A marker that begins at the lowest searchable position still needs the
// module record in front of it: reading this many final bytes always covers
// every trailer the search can find.
inline constexpr size_t kTrailerReadSize = kTrailerSearchWindow + 20;

inline constexpr std::string_view kTrailerMarker = "934730434875";
inline constexpr size_t kModuleNameSize = 14;
inline constexpr size_t kModuleRecordSize = 19;   // offset, length byte, name
inline constexpr size_t kMarkerLengthOffset = 19;  // the marker's length byte within the trailer

// The byte every script byte is combined with by exclusive-or.
inline constexpr uint8_t kScriptKey = 0xA7;

struct PayloadTrailer {
  uint32_t moduleOffset = 0;
  uint8_t moduleNameLength = kModuleNameSize;
  std::string moduleName;  // the 14 bytes of the field (fewer when the length byte says so)
  uint8_t markerLength = static_cast<uint8_t>(kTrailerMarker.size());
  uint32_t scriptOffset = 0;   // 0: no script block
  uint32_t mapTailOffset = 0;  // end of the map's record table
  uint32_t libraryOffset = 0;  // 0: no library in the program file
  uint32_t mapOffset = 0;
};

// A trailer found in a file, with where it was found.
struct LocatedTrailer {
  PayloadTrailer trailer;
  uint64_t trailerStart = 0;  // absolute position of trailer byte 0
  // Absolute position of the marker's length byte: where a script that is not
  // followed by a library in the program file ends.
  uint64_t markerLengthPos = 0;
};

// Finds the trailer in the final bytes of a file. `tail` holds the last
// tail.size() bytes of a file of `fileSize` bytes (pass kTrailerReadSize
// bytes, or the whole file when it is shorter). The last occurrence of the
// marker that begins within the final 2048 bytes wins; the 16 offset bytes
// behind it and the module record in front of its length byte are read,
// bytes that lie outside `tail` reading as 0.
std::optional<LocatedTrailer> LocateTrailer(std::span<const uint8_t> tail, uint64_t fileSize);

// Parses 48 bytes as a trailer (no marker check).
PayloadTrailer ParseTrailer(std::span<const uint8_t, kTrailerSize> bytes);
// Writes the trailer; the lengths and the marker are always the standard ones
// and the module name is padded with blanks or cut to 14 characters.
std::array<uint8_t, kTrailerSize> SerializeTrailer(const PayloadTrailer& trailer);

// ---- Block tags ---------------------------------------------------------------

enum class BlockTag { Module, Script, Library, Map };

// The tag bytes: the length byte followed by the name ("[LRM]", "[SCRIPT]",
// "[PVL]", "[PVM]").
std::span<const uint8_t> TagBytes(BlockTag tag);
inline size_t TagSize(BlockTag tag) { return TagBytes(tag).size(); }
// True when `bytes` begins with the tag (length byte and name, exact case).
bool HasTag(std::span<const uint8_t> bytes, BlockTag tag);

// ---- Script scrambling ---------------------------------------------------------

// Scrambling and unscrambling are the same exclusive-or with kScriptKey.
void ScrambleScript(std::span<uint8_t> bytes);
inline void UnscrambleScript(std::span<uint8_t> bytes) { ScrambleScript(bytes); }

// The module record (trailer bytes 0 … 18) as it would be written.
std::array<uint8_t, kModuleRecordSize> ModuleRecordBytes(const PayloadTrailer& trailer);

// When no library follows the script inside the program file, the script text
// runs up to the marker's length byte and so takes in the module record.
// True when the record, unscrambled, holds no line terminator (CR or Ctrl-Z),
// so that a comment line written in front of it stays one line.
bool ModuleRecordFitsCommentLine(const PayloadTrailer& trailer);

}  // namespace tvx::formats
