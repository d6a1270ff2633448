// The drive table: TARVENIX_DRIVES, the default C:, the program's drive,
// current drives and directories, space, labels and the critical-error hook.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <tuple>

#include "base/exit.h"
#include "base/text_util.h"
#include "platform/dos_internal.h"
#include "platform/setting_list.h"

namespace tvx::dos {

namespace {

// Keeps the table of mapped drive letters and resolves DOS paths against it. The drive setting, or
// a default C:, is parsed into DriveInfo records; Install turns each into a DriveState slot in
// gDos, and InitDrives then finds or adds the drive that holds the program file. Later calls look
// a drive up by letter, and those that touch the disk go through CheckRoot, which keeps the root
// folder held open in step with the host. Everything shares gDos, so there is no drive to find
// until InitDrives has run.
struct DosState {
  std::array<std::unique_ptr<detail::DriveState>, 26> drives;
  char current = 'C';
  std::string programPath;       // DOS
  std::string hostProgramPath;   // host, absolute
  CriticalHandler handler = nullptr;
};
DosState gDos;

constexpr uint64_t kSpaceLimit = 2147450880ULL;  // 64 sectors of 512 bytes x 65,535 clusters

using base::EqualsNoCase;

// The user's home folder from /etc/passwd when HOME is unset. Read
// directly: the runtime is linked statically, and the name service of the C
// library would load shared modules of whatever C library the target has.
std::string PasswdHome() {
  std::FILE* f = std::fopen("/etc/passwd", "re");
  if (f == nullptr) return {};
  const std::string uid = std::to_string(getuid());
  std::string home;
  char line[4096];
  while (home.empty() && std::fgets(line, sizeof line, f)) {
    // name:password:uid:gid:gecos:home:shell
    std::string_view fields(line);
    // Six fields are enough, as the shell after the last colon is not needed.
    // "u:x:1000:1000::/home/u:/bin/sh" gives field[2] = "1000" and field[5] = "/home/u". A line
    // with too few colons leaves the later fields empty, and the test below skips it.
    std::string_view field[6];
    for (auto& part : field) {
      const size_t colon = fields.find(':');
      if (colon == std::string_view::npos) break;
      part = fields.substr(0, colon);
      fields.remove_prefix(colon + 1);
    }
    if (field[2] == uid && !field[5].empty()) home = field[5];
  }
  std::fclose(f);
  return home;
}

std::string HomeDirectory() {
  // A HOME that is set but empty counts as unset. The last resort is "/", so callers can append to
  // the result and still have an absolute path.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  const std::string home = PasswdHome();
  return home.empty() ? "/" : home;
}

std::string CurrentHostDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// mkdir -p: every missing folder of an absolute path.
void CreateHostDirectories(const std::string& path) {
  // For "/a/b" this makes "/a", then the whole path once no further slash is found. Results are
  // ignored: a folder that exists already is the normal case, and CheckRoot finds a real failure
  // when it looks at the path again.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0777);
    if (slash == std::string::npos) return;
  }
}

std::string Absolute(std::string path) {
  // An empty path becomes the working directory. Links, "." and ".." stay in the text;
  // CanonicalPath is what resolves them.
  if (path.empty() || path[0] != '/') path = CurrentHostDirectory() + "/" + path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The pieces of a text between the separators.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  // Empty pieces are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty piece.
  // ParseDriveTable needs this to notice a missing folder and to keep labels lined up with their
  // media. The pieces point into the caller's text.
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

bool ParseBytes(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so v never wraps. With v = 1844674407370955161 a next digit 5
    // still fits (it gives UINT64_MAX), while 6 is refused. `out` is written only on success.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

// Maps a drive. A removable drive's media have their VOLUME.LBL checked
// now; a bad one stops the program before anything else happens.
void Install(const DriveInfo& info, bool defaultC) {
  auto d = std::make_unique<detail::DriveState>();
  d->info = info;
  d->defaultC = defaultC;
  // Empty when the folder does not exist yet; CheckRoot fills it in once the root can be opened.
  d->canonRoot = detail::CanonicalPath(info.hostRoot);
  // The unique_ptr moves into the table on the next line, but the DriveState itself stays where it
  // is, so this reference remains good.
  detail::DriveState& drive = *d;
  gDos.drives[static_cast<size_t>(info.letter - 'A')] = std::move(d);
  if (info.media != Media::Removable || info.mediaList.empty()) return;
  // Each medium goes in once so that its label file is read; the loop ends with the last one in,
  // and the call after it puts the chosen one back.
  for (size_t i = 0; i < info.mediaList.size(); ++i)
    if (std::string problem = detail::PutMediumIn(drive, i); !problem.empty()) throw base::ConfigError(problem);
  detail::PutMediumIn(drive, info.mediumIn);
}

bool Space(char letter, uint64_t& freeBytes, uint64_t& totalBytes) {
  detail::DriveState* d = detail::FindDrive(letter);
  if (!d) return false;
  uint64_t fr = 0, to = 0;
  Error e = detail::Guard(d->info.letter, [&]() -> int {
    std::shared_ptr<detail::DirNode> root;
    if (int r = detail::CheckRoot(*d, false, root)) return r;
    struct statvfs sv;
    if (fstatvfs(root->fd.get(), &sv) != 0) return detail::FromErrno(errno, kPathNotFound, false);
    // f_bavail counts the blocks open to ordinary users, without those reserved for root. Both
    // counts are in units of f_frsize.
    fr = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    to = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
    return kOk;
  });
  if (e != kOk) return false;
  // Overrides replace the host's figures only after the root was reached, so a drive without a
  // disk reports 0 even when free= or total= is set.
  if (d->info.totalBytes) to = *d->info.totalBytes;
  if (d->info.freeBytes) fr = *d->info.freeBytes;
  // The total is clamped first and then bounds the free space: free=5000 with total=1000 reports
  // 1000 for both.
  totalBytes = std::min(to, kSpaceLimit);
  freeBytes = std::min(fr, totalBytes);
  return true;
}

}  // namespace

// ---- Internal access -------------------------------------------------------

namespace detail {

// realpath needs every part of the path to exist; an empty result means the folder cannot be
// resolved now.
std::string CanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return {};
  return buf;
}

// Takes either case; nullptr for a non-letter or an unmapped drive. The table owns the state, and
// the next InitDrives destroys it.
DriveState* FindDrive(char letter) {
  letter = base::AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return nullptr;
  return gDos.drives[static_cast<size_t>(letter - 'A')].get();
}

char CurrentDriveLetter() { return gDos.current; }

int CheckRoot(DriveState& d, bool writing, std::shared_ptr<DirNode>& out) {
  BeginLook();
  // A root already looked at under the current check is handed out without asking the host again.
  if (d.root && d.root->checked == CurrentCheck()) {
    out = d.root;
    return kOk;
  }
  // Runs at most twice: only the creation of the default C: folder leads to a second attempt.
  for (int attempt = 0;; ++attempt) {
    // The root's host path may name another folder now (a medium, a link):
    // the folder held open is the root only while the path leads to it.
    struct stat st;
    int e = 0;
    if (stat(d.info.hostRoot.c_str(), &st) != 0) e = errno;
    else if (!S_ISDIR(st.st_mode)) e = ENOTDIR;
    // Device and inode together identify the folder, so an equal pair means the open descriptor
    // still stands for the root and only its stat data needs refreshing.
    if (e == 0 && d.root && d.root->dev == st.st_dev && d.root->ino == st.st_ino) {
      d.root->st = st;
      d.root->checked = CurrentCheck();
      out = d.root;
      return kOk;
    }
    if (e == 0) {
      bool readable = true;
      int fd = ::open(d.info.hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // A folder that may be entered but not listed refuses O_RDONLY. O_PATH still gives a
      // descriptor to resolve names below it, and `readable` records that it cannot be listed.
      if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(d.info.hostRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      }
      auto node = std::make_shared<DirNode>();
      // The node owns the descriptor from here on, so it is closed with the node if fstat fails.
      node->fd.Reset(fd);
      if (fd >= 0 && fstat(fd, &node->st) == 0) {
        node->readable = readable;
        node->dev = node->st.st_dev;
        node->ino = node->st.st_ino;
        node->checked = CurrentCheck();
        d.root = node;
        d.openFolders = 0;
        if (d.canonRoot.empty()) d.canonRoot = detail::CanonicalPath(d.info.hostRoot);
        out = std::move(node);
        return kOk;
      }
      // Taken while the node is still alive, since closing its descriptor could change errno.
      e = errno;
    }
    // Only the default C: is created on demand. A missing folder named in the setting is reported,
    // so a mistyped path does not create a folder.
    if (e == ENOENT && d.defaultC && attempt == 0) {
      CreateHostDirectories(d.info.hostRoot);
      continue;
    }
    // A missing folder means "no disk" on a removable drive and is a critical error there; on
    // other drives it is an ordinary path error. EIO is critical on every drive.
    if (e == EIO || ((e == ENOENT || e == ENOTDIR) && d.info.media == Media::Removable))
      return Critical(kNotReady, writing);
    return FromErrno(e, kPathNotFound, writing);
  }
}

// Unlike Space, this returns the raw code of CheckRoot and does not clamp to the DOS limit or the
// total. The block size is the host's even when the free bytes are overridden.
int HostFreeSpace(DriveState& d, uint64_t& freeBytes, uint64_t& blockBytes) {
  std::shared_ptr<DirNode> root;
  if (int r = CheckRoot(d, false, root)) return r;
  struct statvfs sv;
  if (fstatvfs(root->fd.get(), &sv) != 0) return FromErrno(errno, kPathNotFound, false);
  freeBytes = d.info.freeBytes ? *d.info.freeBytes : static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
  blockBytes = sv.f_frsize;
  return kOk;
}

CriticalAnswer AskCritical(const CriticalError& e) {
  // The user may change the host while the question waits.
  NewCheck();
  return gDos.handler ? gDos.handler(e) : CriticalAnswer::Fail;
}

// Works on the text alone. With C:\APPS\TOOLS current, "..\DOCS\.\A.TXT" gives drive C and the
// parts APPS, DOCS, A.TXT. Parts keep the case they were typed in.
int ParsePath(std::string_view path, ParsedPath& out) {
  if (path.empty()) return kPathNotFound;
  std::string_view s = path;
  char letter = gDos.current;
  if (s.size() >= 2 && s[1] == ':') {
    char c = s[0];
    c = base::AsciiUpper(c);
    if (c < 'A' || c > 'Z') return kInvalidDrive;
    letter = c;
    s.remove_prefix(2);
  }
  DriveState* d = FindDrive(letter);
  if (!d) return kInvalidDrive;
  out.drive = letter;
  out.comps.clear();
  // Without a leading slash the path starts at that drive's own current directory, so "D:FILE"
  // depends on D:'s directory and not on the current drive's.
  if (s.empty() || (s[0] != '\\' && s[0] != '/')) out.comps = d->cwd;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view c = s.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // At the root ".." changes nothing, so the parts can never climb above the drive's root.
      if (!out.comps.empty()) out.comps.pop_back();
      continue;
    }
    // The cast matters where char is signed: code page 437 letters from 0x80 up would be negative
    // and be taken for control characters.
    for (char ch : c)
      if (static_cast<uint8_t>(ch) < 0x20) return kPathNotFound;
    out.comps.emplace_back(c);
  }
  return kOk;
}

}  // namespace detail

