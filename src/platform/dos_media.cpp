// Removable media: the media a drive holds and their volume labels
// (VOLUME.LBL), disk changes, the changer behind the installer's disk
// prompts, the media key, and the disk sets found beside the program file.

#include <dirent.h>
#include <fcntl.h>

#include <map>

#include "base/text_util.h"
#include "platform/dos_internal.h"

namespace tvx::dos {

namespace detail {

namespace {

// The drive the media key changes; 0 until the installer asks for a disk.
char gAskedDrive = 0;

// What VOLUME.LBL in a medium's folder says.
struct LabelFile {
  // Set once a regular file was opened, even when its text is then refused; `problem` tells the
  // two apart.
  bool present = false;
  std::string label;
  std::string problem;
};

// Reads VOLUME.LBL from the folder itself: a link is not followed, and
// nothing but a regular file of at most one line counts.
LabelFile ReadLabelFile(const std::string& folder) {
  LabelFile out;
  Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return out;
  const std::string name(kVolumeLabelFileName);
  // O_NOFOLLOW makes a link fail here, and O_NONBLOCK keeps a FIFO of this name from blocking the
  // open until the status check turns it away.
  Fd file(openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!file.valid() || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
  out.present = true;
  const std::string where = (folder == "/" ? "" : folder) + "/" + name + ": ";
  char buf[128];
  size_t got = 0;
  // A read may return less than asked, so this goes on to end of file, an error or a full buffer.
  // A full buffer counts as too long below, since the rest of the file was not seen.
  while (got < sizeof buf) {
    const ssize_t n = ::read(file.get(), buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  std::string_view text(buf, got);
  const size_t eol = text.find_first_of("\r\n");
  const std::string_view line = base::TrimBlanks(text.substr(0, eol));
  // Line ends after the text are fine: "GAME\r\n" is one line, while "GAME\n\nTWO" has text after
  // the first break and is refused.
  const bool moreLines = eol != std::string_view::npos &&
                         text.find_first_not_of("\r\n", eol) != std::string_view::npos;
  if (got == sizeof buf || moreLines) {
    out.problem = where + "a volume label is one line of at most 11 characters";
  } else if (std::string why = VolumeLabelProblem(line, out.label); !why.empty()) {
    out.problem = where + "the label " + why;
  }
  return out;
}

// The number n of a folder named DISKn (any case, no leading zero, 1 … 255).
std::optional<unsigned> DiskFolderNumber(std::string_view name) {
  // "DISK" and one to three digits, which also keeps the sum below from overflowing.
  if (name.size() < 5 || name.size() > 7) return std::nullopt;
  // Clearing bit 0x20 folds ASCII letters to upper case: 'd' (0x64) becomes 'D' (0x44).
  for (size_t i = 0; i < 4; ++i)
    if ((name[i] & ~0x20) != "DISK"[i]) return std::nullopt;
  if (name[4] == '0') return std::nullopt;
  unsigned n = 0;
  for (char c : name.substr(4)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + unsigned(c - '0');
  }
  return n <= 255 ? std::optional(n) : std::nullopt;
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string VolumeLabelProblem(std::string_view hostText, std::string& label) {
  label.clear();
  const std::string shown = "\"" + std::string(hostText) + "\"";
  std::string dos;
  if (!DosName(hostText, dos)) return shown + " has characters code page 437 lacks";
  for (char c : dos)
    if (static_cast<uint8_t>(c) < 0x20) return shown + " has control characters";
  // The length is taken after conversion, so a letter of two UTF-8 bytes counts as one character.
  if (dos.size() > 11) return shown + " is longer than 11 characters";
  label = Upper(dos);
  return {};
}

// The caller must pass an index inside mediaList; nothing here checks it.
std::string PutMediumIn(DriveState& d, size_t index) {
  const Medium& m = d.info.mediaList[index];
  d.info.mediumIn = index;
  d.info.hostRoot = m.hostFolder;
  d.canonRoot = CanonicalPath(m.hostFolder);
  d.cwd.clear();
  // Listings and open folders belong to the old root, so both go, the root's own handle included;
  // otherwise paths could still resolve on the medium taken out.
  ForgetListingsOf(d.info.letter);
  ForgetFolders(d, true);
  // The setting's label stands unless a good VOLUME.LBL replaces it. A blank file takes the label
  // away; one with a problem leaves the setting's in force.
  d.info.hasLabel = m.hasLabel;
  d.info.label = m.label;
  const LabelFile file = ReadLabelFile(m.hostFolder);
  if (file.present && file.problem.empty()) {
    d.info.hasLabel = !file.label.empty();
    d.info.label = file.label;
  }
  return file.problem;
}

bool HidesLabelFile(char drive) {
  const DriveState* d = FindDrive(drive);
  return d && d->info.media == Media::Removable;
}

std::optional<DriveInfo> DiskSetOf(const std::string& canonDir, char letter) {
  const size_t slash = canonDir.rfind('/');
  if (slash == std::string::npos || slash + 1 >= canonDir.size()) return std::nullopt;
  const std::string own = canonDir.substr(slash + 1);
  const std::optional<unsigned> number = DiskFolderNumber(own);
  if (!number) return std::nullopt;
  const std::string parent = slash == 0 ? "/" : canonDir.substr(0, slash);

  // The parent's folders DISK1, DISK2 …; of names that differ only in case,
  // the program's own, else the first byte-wise.
  std::map<unsigned, std::string> folders;
  DIR* dir = opendir(parent.c_str());
  if (!dir) return std::nullopt;
  while (dirent* e = readdir(dir)) {
    const std::optional<unsigned> n = DiskFolderNumber(e->d_name);
    struct stat st;
    // The status follows links, so a link to a folder counts as a disk too.
    if (!n || fstatat(dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
    auto [it, fresh] = folders.emplace(*n, e->d_name);
    if (!fresh && e->d_name < it->second) it->second = e->d_name;
  }
  closedir(dir);
  // The program's own spelling wins over whatever the scan chose: started from "disk1" beside
  // "DISK1", medium 1 is "disk1".
  folders[*number] = own;
  unsigned count = 0;
  while (folders.count(count + 1)) ++count;
  // With DISK1, DISK2 and DISK4 the count stops at 2: a program in DISK2 gets two media, one in
  // DISK4 gets no set.
  if (*number > count) return std::nullopt;

  DriveInfo info;
  info.letter = letter;
  info.media = Media::Removable;
  for (unsigned n = 1; n <= count; ++n)
    info.mediaList.push_back(Medium{(parent == "/" ? "" : parent) + "/" + folders[n], false, {}});
  info.mediumIn = *number - 1;
  info.hostRoot = info.mediaList[info.mediumIn].hostFolder;
  return info;
}

void ForgetMediaRequests() { gAskedDrive = 0; }

}  // namespace detail

using namespace detail;

// Zero for an unmapped or non-removable drive as well, so the functions below use it as their
// range check before they touch the drive.
size_t MediaCount(char letter) {
  const DriveState* d = FindDrive(letter);
  return d && d->info.media == Media::Removable ? d->info.mediaList.size() : 0;
}

size_t MediumInDrive(char letter) {
  const DriveState* d = FindDrive(letter);
  // Counted from 1, unlike mediumIn; 0 means there is no medium to name.
  return MediaCount(letter) ? d->info.mediumIn + 1 : 0;
}

std::string MediumName(char letter, size_t n) {
  if (n < 1 || n > MediaCount(letter)) return {};
  return LastComponent(FindDrive(letter)->info.mediaList[n - 1].hostFolder);
}

bool InsertMedium(char letter, size_t n) {
  if (n < 1 || n > MediaCount(letter)) return false;
  // A problem with the label file does not stop the change; the medium is in either way.
  PutMediumIn(*FindDrive(letter), n - 1);
  return true;
}

void MediaAsked(char letter) {
  // Keeps the drive's own letter, not the caller's spelling; an unmapped letter leaves the earlier
  // request standing.
  if (const DriveState* d = FindDrive(letter)) gAskedDrive = d->info.letter;
}

void DiskWanted(char letter, unsigned disk) {
  MediaAsked(letter);
  // A disk already in is left alone, because putting it in again would reset the current directory
  // and drop the listings.
  if (disk >= 1 && disk <= MediaCount(letter) && MediumInDrive(letter) != disk) InsertMedium(letter, disk);
}

bool AnyMediaChanger() {
  for (char c = 'A'; c <= 'Z'; ++c)
    if (MediaCount(c) > 1) return true;
  return false;
}

bool NextMedium(char& letter, size_t& n) {
  // The drive last asked for counts only if it has another medium to change to; otherwise the
  // first such drive from A to Z is taken.
  char target = gAskedDrive && MediaCount(gAskedDrive) > 1 ? gAskedDrive : 0;
  for (char c = 'A'; c <= 'Z' && !target; ++c)
    if (MediaCount(c) > 1) target = c;
  if (!target) return false;
  letter = target;
  // Steps to the next medium and wraps: of three, 1 gives 1 % 3 + 1 = 2, and 3 gives 3 % 3 + 1 =
  // 1.
  n = MediumInDrive(target) % MediaCount(target) + 1;
  return InsertMedium(target, n);
}

}  // namespace tvx::dos
