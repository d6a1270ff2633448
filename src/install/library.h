// The file library at run time: where it lies (inside the program file or
// as separate library files NAME.001, NAME.002 … beside it), the loading of
// its map, record access through one page of 200 records (the rest paged
// through a swap file when the map is larger), the matching of file-name
// patterns against record names, and the reading of packed data that runs
// on from one disk's library file into the next.
//
// Records are reached by number 0 … RecordCount() - 1; every access brings
// the record's page into memory, every write marks the page dirty. The
// field offsets are install::record_field (library_format.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/library_format.h"

namespace tvx::install {

inline constexpr uint32_t kPageRecords = 200;
inline constexpr uint32_t kPageBytes = kPageRecords * formats::kLibraryRecordSize;  // 9400
inline constexpr std::string_view kSwapDirectoryName = "ISFYZQVO.TWJ";
inline constexpr std::string_view kSwapFileName = "SWAPFILE.HDR";
// Packed data is read ahead in pieces of this size, so that a run of small
// files takes few reads; a request of kDirectReadBytes or more is read
// straight into the caller's buffer.
inline constexpr uint32_t kReadAheadBytes = 64 * 1024;
inline constexpr uint32_t kDirectReadBytes = 16 * 1024;

struct LibraryState {
  // Placement, decided by FindLibrary.
  bool searched = false;
  bool present = false;
  bool inProgram = false;          // the library is part of the program file
  std::string path;                // DOS path of the library file (of the current disk)
  uint32_t dataBase = 0;           // where data offset 0 lies in the first file (after "[PVL]" in the program file)
  uint32_t mapOffset = 0;
  uint32_t mapTailOffset = 0;

  // The loaded map.
  bool loaded = false;
  uint32_t recordCount = 0;
  std::vector<uint8_t> page;       // kPageBytes, or the whole record area when smaller
  uint32_t pageFirst = 0;          // number of the first record in the page
  bool pageDirty = false;
  std::vector<int16_t> savedTargets;  // every record's TargetDirectory as loaded
  formats::ProductBlock product;
  std::vector<std::string> directories;  // DirectoryEntry i is directories[i - 1]
  std::vector<formats::DiskEntry> disks;          // at least one entry

  // The map swap file, when the record area is larger than a page.
  bool swapInUse = false;
  std::string swapDirectory;       // "X:\ISFYZQVO.TWJ"
  std::string swapPath;            // "X:\ISFYZQVO.TWJ\SWAPFILE.HDR"
  int swapHandle = -1;

  // The library file opened for copying.
  uint16_t currentDisk = 1;        // CurrentDisk
  int handle = -1;                 // the open library file, -1 when closed
  bool opened = false;             // a library file is open for copying (SelectDisk, or the load of a library in the program file)
  uint32_t diskPartEnd = formats::kUnlimitedPart;  // file position where the current disk's part ends
  uint32_t readAt = 0;             // the position packed data is read from next
  // Packed data read ahead: the bytes at [aheadStart, aheadStart +
  // aheadLength) of the open library file, read while the medium
  // aheadMedium was in its drive; filePosition is the handle's own
  // position, -1 when not known.
  std::vector<uint8_t> ahead;
  uint32_t aheadStart = 0, aheadLength = 0;
  size_t aheadMedium = 0;
  int64_t filePosition = -1;
};

extern LibraryState g_library;

// Message 187 with the library file's path as a problem; the program then
// ends with ScriptExitCode even when the user goes on.
[[noreturn]] void NoLibraryFile(const std::string& path);

// Decides the placement once (later calls repeat the first answer) and
// keeps the library path; true when a library exists.
bool FindLibrary();

// Loads the map on the first call; later calls do nothing. No library or a
// library file that cannot be opened: message 187 as a script problem, then
// the program ends with ScriptExitCode. An unreadable first page or swap
// copy: message 171 likewise. Script error 49 for a map without records,
// 104 when no drive can take the swap file.
void LoadLibraryMap();

// Record count n of the loaded map (0 before loading).
uint32_t RecordCount();

// Field access by record number and field offset (record_field::k…).
uint8_t RecordByte(uint32_t record, size_t field);
void SetRecordByte(uint32_t record, size_t field, uint8_t value);
uint16_t RecordWord(uint32_t record, size_t field);
void SetRecordWord(uint32_t record, size_t field, uint16_t value);
uint32_t RecordLong(uint32_t record, size_t field);
void SetRecordLong(uint32_t record, size_t field, uint32_t value);
// The multi-byte fields, read only.
std::string RecordName(uint32_t record);
std::array<uint8_t, 3> RecordGroups(uint32_t record);
std::array<uint8_t, 3> RecordRequiredGroups(uint32_t record);
// The whole record, parsed.
formats::LibraryRecord ReadRecord(uint32_t record);

// The TargetDirectory a record had when the map was loaded.
int16_t SavedTargetDirectory(uint32_t record);

// Does a record name match a file-name pattern ("*.*", "READ*", "A?.TXT").
bool NameMatch(std::string_view name, std::string_view pattern);

// Puts the open library file at a record's data offset (counted from the
// first byte after "[PVL]" in the program file, from the start of the file
// of the record's first disk otherwise). False when the seek fails.
bool SeekToRecordData(uint32_t dataOffset);

// Reads packed data at the current position of the open library file; at
// the end of the current disk's part the next disk is selected and the rest
// read from its file. Returns the bytes read, or -1 on a read error.
int32_t LibraryRead(void* buffer, uint32_t count);

// The library file's handle changed (opened or closed): what was read ahead
// is dropped and packed data is read from the start of the file.
void LibraryFileChanged();

// FILEISINLIBRARY: with a separate library, loads the map and answers
// whether a record name matches; false otherwise.
bool FileIsInLibrary(std::string_view pattern);

// Exit cleanup: closes and deletes the swap file and removes its directory.
void RemoveMapSwapFile();

// At start: removes the swap folders of the fixed drives that runs which no
// longer live left behind (one held by a live run stays).
void RemoveDeadMapSwapFolders();

// The start of the run: finds the library and loads its map when there is
// one.
void FindAndLoadLibrary();

// Closes what is open and forgets the library.
void ResetLibraryState();

}  // namespace tvx::install
