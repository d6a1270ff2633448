// DOS paths on the host: directory listings with their DOS names, walking a
// path from the drive root, and the directory and attribute operations.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <tuple>

#include "platform/dos_internal.h"
#include "platform/journal_hooks.h"

namespace tvx::dos {

namespace detail {

namespace {

constexpr size_t kCacheLimit = 256;

using CacheKey = std::tuple<char, dev_t, ino_t>;
std::map<CacheKey, std::shared_ptr<Listing>> gCache;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A directory changed this recently may change again without a new
// modification time (file systems keep coarse timestamps).
constexpr long kRacyNanoseconds = 50'000'000;

bool Recent(const timespec& t) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long diff = (now.tv_sec - t.tv_sec) * 1'000'000'000LL + (now.tv_nsec - t.tv_nsec);
  return diff < kRacyNanoseconds;
}

void Stamp(Listing& l, int dirFd) {
  struct stat st;
  l.racy = false;
  if (fstat(dirFd, &st) == 0) {
    l.mtime = st.st_mtim;
    l.ctime = st.st_ctim;
  } else {
    l.mtime.tv_nsec = -1;  // never matches: read afresh next time
  }
}

// The kind of a link's target, looked at from the root; nullopt when it is
// outside, missing, or neither a file nor a directory.
std::optional<Kind> LinkKind(int rootFd, const std::string& rootCanon, const std::string& rel) {
  Fd fd(OpenBeneath(rootFd, rootCanon, rel, O_PATH));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return std::nullopt;
  if (S_ISREG(st.st_mode)) return Kind::LinkFile;
  if (S_ISDIR(st.st_mode)) return Kind::LinkDir;
  return std::nullopt;
}

int BuildListing(int rootFd, const std::string& rootCanon, const std::string& rel, int dirFd,
                 const struct stat& dst, bool hideLabelFile, std::shared_ptr<Listing>& out) {
  int dup = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return FromErrno(errno, kPathNotFound, false);
  DIR* dir = fdopendir(dup);
  if (!dir) {
    int e = errno;
    ::close(dup);
    return FromErrno(e, kPathNotFound, false);
  }
  rewinddir(dir);
  std::vector<std::pair<std::string, Kind>> raw;
  bool removed = false;
  for (;;) {
    errno = 0;
    dirent* de = readdir(dir);
    if (!de) break;
    const char* name = de->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (hideLabelFile && kVolumeLabelFileName == name) continue;
    // This program's own files are never DOS's; a killed run's temporary
    // files go when their folder is first read.
    if (IsRunFileName(name)) {
      if (RemoveLeftOverTemporary(dirFd, name)) removed = true;
      continue;
    }
    unsigned char type = de->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
    }
    if (type == DT_REG) {
      raw.emplace_back(name, Kind::File);
    } else if (type == DT_DIR) {
      raw.emplace_back(name, Kind::Dir);
    } else if (type == DT_LNK) {
      if (auto k = LinkKind(rootFd, rootCanon, JoinRel(rel, name))) raw.emplace_back(name, *k);
    }
    // FIFOs, sockets and devices do not exist for DOS.
  }
  int readErr = errno;
  closedir(dir);
  if (readErr) return FromErrno(readErr, kPathNotFound, false);

  std::sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> hosts;
  hosts.reserve(raw.size());
  for (auto& r : raw) hosts.push_back(r.first);
  std::vector<std::string> names = DosNamesFor(hosts);

  auto l = std::make_shared<Listing>();
  l->dev = dst.st_dev;
  l->ino = dst.st_ino;
  l->mtime = dst.st_mtim;
  l->ctime = dst.st_ctim;
  l->racy = Recent(dst.st_mtim) || Recent(dst.st_ctim);
  if (removed) Stamp(*l, dirFd);
  std::string dos;
  for (size_t i = 0; i < raw.size(); ++i) {
    Fcb fcb = ToFcb(names[i]);
    bool exact = DosName(raw[i].first, dos);
    std::string up = Upper(dos);
    if (exact && up != names[i]) l->byLongName.emplace(std::move(up), names[i]);
    l->byDos.emplace(names[i], Entry{std::move(raw[i].first), raw[i].second, fcb});
  }
  out = std::move(l);
  return kOk;
}

}  // namespace

