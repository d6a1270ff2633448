// Files written whole beside the ones they replace and renamed into place,
// the scratch folder of one run, and the leftovers of runs that were killed.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos_internal.h"
#include "platform/fault_seam.h"
#include "platform/journal_hooks.h"
#include "platform/run_files.h"

namespace tvx::dos {

namespace detail {

// The new file of a replacement until it is committed: a temporary file in
// the folder of the name it takes. A file for a name that is free is made
// without a name at all (O_TMPFILE, where the file system has it): a run
// that dies leaves nothing of it, and the commit links it in.
struct Replacement {
  std::shared_ptr<DirNode> folder;
  std::shared_ptr<Listing> listing;
  std::string temp;              // host name of the temporary file; empty once renamed, or unnamed
  std::string target;            // host name it takes
  bool unnamed = false;          // made with O_TMPFILE
  bool existed = false;
  struct stat original {};       // of the file it replaces
  uint8_t attr = 0;              // given at the commit
  int slot = -1;                 // in the run-file registry
  bool failed = false;           // a write fell short or failed
  journal::Target note;          // what the journal and the closing lines say of it

  int dir() const { return folder->fd.get(); }

  ~Replacement() {
    if (!temp.empty()) {
      unlinkat(dir(), temp.c_str(), 0);
      if (listing) ListingStamp(*listing, dir());
    }
    platform::ForgetRunFile(slot);
  }
};

constexpr const char* kLockName = ".tvx-lock";

// A scratch folder held by this run: its lock and its one file.
struct ScratchFolder {
  std::shared_ptr<DirNode> parent;
  Fd folder, lock;
  std::shared_ptr<Listing> parentListing;
  std::string folderHost, folderDos, fileHost;
  int slots[3] = {-1, -1, -1};   // folder, lock, file
  bool held = false;             // the lock is this run's: the folder may go

