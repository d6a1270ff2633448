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

// Listings kept, and folders held open below a drive's root, before the
// cache or the tree starts afresh: an installation into many folders keeps
// the memory of a few of them.
constexpr size_t kCacheLimit = 32;
// Reaching this number drops the drive's whole tree below its root, not just the oldest folder.
// The count is kept for each drive in openFolders.
constexpr size_t kMostOpenFolders = 32;

// The number of the current look. A node whose checked or listed field equals it is taken as up to
// date without another system call, so raising it makes each folder be checked again when it is
// next walked through.
uint64_t gCheck = 1;
// How many FolderScope objects are alive. While it is above zero, BeginLook leaves gCheck alone.
int gScopes = 0;

using CacheKey = std::tuple<char, dev_t, ino_t>;
// The drive letter is part of the key because one host directory can look different from two
// drives: the label file is hidden by drive, and links are judged from that drive's root.
std::map<CacheKey, std::shared_ptr<Listing>> gCache;

// Replacing a listing that is already there does not clear the cache. With 32 listings kept, a
// 33rd directory empties it and then stands alone. Nodes that share a dropped listing still hold
// it through their own pointer.
void Remember(const CacheKey& key, const std::shared_ptr<Listing>& l) {
  if (gCache.size() >= kCacheLimit && !gCache.count(key)) gCache.clear();
  gCache[key] = l;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether a listing still shows the directory whose status is st.
bool Current(const Listing& l, const struct stat& st) {
  // The change time is compared as well because a program can set a directory's modification time
  // back to an earlier value, while the change time moves on even then.
  return !l.racy && l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.mtime, st.st_mtim) &&
         SameTime(l.ctime, st.st_ctim);
}

// A directory changed this recently may change again without a new
// modification time (file systems keep coarse timestamps).
constexpr long kRacyNanoseconds = 50'000'000;

// A time in the future gives a negative difference and counts as recent too. A change 20 ms ago
// gives 20,000,000, below the limit, so the listing is marked racy and Current refuses it at the
// next comparison.
bool Recent(const timespec& t) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long diff = (now.tv_sec - t.tv_sec) * 1'000'000'000LL + (now.tv_nsec - t.tv_nsec);
  return diff < kRacyNanoseconds;
}

