// Internal pieces shared by the files that implement dos.h: host file
// descriptors, name rules, directory listings, path walking, the drive
// state and the critical-error loop. Nothing outside src/platform/ includes
// this header (tests may, to reach the pure name rules).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"

namespace tvx::dos::detail {

// ---- Host descriptors -----------------------------------------------------

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) { Reset(); fd_ = o.Release(); }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { int f = fd_; fd_ = -1; return f; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Opens rel (a '/'-separated host path, "" for the root itself) below the
// directory rootFd without ever leaving it: openat2 with RESOLVE_BENEATH,
// or a walk that opens one component at a time with O_NOFOLLOW and follows
// links itself. An absolute link counts as inside only when it names a path
// below rootCanon (the root's canonical host path). Returns the descriptor or
// -1 with errno (EXDEV for a way out).
int OpenBeneath(int rootFd, const std::string& rootCanon, const std::string& rel, int flags,
                mode_t mode = 0);

// Test hook: use the step-by-step walk even where openat2 exists.
void ForceStepByStepWalk(bool on);

// "/proc/self/fd/N" when the proc file system is there, else empty.
std::string ProcFdPath(int fd);

// The host calls that write a drive file's content, through the fault seam
// (platform/fault_seam.h): -1 with errno when the seam or the host fails.
ssize_t HostWrite(int fd, const void* data, size_t count);
int HostTruncate(int fd, off_t length);
int HostFsync(int fd);
int HostRename(int dirFd, const char* from, const char* to);
// Gives the unnamed file open as fd (O_TMPFILE) the name `to` in the folder,
// through its /proc/self/fd link.
int HostLink(int fd, int dirFd, const char* to);

// ---- Files of one run ---------------------------------------------------------
// Host names that begin with ".tvx-" are this program's own (temporary files
// ".tvx-PID-N", the scratch folder's lock ".tvx-lock"): no DOS name can spell
// them, and listings never show them.

inline constexpr std::string_view kRunFilePrefix = ".tvx-";
inline bool IsRunFileName(std::string_view host) { return host.substr(0, kRunFilePrefix.size()) == kRunFilePrefix; }

// Starts the writing of a finished file to the disk in the background (the
// descriptor is duplicated).
void StartWriteback(int fd);
// Starts flushing the file system of the folder dirFd in the background,
// unless a flush runs or began very recently: the flush of the whole drive
// at the end then has little left to wait for.
void StartDriveFlush(int dirFd);

// A new temporary name of this process, ".tvx-PID-N".
std::string NewTemporaryName();

// Removes the entry `name` of the directory when it is the temporary file of
// a run that no longer lives: no process holds its lock and its process is
// gone. True when it was removed.
bool RemoveLeftOverTemporary(int dirFd, const std::string& name);

// ---- Names ----------------------------------------------------------------

using Fcb = std::array<char, 11>;  // name and extension, blank padded

std::string Upper(std::string_view s);   // ASCII and the code page 437 table
bool IsNameChar(uint8_t c);              // allowed in an 8.3 name part
bool IsValid83(std::string_view name);   // NAME.EXT in either case, no wildcards
// The component cut to 8.3 and upper-cased as DOS does when it makes a name
// (name part to 8, extension to 3, a trailing dot dropped); nullopt for a
// name DOS cannot make (illegal characters, an empty name part, a second dot).
std::optional<std::string> Cut83(std::string_view component);
Fcb ToFcb(std::string_view name83);      // a valid 8.3 name, or "." / ".."
Fcb PatternFcb(std::string_view pattern);
bool FcbMatches(const Fcb& pattern, const Fcb& name);
bool HasWildcards(std::string_view s);

// Strict host-to-DOS conversion of a name: false when a character has no
// code page 437 form or the bytes are not UTF-8.
bool DosName(std::string_view host, std::string& out);

// The names DOS shows for the entries of one directory, given their host
// names sorted byte-wise: valid 8.3 names upper-cased, the others (and the
// later of names that differ only in case) as NAME~N.EXT.
std::vector<std::string> DosNamesFor(const std::vector<std::string>& sortedHostNames);

// ---- Errors and the critical-error loop ----------------------------------

// Internal results: a DOS error, or a critical error (flag bits) that the
// handler must see before the operation gives up.
inline constexpr int kCritical = 0x10000;
inline constexpr int kCriticalWriting = 0x20000;
inline int Critical(Error e, bool writing) { return kCritical | (writing ? kCriticalWriting : 0) | e; }

// DOS result of a failed host call.
int FromErrno(int err, Error notFound, bool writing);

CriticalAnswer AskCritical(const CriticalError& e);

// Runs attempt() until it succeeds, fails plainly, or the handler answers
// Fail to its critical error.
template <class F>
Error Guard(char drive, F&& attempt) {
  for (;;) {
    int r = attempt();
    if (!(r & kCritical)) return static_cast<Error>(r);
    CriticalError ce{drive, false, (r & kCriticalWriting) != 0, static_cast<Error>(r & 0xFFFF)};
    if (AskCritical(ce) != CriticalAnswer::Retry) return ce.error;
  }
}

// ---- Drives ---------------------------------------------------------------

struct DirNode;

struct DriveState {
  DriveInfo info;
  bool defaultC = false;              // created on first use
  std::string canonRoot;              // realpath of the root once it exists
  std::vector<std::string> cwd;       // DOS names below the root
  std::shared_ptr<DirNode> root;      // the root's handle and the folders open below it
  size_t openFolders = 0;             // folders added below the root since it was last pruned
};

DriveState* FindDrive(char letter);   // upper or lower case; nullptr when unmapped
char CurrentDriveLetter();

// ---- Removable media --------------------------------------------------------

// Why a host text is no volume label (empty when it is one: at most 11
// characters of code page 437, no control characters), and the label it
// makes, upper case.
std::string VolumeLabelProblem(std::string_view hostText, std::string& label);

// Puts the drive's medium `index` (0-based) in: its folder becomes the
// root, its label is read (VOLUME.LBL, else the setting's), the drive's
// listings are forgotten and its current directory is the root. Returns the
// problem with the medium's VOLUME.LBL, empty when there is none.
std::string PutMediumIn(DriveState& d, size_t index);

// Whether the drive's root listing leaves out the host file VOLUME.LBL: on a
// removable drive it is the label, not a file.
bool HidesLabelFile(char drive);

// The disk set a program folder belongs to: a folder DISKn whose parent
// holds DISK1 … DISKk (n ≤ k, no gap) gives a removable drive with those
// folders as media and medium n in; nullopt for any other folder.
std::optional<DriveInfo> DiskSetOf(const std::string& canonDir, char letter);

// Forgets which drive the installer last asked for a disk in.
void ForgetMediaRequests();

// realpath of a host path; empty when it does not resolve.
std::string CanonicalPath(const std::string& path);

// The 0-based index of the medium in the drive while a file or a search was
// opened on it, to see that it is still in.
inline size_t MediumIndex(const DriveState& d) { return d.info.mediumIn; }

// The drive's root folder, held open: checked against the host path of the
// root (once per look, or once in a FolderScope) and opened afresh when that
// names another folder. A removable drive whose directory is missing has no
// disk: a critical "not ready".
int CheckRoot(DriveState& d, bool writing, std::shared_ptr<DirNode>& out);

// Drops the folders held open below the drive's root (the root too with
// `andRoot`): the next look opens them afresh.
void ForgetFolders(DriveState& d, bool andRoot);

// The drive's free bytes on the host (or its override), unclamped, and the
// size of its blocks.
int HostFreeSpace(DriveState& d, uint64_t& freeBytes, uint64_t& blockBytes);

// ---- Directory listings ---------------------------------------------------

enum class Kind : uint8_t { File, Dir, LinkFile, LinkDir };
inline bool IsDir(Kind k) { return k == Kind::Dir || k == Kind::LinkDir; }
inline bool IsLink(Kind k) { return k == Kind::LinkFile || k == Kind::LinkDir; }

struct Entry {
  std::string host;   // host name (UTF-8)
  Kind kind;
  Fcb fcb;
  ino_t ino = 0;      // the host entry's inode number as the directory gives it; 0 unknown
};

struct Listing {
  std::map<std::string, Entry> byDos;                        // DOS name -> entry, sorted
  std::unordered_map<std::string, std::string> byLongName;   // upper-cased long host name -> DOS name
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  uint64_t generation = 0;                                   // bumped by every change
  bool racy = false;  // read within a timestamp tick of a change: read again next time
  // The permission bits a file this program makes here gets (its 0666
  // less the umask or the folder's default ACL), known from the first one
  // made; 0 until then.
  mode_t newFileMode = 0;
};

// The listing of the directory open as dirFd (rel is its host path below
// the root), whose status is st. Cached; a changed modification time makes
// it read afresh.
int GetListing(char drive, int rootFd, const std::string& rootCanon, const std::string& rel,
               int dirFd, const struct stat& st, std::shared_ptr<Listing>& out);
// The same, with the directory's status read first.
int GetListing(char drive, int rootFd, const std::string& rootCanon, const std::string& rel,
               int dirFd, std::shared_ptr<Listing>& out);
// After this program changed the directory: keep the listing in step (ino:
// the new entry's inode number when known). ListingAdd returns the DOS name
// the entry is listed under, empty when the directory is to be read afresh.
std::string ListingAdd(Listing& l, int dirFd, const std::string& host, Kind kind, ino_t ino = 0);
void ListingRemove(Listing& l, int dirFd, const std::string& dosName);
// This program changed only names DOS does not see: the listing stays as it is.
void ListingStamp(Listing& l, int dirFd);
void ForgetListing(char drive, dev_t dev, ino_t ino);
void ForgetListingsOf(char drive);

// A DOS component looked up in a listing: the exact DOS name first, then a
// long host name written in full, then the name cut to 8.3.
const Entry* Lookup(const Listing& l, std::string_view component, std::string* dosName);

// ---- Paths ----------------------------------------------------------------

struct ParsedPath {
  char drive = 0;
  std::vector<std::string> comps;   // as spelled, "." and ".." already applied
};

// Splits a DOS path (drive, current directory, "." and "..") without disk
// access. kInvalidDrive for an unmapped letter, kPathNotFound for bad syntax.
int ParsePath(std::string_view path, ParsedPath& out);

// A folder of a drive held open, in the tree of folders below the drive's
// root that paths resolve through. A folder is reused while its parent's
// listing (current, as every listing looked at is) still names it with the
// same inode; it is checked once per look, or once in a FolderScope.
// Renaming or removing a folder, a disk change and a child program drop
// folders from the tree.
struct DirNode {
  Fd fd;                              // open for reading (a root that cannot be read: O_PATH)
  std::string rel;                    // host path below the root ("" = root)
  std::vector<std::string> dosNames;  // DOS names from the root
  std::string host;                   // its own host name in its parent
  dev_t dev = 0;
  ino_t ino = 0;
  bool readable = true;               // opened for reading (else O_PATH)
  struct stat st {};                  // its status at the last check
  uint64_t checked = 0;               // the check that last read st
  std::shared_ptr<Listing> listing;
  uint64_t listed = 0;                // the check that last found the listing current
  std::map<std::string, std::shared_ptr<DirNode>> children;  // by DOS name
};

// A directory reached from the root.
struct Walk {
  DriveState* drive = nullptr;
  std::shared_ptr<DirNode> root;      // the drive's root
  std::shared_ptr<DirNode> dir;       // the directory reached
  std::shared_ptr<Listing> listing;   // its listing when it was reached

  int RootFd() const { return root->fd.get(); }
  int DirFd() const { return dir->fd.get(); }
  const std::string& Rel() const { return dir->rel; }
};

// Walks the first `count` components of p as directories.
int WalkTo(const ParsedPath& p, size_t count, bool writing, Walk& w);

// Folders are checked once per check: a look outside a FolderScope is a
// check of its own (BeginLook starts it); a scope is one check until the
// host may have changed (NewCheck: a key waited for, a critical error, a
// child program).
void BeginLook();
void NewCheck();
uint64_t CurrentCheck();

// The folder's listing, current as of this check (its status read in it).
int NodeListing(DriveState& d, int rootFd, DirNode& node, bool writing);

std::string JoinRel(const std::string& rel, const std::string& name);

// After this program made the folder `host` in the walked directory: it is
// listed there, and held open with its listing, which is known to be empty.
void AddNewFolder(Walk& w, const std::string& host);

// Runs body(p, w) with w walked to the folder of the path's last component
// (a path to a drive's root is refused), retried as the critical-error
// handler answers.
template <class F>
Error InParentFolder(std::string_view path, F&& body) {
  ParsedPath p;
  if (int r = ParsePath(path, p)) return static_cast<Error>(r);
  if (p.comps.empty()) return kAccessDenied;
  return Guard(p.drive, [&]() -> int {
    Walk w;
    if (int r = WalkTo(p, p.comps.size() - 1, true, w)) return r;
    return body(p, w);
  });
}

// Host status and DOS attributes of an entry of the walked directory.
int StatEntry(const Walk& w, const Entry& e, struct stat& st, uint8_t& attr);

// Opens an entry of the walked directory with flags (links are followed
// inside the root).
int OpenEntry(const Walk& w, const Entry& e, int flags, mode_t mode = 0);


// ---- Attributes -------------------------------------------------------------
// A file's read-only bit is its owner write bit; hidden, system and archive
// (and a directory's read-only bit) are stored in user.DOSATTRIB as "0x22".

// The value of a stored text "0x…"; nullopt when it is not one.
std::optional<uint8_t> ParseStoredAttributes(const char* text, ssize_t len);
// The DOS attributes of a host entry from its status and stored value (a
// file without one is archive alone).
uint8_t AttributesOf(const struct stat& st, std::optional<uint8_t> stored);
// The stored attributes of an open entry (opened for reading or O_PATH), or
// of the entry `name` of a directory itself, never a link's target; nullopt
// when it has none.
std::optional<uint8_t> ReadStoredAttributes(int fd);
std::optional<uint8_t> ReadStoredAttributesAt(int dirFd, const std::string& name);
// Replaces (or removes, with nullopt) the stored attributes of an open entry.
void StoreAttributes(int fd, std::optional<uint8_t> value);
// Writes DOS attributes to an open entry: the stored ones first, then a
// file's read-only bit as its write bits. A file system without extended
// attributes keeps only read-only.
// `fresh`: the file was just made and has nothing stored yet, so a value
// that reads as the default (archive alone) needs nothing stored.
int WriteAttributes(int fd, const struct stat& st, uint8_t attr, bool fresh = false);

// "\DIR\FILE" for host names below the drive root, as DOS shows them.
std::string DosPathOfHost(DriveState& d, const std::vector<std::string>& hostComps);

// ---- Handles ----------------------------------------------------------------

struct Replacement;    // a new file that takes an existing name when committed
struct ScratchFolder;  // a folder of this run with its lock and one file

struct OpenFile {
  OpenFile();
  ~OpenFile();
  Fd fd;
  char drive = 0;
  size_t medium = 0;     // the medium in the drive when the file was opened
  Access access = Access::Read;
  bool wrote = false;
  uint64_t bytesWritten = 0;
  bool dated = false;
  uint16_t date = 0, time = 0;
  std::optional<uint8_t> attrAtClose;  // a read-only bit given at creation
  uint32_t journalSeq = 0;   // the journal line of a file made or opened for writing (0: none)
  bool journalWrote = false; // the journal has the line of its first write
  std::unique_ptr<Replacement> replacement;
  std::unique_ptr<ScratchFolder> scratch;
};

// A file on a medium that was taken out is not read or written through the
// medium put in: DOS reports an invalid disk change until it is back.
int CheckMedium(const OpenFile& f, bool writing);
// Registers the file as opened on the medium now in its drive.
void NoteMedium(OpenFile& f);

// Gives the file the date and time set for it, as its host modification time.
void ApplyFileDate(const OpenFile& f);

OpenFile* FindHandle(int handle);
int RegisterHandle(std::unique_ptr<OpenFile> f, int& handle);
void ReleaseHandle(int handle);   // a replacement not committed is abandoned

// dos::Create of an existing file: a new empty file takes the entry's name
// in one step, with the old file's owner and permission bits (never
// set-user or set-group bits), so that another name of the old file keeps
// its content. f gets the new file's descriptor.
int CreateInPlaceOf(Walk& w, const Entry& e, std::string_view dosName, const struct stat& old, OpenFile& f);
void MarkReplacementFailed(OpenFile& f);

// The state of all drives and handles; reset by InitDrives.
void CloseAllHandles();
void ForgetAllListings();

}  // namespace tvx::dos::detail
