#include "install/library.h"

#include <algorithm>
#include <cstring>

#include "base/exit.h"
#include "install/media.h"
#include "platform/dos.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "program/national.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "system/inquiries.h"

namespace tvx::install {

LibraryState g_library;

namespace {

constexpr int kMsgReadingFile = 171;
constexpr int kMsgNoLibrary = 187;
constexpr int kErrEmptyMap = 49;
constexpr int kErrNoSwapPlace = 104;
// The map is copied in pieces of this size; an area of 100000 bytes takes 25 of them.
constexpr uint32_t kSwapPiece = 4000;
// Failures are counted over the whole copy and not per piece; the 30th ends the run.
constexpr int kSwapCopyAttempts = 30;

[[noreturn]] void ReadFailure(const std::string& path) {
  script::ProblemThenStop(program::FormatMessage(kMsgReadingFile, {path}));
}

// DOS reports success for a read cut short by the end of the file, so the count has to be compared
// as well.
bool ReadExactly(int handle, void* buffer, uint32_t count) {
  uint32_t got = 0;
  return dos::Read(handle, buffer, count, got) == dos::kOk && got == count;
}

// On a full disk DOS reports success with a smaller count, so a short write is treated as a
// failure too.
bool WriteExactly(int handle, const void* data, uint32_t count) {
  uint32_t written = 0;
  return dos::Write(handle, data, count, written) == dos::kOk && written == count;
}

bool SeekTo(int handle, uint32_t position) {
  uint32_t at = 0;
  return dos::Seek(handle, position, dos::Whence::Begin, at) == dos::kOk && at == position;
}

// The last page may be partly filled: were a page 100 records, a map of 250 would give 50 for
// first = 200. The first record must lie below recordCount, or the unsigned subtraction wraps.
uint32_t RecordsInPage(uint32_t first) { return std::min(kPageRecords, g_library.recordCount - first); }

// ---- The map swap file ------------------------------------------------------

// A fixed drive, C: to Z:, with room for the swap file: local drives first,
// then remote ones. 0 when there is none.
char SwapDrive(uint32_t needed) {
  const program::DriveTable& drives = program::g_machine.drives;
  for (bool remote : {false, true}) {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
      const program::DriveEntry& e = drives.entry[size_t(letter - 'A')];
      if (e.kind == program::kAbsent || (e.kind == program::kRemote) != remote) continue;
      if (e.removability != program::kFixed) continue;
      if (system::InquireFreeSpace(letter) >= needed) return letter;
    }
  }
  return 0;
}

// Copies the record area of the library file into a new swap file.
void CreateMapSwapFile(int library, uint32_t areaBytes) {
  LibraryState& L = g_library;
  const uint32_t needed = (areaBytes / 32768 + 2) * 32768;
  const char drive = SwapDrive(needed);
  if (!drive) script::ScriptErrorHere(kErrNoSwapPlace);
  L.swapDirectory = std::string(1, drive) + ":\\" + std::string(kSwapDirectoryName);
  L.swapPath = L.swapDirectory + "\\" + std::string(kSwapFileName);
  // The folder belongs to this run (a live run holding it is the same
  // failure as a folder that cannot be made); one left by a run that no
  // longer lives is taken over.
  if (dos::CreateScratchFile(L.swapDirectory, kSwapFileName, L.swapHandle) != dos::kOk) {
    L.swapHandle = -1;
    script::ScriptErrorHere(kErrNoSwapPlace);
  }
  L.swapInUse = true;

  std::vector<uint8_t> piece(kSwapPiece);
  const uint32_t start = L.mapOffset + uint32_t(formats::kMapTagSize);
  uint32_t done = 0;
  int failures = 0;
  while (done < areaBytes) {
    const uint32_t n = std::min(kSwapPiece, areaBytes - done);
    // A short or failed read (or write) is tried again from the same place.
    if (!SeekTo(library, start + done) || !ReadExactly(library, piece.data(), n) ||
        !SeekTo(L.swapHandle, done) || !WriteExactly(L.swapHandle, piece.data(), n)) {
      if (++failures >= kSwapCopyAttempts) ReadFailure(L.path);
      continue;
    }
    done += n;
  }
}

// Makes record r's page the one in memory.
void BringPage(uint32_t r) {
  LibraryState& L = g_library;
  if (r >= L.pageFirst && r < L.pageFirst + kPageRecords) return;
  if (L.pageDirty) {
    const uint32_t bytes = RecordsInPage(L.pageFirst) * uint32_t(formats::kLibraryRecordSize);
    if (!SeekTo(L.swapHandle, L.pageFirst * uint32_t(formats::kLibraryRecordSize)) ||
        !WriteExactly(L.swapHandle, L.page.data(), bytes))
      ReadFailure(L.swapPath);
    L.pageDirty = false;
  }
  const uint32_t first = r / kPageRecords * kPageRecords;
  const uint32_t bytes = RecordsInPage(first) * uint32_t(formats::kLibraryRecordSize);
  if (!SeekTo(L.swapHandle, first * uint32_t(formats::kLibraryRecordSize)) || !ReadExactly(L.swapHandle, L.page.data(), bytes))
    ReadFailure(L.swapPath);
  L.pageFirst = first;
}

// The record's bytes in the page, or null for a number outside the map.
uint8_t* RecordBytes(uint32_t r) {
  if (!g_library.loaded || r >= g_library.recordCount) return nullptr;
  BringPage(r);
  return g_library.page.data() + size_t(r - g_library.pageFirst) * formats::kLibraryRecordSize;
}

// Reads `count` bytes at `position`; what cannot be read stays 0.
void ReadZeroFilled(int handle, uint32_t position, uint8_t* buffer, uint32_t count) {
  // A short read is accepted here, so a tail that ends early reads as zeros and ParseMapTail
  // decides whether it will do.
  std::memset(buffer, 0, count);
  uint32_t got = 0;
  if (SeekTo(handle, position)) dos::Read(handle, buffer, count, got);
}

// Steps 7 to 10 of the load: the product block, the skipped templates and
// the directory and disk tables behind the records.
void ReadMapTail(int handle) {
  LibraryState& L = g_library;
  constexpr uint32_t kHead = uint32_t(formats::kProductBlockSize + formats::kTemplateBlockSize + 2);
  std::vector<uint8_t> bytes(kHead);
  ReadZeroFilled(handle, L.mapTailOffset, bytes.data(), kHead);
  const uint32_t d = uint32_t(bytes[kHead - 2]) | uint32_t(bytes[kHead - 1]) << 8;
  bytes.resize(kHead + d * formats::kDirectoryEntrySize + 1);
  ReadZeroFilled(handle, L.mapTailOffset + kHead, bytes.data() + kHead, uint32_t(bytes.size() - kHead));
  const uint8_t k = bytes.back();
  const size_t disksAt = bytes.size();
  bytes.resize(disksAt + std::max<size_t>(k, 1) * formats::kDiskEntrySize);
  ReadZeroFilled(handle, L.mapTailOffset + uint32_t(disksAt), bytes.data() + disksAt,
                 uint32_t(bytes.size() - disksAt));
  std::optional<formats::MapTail> tail = formats::ParseMapTail(bytes);
  if (!tail) ReadFailure(L.path);
  L.product = std::move(tail->product);
  L.directories = std::move(tail->directories);
  L.disks = std::move(tail->disks);
  if (L.disks.empty()) L.disks.resize(1);
}

}  // namespace