// ---- Drive table ------------------------------------------------------------

std::vector<DriveInfo> ParseDriveTable(std::string_view text) {
  std::vector<DriveInfo> out;
  std::array<bool, 26> seen{};
  platform::ForEachSettingEntry("TARVENIX_DRIVES", text, "LETTER=HOSTPATH", [&](const platform::SettingEntry& entry) {
    // The code below relies on this not returning: after a bad letter, the next step would index
    // `seen` out of range.
    auto fail = [&](const std::string& why) { entry.Fail(why); };
    std::string_view letterText = entry.key;
    // A key that is not exactly one character becomes 0 and fails the letter test.
    char letter = letterText.size() == 1 ? letterText[0] : 0;
    letter = base::AsciiUpper(letter);
    if (letter < 'A' || letter > 'Z') fail("\"" + std::string(letterText) + "\" is not a drive letter");
    if (seen[static_cast<size_t>(letter - 'A')]) fail(std::string("drive ") + letter + ": is mapped twice");
    seen[static_cast<size_t>(letter - 'A')] = true;

    DriveInfo info;
    info.letter = letter;
    std::string_view rest = entry.value;
    size_t comma = rest.find(',');
    std::vector<std::string> folders;
    for (std::string_view folder : SplitAt(rest.substr(0, comma), '|')) {
      std::string path(base::TrimBlanks(folder));
      if (path.empty()) fail(folders.empty() ? "no host path" : "a medium without host path");
      // Only "~" alone or before a slash is expanded: with HOME=/home/u, "~/disk1" becomes
      // "/home/u/disk1". "~name" is taken as a relative path.
      if (path == "~" || path.compare(0, 2, "~/") == 0) path = HomeDirectory() + path.substr(1);
      folders.push_back(Absolute(path));
    }
    info.hostRoot = folders.front();
    std::vector<std::pair<bool, std::string>> labels;  // label= for each medium
    bool mediaSet = false;
    // `comma` stands at the comma before the option being read. Empty options, as after a trailing
    // comma, are skipped.
    while (comma != std::string_view::npos) {
      size_t next = rest.find(',', comma + 1);
      std::string_view opt = base::TrimBlanks(rest.substr(comma + 1, next == std::string_view::npos ? std::string_view::npos : next - comma - 1));
      comma = next;
      if (opt.empty()) continue;
      size_t oeq = opt.find('=');
      std::string_view key = base::TrimBlanks(opt.substr(0, oeq));
      std::string_view value = oeq == std::string_view::npos ? std::string_view{} : base::TrimBlanks(opt.substr(oeq + 1));
      auto media = [&](Media m) {
        if (oeq != std::string_view::npos) fail("option \"" + std::string(key) + "\" takes no value");
        // mediaSet tells a kind that was given from the default Fixed. "removable" alone is
        // accepted, "fixed,removable" conflicts, and naming the same kind twice is allowed.
        if (mediaSet && info.media != m) fail("conflicting drive kinds");
        info.media = m;
        mediaSet = true;
      };
      if (EqualsNoCase(key, "fixed")) {
        media(Media::Fixed);
      } else if (EqualsNoCase(key, "removable")) {
        media(Media::Removable);
      } else if (EqualsNoCase(key, "remote")) {
        media(Media::Remote);
      } else if ((EqualsNoCase(key, "ram") || EqualsNoCase(key, "bernoulli")) && oeq == std::string_view::npos) {
        (EqualsNoCase(key, "ram") ? info.ram : info.bernoulli) = true;
      } else if (EqualsNoCase(key, "label") && oeq != std::string_view::npos) {
        // A later label= replaces an earlier one, and an empty value leaves no labels at all.
        labels.clear();
        if (!value.empty()) {
          for (std::string_view one : SplitAt(value, '|')) {
            std::string label;
            if (std::string why = detail::VolumeLabelProblem(base::TrimBlanks(one), label); !why.empty())
              fail("label " + why);
            // An empty label still takes its place in the list, as a medium without a label, so
            // the count and order match the folders.
            labels.emplace_back(!label.empty(), label);
          }
        }
      } else if ((EqualsNoCase(key, "free") || EqualsNoCase(key, "total")) && oeq != std::string_view::npos) {
        uint64_t v;
        if (!ParseBytes(value, v)) fail("\"" + std::string(opt) + "\" needs a number of bytes");
        (EqualsNoCase(key, "free") ? info.freeBytes : info.totalBytes) = v;
      } else {
        fail("unknown option \"" + std::string(opt) + "\"");
      }
    }
    // Checked after all options are read, since "removable" may come anywhere after the folders.
    if (folders.size() > 1 && info.media != Media::Removable)
      fail("a list of media needs a removable drive");
    if (!labels.empty() && labels.size() != folders.size())
      fail(std::to_string(labels.size()) + " labels for " + std::to_string(folders.size()) +
           (folders.size() == 1 ? " medium" : " media") + "; give one label per medium");
    if (!labels.empty()) std::tie(info.hasLabel, info.label) = labels.front();
    // A single folder also gets a media list, of one entry, so that Install checks its label file
    // too.
    if (info.media == Media::Removable) {
      for (size_t i = 0; i < folders.size(); ++i) {
        Medium m;
        m.hostFolder = folders[i];
        if (!labels.empty()) std::tie(m.hasLabel, m.label) = labels[i];
        info.mediaList.push_back(std::move(m));
      }
    }
    out.push_back(std::move(info));
  });
  return out;
}

