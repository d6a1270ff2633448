// The DOS machine's drives, paths and files, presented on the host.
//
// Everything above the platform speaks DOS: drive letters, backslash paths,
// 8.3 names, attribute bytes, DOS dates and DOS error codes. Paths resolve
// only below the mapped drive roots; nothing here reaches outside them except
// the program file itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::dos {

// DOS error codes returned by the operations below (0 is success).
enum Error : int {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidFormat = 11,
  kInvalidAccess = 12,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // removing the current directory
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteProtected = 19,
  kNotReady = 21,
  kCrcError = 23,
  kSeekError = 25,
  kSectorNotFound = 27,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kInvalidDiskChange = 34,
  kFileExists = 80,
  kCannotMake = 82,
};

// Attribute bits.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// ---- Drives -------------------------------------------------------------

// The host file in a removable medium's folder that holds its volume label
// (one line, at most 11 characters, UTF-8). DOS sees it as the label, not
// as a file.
inline constexpr std::string_view kVolumeLabelFileName = "VOLUME.LBL";

enum class Media : uint8_t { Fixed, Removable, Remote };

// One medium a removable drive can hold: a host folder (a missing one is no
// disk) and the label given for it in the setting.
struct Medium {
  std::string hostFolder;
  bool hasLabel = false;
  std::string label;             // upper case, at most 11 characters
};

struct DriveInfo {
  char letter = 0;
  std::string hostRoot;          // host directory of the drive's root (of the medium in it)
  Media media = Media::Fixed;
  bool ram = false;
  bool bernoulli = false;
  bool hasLabel = false;
  std::string label;             // upper case, at most 11 characters (the medium's in it)
  std::optional<uint64_t> freeBytes, totalBytes;  // overrides
  // A removable drive's media in order, one in the drive at a time (the one
  // at `mediumIn`, 0-based); a removable drive given one folder holds one.
  std::vector<Medium> mediaList;
  size_t mediumIn = 0;
};

// Parses a drive table in the form of TARVENIX_DRIVES
// ("C=/srv/c;A=~/disk1|~/disk2,removable,label=DISK1|DISK2"). Relative host
// paths are made absolute against the working directory. A list of media
// ('|' between the folders) needs a removable drive; label= then gives one
// label per medium. Throws ConfigError naming the bad entry.
std::vector<DriveInfo> ParseDriveTable(std::string_view text);

// Builds the drive table from TARVENIX_DRIVES (or the default C:) and maps
// the program file's directory when no drive contains it: a folder DISKn
// whose parent holds DISK1, DISK2 … (a disk set as tarvenix-pack lays it out)
// becomes a removable drive holding those folders as media, with medium n
// in; any other folder a fixed drive. Sets the current drive to the
// program's drive. Reads the VOLUME.LBL of every medium. Throws ConfigError
// for a malformed entry or a VOLUME.LBL that is no label.
// May be called again: open files are closed and every drive starts afresh.
// An empty hostProgramPath maps no program directory (current drive C, or the
// first mapped drive).
void InitDrives(const std::string& hostProgramPath);

// The host path of the running program file from argv[0]: argv[0] itself
// when it names a path, else the executable the kernel started.
std::string LocateHostProgram(const char* argv0);

const DriveInfo* Drive(char letter);   // nullptr when the letter is unmapped
std::string ProgramPath();             // DOS path of the program file, e.g. A:\INSTALL\SETUP.EXE
std::string HostProgramPath();         // the same file on the host, as given to InitDrives

char CurrentDrive();                   // upper-case letter
Error SetCurrentDrive(char letter);

// Current directory of a drive (0 = current drive) as a full DOS path with
// drive and leading backslash, e.g. "C:\" or "C:\APPS\TOOLS".
Error GetCurrentDirectory(char drive, std::string& out);
Error ChangeDirectory(std::string_view path);

// Canonical full DOS path of a path (drive, current directory, "." and "..",
// upper case): no disk access beyond the current directory.
std::optional<std::string> FullPath(std::string_view path);

// ---- Removable media -------------------------------------------------------
// Changing the medium of a drive is a DOS disk change: the drive's listings
// are read afresh, its current directory is its root again, and files and
// searches open on the medium taken out fail (a critical "invalid disk
// change" while it is out) instead of reaching the medium put in.

// Media the drive holds: 0 for a drive that is not removable or not mapped.
size_t MediaCount(char letter);
// The medium in the drive, counted from 1; 0 when the drive holds none.
size_t MediumInDrive(char letter);
// The name a user knows medium n (from 1) by: its folder's name.
std::string MediumName(char letter, size_t n);
// Puts medium n (from 1) into the drive, a disk change even when it was in
// already. False when the drive holds no medium n.
bool InsertMedium(char letter, size_t n);