void FindAndLoadLibrary() {
  if (FindLibrary()) LoadLibraryMap();
}

void NoLibraryFile(const std::string& path) {
  script::ProblemThenStop(path + ": " + program::FormatMessage(kMsgNoLibrary));
}

bool FindLibrary() {
  LibraryState& L = g_library;
  if (L.searched) return L.present;
  L.searched = true;
  const program::StartState& s = program::g_start;
  if (s.fileLibraryInProgram) {
    L.present = true;
    L.inProgram = true;
    L.path = s.programPath;
    L.dataBase = s.libraryOffset + uint32_t(formats::kLibraryTagSize);
    L.mapOffset = s.mapOffset;
    L.mapTailOffset = s.mapTailOffset;
    return true;
  }
  // The first *.001 file in [InstallFromDirectory]; without one the
  // pattern stands for the library in the report of a missing library.
  const std::string pattern = s.programDirectory + "*.001";
  L.path = pattern;
  dos::FindData found;
  if (system::SearchFirst(pattern, 0, found) != dos::kOk) return false;
  L.present = true;
  L.path = s.programDirectory + found.name;
  return true;
}

void LoadLibraryMap() {
  LibraryState& L = g_library;
  if (L.loaded) return;
  if (!FindLibrary()) NoLibraryFile(L.path);

  int handle = -1;
  if (dos::Open(L.path, dos::Access::Read, handle) != dos::kOk) NoLibraryFile(L.path);
  L.handle = handle;
  LibraryFileChanged();
  // The program file is the only disk there is: the copies read it through
  // this handle, and no disk selection ever asks for another.
  if (L.inProgram) L.opened = true;
  if (!L.inProgram) {
    uint32_t size = 0;
    std::array<uint8_t, formats::kLibraryFileTailSize> tail{};
    if (dos::FileSize(handle, size) != dos::kOk || size < formats::kLibraryFileTailSize ||
        !SeekTo(handle, size - uint32_t(formats::kLibraryFileTailSize)) || !ReadExactly(handle, tail.data(), uint32_t(tail.size())))
      ReadFailure(L.path);
    const formats::LibraryFileTail t = formats::ParseLibraryFileTail(tail);
    L.mapOffset = t.mapOffset;
    L.mapTailOffset = t.mapTailOffset;
  }

  L.diskPartEnd = L.mapOffset;
  L.recordCount = formats::RecordCount(L.mapOffset, L.mapTailOffset);
  if (L.recordCount == 0) script::ScriptErrorHere(kErrEmptyMap);

  const uint64_t areaBytes = uint64_t(L.recordCount) * formats::kLibraryRecordSize;
  L.page.assign(size_t(std::min<uint64_t>(kPageBytes, areaBytes)), 0);
  if (!SeekTo(handle, L.mapOffset + uint32_t(formats::kMapTagSize)) ||
      !ReadExactly(handle, L.page.data(), uint32_t(L.page.size())))
    ReadFailure(L.path);
  L.pageFirst = 0;
  L.pageDirty = false;
  if (areaBytes > kPageBytes) CreateMapSwapFile(handle, uint32_t(areaBytes));
  L.loaded = true;

  L.savedTargets.resize(L.recordCount);
  for (uint32_t r = 0; r < L.recordCount; ++r)
    L.savedTargets[r] = int16_t(RecordWord(r, formats::record_field::kTargetDirectory));

  ReadMapTail(handle);
}