void InitDrives(const std::string& hostProgramPath) {
  // Handles and listings are dropped while the drive states still exist; the states are destroyed
  // after that.
  detail::CloseAllHandles();
  detail::ForgetAllListings();
  detail::ForgetMediaRequests();
  for (auto& d : gDos.drives) d.reset();
  gDos.programPath.clear();
  gDos.hostProgramPath.clear();

  const char* spec = std::getenv("TARVENIX_DRIVES");
  if (spec && *spec) {
    for (const DriveInfo& info : ParseDriveTable(spec)) Install(info, false);
  } else {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base = xdg && *xdg ? std::string(xdg) : HomeDirectory() + "/.local/share";
    DriveInfo c;
    c.letter = 'C';
    c.hostRoot = Absolute(base + "/tarvenix/C");
    // Passing true lets CheckRoot make this folder at its first use; nothing is created here.
    Install(c, true);
  }

  gDos.current = 'C';
  if (!detail::FindDrive('C')) {
    for (auto& d : gDos.drives)
      if (d) { gDos.current = d->info.letter; break; }
  }
  if (hostProgramPath.empty()) return;

  // The program's directory: on the drive whose root holds it (the deepest
  // such root), else on a drive of its own.
  gDos.hostProgramPath = Absolute(hostProgramPath);
  size_t slash = gDos.hostProgramPath.rfind('/');
  std::string hostDir = slash == 0 ? "/" : gDos.hostProgramPath.substr(0, slash);
  std::string fileName = gDos.hostProgramPath.substr(slash + 1);
  std::string canonDir = detail::CanonicalPath(hostDir);
  // A folder that cannot be resolved is compared by its unresolved path.
  if (canonDir.empty()) canonDir = hostDir;

  // A removable drive's media count each: the program's medium is the one
  // in the drive, since the program was started from it.
  detail::DriveState* home = nullptr;
  size_t homeMedium = 0;
  size_t best = 0;
  auto consider = [&](detail::DriveState& d, const std::string& r, size_t medium) {
    // The character after the prefix must be a slash: the root /srv/c holds /srv/c/apps but not
    // /srv/cd.
    bool inside = canonDir == r || r == "/" ||
                  (canonDir.size() > r.size() && canonDir.compare(0, r.size(), r) == 0 && canonDir[r.size()] == '/');
    // The longest root wins: with /srv and /srv/c both mapped, /srv/c/apps belongs to the second.
    // On equal lengths the first found stays, which is the lower letter.
    if (!r.empty() && inside && (!home || r.size() > best)) {
      home = &d;
      homeMedium = medium;
      best = r.size();
    }
  };
  for (auto& d : gDos.drives) {
    if (!d) continue;
    if (d->info.mediaList.size() < 2) {
      consider(*d, d->canonRoot, 0);
      continue;
    }
    for (size_t i = 0; i < d->info.mediaList.size(); ++i)
      consider(*d, i == d->info.mediumIn ? d->canonRoot : detail::CanonicalPath(d->info.mediaList[i].hostFolder), i);
  }
  if (home && home->info.mediaList.size() > 1 && homeMedium != home->info.mediumIn)
    detail::PutMediumIn(*home, homeMedium);
  if (!home) {
    char letter = 0;
    // A: is tried first. C: is left out even when it is unmapped.
    for (char c : std::string_view("ABDEFGHIJKLMNOPQRSTUVWXYZ"))
      if (!detail::FindDrive(c)) { letter = c; break; }
    if (!letter) throw base::ConfigError("TARVENIX_DRIVES: no drive letter is left for the program's directory " + canonDir);
    // A disk of a set is a diskette drive holding the set; any other folder
    // a fixed drive.
    DriveInfo info;
    info.letter = letter;
    info.hostRoot = canonDir;
    Install(detail::DiskSetOf(canonDir, letter).value_or(info), false);
    home = detail::FindDrive(letter);
  }
  std::vector<std::string> hostComps;
  // Cuts the root off: /srv/c/apps/x below /srv/c leaves "/apps/x", which the loop splits into
  // apps and x. For the root "/" only that one slash goes.
  std::string_view relDir = std::string_view(canonDir).substr(home->canonRoot == "/" ? 1 : home->canonRoot.size());
  size_t i = 0;
  while (i < relDir.size()) {
    size_t j = relDir.find('/', i);
    if (j == std::string_view::npos) j = relDir.size();
    if (j > i) hostComps.emplace_back(relDir.substr(i, j - i));
    i = j + 1;
  }
  // Only the folder was resolved, so a program started through a link keeps the link's name.
  hostComps.push_back(fileName);
  gDos.current = home->info.letter;
  gDos.programPath = std::string(1, home->info.letter) + ":" + detail::DosPathOfHost(*home, hostComps);
}

