// Host side of the DOS machine: opening below a drive root without leaving
// it, and host errors as DOS errors.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <limits.h>

#include <cerrno>
#include <deque>

#include "platform/dos_internal.h"
#include "platform/fault_seam.h"

namespace tvx::dos::detail {

namespace {

// Opens paths below a root directory so that neither a link nor ".." can lead out of it, turns
// errno values into DOS results, and packs and unpacks DOS dates. OpenBeneath asks the kernel
// first through openat2 and falls back to StepByStep when that call is not available or refuses a
// link that may still point inside. gForceStep and gHaveOpenat2 are process-wide and steer that
// choice. A failed open leaves as -1 with errno set, which FromErrno can translate.
bool gForceStep = false;
// Becomes 1 after a successful openat2 and 0 once the call is found to be missing; an ordinary
// failure such as ENOENT leaves it at -1.
int gHaveOpenat2 = -1;  // unknown until the first call

// Empty parts are dropped, so "a//b/" gives "a" and "b", and an absolute path loses its leading
// slash.
std::vector<std::string> SplitRel(const std::string& rel) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    if (slash > start) out.emplace_back(rel, start, slash - start);
    start = slash + 1;
  }
  return out;
}

// Opens one component at a time with O_NOFOLLOW; links are read and their
// targets walked again from the directory that holds them, or from the root
// for an absolute target below rootCanon.
int StepByStep(int rootFd, const std::string& rootCanon, const std::string& rel, int flags, mode_t mode) {
  std::deque<std::string> pending;
  for (auto& c : SplitRel(rel)) pending.push_back(std::move(c));
  std::vector<Fd> stack;  // directories below the root
  int links = 0;
  // An exclusive create must not follow a final link; the link itself goes to openat, which then
  // fails with EEXIST.
  const bool exclusive = (flags & O_CREAT) && (flags & O_EXCL);
  const bool noFollowLast = (flags & O_NOFOLLOW) != 0;
  while (!pending.empty()) {
    std::string comp = std::move(pending.front());
    pending.pop_front();
    if (comp == ".") continue;
    if (comp == "..") {
      // ".." drops the last opened directory instead of opening "..", so a directory moved
      // meanwhile cannot lead outside. With nothing left to drop, the path would leave the root.
      if (stack.empty()) { errno = EXDEV; return -1; }
      stack.pop_back();
      continue;
    }
    int cur = stack.empty() ? rootFd : stack.back().get();
    bool last = pending.empty();
    struct stat st;
    bool isLink = fstatat(cur, comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (isLink && !(last && (exclusive || noFollowLast))) {
      if (++links > 40) { errno = ELOOP; return -1; }
      char buf[PATH_MAX];
      ssize_t n = readlinkat(cur, comp.c_str(), buf, sizeof buf);
      if (n < 0) return -1;
      // readlinkat cuts a long target silently, so a full buffer may hold only part of it.
      if (n == static_cast<ssize_t>(sizeof buf)) { errno = ENAMETOOLONG; return -1; }
      std::string target(buf, static_cast<size_t>(n));
      if (!target.empty() && target[0] == '/') {
        if (rootCanon.empty()) { errno = EXDEV; return -1; }
        // With rootCanon "/srv/dos", the target "/srv/dos/GAMES/A" becomes "GAMES/A" and is walked
        // from the root again.
        if (rootCanon == "/" || target == rootCanon) target.erase(0, rootCanon.size());
        else if (target.compare(0, rootCanon.size() + 1, rootCanon + "/") == 0) target.erase(0, rootCanon.size() + 1);
        else { errno = EXDEV; return -1; }
        stack.clear();
      }
      auto parts = SplitRel(target);
      // The target's parts go before what is still to be walked: "L/FILE" with L pointing to "A/B"
      // leaves A, B, FILE.
      pending.insert(pending.begin(), parts.begin(), parts.end());
      continue;
    }
    if (last) {
      int fd = openat(cur, comp.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 && errno == ELOOP && !noFollowLast && !exclusive && links < 40) {
        pending.push_front(comp);  // became a link meanwhile: follow it
        ++links;
        continue;
      }
      return fd;
    }
    int fd = openat(cur, comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    stack.emplace_back(fd);
  }
  // Reached when the path ends in "." or "..", or in a link that leads to the root itself. The
  // result is then a directory already held, reopened with the caller's flags minus those for
  // creating.
  int cur = stack.empty() ? rootFd : stack.back().get();
  return openat(cur, ".", (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC, mode);
}

}  // namespace

void ForceStepByStepWalk(bool on) { gForceStep = on; }

int OpenBeneath(int rootFd, const std::string& rootCanon, const std::string& rel, int flags, mode_t mode) {
  if (rel.empty()) return openat(rootFd, ".", (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC);
  if (!gForceStep && gHaveOpenat2 != 0) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    // openat2 fails with EINVAL when a mode is given without O_CREAT, where openat would ignore
    // it.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
    if (fd >= 0) {
      gHaveOpenat2 = 1;
      return static_cast<int>(fd);
    }
    if (errno == ENOSYS || (errno == EPERM && gHaveOpenat2 < 0)) {
      gHaveOpenat2 = 0;  // no openat2 here (old kernel or a filter)
    } else if (errno != EXDEV && errno != EAGAIN && errno != ELOOP) {
      return -1;
    }
    // EXDEV: a way out, or an absolute link that may still point inside;
    // the walk decides. EAGAIN: a concurrent rename; walk instead.
  }
  return StepByStep(rootFd, rootCanon, rel, flags, mode);
}

ssize_t HostWrite(int fd, const void* data, size_t count) {
  if (int e = platform::HostWriteFault()) {
    errno = e;
    return -1;
  }
  return ::write(fd, data, count);
}

int HostTruncate(int fd, off_t length) {
  if (int e = platform::HostWriteFault()) {
    errno = e;
    return -1;
  }
  return ftruncate(fd, length);
}

int HostFsync(int fd) {
  if (int e = platform::HostWriteFault()) {
    errno = e;
    return -1;
  }
  return fsync(fd);
}

int HostRename(int dirFd, const char* from, const char* to) {
  if (int e = platform::HostWriteFault()) {
    errno = e;
    return -1;
  }
  return renameat(dirFd, from, dirFd, to);
}

int HostLink(int fd, int dirFd, const char* to) {
  if (int e = platform::HostWriteFault()) {
    errno = e;
    return -1;
  }
  // The descriptor itself where the kernel lets its opener link it (no
  // walk through /proc); ENOENT says it does not, and /proc is used from
  // then on.
  static bool emptyPathRefused = false;
  if (!emptyPathRefused) {
    if (linkat(fd, "", dirFd, to, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    emptyPathRefused = true;
  }
  const std::string proc = ProcFdPath(fd);
  return linkat(AT_FDCWD, proc.c_str(), dirFd, to, AT_SYMLINK_FOLLOW);
}

std::string ProcFdPath(int fd) {
  static const bool have = access("/proc/self/fd", X_OK) == 0;
  if (!have) return {};
  return "/proc/self/fd/" + std::to_string(fd);
}

// The caller picks notFound because DOS tells a missing file from a missing path. Results made by
// Critical carry flag bits that make Guard ask the handler and perhaps retry; the others end the
// operation.
int FromErrno(int err, Error notFound, bool writing) {
  switch (err) {
    case ENOENT:
    case ELOOP:
    case EXDEV:
      return notFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kNotEnoughMemory;
    case EBADF:
      return kInvalidHandle;
    case EIO:
      return Critical(writing ? kWriteFault : kReadFault, writing);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return Critical(kNotReady, writing);
    case EROFS:
      return Critical(kWriteProtected, true);
    default:  // EACCES, EPERM, EEXIST, EISDIR, ENOTEMPTY, EBUSY, ENOSPC, ...
      return kAccessDenied;
  }
}

}  // namespace tvx::dos::detail