uint32_t RecordCount() { return g_library.loaded ? g_library.recordCount : 0; }

// A number outside the map, or a map not loaded, gives 0, which a caller cannot tell from a stored
// 0.
uint8_t RecordByte(uint32_t record, size_t field) {
  const uint8_t* b = RecordBytes(record);
  return b ? b[field] : 0;
}

void SetRecordByte(uint32_t record, size_t field, uint8_t value) {
  if (uint8_t* b = RecordBytes(record)) {
    b[field] = value;
    // Only a page backed by a swap file needs writing back; otherwise this buffer is the one copy
    // and stays in memory. The flag is set after RecordBytes, which may just have written out
    // another page and cleared it.
    g_library.pageDirty = g_library.swapInUse;
  }
}

// Put together from bytes, low byte first, so neither alignment nor the machine's byte order
// matters: 34 12 reads as 0x1234. The caller must keep field + 1 inside the record.
uint16_t RecordWord(uint32_t record, size_t field) {
  const uint8_t* b = RecordBytes(record);
  return b ? uint16_t(b[field] | b[field + 1] << 8) : 0;
}

void SetRecordWord(uint32_t record, size_t field, uint16_t value) {
  if (uint8_t* b = RecordBytes(record)) {
    b[field] = uint8_t(value);
    b[field + 1] = uint8_t(value >> 8);
    g_library.pageDirty = g_library.swapInUse;
  }
}

uint32_t RecordLong(uint32_t record, size_t field) {
  const uint8_t* b = RecordBytes(record);
  return b ? uint32_t(b[field]) | uint32_t(b[field + 1]) << 8 | uint32_t(b[field + 2]) << 16 |
                 uint32_t(b[field + 3]) << 24
           : 0;
}

