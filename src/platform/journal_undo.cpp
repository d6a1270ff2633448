/*
 * Reverts what earlier program runs changed on their drives, working from the journal those runs
 * wrote. Undo locks the journal, reads it to the end and has Read check the whole text before
 * anything on a drive is touched. It then hands the runs, newest first, to an Undoer each, which
 * walks the run's changes backwards, compares every entry with what the run left there, and either
 * restores it or reports why not. Each change found undone gets a line appended to the same
 * journal, so an incomplete undo can be repeated. The kept copies are deleted only once nothing
 * remains undone.
 */
#include "platform/journal_undo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <variant>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/journal_files.h"
#include "platform/journal_format.h"

namespace tvx::journal {

namespace {

using dos::detail::Fd;


// A path below a root as the journal writes it: names without "." or "..".
bool BelowRoot(const std::string& path, bool mayBeRoot) {
  // An empty path is the root itself, which only some callers may name. Otherwise each piece
  // between slashes is tested: "LUMEN/LUMEN.EXE" passes with two names, while "/etc", "A//B" and
  // "A/" fail because one piece is empty.
  if (path.empty()) return mayBeRoot;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// "LUMEN/LUMEN.EXE" gives "LUMEN"; "CONFIG.SYS" has no slash and gives the empty string, which
// stands for the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string NameIn(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct Run {
  uint64_t id = 0;                   // where its start line begins in the file
  StartLine start;
  std::vector<ChangeLine> changes;   // in the order written
  std::set<uint32_t> undone;         // changes an earlier undo has undone
};

// The journal read and checked as a whole; nothing is changed before this.
struct Reading {
  std::vector<Run> runs;             // those after the last complete undo
  std::string problem;               // why the file cannot be undone
  bool anyChange = false;
};

// Sorts the lines into runs: a start line opens a run, and the change lines after it belong to
// that run. The first bad line ends the reading with `problem` set and `runs` left empty, so a
// damaged journal is refused as a whole and not half undone.
Reading Read(const std::string& text, const std::string& path) {
  Reading r;
  std::vector<Run> runs;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    const bool cut = end == std::string::npos;
    if (cut) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    // Taken before start moves on, since undone lines name a run by this offset. The journal is
    // only appended to, so the offset of a start line stays the same.
    const uint64_t offset = start;
    start = end + 1;
    ++lineNumber;
    if (line.empty()) continue;
    std::string why;
    std::optional<Line> parsed = ParseLine(line, why);
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (!parsed) {
      // A run killed in the middle of its last line: that change never began.
      if (cut && !runs.empty()) break;
      r.problem = lineNumber == 1 ? path + ": not a journal of tarvenix (" + why + ")" : where + "not a journal line (" + why + ")";
      return r;
    }
    if (auto* s = std::get_if<StartLine>(&*parsed)) {
      if (s->version != kJournalVersion) {
        r.problem = where + "a journal of version " + std::to_string(s->version) + "; this program undoes version " +
                    std::to_string(kJournalVersion);
        return r;
      }
      runs.push_back(Run{offset, std::move(*s), {}, {}});
      continue;
    }
    if (runs.empty()) {
      r.problem = path + ": not a journal of tarvenix (it does not begin with a start line)";
      return r;
    }
    if (auto* u = std::get_if<UndoLine>(&*parsed)) {
      // Everything before a complete undo is undone.
      if (u->complete) runs.clear();
      continue;
    }
    // Matched by run and number together, because numbers begin at 1 again in each run. A mark for
    // a run already dropped by a complete undo matches nothing.
    if (auto* u = std::get_if<UndoneLine>(&*parsed)) {
      for (Run& run : runs)
        if (run.id == u->run) run.undone.insert(u->seq);
      continue;
    }
    if (auto* c = std::get_if<ChangeLine>(&*parsed)) {
      Run& run = runs.back();
      if (c->drive) {
        // The medium must be one the drive lists: with two media 0, 1 and 2 pass and 3 is refused.
        // RootPath indexes the media with medium - 1 and relies on this check.
        bool known = false;
        for (const DriveRoot& d : run.start.drives)
          if (d.drive == c->drive) known = known || c->medium <= d.media.size();
        const bool mayBeRoot = c->change == Change::kTemporary;
        if (!known || !BelowRoot(c->path, mayBeRoot) || (c->change == Change::kRename && !BelowRoot(c->to, false))) {
          r.problem = where + "a change outside the drives of its run";
          return r;
        }
      }
      // These names are later used directly inside an open folder, where a slash would lead to
      // some other folder.
      if (c->kept.find('/') != std::string::npos || c->kept == "." || c->kept == ".." ||
          c->name.find('/') != std::string::npos) {
        r.problem = where + "a name that is not one";
        return r;
      }
      run.changes.push_back(std::move(*c));
    }
  }
  // Any change without an undone mark counts, a started program included, so a run that only
  // started programs still gets its note printed.
  for (const Run& run : runs)
    for (const ChangeLine& c : run.changes) r.anyChange = r.anyChange || !run.undone.count(c.seq);
  r.runs = std::move(runs);
  return r;
}

// One run's drives opened: each root once, by the folder the journal names.
struct Root {
  Fd fd;
  std::string host, canon;
};

// Undoes a single run; Undo makes a new one for each. The two descriptors are borrowed and must
// stay open as long as it lives. keptFd may be -1 when the folder of kept copies is missing:
// changes that need a copy are then reported as not undone, and the others still go through.
class Undoer {
 public:
  Undoer(int journalFd, int keptFd, const std::string& keptPath, std::FILE* out, std::FILE* err)
      : journalFd_(journalFd), keptFd_(keptFd), keptPath_(keptPath), out_(out), err_(err) {}

