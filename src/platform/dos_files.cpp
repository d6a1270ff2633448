// DOS file handles on host descriptors, and whole text files in DOS text
// mode.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"
#include "platform/dos_internal.h"
#include "platform/journal_hooks.h"

namespace tvx::dos {

using namespace detail;

namespace {

constexpr int kFirstHandle = 5;  // 0 ... 4 are the standard devices
// Gives 250 slots, so indexes 0 to 249 map to handles 5 to 254.
constexpr size_t kMaxHandles = 255 - kFirstHandle;
// Slot i owns the file with handle i + 5, and a null slot is a free handle. Slots are never erased
// singly, because that would renumber the handles after them. Holding pointers keeps each OpenFile
// at its address when the vector grows.
std::vector<std::unique_ptr<OpenFile>> gFiles;

int OpenFlags(Access a) { return a == Access::Read ? O_RDONLY : a == Access::Write ? O_WRONLY : O_RDWR; }

// A descriptor for a regular file only, in blocking mode.
int CheckRegular(Fd& fd) {
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return FromErrno(errno, kFileNotFound, false);
  // Tested on the open descriptor rather than on the path, so the answer is about the very file
  // that will be read or written.
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  // Open passes O_NONBLOCK so that opening a FIFO cannot hang waiting for its other end. Once the
  // file is known to be regular the flag is cleared again.
  int fl = fcntl(fd.get(), F_GETFL);
  if (fl >= 0) fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  return kOk;
}

// Common body of Create and CreateNew. The handle stays -1 unless RegisterHandle succeeds at the
// very end, so an early return leaves no number the caller could use.
Error CreateFile(std::string_view path, uint8_t attr, bool mustBeNew, int& handle) {
  handle = -1;
  if (attr & (kAttrVolume | kAttrDirectory)) return kAccessDenied;
  return InParentFolder(path, [&](const ParsedPath& p, Walk& w) -> int {
    std::string dosName;
    const Entry* e = Lookup(*w.listing, p.comps.back(), &dosName);
    auto f = std::make_unique<OpenFile>();
    f->drive = p.drive;
    f->access = Access::ReadWrite;
    const bool existed = e != nullptr;
    if (e) {
      // Tested before the directory check, so CreateNew on the name of an existing directory
      // reports kFileExists, while Create reports kAccessDenied.
      if (mustBeNew) return kFileExists;
      if (IsDir(e->kind)) return kAccessDenied;
      struct stat st;
      uint8_t old = 0;
      if (int r = StatEntry(w, *e, st, old)) return r;
      if (old & kAttrReadOnly) return kAccessDenied;
      if (!S_ISREG(st.st_mode)) return kAccessDenied;
      // Never truncated in place: another name of the old file keeps it.
      if (int r = CreateInPlaceOf(w, *e, dosName, st, *f)) return r;
    } else {
      auto cut = Cut83(p.comps.back());
      if (!cut) return kPathNotFound;
      std::string host = HostText(*cut);
      // The journal is told before the file exists on the host, and its sequence number stays with
      // the handle.
      f->journalSeq = journal::BeforeCreate(journal::At(w, host, *cut));
      // O_EXCL makes this fail if the host name has appeared since the lookup, instead of opening
      // somebody else's file. O_NOFOLLOW refuses a symbolic link in that place.
      f->fd.Reset(openat(w.DirFd(), host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!f->fd.valid()) return FromErrno(errno, kPathNotFound, true);
      ListingAdd(*w.listing, w.DirFd(), host, Kind::File);
    }
    // Hidden and system now; read-only when the file is closed. A new file
    // has nothing stored to remove.
    if (attr & (kAttrHidden | kAttrSystem))
      StoreAttributes(f->fd.get(), static_cast<uint8_t>((attr & (kAttrHidden | kAttrSystem)) | kAttrArchive));
    else if (existed)
      StoreAttributes(f->fd.get(), std::nullopt);
    // Read-only is held back until Close, which writes this whole set, including any hidden and
    // system bits from attr. Having it set also makes Close skip its own archive step, as the
    // archive bit is already in it.
    if (attr & kAttrReadOnly) f->attrAtClose = static_cast<uint8_t>(attr | kAttrArchive);
    // Has to come before RegisterHandle, which takes ownership of f.
    NoteMedium(*f);
    return RegisterHandle(std::move(f), handle);
  });
}

}  // namespace

namespace detail {

// A file on a medium that was taken out is not read or written through the
// medium put in: DOS reports an invalid disk change until it is back.
int CheckMedium(const OpenFile& f, bool writing) {
  // A drive that can no longer be found passes as kOk; only a drive that is present with a
  // different medium index is refused.
  const DriveState* d = FindDrive(f.drive);
  return d && MediumIndex(*d) != f.medium ? Critical(kInvalidDiskChange, writing) : kOk;
}

// Registers the file as opened on the medium now in its drive.
void NoteMedium(OpenFile& f) {
  if (const DriveState* d = FindDrive(f.drive)) f.medium = MediumIndex(*d);
}

// Null for the standard devices 0 to 4, for numbers past the table and for closed handles, so
// callers need just one test. The table keeps ownership: the pointer is good until the handle is
// released.
OpenFile* FindHandle(int handle) {
  if (handle < kFirstHandle) return nullptr;
  size_t i = static_cast<size_t>(handle - kFirstHandle);
  return i < gFiles.size() ? gFiles[i].get() : nullptr;
}

// Takes the lowest free slot before growing the table. With 5, 6 and 7 open and 6 closed, the next
// file gets 6, so a number kept after Close may come to mean another file. When the table is full,
// f is destroyed on return and handle is left as it was.
int RegisterHandle(std::unique_ptr<OpenFile> f, int& handle) {
  for (size_t i = 0; i < gFiles.size(); ++i) {
    if (!gFiles[i]) {
      gFiles[i] = std::move(f);
      handle = static_cast<int>(i) + kFirstHandle;
      return kOk;
    }
  }
  if (gFiles.size() >= kMaxHandles) return kTooManyOpenFiles;
  gFiles.push_back(std::move(f));
  handle = static_cast<int>(gFiles.size() - 1) + kFirstHandle;
  return kOk;
}

void ReleaseHandle(int handle) {
  // Empties the slot without erasing it, so higher handles keep their numbers. An unknown handle
  // is ignored.
  if (FindHandle(handle)) gFiles[static_cast<size_t>(handle - kFirstHandle)].reset();
}

// Drops the files directly, without the steps Close takes for journal, date and attributes.
void CloseAllHandles() { gFiles.clear(); }

// Does nothing unless SetFileDateTime was called on the handle. Only the modification time is set;
// a failure is not reported.
void ApplyFileDate(const OpenFile& f) {
  if (!f.dated) return;
  timespec times[2];
  times[0].tv_sec = 0;
  // Tells futimens to leave the access time alone; tv_sec is ignored in this case.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = clock::HostTimeOfDosStamp({f.date, f.time});
  times[1].tv_nsec = 0;
  futimens(f.fd.get(), times);
}

}  // namespace detail

Error Open(std::string_view path, Access access, int& handle) {
  handle = -1;
  ParsedPath p;
  if (int r = ParsePath(path, p)) return static_cast<Error>(r);
  // A path that names just the root has no last component to open. Returning here also keeps
  // comps.size() - 1 below from wrapping around.
  if (p.comps.empty()) return kAccessDenied;
  bool writing = access != Access::Read;
  return Guard(p.drive, [&]() -> int {
    Walk w;
    // Walks to the parent folder only: for two components, a folder and a file, it walks one and
    // looks the second up in the listing.
    if (int r = WalkTo(p, p.comps.size() - 1, writing, w)) return r;
    std::string dosName;
    const Entry* e = Lookup(*w.listing, p.comps.back(), &dosName);
    if (!e) return kFileNotFound;
    if (IsDir(e->kind)) return kAccessDenied;
    auto f = std::make_unique<OpenFile>();
    f->drive = p.drive;
    f->access = access;
    f->fd.Reset(OpenEntry(w, *e, OpenFlags(access) | O_NONBLOCK | O_NOCTTY));
    if (!f->fd.valid()) return FromErrno(errno, kFileNotFound, writing);
    if (int r = CheckRegular(f->fd)) return r;
    if (writing) {
      struct stat st;
      // The owner's write bit stands for the DOS read-only attribute. It is tested explicitly
      // because a privileged process can open such a file for writing all the same.
      if (fstat(f->fd.get(), &st) == 0 && !(st.st_mode & S_IWUSR)) return kAccessDenied;  // read-only
      f->journalSeq = journal::BeforeOpenForWriting(journal::At(w, e->host, dosName));
      f->journalWrote = true;
    }
    NoteMedium(*f);
    return RegisterHandle(std::move(f), handle);
  });
}

Error Create(std::string_view path, uint8_t attr, int& handle) { return CreateFile(path, attr, false, handle); }
Error CreateNew(std::string_view path, uint8_t attr, int& handle) { return CreateFile(path, attr, true, handle); }

// Loops until count bytes have arrived or the file ends, so kOk with got below count means end of
// file. As got lives outside the lambda, a rerun by Guard would go on after the bytes already
// read.
Error Read(int handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  OpenFile* f = FindHandle(handle);
  if (!f) return kInvalidHandle;
  if (f->access == Access::Write) return kAccessDenied;
  auto* out = static_cast<char*>(buffer);
  return Guard(f->drive, [&]() -> int {
    if (int r = CheckMedium(*f, false)) return r;
    while (got < count) {
      ssize_t n = ::read(f->fd.get(), out + got, count - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno, kAccessDenied, false);
      }
      if (n == 0) break;
      got += static_cast<uint32_t>(n);
    }
    return kOk;
  });
}

Error Write(int handle, const void* data, uint32_t count, uint32_t& written) {
  written = 0;
  OpenFile* f = FindHandle(handle);
  if (!f) return kInvalidHandle;
  if (f->access == Access::Read) return kAccessDenied;
  // Comes before the first byte is changed, while the old contents are still in place.
  journal::BeforeWrite(*f);
  f->wrote = true;
  const auto* in = static_cast<const char*>(data);
  const Error e = Guard(f->drive, [&]() -> int {
    if (int r = CheckMedium(*f, true)) return r;
    // In DOS a write of zero bytes sets the file length to the current position: after a seek to
    // 100, the file becomes 100 bytes long.
    if (count == 0) {
      off_t pos = lseek(f->fd.get(), 0, SEEK_CUR);
      if (pos < 0 || HostTruncate(f->fd.get(), pos) != 0) return FromErrno(errno, kAccessDenied, true);
      return kOk;
    }
    while (written < count) {
      ssize_t n = HostWrite(f->fd.get(), in + written, count - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        // A full disk is a short write, as DOS reports it.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return kOk;
        return FromErrno(errno, kAccessDenied, true);
      }
      written += static_cast<uint32_t>(n);
    }
    return kOk;
  });
  f->bytesWritten += written;
  // A replacement that missed bytes can never be committed.
  if ((e != kOk || written < count) && f->replacement) MarkReplacementFailed(*f);
  return e;
}

// Moves the host position in 64 bits, but reports at most UINT32_MAX when it lies beyond 4 GiB. A
// seek that would end before the start of the file fails with kInvalidFunction.
Error Seek(int handle, int64_t offset, Whence whence, uint32_t& position) {
  position = 0;
  OpenFile* f = FindHandle(handle);
  if (!f) return kInvalidHandle;
  int w = whence == Whence::Begin ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
  off_t pos = lseek(f->fd.get(), static_cast<off_t>(offset), w);
  if (pos < 0) return kInvalidFunction;
  position = pos > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(pos);
  return kOk;
}

Error FileSize(int handle, uint32_t& size) {
  size = 0;
  OpenFile* f = FindHandle(handle);
  if (!f) return kInvalidHandle;
  struct stat st;
  // This runs outside Guard, so the mask reduces the result of FromErrno to its low 16 bits.
  if (fstat(f->fd.get(), &st) != 0) return static_cast<Error>(FromErrno(errno, kAccessDenied, false) & 0xFFFF);
  size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  return kOk;
}

Error GetFileDateTime(int handle, uint16_t& date, uint16_t& time) {
  OpenFile* f = FindHandle(handle);
  if (!f) return kInvalidHandle;
  // A date set through the handle reaches the host file only at closing, so until then it is
  // answered from here.
  if (f->dated) {
    date = f->date;
    time = f->time;
    return kOk;
  }
  struct stat st;
  if (fstat(f->fd.get(), &st) != 0) return static_cast<Error>(FromErrno(errno, kAccessDenied, false) & 0xFFFF);
  const base::DosStamp stamp = clock::DosStampOfHostTime(st.st_mtim.tv_sec);
  date = stamp.date;
  time = stamp.time;
  return kOk;
}

// Only remembers the stamp. Applied at once, it would be overwritten by the modification time of
// the next write.
Error SetFileDateTime(int handle, uint16_t date, uint16_t time) {
  OpenFile* f = FindHandle(handle);
  if (!f) return kInvalidHandle;
  f->dated = true;
  f->date = date;
  f->time = time;
  return kOk;
}

// The order matters: journal first, then attributes and date through the still open descriptor,
// and the release last. Failures of the attribute and date steps do not change the result.
Error Close(int handle) {
  OpenFile* f = FindHandle(handle);
  if (!f) return kInvalidHandle;
  // A replacement takes its name only when committed; a scratch file goes
  // with its handle.
  if (f->replacement || f->scratch) {
    ReleaseHandle(handle);
    return kOk;
  }
  journal::BeforeClose(*f);
  int fd = f->fd.get();
  // DOS marks a written file for backup.
  if (f->wrote && !f->attrAtClose) {
    // Only rewrites attributes that are already stored and lack the archive bit; a file without
    // stored attributes is left alone.
    if (auto stored = ReadStoredAttributes(fd); stored && !(*stored & kAttrArchive))
      StoreAttributes(fd, static_cast<uint8_t>(*stored | kAttrArchive));
  }
  // The date and time after the last write, read-only last of all.
  ApplyFileDate(*f);
  if (f->attrAtClose) {
    struct stat st;
    if (fstat(fd, &st) == 0) WriteAttributes(fd, st, *f->attrAtClose);
  }
  ReleaseHandle(handle);
  return kOk;
}

// Turns CR LF into LF and stops at the first 0x1A, the DOS end-of-file mark: A CR LF B 0x1A C
// becomes A LF B. On any error text is left empty.
Error ReadTextFile(std::string_view path, std::string& text) {
  text.clear();
  int h;
  if (Error e = Open(path, Access::Read, h)) return e;
  std::string raw;
  char buf[65536];
  Error e;
  for (;;) {
    uint32_t got = 0;
    e = Read(h, buf, sizeof buf, got);
    if (e != kOk || got == 0) break;
    raw.append(buf, got);
  }
  // Closed before the error is looked at, so the handle is freed on both paths.
  Close(h);
  if (e != kOk) return e;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == 0x1A) break;
    // Only a CR directly before LF is dropped. CR CR LF keeps its first CR, and a lone CR stays.
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += c;
  }
  return kOk;
}

// Writes to a replacement that takes the name only at Commit, so a failed write leads to Abandon
// and not to a half-written file under that name. Each LF gains a CR, even one that already
// follows a CR.
Error WriteTextFile(std::string_view path, std::string_view text, std::optional<uint8_t> attr, bool sync) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  int h;
  if (Error e = CreateReplacement(path, attr, h)) return e;
  uint32_t written = 0;
  // Empty text skips the call, since a write of zero bytes is a request to set the length.
  Error e = out.empty() ? kOk : Write(h, out.data(), static_cast<uint32_t>(out.size()), written);
  // A full disk shows up as kOk with too few bytes; here that becomes an error, so the short text
  // is not committed.
  if (e == kOk && written != out.size()) e = kWriteFault;
  if (e != kOk) {
    Abandon(h);
    return e;
  }
  return Commit(h, sync);
}

}  // namespace tvx::dos