// The changer: the installer asks for disk n of a set in the drive. When the
// drive holds a medium n that is not in, it goes in. The drive becomes the
// one the media key changes.
void DiskWanted(char letter, unsigned disk);
// The installer asks for some disk in the drive (no number): it becomes the
// one the media key changes.
void MediaAsked(char letter);
// The media key: the drive last asked for (else the first drive holding
// more than one medium) gets its next medium, the first after the last.
// False, changing nothing, when no drive holds more than one medium; else
// the drive and the medium now in.
bool NextMedium(char& letter, size_t& n);
// Whether some drive holds more than one medium (the media key means something).
bool AnyMediaChanger();

// ---- Directories and names ------------------------------------------------

Error MakeDirectory(std::string_view path);
Error RemoveDirectory(std::string_view path);
Error Delete(std::string_view path);
Error Rename(std::string_view from, std::string_view to);  // fails onto an existing name
Error GetAttributes(std::string_view path, uint8_t& attr);
Error SetAttributes(std::string_view path, uint8_t attr);

// ---- Files ---------------------------------------------------------------

enum class Access { Read, Write, ReadWrite };
enum class Whence { Begin, Current, End };

Error Open(std::string_view path, Access access, int& handle);
Error Create(std::string_view path, uint8_t attr, int& handle);     // create or truncate
Error CreateNew(std::string_view path, uint8_t attr, int& handle);  // kFileExists when present
Error Read(int handle, void* buffer, uint32_t count, uint32_t& got);
Error Write(int handle, const void* data, uint32_t count, uint32_t& written);  // count 0 truncates here
Error Seek(int handle, int64_t offset, Whence whence, uint32_t& position);
Error FileSize(int handle, uint32_t& size);
Error GetFileDateTime(int handle, uint16_t& date, uint16_t& time);
Error SetFileDateTime(int handle, uint16_t date, uint16_t time);   // applied after the last write
Error Close(int handle);

// ---- Replacing a file whole ------------------------------------------------
//
// A file is rewritten, or made, by writing a new file beside it and renaming
// that over the old one only once every byte is written: until then the old
// file stands as it was, and a failure or a stop leaves it so. The new file
// is a temporary one of this run in the same host folder (made without a
// name where the name is free and the file system allows), which DOS never
// sees and which every exit removes (a run that was killed leaves its
// temporary files to the next run that lists that folder). The rename gives
// the name a new host file: a hard link to the old one is never written.

// Opens the new file of `path` for reading and writing. At the commit it gets
// `attr` (nullopt: the old file's attributes, archive alone for a new one),
// the date and time given with SetFileDateTime, and the old file's owner and
// host mode as far as the host allows. A read-only old file may be replaced:
// asking first is the caller's business.
Error CreateReplacement(std::string_view path, std::optional<uint8_t> attr, int& handle);

// Puts a complete replacement in place and closes its handle. With `sync`
// the new file and then its folder are flushed to the disk. Fails (the old
// file untouched, the new one removed) when a write fell short or failed or
// the rename fails.
Error Commit(int handle, bool sync);

// Closes the handle and removes the new file; the old one stays. Closing a
// replacement's handle with Close does the same.
Error Abandon(int handle);

// Flushes everything written to the drive to its disk (syncfs).
Error SyncDrive(char letter);

// The space a replacement of the file at `path` by one of `newBytes` bytes
// can count on: the free bytes the drive reports once the old file is
// deleted, and whether the new file fits beside the old one (else the old
// one has to go first). For a path without a file, the drive's free bytes.
struct ReplacementSpace {
  uint32_t freeAfterDelete = 0;
  bool roomForBoth = false;
};
ReplacementSpace SpaceToReplace(std::string_view path, uint32_t newBytes);

// DOS text mode for whole files: reading turns CR LF into LF and stops at
// Ctrl-Z; writing turns LF into CR LF. The file is written as a replacement
// (see above), with `attr` as there.
Error ReadTextFile(std::string_view path, std::string& text);
Error WriteTextFile(std::string_view path, std::string_view text, std::optional<uint8_t> attr = std::nullopt,
                    bool sync = false);

// ---- Scratch files of one run ------------------------------------------------