  void UndoRun(const Run& run) {
    run_ = &run;
    // What the run's later lines say of the files it made.
    after_.clear();
    for (const ChangeLine& c : run.changes) {
      if (c.change == Change::kCreate || c.change == Change::kReplace || c.change == Change::kModify)
        after_[c.seq] = c.change == Change::kModify ? std::nullopt : c.after;
      else if (c.change == Change::kWrite) after_[c.of] = std::nullopt;
      else if (c.change == Change::kClosed) after_[c.of] = c.after;
    }
    // Backwards, because later changes rest on earlier ones: a file made in a new folder has to go
    // before the folder can be removed, and a removed folder has to be back before the files
    // deleted from it earlier. Folder times come out right too, as the oldest one is put back
    // last.
    for (auto it = run.changes.rbegin(); it != run.changes.rend(); ++it) {
      const ChangeLine& c = *it;
      if (c.change == Change::kProgram) {
        Note(c);
        continue;
      }
      // Write and closed lines are read with the line of their file.
      if (!c.drive || run.undone.count(c.seq)) continue;
      if (UndoChange(c)) Mark(c);
    }
    RemoveTemporaries(run);
  }

  uint32_t undone = 0, notUndone = 0;

 private:
  int journalFd_;
  int keptFd_;
  std::string keptPath_;
  std::FILE* out_;
  std::FILE* err_;
  const Run* run_ = nullptr;
  // By the number of the line that made or opened the file; nullopt means its final content is not
  // known.
  std::map<uint32_t, std::optional<Content>> after_;
  std::map<std::string, std::unique_ptr<Root>> roots_;
  std::set<std::pair<std::string, std::string>> folders_;   // root, folder: where temporaries may lie

  std::string RootPath(const ChangeLine& c) const {
    for (const DriveRoot& d : run_->start.drives)
      if (d.drive == c.drive) return c.medium ? d.media[c.medium - 1] : d.root;
    return {};
  }