std::string LocateHostProgram(const char* argv0) {
  // Without a slash the shell found the name through PATH, so joining it to the working directory
  // could name the wrong file; the kernel's link is asked instead.
  if (argv0 && std::string_view(argv0).find('/') != std::string_view::npos) return Absolute(argv0);
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating zero, so the length comes from n.
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0 ? Absolute(argv0) : std::string();
}

const DriveInfo* Drive(char letter) {
  detail::DriveState* d = detail::FindDrive(letter);
  return d ? &d->info : nullptr;
}

std::string ProgramPath() { return gDos.programPath; }
std::string HostProgramPath() { return gDos.hostProgramPath; }

char CurrentDrive() { return gDos.current; }

Error SetCurrentDrive(char letter) {
  detail::DriveState* d = detail::FindDrive(letter);
  if (!d) return kInvalidDrive;
  // Stores the table's upper-case letter, whichever case was passed.
  gDos.current = d->info.letter;
  return kOk;
}

Error GetCurrentDirectory(char drive, std::string& out) {
  detail::DriveState* d = detail::FindDrive(drive == 0 ? gDos.current : drive);
  if (!d) return kInvalidDrive;
  out = std::string(1, d->info.letter) + ":\\";
  for (size_t i = 0; i < d->cwd.size(); ++i) {
    if (i) out += '\\';
    out += d->cwd[i];
  }
  return kOk;
}