// Takes over the directory's present times after the caller has made the same change on disk and
// in the maps, so that this program's own change does not force a new read. It has to run after
// the host call; earlier it would record times that the change then makes stale.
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
  // O_PATH needs no read permission on the target and does not wait on a FIFO or start a device,
  // which is enough for asking its type.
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
  // closedir closes the descriptor given to fdopendir, so the stream gets a duplicate and the
  // caller's dirFd stays open.
  int dup = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return FromErrno(errno, kPathNotFound, false);
  DIR* dir = fdopendir(dup);
  if (!dir) {
    int e = errno;
    ::close(dup);
    return FromErrno(e, kPathNotFound, false);
  }
  // A duplicate shares its read position with dirFd. Without going back to the start, a second
  // listing through the same descriptor would begin where the last one ended and come out empty.
  rewinddir(dir);
  struct Raw {
    std::string name;
    Kind kind;
    ino_t ino;
  };
  std::vector<Raw> raw;
  bool removed = false;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. The
    // calls further down the loop may leave errno set, so it is cleared before each read.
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
    // Some file systems do not report a type. The status is taken without following links, so a
    // link still goes through LinkKind. An entry that has vanished is skipped, and DT_FIFO stands
    // here for whatever DOS is not to see.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
    }
    if (type == DT_REG) {
      raw.push_back({name, Kind::File, de->d_ino});
    } else if (type == DT_DIR) {
      raw.push_back({name, Kind::Dir, de->d_ino});
    } else if (type == DT_LNK) {
      if (auto k = LinkKind(rootFd, rootCanon, JoinRel(rel, name))) raw.push_back({name, *k, de->d_ino});
    }
    // FIFOs, sockets and devices do not exist for DOS.
  }
  // Saved before closedir, which may change errno. A read that broke off halfway gives an error,
  // not a short listing.
  int readErr = errno;
  closedir(dir);
  if (readErr) return FromErrno(readErr, kPathNotFound, false);

  // DosNamesFor hands out names in the order it gets them, so sorting keeps aliases independent of
  // the order readdir happens to use. With README and readme in one folder, README sorts first and
  // keeps its name, and readme becomes README~1.
  std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.name < b.name; });
  std::vector<std::string> hosts;
  hosts.reserve(raw.size());
  for (auto& r : raw) hosts.push_back(r.name);
  std::vector<std::string> names = DosNamesFor(hosts);

  auto l = std::make_shared<Listing>();
  l->dev = dst.st_dev;
  l->ino = dst.st_ino;
  // These times were taken before the directory was read. If something changes it during the read,
  // the stored times are older than the real ones and the next comparison fails, which is the
  // wanted result.
  l->mtime = dst.st_mtim;
  l->ctime = dst.st_ctim;
  l->racy = Recent(dst.st_mtim) || Recent(dst.st_ctim);
  // Removing temporary files changed the directory after dst was taken, so the times are taken
  // again; with the old ones the listing would be out of date at once.
  if (removed) Stamp(*l, dirFd);
  std::string dos;
  for (size_t i = 0; i < raw.size(); ++i) {
    Fcb fcb = ToFcb(names[i]);
    bool exact = DosName(raw[i].name, dos);
    std::string up = Upper(dos);
    // Lets a program reach a file by its full name: longfilename.txt is listed as LONGFI~1.TXT and
    // also found as LONGFILENAME.TXT. When two host names share one upper-case form, emplace keeps
    // the first in byte order.
    if (exact && up != names[i]) l->byLongName.emplace(std::move(up), names[i]);
    // The host name is moved out of raw here, so DosName above has to read it first.
    l->byDos.emplace(names[i], Entry{std::move(raw[i].name), raw[i].kind, fcb, raw[i].ino});
  }
  out = std::move(l);
  return kOk;
}

}  // namespace

std::string JoinRel(const std::string& rel, const std::string& name) {
  // An empty rel means the drive's root, so paths relative to the root never start with a slash.
  return rel.empty() ? name : rel + "/" + name;
}

int GetListing(char drive, int rootFd, const std::string& rootCanon, const std::string& rel, int dirFd,
               std::shared_ptr<Listing>& out) {
  struct stat st;
  if (fstat(dirFd, &st) != 0) return FromErrno(errno, kPathNotFound, false);
  return GetListing(drive, rootFd, rootCanon, rel, dirFd, st, out);
}

int GetListing(char drive, int rootFd, const std::string& rootCanon, const std::string& rel, int dirFd,
               const struct stat& st, std::shared_ptr<Listing>& out) {
  CacheKey key{drive, st.st_dev, st.st_ino};
  auto it = gCache.find(key);
  if (it != gCache.end() && Current(*it->second, st)) {
    out = it->second;
    return kOk;
  }
  std::shared_ptr<Listing> fresh;
  if (int r = BuildListing(rootFd, rootCanon, rel, dirFd, st, rel.empty() && HidesLabelFile(drive), fresh)) return r;
  // A new object replaces the old one instead of changing it, so whoever still holds the old
  // listing keeps a consistent view. The generation counts on from the old listing, which shows
  // that the content may differ.
  if (it != gCache.end()) {
    fresh->generation = it->second->generation + 1;
    it->second = fresh;
  } else {
    Remember(key, fresh);
  }
  out = std::move(fresh);
  return kOk;
}

// Call this after the host entry exists. It returns the DOS name given, or an empty string when
// the name needs an alias or its DOS name is taken. Numbering an alias needs the whole directory,
// so the listing is then marked as out of date instead.
std::string ListingAdd(Listing& l, int dirFd, const std::string& host, Kind kind, ino_t ino) {
  ++l.generation;
  std::string dos;
  if (DosName(host, dos) && IsValid83(dos)) {
    std::string up = Upper(dos);
    if (!l.byDos.count(up)) {
      Fcb fcb = ToFcb(up);
      l.byDos.emplace(up, Entry{host, kind, fcb, ino});
      Stamp(l, dirFd);
      return up;
    }
  }
  l.mtime.tv_nsec = -1;  // cannot place it here: read the directory afresh
  return {};
}