  // Opens a root on first use. A failed open is remembered as well, so every change on that drive
  // gets nullptr without another try.
  Root* RootOf(const ChangeLine& c) {
    const std::string host = RootPath(c);
    auto& slot = roots_[host];
    if (!slot) {
      slot = std::make_unique<Root>();
      slot->host = host;
      slot->fd.Reset(::open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      slot->canon = dos::detail::CanonicalPath(host);
    }
    return slot->fd.valid() ? slot.get() : nullptr;
  }

  // The folder holding the path's last name, opened below the root.
  Fd Folder(Root& root, const std::string& folder) {
    // Opened for reading and not with O_PATH as the root is, since futimens and reading the
    // entries need a real descriptor.
    return Fd(dos::detail::OpenBeneath(root.fd.get(), root.canon, folder, O_RDONLY | O_DIRECTORY));
  }

  std::string Shown(const ChangeLine& c, const std::string& path, const std::string& dos) const {
    const std::string host = RootPath(c) + "/" + path;
    return dos.empty() ? host : dos + " (" + host + ")";
  }

  void Did(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    ++undone;
  }
  // Returns false so that UndoChange can return it directly, which leaves the change without a
  // mark.
  bool NotDone(const std::string& what, const std::string& why) {
    std::fprintf(err_, "not undone: %s: %s\n", what.c_str(), why.c_str());
    ++notUndone;
    return false;
  }

  // The change is as before the run now: a later undo passes it by. Flushed
  // with the undo's last line.
  void Mark(const ChangeLine& c) {
    // Entries alone cannot always show that a change is undone. If change 1 deleted a file and
    // change 2 created another under its name, the old file is there after the undo; without the
    // mark on change 2, a second undo would take it for a created file that was altered since.
    const std::string line = FormatLine(UndoneLine{run_->id, c.seq});
    ssize_t ignored = ::write(journalFd_, line.data(), line.size());
    (void)ignored;
  }

  void Note(const ChangeLine& c) {
    std::string words;
    for (const std::string& a : c.args) words += (words.empty() ? "" : " ") + a;
    std::fprintf(out_, "note: the installation ran a program (%s, in %s); what it changed is not known and not undone\n",
                 words.c_str(), c.directory.c_str());
  }

  static void PutTime(int fd, const std::optional<Time>& t) {
    if (!t || fd < 0) return;
    // The first element is the access time, left as it is; only the modification time is set. A
    // failure is ignored, as the change itself is undone by then.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(t->sec), long(t->nsec)}};
    futimens(fd, times);
  }

  // The kept copy of a change, or the reason it cannot be used.
  bool KeptCopy(const ChangeLine& c, std::string& why) const {
    if (c.kept.empty()) {
      why = "no copy of the old file was kept" + (c.keptProblem.empty() ? std::string() : " (" + c.keptProblem + ")");
      return false;
    }
    struct stat st;
    if (keptFd_ < 0 || fstatat(keptFd_, c.kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      why = "its kept copy " + keptPath_ + "/" + c.kept + " is missing";
      return false;
    }
    return true;
  }

  // Whether the entry holds the kept copy already (the same file, or the same content).
  bool HoldsKept(int dirFd, const std::string& name, const std::string& kept) const {
    // The kept copy may be a hard link to the old file, so the same device and inode settle it
    // without reading. Otherwise the sizes are compared first, and the contents are hashed only
    // when those agree.
    struct stat a, b;
    if (fstatat(dirFd, name.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstatat(keptFd_, kept.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size) return false;
    const std::optional<Content> x = ContentOfEntry(dirFd, name), y = ContentOfEntry(keptFd_, kept);
    return x && y && *x == *y;
  }

  // Whether the file the change made holds what the run left in it: the
  // content its line (or the line of its close) names; any file when the
  // run was stopped while writing it.
  bool AsTheRunLeftIt(const ChangeLine& c, int dir, const std::string& name, const struct stat& st) const {
    if (!S_ISREG(st.st_mode)) return false;
    // The map goes before the line's own `after`, because a later write may have made that out of
    // date.
    const auto known = after_.find(c.seq);
    const std::optional<Content> expected = known != after_.end() ? known->second : c.after;
    if (!expected) return true;
    const std::optional<Content> now = ContentOfEntry(dir, name);
    return now && *now == *expected;
  }

  // Puts the kept copy in under the name, in place of what is there when
  // `replacing`; the name changes in one step.
  bool PutBack(int dirFd, const std::string& name, const std::string& kept, bool replacing, std::string& why) {
    // The copy is completed under a temporary name first, so a failure never leaves half a file
    // under the real one. Callers must have ruled out with HoldsKept that the name is already a
    // link to the kept copy: renaming one link over another of the same file does nothing, and the
    // temporary name would stay.
    const std::string temp = dos::detail::NewTemporaryName();
    if (!LinkOrCopy(keptFd_, kept, dirFd, temp, true, why)) return false;
    const int rc = replacing ? renameat(dirFd, temp.c_str(), dirFd, name.c_str())
                             : renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
      // The text is made before unlinkat, which may overwrite errno.
      why = ErrorText(errno);
      unlinkat(dirFd, temp.c_str(), 0);
      return false;
    }
    return true;
  }

  // Undoes one change; true when it is undone now (or was not made).
  bool UndoChange(const ChangeLine& c) {
    const std::string shown = Shown(c, c.path, c.dos);
    Root* root = RootOf(c);
    if (!root) return NotDone(shown, "the drive's folder " + RootPath(c) + " is not there");
    // A temporary line names the folder itself; the other lines name an entry in it.
    const std::string folderPath = c.change == Change::kTemporary ? c.path : FolderOf(c.path);
    const std::string name = NameIn(c.path);
    folders_.emplace(root->host, folderPath);
    Fd folder = Folder(*root, folderPath);
    if (!folder.valid()) {
      // Nothing of a change in a folder that is gone is left to undo, but
      // what it destroyed cannot come back there.
      if (c.change == Change::kReplace || c.change == Change::kDelete || c.change == Change::kModify ||
          c.change == Change::kRemoveDirectory || c.change == Change::kRename)
        return NotDone(shown, "its folder is not there");
      return true;
    }
    const int dir = folder.get();
    struct stat st;
    const bool present = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    std::string why;
    // A case that breaks ends with the folder's old time put back and the change marked, even if
    // there was nothing to do. Since a line is written before its change, a killed run may have
    // left the entry untouched, so the cases check for that state. Only Did adds to the count that
    // is reported.
    switch (c.change) {
      case Change::kMakeDirectory:
        if (present) {
          if (!S_ISDIR(st.st_mode)) return NotDone(shown, "it is no longer a directory");
          if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0)
            return NotDone(shown, errno == ENOTEMPTY || errno == EEXIST ? "the directory is not empty" : ErrorText(errno));
          Did("removed the directory " + shown);
        }
        break;
      case Change::kRemoveDirectory:
        if (present) {
          if (!S_ISDIR(st.st_mode)) return NotDone(shown, "another file has its name now");
          break;
        }
        // The umask may take bits from the mode given here, so fchmod sets it again below. That
        // comes after fchown, which can clear the set-ID bits.
        if (mkdirat(dir, name.c_str(), mode_t(c.before->mode)) != 0) return NotDone(shown, ErrorText(errno));
        {
          Fd made(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
          if (made.valid()) {
            if (fchown(made.get(), c.before->uid, c.before->gid) != 0) {
              // Not ours to give.
            }
            fchmod(made.get(), mode_t(c.before->mode));
            PutStoredValue(dir, name, c.before->attrValue);
            PutTime(made.get(), c.before->mtime);
          }
        }
        Did("put back the directory " + shown);
        break;
      case Change::kCreate: {
        if (!present) break;
        if (!AsTheRunLeftIt(c, dir, name, st)) return NotDone(shown, "it was changed after the installation");
        if (unlinkat(dir, name.c_str(), 0) != 0) return NotDone(shown, ErrorText(errno));
        Did("removed " + shown);
        break;
      }
      case Change::kReplace:
      case Change::kModify: {
        if (!KeptCopy(c, why)) return NotDone(shown, why);
        // Asked before the content check: a run stopped just before its change left the old file
        // in place, and that is not an alteration made later.
        if (present && HoldsKept(dir, name, c.kept)) break;   // as it was before
        if (!present) return NotDone(shown, "it was removed after the installation");
        if (!AsTheRunLeftIt(c, dir, name, st)) return NotDone(shown, "it was changed after the installation");
        if (!PutBack(dir, name, c.kept, true, why)) return NotDone(shown, why);
        Did("put back the old " + shown);
        break;
      }
      case Change::kDelete:
        if (!KeptCopy(c, why)) return NotDone(shown, why);
        if (present) {
          if (HoldsKept(dir, name, c.kept)) break;
          return NotDone(shown, "another file has its name now");
        }
        // Not replacing, so a file that has appeared under the name since the check makes this
        // fail and is not overwritten.
        if (!PutBack(dir, name, c.kept, false, why)) return NotDone(shown, why);
        Did("put back " + shown);
        break;
      case Change::kRename: {
        const std::string toShown = Shown(c, c.to, c.toDos);
        Fd toFolder = Folder(*root, FolderOf(c.to));
        const std::string toName = NameIn(c.to);
        struct stat tst;
        const bool toPresent = toFolder.valid() && fstatat(toFolder.get(), toName.c_str(), &tst, AT_SYMLINK_NOFOLLOW) == 0;
        // With only the old name there, nothing is left to do; with only the new one, it is
        // renamed back. Both or neither means something else happened to the files, and they are
        // left alone.
        if (present && !toPresent) break;   // not renamed, or renamed back
        if (present || !toPresent) return NotDone(toShown, "it is not where the installation renamed it, or its old name is taken");
        if (renameat2(toFolder.get(), toName.c_str(), dir, name.c_str(), RENAME_NOREPLACE) != 0)
          return NotDone(toShown, ErrorText(errno));
        PutTime(toFolder.get(), c.toDirTime);
        Did("renamed " + toShown + " back to " + c.dos);
        break;
      }
      case Change::kAttributes: {
        if (!present) return NotDone(shown, "it was removed after the installation");
        // fchmodat below follows links and would change the mode of the link's target.
        if (S_ISLNK(st.st_mode)) return NotDone(shown, "it is a link");
        const std::optional<std::string> stored = StoredValue(dir, name);
        const EntryState& before = *c.before;
        if ((st.st_mode & 07777) == before.mode && stored == before.attrValue) break;   // as it was
        const uint8_t now = dos::detail::AttributesOf(
            st, stored ? dos::detail::ParseStoredAttributes(stored->data(), ssize_t(stored->size())) : std::nullopt);
        const bool isDir = S_ISDIR(st.st_mode);
        // For example, 0x21 given to a directory is expected to read back as 0x31, and to a file
        // as 0x21. When no stored value exists now or existed before, only bit 0x01 of the two is
        // compared.
        const uint8_t given = uint8_t(c.attributes & 0x27);
        const uint8_t expected = uint8_t(isDir ? 0x10 | given : given);
        // A file system without extended attributes keeps only read-only.
        const uint8_t mask = stored || before.attrValue ? 0x37 : 0x01;
        if ((now & mask) != (expected & mask)) return NotDone(shown, "its attributes were changed after the installation");
        if (!isDir && fchmodat(dir, name.c_str(), mode_t(before.mode), 0) != 0) return NotDone(shown, ErrorText(errno));
        PutStoredValue(dir, name, before.attrValue);
        Did("put back the attributes of " + shown);
        return true;   // the folder is as it was
      }
      case Change::kScratch: {
        if (!present) break;
        Fd scratch(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!scratch.valid()) return NotDone(shown, ErrorText(errno));
        // A missing lock file does not stop the removal. When the lock is obtained, it stays held
        // until the end of this case, while the folder is taken apart.
        Fd lock(openat(scratch.get(), ".tvx-lock", O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Held by a running installer: it is that one's, never this run's.
        if (lock.valid() && flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return true;
        unlinkat(scratch.get(), c.name.c_str(), 0);
        unlinkat(scratch.get(), ".tvx-lock", 0);
        // Failures of the two removals above show up here, since the folder is then not empty.
        if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return NotDone(shown, "the swap folder is not empty");
        Did("removed the swap folder " + shown);
        break;
      }
      case Change::kTemporary:
        RemoveTemporariesIn(dir, run_->start.pid);
        break;
      case Change::kWrite:
      case Change::kClosed:
      case Change::kProgram:
        return true;
    }
    PutTime(dir, c.dirTime);
    return true;
  }

  // The temporary files a killed run left in a folder: ".tvx-PID-N" of its
  // process, once no process holds them.
  void RemoveTemporariesIn(int dirFd, int64_t pid) {
    // The dash at the end matters: for process 4242 the prefix ".tvx-4242-" does not match files
    // of process 42421.
    const std::string prefix = ".tvx-" + std::to_string(pid) + "-";
    // closedir closes the descriptor it was given, so it gets a duplicate and the caller keeps its
    // own. Both share one reading position, so dirFd should be freshly opened, as it is by both
    // callers.
    Fd copy(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    DIR* d = copy.valid() ? fdopendir(copy.Release()) : nullptr;
    if (!d) return;
    // Names are collected first, so that the folder does not change while it is being read.
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
      if (std::string_view(e->d_name).substr(0, prefix.size()) == prefix) names.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& n : names) dos::detail::RemoveLeftOverTemporary(dirFd, n);
  }

  void RemoveTemporaries(const Run& run) {
    for (const auto& [host, folderPath] : folders_) {
      auto it = roots_.find(host);
      if (it == roots_.end() || !it->second->fd.valid()) continue;
      Fd folder = Folder(*it->second, folderPath);
      if (!folder.valid()) continue;
      const std::optional<Time> before = ModificationTime(folder.get());
      RemoveTemporariesIn(folder.get(), run.start.pid);
      // Removing what the run left is no change of the folder.
      PutTime(folder.get(), before);
    }
    folders_.clear();
  }
};

}  // namespace

// Returns 0 when everything is undone or there was nothing to undo, and 1 when the journal cannot
// be used or some change could not be undone.
int Undo(const std::string& path, const std::string& program, std::FILE* out, std::FILE* err) {
  const auto problem = [&](const std::string& text) {
    std::fprintf(err, "%s: undo: %s\n", program.c_str(), text.c_str());
    return 1;
  };
  // Opened for appending: the undone lines go to the end wherever the reading stopped.
  Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (!fd.valid()) return problem("cannot open " + path + ": " + ErrorText(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return problem(path + ": not a journal of tarvenix (not a file)");
  // Taken before reading and held until fd closes on return, so no other holder of the lock adds
  // lines while the undo works from the text it read.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return problem(path + " is being written by an installer that is still running");
  std::string text;
  {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return problem("cannot read " + path + ": " + ErrorText(errno));
      if (got == 0) break;
      text.append(buffer.data(), size_t(got));
    }
  }
  if (text.empty()) return problem(path + ": not a journal of tarvenix (it is empty)");
  const Reading reading = Read(text, path);
  if (!reading.problem.empty()) return problem(reading.problem);
  if (!reading.anyChange) {
    std::fprintf(out, "nothing to undo in %s\n", path.c_str());
    return 0;
  }

  // The kept copies lie beside the journal, in the folder its runs name.
  const std::string folder = path.find('/') == std::string::npos ? std::string(".") : path.substr(0, path.rfind('/'));
  std::map<std::string, Fd> keptFolders;
  uint32_t undone = 0, notUndone = 0;
  for (auto run = reading.runs.rbegin(); run != reading.runs.rend(); ++run) {
    const std::string keptPath = (folder.empty() ? std::string("/") : folder + "/") + run->start.kept;
    // Runs naming the same folder share one descriptor, which stays open for the clean-up below.
    Fd& kept = keptFolders[keptPath];
    if (!kept.valid()) kept.Reset(::open(keptPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Undoer undoer(fd.get(), kept.get(), keptPath, out, err);
    undoer.UndoRun(*run);
    undone += undoer.undone;
    notUndone += undoer.notUndone;
  }

  // Undone completely, the runs' kept copies have served: the files put
  // back are again the only names of their content.
  if (notUndone == 0) {
    for (const Run& run : reading.runs) {
      Fd& kept = keptFolders[(folder.empty() ? std::string("/") : folder + "/") + run.start.kept];
      if (!kept.valid()) continue;
      // This includes copies of changes that an earlier, incomplete undo had marked, as that undo
      // left all copies in place.
      for (const ChangeLine& c : run.changes)
        if (!c.kept.empty()) unlinkat(kept.get(), c.kept.c_str(), 0);
    }
    // rmdir removes only an empty folder, so one that holds anything else stays.
    for (const auto& [keptPath, kept] : keptFolders) rmdir(keptPath.c_str());
  }

  UndoLine marker;
  marker.time = UtcNow();
  // A complete marker makes the next Read drop all runs before it; an incomplete one leaves the
  // marks of the single changes to decide.
  marker.complete = notUndone == 0;
  marker.undone = undone;
  marker.notUndone = notUndone;
  const std::string line = FormatLine(marker);
  // fdatasync also brings the undone lines written before this one to the disk.
  if (::write(fd.get(), line.data(), line.size()) != ssize_t(line.size()) || fdatasync(fd.get()) != 0)
    problem("cannot write to " + path + ": " + ErrorText(errno));
  if (notUndone == 0) std::fprintf(out, "undone: %u %s; nothing is left to undo\n", undone, undone == 1 ? "change" : "changes");
  else std::fprintf(out, "undone: %u %s; not undone: %u (see above)\n", undone, undone == 1 ? "change" : "changes", notUndone);
  return notUndone == 0 ? 0 : 1;
}

}  // namespace tvx::journal