std::optional<std::string> FullPath(std::string_view path) {
  detail::ParsedPath p;
  // Purely textual, so the path need not exist: "c:\apps\..\readme.txt" gives "C:\README.TXT".
  if (detail::ParsePath(path, p) != kOk) return std::nullopt;
  std::string out = std::string(1, p.drive) + ":\\";
  for (size_t i = 0; i < p.comps.size(); ++i) {
    if (i) out += '\\';
    out += detail::Upper(p.comps[i]);
  }
  return out;
}

// ---- Space, labels, critical errors ---------------------------------------

uint32_t FreeSpace(char letter) {
  uint64_t f = 0, t = 0;
  // The cast loses nothing, as Space clamps to a limit below 2^31.
  return Space(letter, f, t) ? static_cast<uint32_t>(f) : 0;
}

uint32_t TotalSpace(char letter) {
  uint64_t f = 0, t = 0;
  return Space(letter, f, t) ? static_cast<uint32_t>(t) : 0;
}

Error ReadVolumeLabel(char letter, std::string& label) {
  label.clear();
  detail::DriveState* d = detail::FindDrive(letter);
  if (!d) return kInvalidDrive;
  Error e = detail::Guard(d->info.letter, [&]() -> int {
    std::shared_ptr<detail::DirNode> root;
    // The root is checked first, so a drive without a disk fails and does not report the label
    // last stored for it.
    return detail::CheckRoot(*d, false, root);
  });
  if (e == kOk && d->info.hasLabel) label = d->info.label;
  return e;
}

Error ProbeDisk(char letter) {
  detail::DriveState* d = detail::FindDrive(letter);
  if (!d) return kInvalidDrive;
  std::shared_ptr<detail::DirNode> root;
  // Called without Guard, so the critical-error handler is not asked; a critical result is
  // recognised by its flag and returned as kNotReady.
  const int r = detail::CheckRoot(*d, false, root);
  if (r & detail::kCritical) return kNotReady;
  return static_cast<Error>(r);
}

void SetCriticalErrorHandler(CriticalHandler handler) { gDos.handler = handler; }

}  // namespace tvx::dos
