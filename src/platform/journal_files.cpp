/*
 * Reads, copies and restores single folder entries, each reached through a folder descriptor and a
 * name. LinkOrCopy tries a hard link first and falls back on CopyEntry, which moves the bytes with
 * CopyContent, then puts on attributes, owner, mode and times, and flushes last. StateOf and
 * StoredValue capture what PutStoredValue can later write back. The calls share no state; a
 * failure comes back as nullopt or false, and the two copying calls also give the reason in
 * `problem`.
 */
#include "platform/journal_files.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/content_hash.h"
#include "platform/dos_internal.h"

namespace tvx::journal {

namespace {

using dos::detail::Fd;

constexpr const char* kAttrName = "user.DOSATTRIB";
constexpr size_t kChunk = 1 << 16;

// O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. O_NOFOLLOW makes a
// symbolic link fail to open, except together with O_PATH, which gives a descriptor of the link
// itself.
Fd OpenEntryFd(int dirFd, const std::string& name, int flags) {
  return Fd(openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// Every extended attribute of `from` that the host lets this process give `to`.
void CopyAttributes(int from, int to) {
  std::vector<char> names(1024);
  // ERANGE means the list did not fit, so the buffer grows fourfold (1024, 4096, 16384 bytes) and
  // the call is repeated.
  ssize_t n;
  while ((n = flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE) names.resize(names.size() * 4);
  if (n <= 0) return;
  std::vector<char> value(256);
  // The names lie back to back, each closed by a zero byte, so the step is the name's length plus
  // one.
  for (ssize_t i = 0; i < n; i += ssize_t(std::strlen(names.data() + i)) + 1) {
    const char* name = names.data() + i;
    ssize_t len;
    while ((len = fgetxattr(from, name, value.data(), value.size())) < 0 && errno == ERANGE)
      value.resize(value.size() * 4);
    // Best effort: an attribute that the target refuses is skipped and the copy still counts as
    // good.
    if (len >= 0) fsetxattr(to, name, value.data(), size_t(len), 0);
  }
}

// On false, errno still holds the cause for CopyEntry to report.
bool CopyContent(int from, int to) {
  for (;;) {
    // Null offsets make the call use and advance the positions of both descriptors. That is what
    // lets the loop further down take over halfway without repeating or losing bytes.
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, kChunk * 16, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors say that the call cannot serve this pair of files, so plain reads and writes
    // may still work. Another error, such as a full disk, would hit those too and ends the copy.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;
  }
  // No copy_file_range between these two: by hand, from where it stopped.
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take less than it was given; `done` moves on by what it took until the whole block
    // is out.
    for (ssize_t done = 0; done < got;) {
      const ssize_t w = write(to, buffer.data() + done, size_t(got - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

std::string ErrorText(int err) { return std::strerror(err); }

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::optional<Content> ContentOfFile(int fd) {
  base::ContentHash hash;
  std::vector<char> buffer(kChunk);
  // pread with its own offset starts at byte 0 wherever the descriptor stands, and leaves the
  // descriptor's position as it was.
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer.data(), buffer.size(), at);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    hash.Update(buffer.data(), size_t(got));
    at += got;
  }
  return Content{hash.Size(), hash.Value()};
}

std::optional<Content> ContentOfEntry(int dirFd, const std::string& name) {
  Fd fd = OpenEntryFd(dirFd, name, O_RDONLY);
  struct stat st;
  // The type is checked on the open descriptor, so what is checked is also what gets read, even if
  // the name is given to another file meanwhile.
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ContentOfFile(fd.get());
}

std::optional<Time> ModificationTime(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return Time{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// An O_PATH descriptor needs no read permission on the file, but fgetxattr refuses one, so the
// value is fetched through the path from ProcFdPath. Without such a path the entry is opened for
// reading instead.
std::optional<std::string> StoredValue(int dirFd, const std::string& name) {
  Fd fd = OpenEntryFd(dirFd, name, O_PATH);
  if (!fd.valid()) return std::nullopt;
  const std::string proc = dos::detail::ProcFdPath(fd.get());
  char value[256];
  ssize_t n = -1;
  if (!proc.empty()) {
    n = getxattr(proc.c_str(), kAttrName, value, sizeof value);
  } else {
    Fd plain = OpenEntryFd(dirFd, name, O_RDONLY);
    if (plain.valid()) n = fgetxattr(plain.get(), kAttrName, value, sizeof value);
  }
  if (n < 0) return std::nullopt;
  return std::string(value, size_t(n));
}

bool PutStoredValue(int dirFd, const std::string& name, const std::optional<std::string>& value) {
  Fd fd = OpenEntryFd(dirFd, name, O_PATH);
  if (!fd.valid()) return false;
  const std::string proc = dos::detail::ProcFdPath(fd.get());
  if (proc.empty()) return false;
  // Removing a value that is not there (ENODATA) already gives the wanted state. A file system
  // without such attributes (ENOTSUP) counts as success here and in the write below.
  if (!value) return removexattr(proc.c_str(), kAttrName) == 0 || errno == ENODATA || errno == ENOTSUP;
  return setxattr(proc.c_str(), kAttrName, value->data(), value->size(), 0) == 0 || errno == ENOTSUP;
}

EntryState StateOf(int dirFd, const std::string& name, const struct stat& st) {
  EntryState s;
  // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644 becomes
  // 0644.
  s.mode = st.st_mode & 07777;
  s.uid = st.st_uid;
  s.gid = st.st_gid;
  s.mtime = Time{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  s.attrValue = StoredValue(dirFd, name);
  return s;
}

bool CopyEntry(int fromDir, const std::string& from, int toDir, const std::string& to, std::string& problem) {
  struct stat st;
  if (fstatat(fromDir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    problem = ErrorText(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> target(PATH_MAX);
    // readlinkat writes no closing zero, so the text is built from the returned length.
    const ssize_t n = readlinkat(fromDir, from.c_str(), target.data(), target.size() - 1);
    if (n < 0 || symlinkat(std::string(target.data(), size_t(n)).c_str(), toDir, to.c_str()) != 0) {
      problem = ErrorText(errno);
      return false;
    }
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = "not a file";
    return false;
  }
  Fd in = OpenEntryFd(fromDir, from, O_RDONLY);
  if (!in.valid()) {
    problem = ErrorText(errno);
    return false;
  }
  // O_EXCL refuses a name already taken, so nothing is overwritten and the unlinkat below removes
  // just what was made here. Mode 0600 keeps others out until the real mode is set.
  Fd out(openat(toDir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) {
    problem = ErrorText(errno);
    return false;
  }
  const bool copied = CopyContent(in.get(), out.get());
  if (copied) {
    // The order matters. User attributes need write permission, which a read-only mode would take
    // away, so they precede fchmod; fchown can clear the setuid and setgid bits, so it does too.
    // The times come after the content, since writing changes them.
    CopyAttributes(in.get(), out.get());
    if (fchown(out.get(), st.st_uid, st.st_gid) != 0) {
      // Not ours to give: the copy stays this process's.
    }
    fchmod(out.get(), st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out.get(), times);
  }
  // The flush comes after the metadata so that it covers both. A copy that failed or could not be
  // flushed is removed, and the reason is taken before unlinkat can change errno.
  if (!copied || fsync(out.get()) != 0) {
    problem = ErrorText(errno);
    unlinkat(toDir, to.c_str(), 0);
    return false;
  }
  return true;
}

bool LinkOrCopy(int fromDir, const std::string& from, int toDir, const std::string& to, bool mayLink,
                std::string& problem) {
  // A hard link shares its content with the original, so a later write in place would change both
  // names; `mayLink` lets the caller rule that out.
  if (mayLink) {
    if (linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) return true;
    // A taken new name or a missing source would stop a copy as well. Other errors, such as EXDEV
    // between file systems, go on to CopyEntry.
    if (errno == EEXIST || errno == ENOENT) {
      problem = ErrorText(errno);
      return false;
    }
  }
  return CopyEntry(fromDir, from, toDir, to, problem);
}

}  // namespace tvx::journal