std::string JoinRel(const std::string& rel, const std::string& name) {
  return rel.empty() ? name : rel + "/" + name;
}

int GetListing(char drive, int rootFd, const std::string& rootCanon, const std::string& rel, int dirFd,
               std::shared_ptr<Listing>& out) {
  struct stat st;
  if (fstat(dirFd, &st) != 0) return FromErrno(errno, kPathNotFound, false);
  CacheKey key{drive, st.st_dev, st.st_ino};
  auto it = gCache.find(key);
  if (it != gCache.end() && !it->second->racy && SameTime(it->second->mtime, st.st_mtim) &&
      SameTime(it->second->ctime, st.st_ctim)) {
    out = it->second;
    return kOk;
  }
  std::shared_ptr<Listing> fresh;
  if (int r = BuildListing(rootFd, rootCanon, rel, dirFd, st, rel.empty() && HidesLabelFile(drive), fresh)) return r;
  if (it != gCache.end()) {
    fresh->generation = it->second->generation + 1;
    it->second = fresh;
  } else {
    if (gCache.size() >= kCacheLimit) gCache.clear();
    gCache.emplace(key, fresh);
  }
  out = std::move(fresh);
  return kOk;
}

void ListingAdd(Listing& l, int dirFd, const std::string& host, Kind kind) {
  ++l.generation;
  std::string dos;
  if (DosName(host, dos) && IsValid83(dos)) {
    std::string up = Upper(dos);
    if (!l.byDos.count(up)) {
      Fcb fcb = ToFcb(up);
      l.byDos.emplace(std::move(up), Entry{host, kind, fcb});
      Stamp(l, dirFd);
      return;
    }
  }
  l.mtime.tv_nsec = -1;  // cannot place it here: read the directory afresh
}

void ListingRemove(Listing& l, int dirFd, const std::string& dosName) {
  ++l.generation;
  auto it = l.byDos.find(dosName);
  if (it != l.byDos.end()) {
    std::string dos;
    if (DosName(it->second.host, dos)) {
      auto ln = l.byLongName.find(Upper(dos));
      if (ln != l.byLongName.end() && ln->second == dosName) l.byLongName.erase(ln);
    }
    l.byDos.erase(it);
  }
  Stamp(l, dirFd);
}

void ListingStamp(Listing& l, int dirFd) { Stamp(l, dirFd); }

void ForgetListing(char drive, dev_t dev, ino_t ino) { gCache.erase(CacheKey{drive, dev, ino}); }
void ForgetAllListings() { gCache.clear(); }
void ForgetListingsOf(char drive) {
  std::erase_if(gCache, [drive](const auto& entry) { return std::get<0>(entry.first) == drive; });
}

const Entry* Lookup(const Listing& l, std::string_view component, std::string* dosName) {
  std::string up = Upper(component);
  auto found = [&](std::map<std::string, Entry>::const_iterator it) -> const Entry* {
    if (it == l.byDos.end()) return nullptr;
    if (dosName) *dosName = it->first;
    return &it->second;
  };
  if (auto it = l.byDos.find(up); it != l.byDos.end()) return found(it);
  if (auto ln = l.byLongName.find(up); ln != l.byLongName.end()) return found(l.byDos.find(ln->second));
  if (auto cut = Cut83(up); cut && *cut != up) return found(l.byDos.find(*cut));
  return nullptr;
}

