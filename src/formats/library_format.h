// The file library and its map: the 47-byte records, the product block, the
// builder's templates, the directory and disk tables, the tail of a separate
// library file and the DISK.ID text. One reader and one writer of each,
// shared by the runtime and the building tool; no file I/O.
//
// Map block: tag "[PVM]" | n records | product block (at the map tail) |
//            templates | directory count and entries | disk count and entries
// Separate library file of disk 1: packed data | map block | 12-byte tail.
// Library file of a later disk: packed data only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/codec.h"

namespace tvx::formats {

inline constexpr size_t kLibraryRecordSize = 47;
inline constexpr size_t kProductBlockSize = 263;
inline constexpr size_t kTemplateBlockSize = 107;
inline constexpr size_t kDirectoryEntrySize = 88;
inline constexpr size_t kDiskEntrySize = 117;
inline constexpr size_t kLibraryFileTailSize = 12;
inline constexpr size_t kMapTagSize = 6;
inline constexpr size_t kLibraryTagSize = 6;

inline constexpr uint8_t kRecordSignature = 26;

// Record flags.
enum : uint8_t {
  kFlagStored = 0x08,
  kFlagTree = 0x10,
  kFlagDictionary = 0x20,
  kFlagCheckCrc = 0x40,
};

// Replacement options of the QueueMark (and the QueuedState).
enum : uint8_t {
  kReplaceOlder = 0x01,  // replace only an older file
  kReplaceMark = 0x02,   // carries no option; keeps the mark non-zero
  kReplaceNever = 0x04,  // never replace an existing file
  kReplaceAsk = 0x80,    // ask before replacing
};

// Byte offsets of the record fields, for access to records in a page.
namespace record_field {
inline constexpr size_t kSignature = 0;
inline constexpr size_t kDataOffset = 1;       // 4
inline constexpr size_t kFlags = 5;
inline constexpr size_t kName = 6;             // 13, zero-terminated
inline constexpr size_t kNameSize = 13;
inline constexpr size_t kAttributes = 19;
inline constexpr size_t kPackedSize = 20;      // 4
inline constexpr size_t kDate = 24;            // 2
inline constexpr size_t kTime = 26;            // 2
inline constexpr size_t kCrc = 28;             // 2
inline constexpr size_t kUnused30 = 30;
inline constexpr size_t kDisk = 31;
inline constexpr size_t kUnused32 = 32;
inline constexpr size_t kUnpackedSize = 33;    // 4
inline constexpr size_t kGroups = 37;          // 3
inline constexpr size_t kRequiredGroups = 40;  // 3
inline constexpr size_t kTargetDirectory = 43; // 2, signed
inline constexpr size_t kQueueMark = 45;
inline constexpr size_t kQueuedState = 46;
}  // namespace record_field

struct LibraryRecord {
  uint8_t signature = kRecordSignature;
  uint32_t dataOffset = 0;
  uint8_t flags = 0;
  std::string name;  // up to 12 characters
  uint8_t attributes = 0;
  uint32_t packedSize = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t crc = 0;
  uint8_t unused30 = 0;
  uint8_t disk = 1;
  uint8_t unused32 = 0;
  uint32_t unpackedSize = 0;
  std::array<uint8_t, 3> groups{};
  std::array<uint8_t, 3> requiredGroups{};
  int16_t targetDirectory = 0;
  uint8_t queueMark = 0;
  uint8_t queuedState = 0;
};

LibraryRecord ParseLibraryRecord(std::span<const uint8_t, kLibraryRecordSize> bytes);
void SerializeLibraryRecord(const LibraryRecord& record, std::span<uint8_t, kLibraryRecordSize> bytes);
// True when the name field holds its terminating zero.
bool RecordNameTerminated(std::span<const uint8_t, kLibraryRecordSize> bytes);

// The packing method the flags select, tested in the installer's order, and
// the flag bit that selects a method (0 for None).
codec::PackMethod MethodOfFlags(uint8_t flags);
uint8_t MethodFlag(codec::PackMethod method);

struct ProductBlock {
  std::string name;              // up to 80 characters
  std::string version;           // up to 80
  std::string scriptName;        // up to 80
  uint8_t diskCheck = 0;         // 0: by library file; else by DISK.ID and volume label
  uint8_t mediaClass = 0;        // 3: the copy's own drive choice requires a fixed drive
  std::array<uint8_t, 4> unused{};
  std::string defaultDirectory;  // up to 13
};

inline constexpr size_t kProductTextMax = 80;
inline constexpr size_t kDefaultDirectoryMax = 13;

ProductBlock ParseProductBlock(std::span<const uint8_t, kProductBlockSize> bytes);
void SerializeProductBlock(const ProductBlock& block, std::span<uint8_t, kProductBlockSize> bytes);

// The 107 bytes the installer skips: the builder's templates for disk labels,
// volume labels and library file names ("?" stands for the disk number).
struct MapTemplates {
  std::string diskLabel;    // up to 80
  std::string volumeLabel;  // up to 12
  std::string fileName;     // up to 12
};

MapTemplates ParseMapTemplates(std::span<const uint8_t, kTemplateBlockSize> bytes);
void SerializeMapTemplates(const MapTemplates& templates, std::span<uint8_t, kTemplateBlockSize> bytes);

inline constexpr size_t kDirectoryPathMax = 87;

std::string ParseDirectoryEntry(std::span<const uint8_t, kDirectoryEntrySize> bytes);
void SerializeDirectoryEntry(std::string_view path, std::span<uint8_t, kDirectoryEntrySize> bytes);

struct DiskEntry {
  std::string label;        // up to 82 characters
  std::string volumeLabel;  // up to 25; empty: not checked
  uint32_t start = 0;       // start of this disk's part within the whole library
  uint32_t unused = 0;
};

inline constexpr size_t kDiskLabelMax = 82;
inline constexpr size_t kVolumeLabelFieldMax = 25;

DiskEntry ParseDiskEntry(std::span<const uint8_t, kDiskEntrySize> bytes);
void SerializeDiskEntry(const DiskEntry& entry, std::span<uint8_t, kDiskEntrySize> bytes);

// Everything behind the records, from the map tail on.
struct MapTail {
  ProductBlock product;
  MapTemplates templates;
  std::vector<std::string> directories;  // entry i is directories[i - 1]
  uint8_t storedDiskCount = 1;           // as stored; 0 is taken as 1
  std::vector<DiskEntry> disks;          // max(storedDiskCount, 1) entries
};

// Bytes of the map tail with d directories and k disks.
size_t MapTailSize(size_t directories, size_t disks);

// Reads the map tail. With a stored disk count of 0 the single entry is read
// from whatever follows; bytes missing at the end read as 0. Returns nothing
// when `bytes` ends before the disk count. `consumed` gets the bytes used.
std::optional<MapTail> ParseMapTail(std::span<const uint8_t> bytes, size_t* consumed = nullptr);

struct LibraryMap {
  std::vector<LibraryRecord> records;
  MapTail tail;
};

// The whole map block, tag first. The map tail lies at the block's start +
// MapRecordsEnd(records.size()).
std::vector<uint8_t> SerializeLibraryMap(const LibraryMap& map);
inline size_t MapRecordsEnd(size_t records) { return kMapTagSize + records * kLibraryRecordSize; }
// Record count the installer derives from the two offsets.
inline uint32_t RecordCount(uint32_t mapOffset, uint32_t mapTailOffset) {
  if (mapTailOffset < mapOffset + kMapTagSize) return 0;
  return (mapTailOffset - mapOffset - uint32_t(kMapTagSize)) / uint32_t(kLibraryRecordSize);
}

// The last 12 bytes of a separate library's first file: the map tail offset
// in the 4 bytes starting 12 before the end, the map offset in the last 4.
struct LibraryFileTail {
  uint32_t mapTailOffset = 0;
  uint32_t unused = 0;  // the 4 bytes starting 8 before the end
  uint32_t mapOffset = 0;
};

LibraryFileTail ParseLibraryFileTail(std::span<const uint8_t, kLibraryFileTailSize> bytes);
std::array<uint8_t, kLibraryFileTailSize> SerializeLibraryFileTail(const LibraryFileTail& tail);

// The library file of disk m: the path with its last three characters
// replaced by m in three decimal digits (X.001 continues in X.002 …).
std::string LibraryFileForDisk(std::string_view path, unsigned disk);

// Where disk m's part of the library ends in its file: the distance to the
// next disk's start, unlimited (0x7FFFFFFF) for the last disk.
inline constexpr uint32_t kUnlimitedPart = 0x7FFFFFFF;
uint32_t DiskPartEnd(const std::vector<DiskEntry>& disks, unsigned disk);

// ---- DISK.ID --------------------------------------------------------------------

inline constexpr std::string_view kDiskIdFileName = "DISK.ID";
inline constexpr size_t kDiskIdReadLimit = 246;

// The text of a DISK.ID file: product name, version and disk label, each
// line ended by CR LF.
std::string DiskIdText(std::string_view product, std::string_view version, std::string_view label);

// The lines of a DISK.ID file as the installer reads them: at most the first
// 246 bytes, lines ended by CR, LF or both. Missing lines are empty.
std::array<std::string, 3> ParseDiskId(std::span<const uint8_t> bytes);

}  // namespace tvx::formats