// Byte i takes bits 8*i upwards, the reverse of RecordLong: 0x00012345 is stored as 45 23 01 00.
void SetRecordLong(uint32_t record, size_t field, uint32_t value) {
  if (uint8_t* b = RecordBytes(record)) {
    for (int i = 0; i < 4; ++i) b[field + size_t(i)] = uint8_t(value >> (8 * i));
    g_library.pageDirty = g_library.swapInUse;
  }
}

std::string RecordName(uint32_t record) {
  const uint8_t* b = RecordBytes(record);
  if (!b) return {};
  const char* name = reinterpret_cast<const char*>(b + formats::record_field::kName);
  return std::string(name, strnlen(name, formats::record_field::kNameSize));
}

std::array<uint8_t, 3> RecordGroups(uint32_t record) {
  std::array<uint8_t, 3> g{};
  if (const uint8_t* b = RecordBytes(record)) std::memcpy(g.data(), b + formats::record_field::kGroups, 3);
  return g;
}

std::array<uint8_t, 3> RecordRequiredGroups(uint32_t record) {
  std::array<uint8_t, 3> g{};
  if (const uint8_t* b = RecordBytes(record)) std::memcpy(g.data(), b + formats::record_field::kRequiredGroups, 3);
  return g;
}

formats::LibraryRecord ReadRecord(uint32_t record) {
  const uint8_t* b = RecordBytes(record);
  if (!b) return {};
  return formats::ParseLibraryRecord(std::span<const uint8_t, formats::kLibraryRecordSize>(b, formats::kLibraryRecordSize));
}

// Gives the value seen at load time, whatever has been written to the record since; 0 for a number
// outside the map.
int16_t SavedTargetDirectory(uint32_t record) {
  return record < g_library.savedTargets.size() ? g_library.savedTargets[record] : 0;
}

// ---- Name matching ----------------------------------------------------------

namespace {

// Views into the string that was split, which has to outlive them.
struct NameParts {
  std::string_view base, extension;
};

// Base before the first ".", extension from the "." on ("." when there is
// none); the pattern's parts are cut to 8 and 4 characters.
NameParts SplitName(std::string_view name, bool limit) {
  // "README" gives "README" and ".", and "A.B.C" gives "A" and ".B.C". With the limit,
  // "LONGFILENAME.TEXT" becomes "LONGFILE" and ".TEX".
  const size_t dot = name.find('.');
  NameParts p;
  p.base = name.substr(0, dot);
  p.extension = dot == std::string_view::npos ? std::string_view(".") : name.substr(dot);
  if (limit) {
    p.base = p.base.substr(0, 8);
    p.extension = p.extension.substr(0, 4);
  }
  return p;
}

// A "*" ends the comparison at once and what follows it in the pattern is ignored, so "A*X"
// matches "ABC".
bool PartMatches(std::string_view name, std::string_view pattern) {
  size_t i = 0;
  for (; i < name.size(); ++i) {
    if (i >= pattern.size()) return false;  // the pattern ended first: the name has not
    if (pattern[i] == '?' || pattern[i] == name[i]) continue;
    return pattern[i] == '*';
  }
  while (i < pattern.size() && pattern[i] == '?') ++i;
  return i >= pattern.size() || pattern[i] == '*';
}

}  // namespace

bool NameMatch(std::string_view name, std::string_view pattern) {
  const NameParts p = SplitName(pattern, true);
  std::string base(p.base), extension(p.extension);
  program::NationalUpperCase(base);
  program::NationalUpperCase(extension);
  const NameParts n = SplitName(name, false);
  return PartMatches(n.base, base) && PartMatches(n.extension, extension);
}

// ---- Reading packed data ------------------------------------------------------