  ~ScratchFolder() {
    for (int s : slots) platform::ForgetRunFile(s);
    if (!held) return;
    if (folder.valid()) {
      unlinkat(folder.get(), fileHost.c_str(), 0);
      unlinkat(folder.get(), kLockName, 0);
    }
    // Another run's files may have come in meanwhile: then the folder stays.
    if (parent && unlinkat(parent->fd.get(), folderHost.c_str(), AT_REMOVEDIR) == 0) {
      parent->children.erase(folderDos);
      if (parentListing) ListingRemove(*parentListing, parent->fd.get(), folderDos);
    }
    // The lock goes last, with its descriptor.
  }
};

OpenFile::OpenFile() = default;
OpenFile::~OpenFile() = default;

void MarkReplacementFailed(OpenFile& f) { f.replacement->failed = true; }

std::string NewTemporaryName() {
  static unsigned counter = 0;
  static const std::string prefix = std::string(kRunFilePrefix) + std::to_string(getpid()) + "-";
  return prefix + std::to_string(++counter);
}

bool RemoveLeftOverTemporary(int dirFd, const std::string& name) {
  // ".tvx-PID-N" only; the scratch folder's lock is its folder's business.
  const std::string_view rest = std::string_view(name).substr(kRunFilePrefix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return false;
  long pid = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (i == dash) continue;
    if (c < '0' || c > '9') return false;
    if (i < dash) {
      if (pid > 100'000'000) return false;
      pid = pid * 10 + (c - '0');
    }
  }
  if (pid <= 0) return false;
  Fd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Its writer holds the lock from the moment it made the file until it
  // renames or removes it; the process test covers the instant between.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;
  return unlinkat(dirFd, name.c_str(), 0) == 0;
}

namespace {

constexpr off_t kEarlyWriteBytes = 64 << 10;

// Gives the temporary file a name of this run: a new file made under it
// (fd < 0; it is opened into `made`), or the unnamed file fd linked to it.
// The writer keeps the file locked until it renames or removes it, so that a
// later run sees that it lives.
int NameTemporary(Replacement& r, int fd, Fd& made) {
  journal::BeforeTemporary(r.note, r.dir());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const platform::EndingSignalsHeld held;   // from the file's making to its registration
    r.temp = NewTemporaryName();
    int file = fd;
    if (fd < 0) {
      made.Reset(openat(r.dir(), r.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      file = made.get();
      if (!made.valid()) {
        if (errno == EEXIST) continue;
        break;
      }
    } else if (HostLink(fd, r.dir(), r.temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    r.unnamed = false;
    flock(file, LOCK_EX | LOCK_NB);
    r.slot = platform::RegisterRunFile(r.dir(), r.temp.c_str(), false);
    ListingStamp(*r.listing, r.dir());
    return r.slot < 0 ? kTooManyOpenFiles : kOk;   // without a slot, the file goes with r
  }
  const int err = errno;
  r.temp.clear();
  return FromErrno(err, kPathNotFound, true);
}

// Gives the new file what the old one had, then the attributes, then puts
// it in place.
int FinishReplacement(OpenFile& f, bool sync) {
  if (int rc = CheckMedium(f, true)) return rc;
  Replacement& r = *f.replacement;
  const int fd = f.fd.get();
  if (r.existed) {
    // The owner and the permissions of the file it replaces, as far as this
    // process may give them (never set-user or set-group bits: the content
    // is new); the write bits follow the read-only attribute.
    if (fchown(fd, r.original.st_uid, r.original.st_gid) != 0) {
      // Not ours to give: the file stays this process's.
    }
    fchmod(fd, (r.original.st_mode & 0777) | S_IWUSR);
  }
  ApplyFileDate(f);
  // A new file has the mode every new file of the folder gets.
  struct stat st {};
  Listing& l = *r.listing;
  if (!r.existed && l.newFileMode != 0) {
    st.st_mode = S_IFREG | l.newFileMode;
  } else {
    if (fstat(fd, &st) != 0) return FromErrno(errno, kAccessDenied, true);
    if (!r.existed) l.newFileMode = st.st_mode & 07777;
  }
  // Attributes that cannot be given leave the file as complete as it is
  // (as for any file whose attributes are set after its last write); a
  // failing disk is asked about.
  if (int rc = WriteAttributes(fd, st, r.attr, true); rc & kCritical) return rc;
  if (sync && HostFsync(fd) != 0) return FromErrno(errno, kAccessDenied, true);
  // Otherwise the disk may start on a large file now, so that a later flush
  // of the whole drive has little left to wait for.
  if (!sync && f.bytesWritten >= kEarlyWriteBytes) StartWriteback(fd);
  if (!sync) StartDriveFlush(r.dir());
  bool nameTaken = r.existed;
  journal::BeforeCommit(r.note, r.dir(), r.existed, fd);
  if (r.unnamed) {
    if (HostLink(fd, r.dir(), r.target.c_str()) == 0) {
      r.unnamed = false;
    } else {
      // Someone made the name meanwhile: it is replaced like any file.
      if (errno != EEXIST) return FromErrno(errno, kAccessDenied, true);
      Fd unused;
      if (int rc = NameTemporary(r, fd, unused)) return rc;
      journal::BeforeCommit(r.note, r.dir(), true, fd);
      nameTaken = true;
    }
  }
  if (!r.temp.empty()) {
    if (HostRename(r.dir(), r.temp.c_str(), r.target.c_str()) != 0) return FromErrno(errno, kAccessDenied, true);
    r.temp.clear();
    platform::ForgetRunFile(r.slot);
    r.slot = -1;
  }
  if (nameTaken) ListingStamp(*r.listing, r.dir());
  else ListingAdd(*r.listing, r.dir(), r.target, Kind::File);
  // The rename is the commit: a folder that cannot be flushed leaves the
  // file in place all the same.
  if (sync) HostFsync(r.dir());
  return kOk;
}

}  // namespace

int CreateInPlaceOf(Walk& w, const Entry& e, std::string_view dosName, const struct stat& old, OpenFile& f) {
  Replacement r;
  r.folder = w.dir;
  r.listing = w.listing;
  r.target = e.host;
  r.existed = true;
  r.note = journal::TargetOf(journal::At(w, e.host, dosName));
  if (int rc = NameTemporary(r, -1, f.fd)) return rc;
  if (fchown(f.fd.get(), old.st_uid, old.st_gid) != 0) {
    // Not ours to give: the file stays this process's.
  }
  fchmod(f.fd.get(), (old.st_mode & 0777) | S_IWUSR);
  f.journalSeq = journal::BeforeCommit(r.note, r.dir(), true, f.fd.get());
  if (HostRename(r.dir(), r.temp.c_str(), r.target.c_str()) != 0) return FromErrno(errno, kAccessDenied, true);
  r.temp.clear();
  platform::ForgetRunFile(r.slot);
  r.slot = -1;
  ListingStamp(*r.listing, r.dir());
  return kOk;
}

}  // namespace detail

using namespace detail;

Error CreateReplacement(std::string_view path, std::optional<uint8_t> attr, int& handle) {
  handle = -1;
  if (attr && (*attr & (kAttrVolume | kAttrDirectory))) return kAccessDenied;
  return InParentFolder(path, [&](const ParsedPath& p, Walk& w) -> int {
    auto r = std::make_unique<Replacement>();
    std::string dosName;
    if (const Entry* e = Lookup(*w.listing, p.comps.back(), &dosName)) {
      if (IsDir(e->kind)) return kAccessDenied;
      uint8_t old = 0;
      if (int rc = StatEntry(w, *e, r->original, old)) return rc;
      r->existed = true;
      r->target = e->host;
      r->attr = attr ? *attr : old;
    } else {
      auto cut = Cut83(p.comps.back());
      if (!cut) return kPathNotFound;
      r->target = HostText(*cut);
      r->attr = attr ? *attr : uint8_t(kAttrArchive);
      dosName = *cut;
    }
    r->note = journal::TargetOf(journal::At(w, r->target, dosName));
    r->listing = w.listing;
    r->folder = std::move(w.dir);
    auto f = std::make_unique<OpenFile>();
    f->drive = p.drive;
    f->access = Access::ReadWrite;
    // An unnamed file is linked in through /proc at the commit.
    if (!r->existed && !ProcFdPath(r->dir()).empty()) {
      f->fd.Reset(openat(r->dir(), ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666));
      r->unnamed = f->fd.valid();
    }
    if (!f->fd.valid()) {
      if (int rc = NameTemporary(*r, -1, f->fd)) return rc;
    }
    f->replacement = std::move(r);
    NoteMedium(*f);
    return RegisterHandle(std::move(f), handle);
  });
}

Error Commit(int handle, bool sync) {
  OpenFile* f = FindHandle(handle);
  if (!f || !f->replacement) return kInvalidHandle;
  Error e = kWriteFault;
  if (!f->replacement->failed) e = Guard(f->drive, [&] { return FinishReplacement(*f, sync); });
  ReleaseHandle(handle);
  return e;
}

Error Abandon(int handle) {
  OpenFile* f = FindHandle(handle);
  if (!f || !f->replacement) return kInvalidHandle;
  ReleaseHandle(handle);
  return kOk;
}

Error SyncDrive(char letter) {
  DriveState* d = FindDrive(letter);
  if (!d) return kInvalidDrive;
  return Guard(d->info.letter, [&]() -> int {
    std::shared_ptr<DirNode> root;
    if (int r = CheckRoot(*d, true, root)) return r;
    Fd opened;
    if (!root->readable) {
      opened.Reset(openat(root->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!opened.valid()) return FromErrno(errno, kPathNotFound, true);
    }
    if (int e = platform::HostWriteFault()) return FromErrno(e, kAccessDenied, true);
    if (syncfs(opened.valid() ? opened.get() : root->fd.get()) != 0) return FromErrno(errno, kAccessDenied, true);
    return kOk;
  });
}

ReplacementSpace SpaceToReplace(std::string_view path, uint32_t newBytes) {
  constexpr uint64_t kSpaceLimit = 2147450880;
  constexpr uint64_t kSlack = 1 << 20;   // folders and the file system's own blocks
  ReplacementSpace out;
  ParsedPath p;
  if (ParsePath(path, p) != kOk || p.comps.empty()) return out;
  DriveState* d = FindDrive(p.drive);
  uint64_t freeBytes = 0, block = 4096, oldBytes = 0;
  if (Guard(p.drive, [&] { return HostFreeSpace(*d, freeBytes, block); }) != kOk) return out;
  // The old file's blocks, unless other names keep them.
  Walk w;
  if (Guard(p.drive, [&] { return WalkTo(p, p.comps.size() - 1, false, w); }) == kOk) {
    if (const Entry* e = Lookup(*w.listing, p.comps.back(), nullptr); e && !IsDir(e->kind)) {
      struct stat st;
      uint8_t attr = 0;
      if (StatEntry(w, *e, st, attr) == kOk && st.st_nlink == 1) oldBytes = static_cast<uint64_t>(st.st_blocks) * 512;
    }
  }
  // A drive with a free figure of its own reports it whatever is deleted.
  const bool overridden = d->info.freeBytes.has_value();
  const uint64_t afterDelete = overridden ? freeBytes : freeBytes + oldBytes;
  const uint64_t total = d->info.totalBytes.value_or(kSpaceLimit);
  out.freeAfterDelete = static_cast<uint32_t>(std::min({afterDelete, total, kSpaceLimit}));
  if (block == 0) block = 4096;
  // The host's own figure leaves room for the file system's blocks; a
  // drive's set figure is taken as it stands.
  const uint64_t needed = (uint64_t(newBytes) + block - 1) / block * block + (overridden ? 0 : kSlack);
  out.roomForBoth = oldBytes == 0 || freeBytes >= needed;
  return out;
}

// ---- Scratch folders ------------------------------------------------------------

namespace {

// Takes the lock of an open scratch folder: false while a live run holds it.
// The lock file is checked to be the one the folder holds, so that a run
// removing it meanwhile does not leave two owners.
bool TakeLock(int folderFd, bool create, Fd& lock) {
  lock.Reset(openat(folderFd, kLockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
  if (!lock.valid()) return false;
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
  struct stat held, named;
  return fstat(lock.get(), &held) == 0 && fstatat(folderFd, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino && S_ISREG(held.st_mode);
}

}  // namespace

Error CreateScratchFile(std::string_view folder, std::string_view name, int& handle) {
  handle = -1;
  const auto fileName = Cut83(name);
  if (!fileName) return kPathNotFound;
  return InParentFolder(folder, [&](const ParsedPath& p, Walk& w) -> int {
    auto s = std::make_unique<ScratchFolder>();
    std::string dosName;
    const Entry* e = Lookup(*w.listing, p.comps.back(), &dosName);
    if (e) {
      if (e->kind != Kind::Dir) return kAccessDenied;
      s->folderHost = e->host;
      s->folderDos = dosName;
    } else {
      auto cut = Cut83(p.comps.back());
      if (!cut) return kPathNotFound;
      s->folderHost = HostText(*cut);
      s->folderDos = *cut;
    }
    journal::BeforeScratch(journal::At(w, s->folderHost, s->folderDos), HostText(*fileName));
    // From the folder's making to the registration of its last entry.
    const platform::EndingSignalsHeld held;
    if (!e) {
      if (mkdirat(w.DirFd(), s->folderHost.c_str(), 0777) != 0 && errno != EEXIST)
        return FromErrno(errno, kPathNotFound, true);
      ListingAdd(*w.listing, w.DirFd(), s->folderHost, Kind::Dir);
    }
    s->folder.Reset(openat(w.DirFd(), s->folderHost.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!s->folder.valid()) return FromErrno(errno, kPathNotFound, true);
    if (!TakeLock(s->folder.get(), true, s->lock)) return kAccessDenied;
    s->held = true;
    s->parentListing = w.listing;
    s->parent = std::move(w.dir);
    s->fileHost = HostText(*fileName);
    s->slots[0] = platform::RegisterRunFile(s->parent->fd.get(), s->folderHost.c_str(), true);
    s->slots[1] = platform::RegisterRunFile(s->folder.get(), kLockName, false);
    auto f = std::make_unique<OpenFile>();
    f->drive = p.drive;
    f->access = Access::ReadWrite;
    // A file left under the name goes first: one made afresh is never a
    // second name of a file elsewhere.
    unlinkat(s->folder.get(), s->fileHost.c_str(), 0);
    f->fd.Reset(openat(s->folder.get(), s->fileHost.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!f->fd.valid()) return FromErrno(errno, kPathNotFound, true);
    s->slots[2] = platform::RegisterRunFile(s->folder.get(), s->fileHost.c_str(), false);
    if (s->slots[0] < 0 || s->slots[1] < 0 || s->slots[2] < 0) return kTooManyOpenFiles;
    f->scratch = std::move(s);
    NoteMedium(*f);
    return RegisterHandle(std::move(f), handle);
  });
}

Error RemoveScratchFile(int handle) {
  OpenFile* f = FindHandle(handle);
  if (!f || !f->scratch) return kInvalidHandle;
  ReleaseHandle(handle);
  return kOk;
}

void RemoveDeadScratchFolder(std::string_view folder, std::string_view name) {
  ParsedPath p;
  if (ParsePath(folder, p) != kOk || p.comps.empty()) return;
  const auto fileName = Cut83(name);
  if (!fileName) return;
  Walk w;
  // Answered without the handler: a drive that cannot be read has nothing to remove.
  if (WalkTo(p, p.comps.size() - 1, true, w) != kOk) return;
  std::string dosName;
  const Entry* e = Lookup(*w.listing, p.comps.back(), &dosName);
  if (!e || e->kind != Kind::Dir) return;
  const std::string host = e->host;
  Fd dir(openat(w.DirFd(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Fd lock;
  if (!dir.valid() || !TakeLock(dir.get(), false, lock)) return;
  unlinkat(dir.get(), HostText(*fileName).c_str(), 0);
  unlinkat(dir.get(), kLockName, 0);
  if (unlinkat(w.DirFd(), host.c_str(), AT_REMOVEDIR) == 0) {
    w.dir->children.erase(dosName);
    ListingRemove(*w.listing, w.DirFd(), dosName);
  }
}

void RemoveRunFiles() {
  for (int h = 0; h < 256; ++h)
    if (OpenFile* f = FindHandle(h); f && (f->replacement || f->scratch)) ReleaseHandle(h);
  platform::RemoveRunFilesNow();
}

}  // namespace tvx::dos