// A file of this run in a folder kept for it (the map swap file): the folder
// is made, or taken over from a run that no longer lives, and locked for this
// run with a host-only lock file; then the file is created empty in it.
// kAccessDenied while a live run holds the folder, or when the name is not a
// folder. Closing the handle (or RemoveScratchFile) removes the file, the
// lock and the folder; so does every exit, a fatal signal included.
Error CreateScratchFile(std::string_view folder, std::string_view name, int& handle);
Error RemoveScratchFile(int handle);

// Removes a scratch folder (its lock, the file `name`, the folder itself)
// that a run which no longer lives left behind; a folder held by a live run,
// or one without a lock, is left alone. Never asks the critical-error
// handler.
void RemoveDeadScratchFolder(std::string_view folder, std::string_view name);

// Abandons every replacement still open and removes every file of this run:
// the last step of every exit.
void RemoveRunFiles();

// ---- Directory search ----------------------------------------------------

struct FindState;  // private to the platform

struct FindData {
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
  std::string name;                   // as DOS shows it: 8.3, upper case, or NAME~N.EXT
  std::shared_ptr<FindState> state;   // position of the search
};

// `*` and `?` in 8.3 form; the mask adds hidden, system, directory and volume
// entries to the normal files as DOS does. kNoMoreFiles (18) at the end,
// kFileNotFound / kPathNotFound when nothing matches at all.
Error FindFirst(std::string_view pattern, uint8_t attrMask, FindData& found);
Error FindNext(FindData& found);

// What a search pattern covers, read the way FindFirst reads it: the
// directory it looks in, as FullPath spells it, and whether its name part
// matches every 8.3 name ("*.*", "????????.???", "*?.*" …). rootOfDrive
// also holds for a directory that is the drive's root under another name (a
// link to it). nullopt when the directory part names no drive or path.
struct SearchScope {
  std::string directory;
  bool rootOfDrive = false;
  bool everyName = false;
};
std::optional<SearchScope> ScopeOfSearch(std::string_view pattern);

// ---- Space and volume ----------------------------------------------------

// Host figures or the drive's overrides, clamped to 2,147,450,880 bytes,
// free never above total; 0 for an invalid drive.
uint32_t FreeSpace(char letter);
uint32_t TotalSpace(char letter);

// The volume label (empty when the disk has none). Fails for an invalid drive
// or a drive without disk.
Error ReadVolumeLabel(char letter, std::string& label);

// Whether the drive's disk can be read, asked without the critical-error
// handler, the way an absolute sector read reports its failure directly:
// kOk, kInvalidDrive for an unmapped letter, kNotReady for a drive without
// disk or a host I/O error.
Error ProbeDisk(char letter);

// ---- Critical errors -----------------------------------------------------

// A drive without disk (a removable drive whose host directory is missing)
// or a host I/O error calls the handler before the operation fails; Retry
// repeats the operation, Fail makes it return its error.
enum class CriticalAnswer { Retry, Fail };
struct CriticalError {
  char drive;           // upper-case letter
  bool notDiskError;    // the DOS flags' bit 7 (a device, not a disk)
  bool writing;
  Error error;          // kNotReady, kReadFault, kWriteFault, …
};
using CriticalHandler = CriticalAnswer (*)(const CriticalError&);
void SetCriticalErrorHandler(CriticalHandler handler);  // nullptr: answer Fail

// ---- Host bridges (child programs) ---------------------------------------

// The host path of a DOS path, for a child program's working directory and
// for starting a located program. Empty when it does not resolve.
std::optional<std::string> HostPath(std::string_view dosPath);

// Text conversion between the DOS side (code page 437) and the host (UTF-8).
// Host bytes that are not valid UTF-8, or characters outside code page 437,
// become '?' on the DOS side.
std::string HostText(std::string_view dosText);
std::string DosText(std::string_view hostText);

// Forgets every cached directory listing and folder held open; called after
// a child program ran, since it may have changed anything.
void ForgetDirectoryListings();

// ---- Folders resolved once -------------------------------------------------
// A path resolves from its drive's root, each folder on the way checked
// against the host. While a FolderScope lives, each folder is checked once
// and the operations after that reuse it (what this program changes is kept
// in step): the copy engine holds one for each file it installs, so that the
// look at an old file, the free space, the new file and its attributes share
// one walk. Scopes nest. Waiting for a key, a critical error and a child
// program make the next use check again, since the host may have changed.
class FolderScope {
 public:
  FolderScope();
  ~FolderScope();
  FolderScope(const FolderScope&) = delete;
  FolderScope& operator=(const FolderScope&) = delete;
};

// The user had time to change the host: folders are checked again at their
// next use.
void CheckFoldersAgain();

}  // namespace tvx::dos