namespace {

char LibraryDrive() {
  const std::string& path = g_library.path;
  return path.size() >= 2 && path[1] == ':' ? path[0] : dos::CurrentDrive();
}

// Reads count bytes at readAt of the open library file: out of what was read
// ahead, refilled by large reads. A medium changed meanwhile is read again,
// so that the disk change is seen.
int32_t ReadData(uint8_t* out, uint32_t count) {
  LibraryState& L = g_library;
  const size_t medium = dos::MediumInDrive(LibraryDrive());
  if (medium != L.aheadMedium) L.aheadLength = 0;
  uint32_t done = 0;
  while (done < count) {
    if (L.readAt >= L.aheadStart && L.readAt - L.aheadStart < L.aheadLength) {
      const uint32_t n = std::min(count - done, L.aheadStart + L.aheadLength - L.readAt);
      std::memcpy(out + done, L.ahead.data() + (L.readAt - L.aheadStart), n);
      done += n;
      L.readAt += n;
      continue;
    }
    if (L.filePosition != int64_t(L.readAt) && !SeekTo(L.handle, L.readAt)) {
      L.filePosition = -1;
      return -1;
    }
    L.filePosition = L.readAt;
    const bool direct = count - done >= kDirectReadBytes;
    if (!direct && L.ahead.size() != kReadAheadBytes) L.ahead.resize(kReadAheadBytes);
    uint8_t* into = direct ? out + done : L.ahead.data();
    uint32_t got = 0;
    if (dos::Read(L.handle, into, direct ? count - done : kReadAheadBytes, got) != dos::kOk) {
      L.filePosition = -1;
      return -1;
    }
    L.filePosition += got;
    if (direct) {
      done += got;
      L.readAt += got;
      break;   // all of it, or the end of the file
    }
    L.aheadStart = L.readAt;
    L.aheadLength = got;
    L.aheadMedium = medium;
    if (got == 0) break;
  }
  return int32_t(done);
}

}  // namespace

void LibraryFileChanged() {
  LibraryState& L = g_library;
  L.readAt = 0;
  L.aheadLength = 0;
  L.filePosition = -1;
}

bool SeekToRecordData(uint32_t dataOffset) {
  LibraryState& L = g_library;
  if (L.handle < 0) return false;
  const uint32_t base = L.inProgram ? L.dataBase : 0;
  L.readAt = base + dataOffset;
  return true;
}

int32_t LibraryRead(void* buffer, uint32_t count) {
  LibraryState& L = g_library;
  if (L.handle < 0) return -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (uint64_t(L.readAt) + count <= L.diskPartEnd) return ReadData(out, count);
  const uint32_t first = L.diskPartEnd > L.readAt ? L.diskPartEnd - L.readAt : 0;
  const int32_t total = first ? ReadData(out, first) : 0;
  if (total < 0) return -1;
  // The data goes on in the next disk's file; a library in the program file
  // has no next disk, and what lies behind its part is the map.
  if (L.inProgram || !SelectDisk(unsigned(L.currentDisk) + 1u)) return total;
  const int32_t more = ReadData(out + total, count - uint32_t(total));
  if (more < 0) return -1;
  return total + more;
}

// ---- FILEISINLIBRARY, exit, set-up -----------------------------------------------

bool FileIsInLibrary(std::string_view pattern) {
  // The search comes first because LoadLibraryMap would end the program when there is no library;
  // here that is simply a "no".
  if (!FindLibrary() || g_library.inProgram) return false;
  LoadLibraryMap();
  // Going up in record order brings in each page of a swapped map at most once.
  for (uint32_t r = 0; r < g_library.recordCount; ++r)
    if (NameMatch(RecordName(r), pattern)) return true;
  return false;
}

void RemoveMapSwapFile() {
  LibraryState& L = g_library;
  if (!L.swapInUse) return;
  // The file, its folder and the folder's lock.
  if (L.swapHandle >= 0) dos::RemoveScratchFile(L.swapHandle);
  L.swapHandle = -1;
  L.swapInUse = false;
}

void RemoveDeadMapSwapFolders() {
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const program::DriveEntry& e = program::g_machine.drives.entry[size_t(letter - 'A')];
    if (e.kind == program::kAbsent || e.removability != program::kFixed) continue;
    dos::RemoveDeadScratchFolder(std::string(1, letter) + ":\\" + std::string(kSwapDirectoryName), kSwapFileName);
  }
}

void ResetLibraryState() {
  // The swap file goes first, because its path and handle are lost when the state is replaced
  // below.
  RemoveMapSwapFile();
  if (g_library.handle >= 0) dos::Close(g_library.handle);
  g_library = LibraryState{};
}

}  // namespace tvx::install