int WalkTo(const ParsedPath& p, size_t count, bool writing, Walk& w) {
  DriveState* d = FindDrive(p.drive);
  if (!d) return kInvalidDrive;
  w = Walk{};
  w.drive = d;
  if (int r = OpenRoot(*d, writing, w.root)) return r;
  int fd = openat(w.root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, kPathNotFound, writing);
  w.dir.Reset(fd);
  if (int r = GetListing(d->info.letter, w.root.get(), d->canonRoot, w.rel, w.dir.get(), w.listing)) return r;
  for (size_t i = 0; i < count; ++i) {
    std::string dosName;
    const Entry* e = Lookup(*w.listing, p.comps[i], &dosName);
    if (!e || !IsDir(e->kind)) return kPathNotFound;
    std::string rel = JoinRel(w.rel, e->host);
    int nfd = -1;
    if (e->kind == Kind::Dir) {
      nfd = openat(w.dir.get(), e->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (nfd < 0 && errno == ELOOP) nfd = OpenBeneath(w.root.get(), d->canonRoot, rel, O_RDONLY | O_DIRECTORY);
    } else {
      nfd = OpenBeneath(w.root.get(), d->canonRoot, rel, O_RDONLY | O_DIRECTORY);
    }
    if (nfd < 0) return FromErrno(errno, kPathNotFound, writing);
    w.dir.Reset(nfd);
    w.rel = std::move(rel);
    w.dosNames.push_back(std::move(dosName));
    if (int r = GetListing(d->info.letter, w.root.get(), d->canonRoot, w.rel, w.dir.get(), w.listing)) return r;
  }
  return kOk;
}

int StatEntry(const Walk& w, const Entry& e, struct stat& st, uint8_t& attr) {
  std::optional<uint8_t> stored;
  bool viaLink = IsLink(e.kind);
  if (!viaLink) {
    if (fstatat(w.dir.get(), e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno, kFileNotFound, false);
    if (S_ISLNK(st.st_mode)) {
      viaLink = true;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return kFileNotFound;
    } else {
      stored = ReadStoredAttributesAt(w.dir.get(), e.host);
    }
  }
  if (viaLink) {
    Fd f(OpenBeneath(w.root.get(), w.drive->canonRoot, JoinRel(w.rel, e.host), O_PATH));
    if (!f.valid()) return FromErrno(errno, kFileNotFound, false);
    if (fstat(f.get(), &st) != 0) return FromErrno(errno, kFileNotFound, false);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kFileNotFound;
    stored = ReadStoredAttributes(f.get());
  }
  attr = AttributesOf(st, stored);
  return kOk;
}

int OpenEntry(const Walk& w, const Entry& e, int flags, mode_t mode) {
  if (!IsLink(e.kind)) {
    int fd = openat(w.dir.get(), e.host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  return OpenBeneath(w.root.get(), w.drive->canonRoot, JoinRel(w.rel, e.host), flags, mode);
}

std::string DosPathOfHost(DriveState& d, const std::vector<std::string>& hostComps) {
  auto standalone = [](const std::string& host) { return DosNamesFor({host})[0]; };
  std::string out;
  Fd root;
  Fd dir;
  if (OpenRoot(d, false, root) == kOk) dir.Reset(openat(root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string rel;
  for (size_t i = 0; i < hostComps.size(); ++i) {
    const std::string& host = hostComps[i];
    std::string name;
    std::shared_ptr<Listing> l;
    if (dir.valid() && GetListing(d.info.letter, root.get(), d.canonRoot, rel, dir.get(), l) == kOk) {
      for (const auto& [dos, e] : l->byDos)
        if (e.host == host) { name = dos; break; }
    }
    if (name.empty()) name = standalone(host);
    out += '\\';
    out += name;
    if (i + 1 < hostComps.size() && dir.valid()) {
      dir.Reset(openat(dir.get(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      rel = JoinRel(rel, host);
    }
  }
  return out.empty() ? "\\" : out;
}

}  // namespace detail

using namespace detail;

namespace {

// The directory holding the last component of p, and that component.
struct Leaf {
  Walk w;
  std::string dosName;
  std::optional<Entry> entry;
};

int WalkToLeaf(const ParsedPath& p, bool writing, Leaf& leaf) {
  if (int r = WalkTo(p, p.comps.size() - 1, writing, leaf.w)) return r;
  leaf.entry.reset();
  if (const Entry* e = Lookup(*leaf.w.listing, p.comps.back(), &leaf.dosName)) leaf.entry = *e;
  return kOk;
}

// Runs change(p, leaf) on the last component of a path that is to be
// changed (never the root), retried as the critical-error handler answers.
template <class F>
Error ChangeLeaf(std::string_view path, F change) {
  ParsedPath p;
  if (int r = ParsePath(path, p)) return static_cast<Error>(r);
  if (p.comps.empty()) return kAccessDenied;
  return Guard(p.drive, [&]() -> int {
    Leaf leaf;
    if (int r = WalkToLeaf(p, true, leaf)) return r;
    return change(p, leaf);
  });
}

}  // namespace

void ForgetDirectoryListings() { ForgetAllListings(); }

Error ChangeDirectory(std::string_view path) {
  ParsedPath p;
  if (int r = ParsePath(path, p)) return static_cast<Error>(r);
  return Guard(p.drive, [&]() -> int {
    Walk w;
    if (int r = WalkTo(p, p.comps.size(), false, w)) return r;
    w.drive->cwd = w.dosNames;
    return kOk;
  });
}

Error MakeDirectory(std::string_view path) {
  return ChangeLeaf(path, [](const ParsedPath& p, Leaf& leaf) -> int {
    if (leaf.entry) return kAccessDenied;
    auto cut = Cut83(p.comps.back());
    if (!cut) return kPathNotFound;
    std::string host = HostText(*cut);
    journal::BeforeMakeDirectory(journal::At(leaf.w, host, *cut));
    if (mkdirat(leaf.w.dir.get(), host.c_str(), 0777) != 0) return FromErrno(errno, kPathNotFound, true);
    ListingAdd(*leaf.w.listing, leaf.w.dir.get(), host, Kind::Dir);
    return kOk;
  });
}

Error RemoveDirectory(std::string_view path) {
  return ChangeLeaf(path, [](const ParsedPath&, Leaf& leaf) -> int {
    if (!leaf.entry || !IsDir(leaf.entry->kind)) return kPathNotFound;
    std::vector<std::string> target = leaf.w.dosNames;
    target.push_back(leaf.dosName);
    const auto& cwd = leaf.w.drive->cwd;
    if (cwd.size() >= target.size() && std::equal(target.begin(), target.end(), cwd.begin())) return kCurrentDirectory;
    struct stat st;
    uint8_t attr = 0;
    if (int r = StatEntry(leaf.w, *leaf.entry, st, attr)) return r;
    if (attr & kAttrReadOnly) return kAccessDenied;
    journal::BeforeRemoveDirectory(journal::At(leaf.w, leaf.entry->host, leaf.dosName), st);
    if (unlinkat(leaf.w.dir.get(), leaf.entry->host.c_str(), AT_REMOVEDIR) != 0) return FromErrno(errno, kPathNotFound, true);
    ForgetListing(leaf.w.drive->info.letter, st.st_dev, st.st_ino);
    ListingRemove(*leaf.w.listing, leaf.w.dir.get(), leaf.dosName);
    return kOk;
  });
}

Error Delete(std::string_view path) {
  return ChangeLeaf(path, [](const ParsedPath&, Leaf& leaf) -> int {
    if (!leaf.entry) return kFileNotFound;
    if (IsDir(leaf.entry->kind)) return kAccessDenied;
    struct stat st;
    uint8_t attr = 0;
    if (int r = StatEntry(leaf.w, *leaf.entry, st, attr)) return r;
    if (attr & kAttrReadOnly) return kAccessDenied;
    journal::BeforeDelete(journal::At(leaf.w, leaf.entry->host, leaf.dosName));
    if (unlinkat(leaf.w.dir.get(), leaf.entry->host.c_str(), 0) != 0) return FromErrno(errno, kFileNotFound, true);
    ListingRemove(*leaf.w.listing, leaf.w.dir.get(), leaf.dosName);
    return kOk;
  });
}

Error Rename(std::string_view from, std::string_view to) {
  ParsedPath pf, pt;
  if (int r = ParsePath(from, pf)) return static_cast<Error>(r);
  if (int r = ParsePath(to, pt)) return static_cast<Error>(r);
  if (pf.drive != pt.drive) return kNotSameDevice;
  if (pf.comps.empty() || pt.comps.empty()) return kAccessDenied;
  return Guard(pf.drive, [&]() -> int {
    Leaf src, dst;
    if (int r = WalkToLeaf(pf, true, src)) return r;
    if (!src.entry) return kFileNotFound;
    if (int r = WalkToLeaf(pt, true, dst)) return r;
    if (dst.entry) return kAccessDenied;  // never onto an existing name
    auto cut = Cut83(pt.comps.back());
    if (!cut) return kPathNotFound;
    if (IsDir(src.entry->kind) && src.w.rel != dst.w.rel) return kAccessDenied;
    std::string host = HostText(*cut);
    journal::BeforeRename(journal::At(src.w, src.entry->host, src.dosName), journal::At(dst.w, host, *cut));
    int rc = renameat2(src.w.dir.get(), src.entry->host.c_str(), dst.w.dir.get(), host.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // No RENAME_NOREPLACE on this file system: look first.
      struct stat st;
      if (fstatat(dst.w.dir.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return kAccessDenied;
      rc = renameat(src.w.dir.get(), src.entry->host.c_str(), dst.w.dir.get(), host.c_str());
    }
    if (rc != 0) return FromErrno(errno, kFileNotFound, true);
    ListingRemove(*src.w.listing, src.w.dir.get(), src.dosName);
    ListingAdd(*dst.w.listing, dst.w.dir.get(), host, src.entry->kind);
    return kOk;
  });
}

Error GetAttributes(std::string_view path, uint8_t& attr) {
  attr = 0;
  ParsedPath p;
  if (int r = ParsePath(path, p)) return static_cast<Error>(r);
  return Guard(p.drive, [&]() -> int {
    if (p.comps.empty()) {
      Fd root;
      if (int r = OpenRoot(*FindDrive(p.drive), false, root)) return r;
      attr = kAttrDirectory;
      return kOk;
    }
    Leaf leaf;
    if (int r = WalkToLeaf(p, false, leaf)) return r;
    if (!leaf.entry) return kFileNotFound;
    struct stat st;
    return StatEntry(leaf.w, *leaf.entry, st, attr);
  });
}

Error SetAttributes(std::string_view path, uint8_t attr) {
  if (attr & kAttrVolume) return kAccessDenied;
  return ChangeLeaf(path, [&](const ParsedPath&, Leaf& leaf) -> int {
    if (!leaf.entry) return kFileNotFound;
    bool dir = IsDir(leaf.entry->kind);
    if (!dir && (attr & kAttrDirectory)) return kAccessDenied;
    int flags = ProcFdPath(leaf.w.dir.get()).empty() ? (O_RDONLY | O_NONBLOCK | O_NOCTTY) : O_PATH;
    Fd fd(OpenEntry(leaf.w, *leaf.entry, flags));
    if (!fd.valid()) return FromErrno(errno, kFileNotFound, true);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return FromErrno(errno, kFileNotFound, true);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kFileNotFound;
    journal::BeforeSetAttributes(journal::At(leaf.w, leaf.entry->host, leaf.dosName), fd.get(), st, attr);
    return WriteAttributes(fd.get(), st, attr);
  });
}

std::optional<std::string> HostPath(std::string_view dosPath) {
  ParsedPath p;
  if (ParsePath(dosPath, p) != kOk) return std::nullopt;
  std::optional<std::string> out;
  Guard(p.drive, [&]() -> int {
    DriveState* d = FindDrive(p.drive);
    if (p.comps.empty()) {
      Fd root;
      if (int r = OpenRoot(*d, false, root)) return r;
      out = d->info.hostRoot;
      return kOk;
    }
    Leaf leaf;
    if (int r = WalkToLeaf(p, false, leaf)) return r;
    if (!leaf.entry) return kFileNotFound;
    std::string root = d->info.hostRoot == "/" ? std::string() : d->info.hostRoot;
    out = root + "/" + JoinRel(leaf.w.rel, leaf.entry->host);
    return kOk;
  });
  return out;
}

}  // namespace tvx::dos