// The long name is looked up first because it is derived from the host name in the entry about to
// be erased. It goes only if it leads to this entry, since host names differing in case share one
// key. Other aliases keep their numbers until the directory is read again.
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

// Tries the listed DOS name, then the full host name, then the name cut to 8.3, so
// LONGFILENAME.TEXT also finds LONGFILE.TEX. The earlier match wins. The returned pointer leads
// into the listing and is good only while that entry stays in it.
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

void BeginLook() {
  if (gScopes == 0) ++gCheck;
}
void NewCheck() { ++gCheck; }
uint64_t CurrentCheck() { return gCheck; }

// Dropping the children closes their descriptors unless a Walk still shares the nodes, so a walk
// in progress keeps working. Erasing a single child elsewhere does not lower openFolders, which
// makes it an upper bound on the folders held.
void ForgetFolders(DriveState& d, bool andRoot) {
  if (andRoot) d.root.reset();
  else if (d.root) d.root->children.clear();
  d.openFolders = 0;
}

// Does the least work that will do: nothing if the node was listed in this look, a comparison of
// times if it has a listing, and otherwise GetListing. It relies on node.st having been taken in
// the current look.
int NodeListing(DriveState& d, int rootFd, DirNode& node, bool writing) {
  if (node.listed == gCheck && node.listing) return kOk;
  if (!node.listing || !Current(*node.listing, node.st)) {
    if (!node.readable) {
      // A root opened as a bare path: it is read only if it may be now.
      const int fd = openat(node.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // A descriptor opened with O_PATH cannot be read as a directory. Opening "." relative to it
      // gives a readable one for the very same directory, even if its path has been renamed since.
      if (fd < 0) return FromErrno(errno, kPathNotFound, writing);
      node.fd.Reset(fd);
      node.readable = true;
    }
    if (int r = GetListing(d.info.letter, rootFd, d.canonRoot, node.rel, node.fd.get(), node.st, node.listing)) return r;
  }
  node.listed = gCheck;
  return kOk;
}

namespace {

// Whether a folder held open is still the one its parent's current listing
// names: the same host name and inode on the parent's file system (a
// folder reached through a link, or whose inode the listing does not give
// right, is opened afresh at each look).
bool StillNamed(const DirNode& parent, const DirNode& child, const Entry& e) {
  return e.kind == Kind::Dir && e.ino != 0 && child.ino == e.ino && child.dev == parent.st.st_dev &&
         child.host == e.host;
}

// A folder held open: in the parent's tree when it can be reused.
std::shared_ptr<DirNode> NewNode(DriveState& d, DirNode& parent, const std::string& dosName, const std::string& host,
                                 Fd fd, bool keep) {
  auto node = std::make_shared<DirNode>();
  node->fd = std::move(fd);
  node->rel = JoinRel(parent.rel, host);
  node->dosNames = parent.dosNames;
  node->dosNames.push_back(dosName);
  node->host = host;
  if (keep) {
    // The tree is cleared before the new node goes in, so the new one survives. The parent may
    // itself fall out of the tree here, and stays alive only because the caller holds a shared
    // pointer to it.
    if (d.openFolders >= kMostOpenFolders) ForgetFolders(d, false);
    parent.children[dosName] = node;
    ++d.openFolders;
  }
  return node;
}

// The folder e (listed as dosName) of the folder `parent`, checked in this
// look: reused from the tree, or opened.
int ChildNode(DriveState& d, int rootFd, DirNode& parent, const std::string& dosName, const Entry& e, bool writing,
              std::shared_ptr<DirNode>& out) {
  if (auto it = parent.children.find(dosName); it != parent.children.end()) {
    DirNode& c = *it->second;
    if (StillNamed(parent, c, e)) {
      // One fstat for each look is enough. It refreshes c.st, which NodeListing compares with the
      // times in the folder's listing.
      if (c.checked != gCheck) {
        if (fstat(c.fd.get(), &c.st) != 0) return FromErrno(errno, kPathNotFound, writing);
        c.checked = gCheck;
      }
      out = it->second;
      return kOk;
    }
    // The name now stands for another folder, or one that is not to be kept, so the held
    // descriptor is given up and the folder is opened again below.
    parent.children.erase(it);
  }
  int nfd = -1;
  if (e.kind == Kind::Dir) {
    nfd = openat(parent.fd.get(), e.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (nfd < 0 && errno == ELOOP) nfd = OpenBeneath(rootFd, d.canonRoot, JoinRel(parent.rel, e.host), O_RDONLY | O_DIRECTORY);
  } else {
    nfd = OpenBeneath(rootFd, d.canonRoot, JoinRel(parent.rel, e.host), O_RDONLY | O_DIRECTORY);
  }
  if (nfd < 0) return FromErrno(errno, kPathNotFound, writing);
  Fd fd(nfd);
  struct stat st;
  if (fstat(nfd, &st) != 0) return FromErrno(errno, kPathNotFound, writing);
  // At a mount point the parent's listing may give the inode of the covered directory while fstat
  // gives that of the mounted one. StillNamed could not recognise such a folder later, so it is
  // not put in the tree.
  const bool keep = e.kind == Kind::Dir && e.ino == st.st_ino && st.st_dev == parent.st.st_dev;
  out = NewNode(d, parent, dosName, e.host, std::move(fd), keep);
  out->st = st;
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->checked = gCheck;
  return kOk;
}

}  // namespace

// Follows the first count components, which may not be more than p has. A count of comps.size()
// ends in the named folder itself, one less in the folder holding the last component. On success w
// shares ownership of the root, the folder and its listing.
int WalkTo(const ParsedPath& p, size_t count, bool writing, Walk& w) {
  DriveState* d = FindDrive(p.drive);
  if (!d) return kInvalidDrive;
  w = Walk{};
  w.drive = d;
  if (int r = CheckRoot(*d, writing, w.root)) return r;
  std::shared_ptr<DirNode> node = w.root;
  for (size_t i = 0;; ++i) {
    // Listing comes before the end test, so the last folder is listed as well. For A\B with a
    // count of 2, the root, A and B are listed in turn.
    if (int r = NodeListing(*d, w.RootFd(), *node, writing)) return r;
    if (i == count) break;
    std::string dosName;
    const Entry* e = Lookup(*node->listing, p.comps[i], &dosName);
    if (!e || !IsDir(e->kind)) return kPathNotFound;
    std::shared_ptr<DirNode> child;
    if (int r = ChildNode(*d, w.RootFd(), *node, dosName, *e, writing, child)) return r;
    node = std::move(child);
  }
  w.dir = std::move(node);
  w.listing = w.dir->listing;
  return kOk;
}

// Runs after mkdirat has succeeded. If the new folder cannot be opened, its name still goes into
// the parent's listing, only without an inode and without a node held open.
void AddNewFolder(Walk& w, const std::string& host) {
  Fd fd(openat(w.DirFd(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0) {
    ListingAdd(*w.listing, w.DirFd(), host, Kind::Dir);
    return;
  }
  const std::string dosName = ListingAdd(*w.listing, w.DirFd(), host, Kind::Dir, st.st_ino);
  if (dosName.empty()) return;
  // This program made it: its listing is known, and empty.
  auto l = std::make_shared<Listing>();
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = st.st_mtim;
  l->ctime = st.st_ctim;
  // This also replaces a listing kept under the same key, which can happen because file systems
  // give the inode numbers of removed folders to new ones.
  Remember(CacheKey{w.drive->info.letter, st.st_dev, st.st_ino}, l);
  std::shared_ptr<DirNode> node = NewNode(*w.drive, *w.dir, dosName, host, std::move(fd), st.st_dev == w.dir->st.st_dev);
  node->st = st;
  node->dev = st.st_dev;
  node->ino = st.st_ino;
  node->checked = gCheck;
  node->listing = std::move(l);
  node->listed = gCheck;
}

// For a link, status and attributes are those of its target. The kind in the listing may be out of
// date, so an entry that has become a link since is noticed by fstatat and takes the same way. st
// and attr are to be used only when kOk is returned.
int StatEntry(const Walk& w, const Entry& e, struct stat& st, uint8_t& attr) {
  std::optional<uint8_t> stored;
  bool viaLink = IsLink(e.kind);
  if (!viaLink) {
    if (fstatat(w.DirFd(), e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno, kFileNotFound, false);
    if (S_ISLNK(st.st_mode)) {
      viaLink = true;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return kFileNotFound;
    } else {
      stored = ReadStoredAttributesAt(w.DirFd(), e.host);
    }
  }
  if (viaLink) {
    Fd f(OpenBeneath(w.RootFd(), w.drive->canonRoot, JoinRel(w.Rel(), e.host), O_PATH));
    if (!f.valid()) return FromErrno(errno, kFileNotFound, false);
    if (fstat(f.get(), &st) != 0) return FromErrno(errno, kFileNotFound, false);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kFileNotFound;
    stored = ReadStoredAttributes(f.get());
  }
  attr = AttributesOf(st, stored);
  return kOk;
}

// The caller owns the descriptor returned. A negative result leaves errno as the failed open set
// it, ready for FromErrno.
int OpenEntry(const Walk& w, const Entry& e, int flags, mode_t mode) {
  if (!IsLink(e.kind)) {
    int fd = openat(w.DirFd(), e.host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  return OpenBeneath(w.RootFd(), w.drive->canonRoot, JoinRel(w.Rel(), e.host), flags, mode);
}

// Takes each name from its folder's listing, because the number in an alias depends on the
// neighbours. Where a folder cannot be read, the name is worked out as if it stood alone there, so
// a path always comes back; no components at all give a single backslash.
std::string DosPathOfHost(DriveState& d, const std::vector<std::string>& hostComps) {
  auto standalone = [](const std::string& host) { return DosNamesFor({host})[0]; };
  std::string out;
  std::shared_ptr<DirNode> root;
  Fd dir;
  if (CheckRoot(d, false, root) == kOk) dir.Reset(openat(root->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string rel;
  for (size_t i = 0; i < hostComps.size(); ++i) {
    const std::string& host = hostComps[i];
    std::string name;
    std::shared_ptr<Listing> l;
    if (dir.valid() && GetListing(d.info.letter, root->fd.get(), d.canonRoot, rel, dir.get(), l) == kOk) {
      for (const auto& [dos, e] : l->byDos)
        if (e.host == host) { name = dos; break; }
    }
    if (name.empty()) name = standalone(host);
    out += '\\';
    out += name;
    if (i + 1 < hostComps.size() && dir.valid()) {
      // openat runs before Reset closes the old descriptor. If it fails, dir becomes invalid and
      // the remaining components get their standalone names. The last component is not opened, as
      // it may be a file.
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
  // A copy, not a pointer into the listing, so that it can still be used after ListingRemove has
  // erased the original, as Rename does.
  std::optional<Entry> entry;
};

// p needs at least one component, or the count would wrap round. A missing last component is no
// error here: entry stays empty and the caller decides, since creating and renaming want a free
// name.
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
    // Declared inside the guarded function so that each new try walks the path again from the
    // root.
    Leaf leaf;
    if (int r = WalkToLeaf(p, true, leaf)) return r;
    return change(p, leaf);
  });
}

}  // namespace

// Nodes hold their listings themselves, so clearing the cache alone would not do; the trees have
// to go too, roots included.
void ForgetDirectoryListings() {
  ForgetAllListings();
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (DriveState* d = FindDrive(letter)) ForgetFolders(*d, true);
  NewCheck();
}

// Only the outermost scope begins a new look. Inside it, calls share one check of each folder, and
// the end of the scope begins another look so that later calls do not rely on what was seen
// within.
FolderScope::FolderScope() {
  if (gScopes++ == 0) NewCheck();
}

FolderScope::~FolderScope() {
  if (--gScopes == 0) NewCheck();
}

// Unlike BeginLook, this starts a new look even inside a FolderScope.
void CheckFoldersAgain() { NewCheck(); }

Error ChangeDirectory(std::string_view path) {
  ParsedPath p;
  if (int r = ParsePath(path, p)) return static_cast<Error>(r);
  return Guard(p.drive, [&]() -> int {
    Walk w;
    if (int r = WalkTo(p, p.comps.size(), false, w)) return r;
    // Stores the names as listed, not as typed, so a folder entered by its long name is kept under
    // its alias. RemoveDirectory depends on this when it compares names. A failed walk leaves cwd
    // untouched.
    w.drive->cwd = w.dir->dosNames;
    return kOk;
  });
}

Error MakeDirectory(std::string_view path) {
  return ChangeLeaf(path, [](const ParsedPath& p, Leaf& leaf) -> int {
    // Lookup also tries the cut name, so making LONGFILENAME is refused when LONGFILE exists.
    if (leaf.entry) return kAccessDenied;
    auto cut = Cut83(p.comps.back());
    if (!cut) return kPathNotFound;
    std::string host = HostText(*cut);
    journal::BeforeMakeDirectory(journal::At(leaf.w, host, *cut));
    if (mkdirat(leaf.w.DirFd(), host.c_str(), 0777) != 0) return FromErrno(errno, kPathNotFound, true);
    AddNewFolder(leaf.w, host);
    return kOk;
  });
}

Error RemoveDirectory(std::string_view path) {
  return ChangeLeaf(path, [](const ParsedPath&, Leaf& leaf) -> int {
    if (!leaf.entry || !IsDir(leaf.entry->kind)) return kPathNotFound;
    std::vector<std::string> target = leaf.w.dir->dosNames;
    target.push_back(leaf.dosName);
    const auto& cwd = leaf.w.drive->cwd;
    // Refuses the current directory and each folder above it. With A\B\C current, A\B is refused
    // because its two names equal the first two of cwd.
    if (cwd.size() >= target.size() && std::equal(target.begin(), target.end(), cwd.begin())) return kCurrentDirectory;
    struct stat st;
    uint8_t attr = 0;
    if (int r = StatEntry(leaf.w, *leaf.entry, st, attr)) return r;
    if (attr & kAttrReadOnly) return kAccessDenied;
    journal::BeforeRemoveDirectory(journal::At(leaf.w, leaf.entry->host, leaf.dosName), st);
    if (unlinkat(leaf.w.DirFd(), leaf.entry->host.c_str(), AT_REMOVEDIR) != 0) return FromErrno(errno, kPathNotFound, true);
    // The key comes from the status taken before the removal, as the folder can no longer be
    // asked. Erasing the child node then closes the descriptor held on the removed folder.
    ForgetListing(leaf.w.drive->info.letter, st.st_dev, st.st_ino);
    leaf.w.dir->children.erase(leaf.dosName);
    ListingRemove(*leaf.w.listing, leaf.w.DirFd(), leaf.dosName);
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
    // The host's unlink asks for write permission on the folder, not on the file, so DOS's
    // read-only rule has to be applied here. For a link the attribute is the target's, while
    // unlinkat removes the link itself.
    if (attr & kAttrReadOnly) return kAccessDenied;
    journal::BeforeDelete(journal::At(leaf.w, leaf.entry->host, leaf.dosName));
    if (unlinkat(leaf.w.DirFd(), leaf.entry->host.c_str(), 0) != 0) return FromErrno(errno, kFileNotFound, true);
    ListingRemove(*leaf.w.listing, leaf.w.DirFd(), leaf.dosName);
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
    // A folder can only be renamed in place; files may also move to another folder of the same
    // drive.
    if (IsDir(src.entry->kind) && src.w.Rel() != dst.w.Rel()) return kAccessDenied;
    std::string host = HostText(*cut);
    journal::BeforeRename(journal::At(src.w, src.entry->host, src.dosName), journal::At(dst.w, host, *cut));
    // The flag makes the host itself refuse a taken name, including one that appeared after the
    // listing was read or that DOS is not shown.
    int rc = renameat2(src.w.DirFd(), src.entry->host.c_str(), dst.w.DirFd(), host.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // No RENAME_NOREPLACE on this file system: look first.
      struct stat st;
      if (fstatat(dst.w.DirFd(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return kAccessDenied;
      rc = renameat(src.w.DirFd(), src.entry->host.c_str(), dst.w.DirFd(), host.c_str());
    }
    if (rc != 0) return FromErrno(errno, kFileNotFound, true);
    // A folder renamed is opened afresh under its new name.
    if (IsDir(src.entry->kind)) src.w.dir->children.erase(src.dosName);
    // Removing comes before adding because both may work on the same listing. If ListingAdd cannot
    // place the name, it marks the listing as out of date, and a later ListingRemove would stamp
    // over that mark.
    ListingRemove(*src.w.listing, src.w.DirFd(), src.dosName);
    ListingAdd(*dst.w.listing, dst.w.DirFd(), host, src.entry->kind, src.entry->ino);
    return kOk;
  });
}

Error GetAttributes(std::string_view path, uint8_t& attr) {
  attr = 0;
  ParsedPath p;
  if (int r = ParsePath(path, p)) return static_cast<Error>(r);
  return Guard(p.drive, [&]() -> int {
    // The root has no last component to look up, so it is reported as a plain directory without
    // reading stored attributes.
    if (p.comps.empty()) {
      std::shared_ptr<DirNode> root;
      if (int r = CheckRoot(*FindDrive(p.drive), false, root)) return r;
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
    // O_PATH works even on a file that may not be read. When ProcFdPath gives no path, an ordinary
    // descriptor is opened instead; O_NONBLOCK keeps a FIFO from blocking and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    int flags = ProcFdPath(leaf.w.DirFd()).empty() ? (O_RDONLY | O_NONBLOCK | O_NOCTTY) : O_PATH;
    Fd fd(OpenEntry(leaf.w, *leaf.entry, flags));
    if (!fd.valid()) return FromErrno(errno, kFileNotFound, true);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return FromErrno(errno, kFileNotFound, true);
    // O_PATH together with O_NOFOLLOW opens a link itself, so an entry that has become a link
    // since it was listed is turned away here.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kFileNotFound;
    journal::BeforeSetAttributes(journal::At(leaf.w, leaf.entry->host, leaf.dosName), fd.get(), st, attr);
    return WriteAttributes(fd.get(), st, attr);
  });
}

std::optional<std::string> HostPath(std::string_view dosPath) {
  ParsedPath p;
  if (ParsePath(dosPath, p) != kOk) return std::nullopt;
  std::optional<std::string> out;
  // The error code is dropped; out is filled in only on success, so an empty result is the one
  // sign of failure.
  Guard(p.drive, [&]() -> int {
    DriveState* d = FindDrive(p.drive);
    if (p.comps.empty()) {
      std::shared_ptr<DirNode> root;
      if (int r = CheckRoot(*d, false, root)) return r;
      out = d->info.hostRoot;
      return kOk;
    }
    Leaf leaf;
    if (int r = WalkToLeaf(p, false, leaf)) return r;
    if (!leaf.entry) return kFileNotFound;
    // A root of "/" becomes empty so that the result has no double slash: A/b gives /A/b there,
    // and /srv/c/A/b under a root of /srv/c.
    std::string root = d->info.hostRoot == "/" ? std::string() : d->info.hostRoot;
    out = root + "/" + JoinRel(leaf.w.Rel(), leaf.entry->host);
    return kOk;
  });
  return out;
}

}  // namespace tvx::dos
