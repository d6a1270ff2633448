// DOS attributes on host entries: read-only is a file's owner write bit;
// hidden, system and archive (and a directory's read-only bit) are kept in
// the extended attribute user.DOSATTRIB as text such as "0x22".

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>

#include "base/text_util.h"
#include "platform/dos_internal.h"

namespace tvx::dos::detail {

namespace {

// Maps DOS attribute bytes to host mode bits plus a short text in an extended attribute, and back.
// The two readers fetch the text by descriptor or by name and pass it to ParseStoredAttributes;
// AttributesOf then merges the value with the file's mode. WriteAttributes splits a byte the other
// way and reports errors, while StoreAttributes touches only the extended attribute and ignores
// failure. An O_PATH descriptor is refused by fgetxattr, fsetxattr and fchmod, so for such a
// descriptor the work goes through the path from ProcFdPath.
constexpr const char* kXattr = "user.DOSATTRIB";
constexpr uint8_t kStoredOfFile = kAttrHidden | kAttrSystem | kAttrArchive;
constexpr uint8_t kStoredOfDir = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// The entry the attribute calls go to: the descriptor itself, or, for one
// opened as a bare path (O_PATH refuses them with EBADF), its /proc/self/fd
// link, found out by the first call refused. Without /proc such an entry
// refuses them with EACCES.
class Target {
 public:
  explicit Target(int fd) : fd_(fd) {}

  ssize_t GetXattr(char* buf, size_t size) {
    return Call([&] { return fgetxattr(fd_, kXattr, buf, size); }, [&](const char* p) { return getxattr(p, kXattr, buf, size); });
  }
  int SetXattr(const char* text, size_t len) {
    return int(Call([&] { return fsetxattr(fd_, kXattr, text, len, 0); }, [&](const char* p) { return setxattr(p, kXattr, text, len, 0); }));
  }
  int RemoveXattr() {
    return int(Call([&] { return fremovexattr(fd_, kXattr); }, [&](const char* p) { return removexattr(p, kXattr); }));
  }
  int Chmod(mode_t mode) {
    return int(Call([&] { return fchmod(fd_, mode); }, [&](const char* p) { return chmod(p, mode); }));
  }

 private:
  template <class OnFd, class OnPath>
  ssize_t Call(OnFd onFd, OnPath onPath) {
    if (!pathOnly_) {
      const ssize_t rc = onFd();
      if (rc >= 0 || errno != EBADF) return rc;
      pathOnly_ = true;
      proc_ = ProcFdPath(fd_);
    }
    if (proc_.empty()) {
      errno = EACCES;
      return -1;
    }
    return onPath(proc_.c_str());
  }

  int fd_;
  bool pathOnly_ = false;
  std::string proc_;
};

// The text kept for a value, "0x22"; returns its length.
int FormatStored(uint8_t value, char (&text)[8]) { return std::snprintf(text, sizeof text, "0x%x", value); }

// len is the result of the getxattr call: -1 for a missing attribute or a text longer than the
// buffer. Both count as nothing stored.
std::optional<uint8_t> FromXattr(const char* text, ssize_t len) {
  if (len <= 0) return std::nullopt;
  return ParseStoredAttributes(text, len);
}

}  // namespace

std::optional<uint8_t> ParseStoredAttributes(const char* text, ssize_t len) {
  while (len > 0 && text[len - 1] == 0) --len;
  if (len < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  unsigned v = 0;
  for (ssize_t i = 2; i < len; ++i) {
    char c = text[i];
    const int d = base::HexDigitValue(c);
    if (d < 0 || v > 0xFFFFFF) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return static_cast<uint8_t>(v & 0xFF);
}

uint8_t AttributesOf(const struct stat& st, std::optional<uint8_t> stored) {
  if (S_ISDIR(st.st_mode)) return static_cast<uint8_t>(kAttrDirectory | (stored ? *stored & kStoredOfDir : 0u));
  // A file with nothing stored reads as archive. A read-only bit in the stored text is masked off,
  // because for files the mode alone decides it.
  uint8_t a = stored ? static_cast<uint8_t>(*stored & kStoredOfFile) : static_cast<uint8_t>(kAttrArchive);
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  return a;
}

std::optional<uint8_t> ReadStoredAttributes(int fd) {
  char buf[64];
  return FromXattr(buf, Target(fd).GetXattr(buf, sizeof buf));
}

std::optional<uint8_t> ReadStoredAttributesAt(int dirFd, const std::string& name) {
  char buf[64];
  std::string proc = ProcFdPath(dirFd);
  if (!proc.empty()) return FromXattr(buf, lgetxattr((proc + "/" + name).c_str(), kXattr, buf, sizeof buf));
  // Without a proc path the entry itself must be opened. O_NONBLOCK keeps a FIFO from blocking the
  // open, and O_NOFOLLOW refuses a symbolic link, as lgetxattr does not follow one either.
  Fd f(openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!f.valid()) return std::nullopt;
  return FromXattr(buf, fgetxattr(f.get(), kXattr, buf, sizeof buf));
}

void StoreAttributes(int fd, std::optional<uint8_t> value) {
  Target target(fd);
  if (!value) {
    target.RemoveXattr();
    return;
  }
  char text[8];
  int len = FormatStored(*value, text);
  target.SetXattr(text, static_cast<size_t>(len));
}

int WriteAttributes(int fd, const struct stat& st, uint8_t attr, bool fresh) {
  Target target(fd);
  bool dir = S_ISDIR(st.st_mode);
  uint8_t value = dir ? static_cast<uint8_t>(kAttrDirectory | (attr & kStoredOfDir)) : static_cast<uint8_t>(attr & kStoredOfFile);
  mode_t mode = st.st_mode & 07777;
  // The owner may change the stored attributes only while the file is
  // writable; read-only is applied last.
  mode_t now = mode;
  if (!dir && !(mode & S_IWUSR)) {
    if (target.Chmod(mode | S_IWUSR) != 0) return FromErrno(errno, kFileNotFound, true);
    now = mode | S_IWUSR;
  }
  int xerr = 0;
  if (!(fresh && !dir && value == kAttrArchive)) {
    char text[8];
    int len = FormatStored(value, text);
    if (target.SetXattr(text, static_cast<size_t>(len)) != 0) xerr = errno;
  }
  if (!dir) {
    mode_t want = (attr & kAttrReadOnly) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    // A mode that is right already is left as it is.
    if (want != now && target.Chmod(want) != 0) return FromErrno(errno, kFileNotFound, true);
  }
  // A file system without extended attributes keeps only read-only.
  if (xerr && xerr != ENOTSUP && xerr != EOPNOTSUPP) return FromErrno(xerr, kFileNotFound, true);
  return kOk;
}

}  // namespace tvx::dos::detail
