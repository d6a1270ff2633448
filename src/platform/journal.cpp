// The journal's recording side: the lines written before each change, the
// kept copies, the last line, and the closing lines of the drives written.

#include "platform/journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "base/content_hash.h"
#include "base/exit.h"
#include "platform/journal_files.h"
#include "platform/journal_hooks.h"

namespace tvx::journal {

namespace {

using dos::detail::Fd;

// What one drive (one medium) had done to it, for its closing line.
struct DriveChanges {
  char drive = 0;
  // Part of the key in ChangesOf: a drive whose host root differs, as after a change of medium,
  // gets an entry and a closing line of its own.
  std::string root;
  // Counted whether or not a journal is open, because FinishRun prints the closing lines in both
  // cases.
  uint32_t filesMade = 0, dirsMade = 0, filesChanged = 0, dirsChanged = 0, filesRemoved = 0, dirsRemoved = 0;
  // Lets BeforeRemoveDirectory recognise a folder made in this run and take back its count.
  std::set<std::string> madeDirs;                              // DOS paths
  std::vector<std::pair<std::string, std::string>> systemFiles;  // "CONFIG.SYS rewritten", its backup
};

// All the state of one run. Reset replaces it whole, which also closes the two descriptors and so
// gives up the lock on the journal.
struct Recorder {
  bool active = false;
  Fd fd;                     // the journal, locked for this run
  Fd kept;                   // the folder of kept copies
  std::string path;
  // The start line's offset also begins the name of each kept copy, so runs appended to one
  // journal do not share names.
  uint64_t runId = 0;        // where the run's first line begins in the file
  uint32_t seq = 0;
  std::string failure;       // why the journal stopped
  EndHow how = EndHow::kNone;
  int error = 0;
  uint32_t asked = 0, goneOn = 0;
  std::vector<DriveChanges> drives;
  // Full DOS paths set by NoteSystemFile and used up by the next commit, whichever file that puts
  // in place.
  std::string pendingSystemFile, pendingBackup;
};

Recorder& R() {
  static Recorder r;
  return r;
}

// ---- The last line of a run a signal ends ------------------------------------------
// Prepared whenever what it says changes; the handler only copies bytes,
// writes them and flushes them.

struct SignalLine {
  char text[192];
  size_t length = 0;
};
// One buffer is what the handler reads while the other is being filled, so a signal in the middle
// of an update still finds a complete line.
SignalLine g_signalLines[2];
volatile sig_atomic_t g_signalCurrent = 0;
// The handler's switch as well as its descriptor: -1 means that a signal writes no end line.
volatile sig_atomic_t g_signalFd = -1;

// Fills the buffer not in use and then switches the index to it. The text starts with a comma
// because EndFromSignal puts the head of the line before it.
void PrepareSignalLine() {
  const Recorder& r = R();
  const sig_atomic_t next = 1 - g_signalCurrent;
  SignalLine& s = g_signalLines[next];
  const int n = std::snprintf(s.text, sizeof s.text, ",\"problemsAsked\":%u,\"problemsGoneOn\":%u,\"result\":\"failure\"}\n",
                              r.asked, r.goneOn);
  s.length = n > 0 ? size_t(n) : 0;
  // Keeps the compiler from moving the switch ahead of the text and its length, which a handler on
  // this thread could otherwise see half written.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_signalCurrent = next;
}

// Formats without the C library's printf family, which a signal handler may not call. Digits come
// out last first and are then turned round: 130 is collected as 0, 3, 1. Negative values become 0,
// and no terminator is written.
size_t PutNumber(char* out, int value) {
  char digits[12];
  size_t n = 0;
  unsigned v = unsigned(value < 0 ? 0 : value);
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// ---- Helpers -------------------------------------------------------------------------

const dos::DriveInfo* InfoOf(char drive) { return dos::Drive(drive); }

// Counts media from 1, so mediumIn 0 is recorded as 1. The result 0 stands for an unknown drive or
// one without a media list.
uint32_t MediumOf(char drive) {
  const dos::DriveInfo* d = InfoOf(drive);
  return d && !d->mediaList.empty() ? uint32_t(d->mediumIn + 1) : 0;
}

std::string JoinRel(std::string_view dir, std::string_view name) {
  return dos::detail::JoinRel(std::string(dir), std::string(name));
}

// "C:\DIR\NAME", in code page 437.
std::string DosPathOf(const Place& at) {
  std::string out(1, at.drive);
  out += ":";
  // Without folders the name follows the root directly, as in C:\CONFIG.SYS.
  if (at.dosDirs)
    for (const std::string& d : *at.dosDirs) out += "\\" + d;
  out += "\\";
  out += at.dosName;
  return out;
}

// Finds or adds the entry for the drive with its present root. The reference points into a vector,
// so a later call that adds an entry can invalidate it; use it before calling again.
DriveChanges& ChangesOf(char drive) {
  Recorder& r = R();
  static const std::string kNone;
  const dos::DriveInfo* d = InfoOf(drive);
  const std::string& root = d ? d->hostRoot : kNone;
  for (DriveChanges& c : r.drives)
    if (c.drive == drive && c.root == root) return c;
  DriveChanges& c = r.drives.emplace_back();
  c.drive = drive;
  c.root = root;
  return c;
}

// Ends the run when the journal cannot be written, so that no change goes ahead unrecorded.
// Recording is switched off before the throw, so hooks called while the program unwinds return
// early, and the message waits in failure for FinishRun to print.
[[noreturn]] void Stop(int err) {
  Recorder& r = R();
  r.failure = "journal: cannot write " + r.path + ": " + ErrorText(err) + "; the installation was stopped";
  r.active = false;
  g_signalFd = -1;
  throw base::ExitProgram{255};
}

void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // An interrupted write has written nothing, so it is repeated; a short one goes on from
      // done.
      if (errno == EINTR) continue;
      Stop(errno);
    }
    done += size_t(n);
  }
}

// Writes the line and flushes it to the disk before the change it names.
void Append(const Line& line) {
  Recorder& r = R();
  WriteAll(r.fd.get(), FormatLine(line));
  // EINVAL means that the file cannot be synchronised at all, which is no reason to stop the run.
  // Any other error is.
  if (fdatasync(r.fd.get()) != 0 && errno != EINVAL) Stop(errno);
}

// Starts a line for a change that has not happened yet and uses up the next sequence number.
// Numbers begin at 1, which leaves 0 free to mean that nothing was recorded.
ChangeLine LineAt(Change change, const Place& at) {
  ChangeLine c;
  c.change = change;
  c.seq = ++R().seq;
  c.drive = at.drive;
  c.medium = MediumOf(at.drive);
  c.path = JoinRel(at.dir, at.name);
  c.dos = dos::HostText(DosPathOf(at));
  // Read now, because the change itself will move the folder's modification time.
  c.dirTime = ModificationTime(at.dirFd);
  return c;
}

// Keeps the entry's present content beside the journal: a second name for
// it when nothing will write it in place, else a copy. Sets the line's
// kept name, or the reason there is none.
void Keep(ChangeLine& c, int dirFd, const std::string& name, bool mayLink) {
  Recorder& r = R();
  std::string problem;
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::string kept = std::to_string(r.runId) + "-" + std::to_string(c.seq);
    if (attempt > 1) kept += "-" + std::to_string(attempt);
    struct stat st;
    if (fstatat(r.kept.get(), kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (LinkOrCopy(dirFd, name, r.kept.get(), kept, mayLink, problem)) {
      // The copy's name reaches the disk before the caller appends the line that refers to it.
      fsync(r.kept.get());
      c.kept = kept;
      return;
    }
    // Only a name already taken is worth another attempt. A failed link or copy ends the search,
    // and the change still goes ahead with the reason in its line.
    break;
  }
  c.keptProblem = problem.empty() ? "no free name" : problem;
}

std::string Plural(uint32_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// "3 files and 1 directory made"; empty when both are 0.
std::string Clause(uint32_t files, uint32_t dirs, const char* verb) {
  std::string out;
  if (files) out = Plural(files, "file", "files");
  if (files && dirs) out += " and ";
  if (dirs) out += Plural(dirs, "directory", "directories");
  return out.empty() ? out : out + " " + verb;
}

// A run that ends without SetEnd having been called still has kNone and is reported as fatal.
const char* HowName(EndHow how) {
  switch (how) {
    case EndHow::kNormal: return "normal";
    case EndHow::kQuit: return "quit";
    case EndHow::kScriptError: return "script-error";
    case EndHow::kOutOfKeys: return "out-of-keys";
    case EndHow::kPastEnd: return "past-end";
    case EndHow::kNone:
    case EndHow::kFatal: break;
  }
  return "fatal";
}

// Whether the file the Modify block noted is the one put in place now; the
// note is used up either way.
bool TakeSystemFile(const std::string& dosPath, std::string& backup) {
  Recorder& r = R();
  if (r.pendingSystemFile.empty()) return false;
  const bool same = r.pendingSystemFile == dosPath;
  if (same) backup = r.pendingBackup;
  r.pendingSystemFile.clear();
  r.pendingBackup.clear();
  return same;
}

// The path below the drive in the closing lines: "CONFIG.SYS", "DOS\CONFIG.SYS".
std::string Shown(const std::string& dosPath) { return dos::HostText(dosPath.size() > 3 ? dosPath.substr(3) : dosPath); }

std::string NameOf(const std::string& dosPath) {
  const size_t cut = dosPath.rfind('\\');
  return dos::HostText(cut == std::string::npos ? dosPath : dosPath.substr(cut + 1));
}

}  // namespace

// ---- The run ---------------------------------------------------------------------------

void Init() {
  Reset();
  const char* path = std::getenv("TARVENIX_JOURNAL");
  if (path && *path) Open(path);
}

// Builds everything in locals and fills the recorder only once the start line is on the disk. A
// failure on the way throws and leaves the recorder reset, so no hook writes to a half-opened
// journal.
void Open(const std::string& path) {
  Reset();
  Recorder& r = R();
  // A journal this run made and cannot go on with goes again.
  bool made = false;
  // Does not return: the checks below rely on the throw to stop. The file is removed only if this
  // call created it, so an existing journal stays.
  const auto fail = [&](const std::string& why) -> void {
    if (made) unlink(path.c_str());
    throw base::ConfigError("journal: cannot create " + path + ": " + why);
  };
  // Opened first without O_CREAT, then with O_EXCL, so that made is true only for a file this run
  // created itself.
  Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) {
    fd.Reset(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    made = fd.valid();
  }
  if (!fd.valid()) fail(ErrorText(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) fail(ErrorText(errno));
  if (!S_ISREG(st.st_mode)) fail("not a regular file");
  // The lock belongs to the open descriptor and lasts as long as the recorder holds it. LOCK_NB
  // makes a second run fail here instead of waiting.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fail("another installer is writing it");
  // A journal already there gets this run appended; anything else is left alone.
  if (st.st_size > 0) {
    // The start line must fit in the first 65536 bytes to be recognised.
    std::string first(1 << 16, '\0');
    const ssize_t got = pread(fd.get(), first.data(), first.size(), 0);
    first.resize(got > 0 ? size_t(got) : 0);
    // With no newline in the buffer, find gives npos and the minimum keeps the whole text.
    first.resize(std::min(first.find('\n'), first.size()));
    std::string problem;
    const std::optional<Line> line = ParseLine(first, problem);
    if (!line || !std::holds_alternative<StartLine>(*line)) fail("it holds something that is not a journal");
    if (std::get<StartLine>(*line).version != kJournalVersion) fail("it is a journal of another version");
    char last = '\n';
    if (pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
      // The last line of a run cut short by a crash: this run begins on a line of its own.
      if (::write(fd.get(), "\n", 1) != 1) fail(ErrorText(errno));
      // Keeps the size right for runId: in a 500-byte file cut short, the newline goes to offset
      // 500 and this run begins at 501.
      ++st.st_size;
    }
  }
  const std::string keptPath = path + ".d";
  // A folder left by earlier runs in the same journal is used again.
  if (mkdir(keptPath.c_str(), 0700) != 0 && errno != EEXIST) fail(keptPath + ": " + ErrorText(errno));
  Fd kept(::open(keptPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!kept.valid()) fail(keptPath + ": " + ErrorText(errno));

  StartLine s;
  s.tarvenix = TARVENIX_VERSION;
  s.program = dos::HostProgramPath();
  s.dosProgram = dos::HostText(dos::ProgramPath());
  s.pid = getpid();
  s.time = UtcNow();
  // Just the last component: for a journal at logs/run the folder is logs/run.d and the line says
  // run.d.
  s.kept = keptPath.substr(keptPath.find_last_of('/') + 1);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const dos::DriveInfo* d = dos::Drive(letter);
    if (!d) continue;
    DriveRoot root{letter, d->hostRoot, {}};
    if (!d->mediaList.empty())
      for (const dos::Medium& m : d->mediaList) root.media.push_back(m.hostFolder);
    s.drives.push_back(std::move(root));
  }
  const std::string text = FormatLine(s);
  if (::write(fd.get(), text.data(), text.size()) != ssize_t(text.size()) || fdatasync(fd.get()) != 0)
    fail(ErrorText(errno));
  r.path = path;
  // The size before the start line was appended, which is where that line begins.
  r.runId = uint64_t(st.st_size);
  r.fd = std::move(fd);
  r.kept = std::move(kept);
  r.active = true;
  PrepareSignalLine();
  // Set last, when the prepared text is ready, because from here on a signal may write the end
  // line.
  g_signalFd = r.fd.get();
}

bool Active() { return R().active; }

// The first reason given stands, except that running out of keys replaces whatever was set before.
// The first nonzero script error is likewise kept.
void SetEnd(EndHow how, int error) {
  Recorder& r = R();
  if (how == EndHow::kOutOfKeys || r.how == EndHow::kNone) r.how = how;
  if (how == EndHow::kScriptError && !r.error) r.error = error;
}

void CountProblem(bool goneOn) {
  Recorder& r = R();
  ++r.asked;
  if (goneOn) ++r.goneOn;
  // The prepared signal line contains both counts and would otherwise show the old ones.
  if (r.active) PrepareSignalLine();
}

// A path that FullPath cannot resolve leaves the note empty, which TakeSystemFile takes as no note
// at all.
void NoteSystemFile(std::string_view dosPath, std::string_view backupDosPath) {
  Recorder& r = R();
  const std::optional<std::string> full = dos::FullPath(dosPath);
  r.pendingSystemFile = full ? *full : std::string();
  const std::optional<std::string> backup = backupDosPath.empty() ? std::nullopt : dos::FullPath(backupDosPath);
  r.pendingBackup = backup ? *backup : std::string();
}

// Writes the end line if the journal is still open, then prints any journal failure and one
// closing line for each drive with something to report. The printing does not depend on a journal.
void FinishRun(int exitCode, Completion completion) {
  Recorder& r = R();
  if (r.active) {
    // Withdrawn before the end line is written, so that a signal arriving meanwhile cannot add a
    // second one.
    g_signalFd = -1;
    EndLine e;
    e.how = HowName(r.how);
    e.exitCode = exitCode;
    e.error = r.how == EndHow::kScriptError ? r.error : 0;
    e.problemsAsked = r.asked;
    e.problemsGoneOn = r.goneOn;
    e.completion = completion == Completion::kFinished     ? "finished"
                   : completion == Completion::kUnfinished ? "unfinished"
                                                           : "dontcare";
    // Going on past even one problem rules out success, however normally the run ended.
    e.success = r.how == EndHow::kNormal && r.goneOn == 0 && completion != Completion::kUnfinished;
    e.time = UtcNow();
    try {
      // Stop throws if this write fails. The run is ending anyway, so the exception is dropped
      // here and the text it left in failure is printed below.
      Append(e);
    } catch (const base::ExitProgram&) {
    }
    r.active = false;
  }
  if (!r.failure.empty()) std::fprintf(stderr, "tarvenix: %s\n", r.failure.c_str());
  for (const DriveChanges& c : r.drives) {
    std::vector<std::string> parts;
    for (const std::string& p : {Clause(c.filesMade, c.dirsMade, "made"), Clause(c.filesChanged, c.dirsChanged, "changed"),
                                 Clause(c.filesRemoved, c.dirsRemoved, "removed")})
      if (!p.empty()) parts.push_back(p);
    for (const auto& [what, backup] : c.systemFiles)
      parts.push_back(backup.empty() ? what : what + " (backup " + backup + ")");
    if (parts.empty()) continue;
    std::string line = "tarvenix: " + std::string(1, c.drive) + ": is " + c.root + " \u2014 ";
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

// Runs inside a signal handler, so it allocates nothing, takes no lock and formats nothing with
// the C library. It joins the fixed head, two numbers and the prepared tail into one line.
void EndFromSignal(int sig) {
  const int fd = g_signalFd;
  if (fd < 0) return;
  // A second signal finds -1 and returns, which keeps the end line single.
  g_signalFd = -1;
  static constexpr char kHead[] = "{\"kind\":\"end\",\"how\":\"signal\",\"exitCode\":";
  static constexpr char kSignal[] = ",\"signal\":";
  // The 24 bytes hold the two numbers, each of at most ten digits.
  char text[sizeof kHead + sizeof kSignal + 24 + sizeof SignalLine::text];
  size_t n = 0;
  std::memcpy(text, kHead, sizeof kHead - 1);
  n += sizeof kHead - 1;
  // The shell's convention for a process ended by a signal: SIGINT, 2, gives 130 and SIGTERM, 15,
  // gives 143.
  n += PutNumber(text + n, 128 + sig);
  std::memcpy(text + n, kSignal, sizeof kSignal - 1);
  n += sizeof kSignal - 1;
  n += PutNumber(text + n, sig);
  const SignalLine& tail = g_signalLines[g_signalCurrent];
  std::memcpy(text + n, tail.text, tail.length);
  n += tail.length;
  ssize_t ignored = ::write(fd, text, n);
  (void)ignored;
  fdatasync(fd);
}

void Reset() {
  // Cleared first, since replacing the recorder closes the descriptor that the handler would write
  // to.
  g_signalFd = -1;
  R() = Recorder{};
}

// ---- The changes ------------------------------------------------------------------------

void BeforeMakeDirectory(const Place& at) {
  DriveChanges& c = ChangesOf(at.drive);
  ++c.dirsMade;
  c.madeDirs.insert(DosPathOf(at));
  if (!Active()) return;
  Append(LineAt(Change::kMakeDirectory, at));
}

void BeforeRemoveDirectory(const Place& at, const struct stat& st) {
  DriveChanges& c = ChangesOf(at.drive);
  // A folder this run made and removes again (a test of the drive) is no change.
  if (c.madeDirs.erase(DosPathOf(at))) --c.dirsMade;
  else ++c.dirsRemoved;
  if (!Active()) return;
  ChangeLine line = LineAt(Change::kRemoveDirectory, at);
  line.before = StateOf(at.dirFd, std::string(at.name), st);
  Append(line);
}

void BeforeDelete(const Place& at) {
  // Counted before the check for a journal, as in the other hooks that count.
  ++ChangesOf(at.drive).filesRemoved;
  if (!Active()) return;
  ChangeLine line = LineAt(Change::kDelete, at);
  // A delete takes away only the name, so a second link is enough to keep the content. It must
  // exist before the line is appended, because the line carries its name.
  Keep(line, at.dirFd, std::string(at.name), true);
  Append(line);
}

void BeforeRename(const Place& from, const Place& to) {
  struct stat st;
  // The link itself is examined, not what it points to. An entry that cannot be examined is
  // counted as a file.
  const bool dir = fstatat(from.dirFd, std::string(from.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  ++(dir ? ChangesOf(from.drive).dirsChanged : ChangesOf(from.drive).filesChanged);
  if (!Active()) return;
  ChangeLine line = LineAt(Change::kRename, from);
  line.to = JoinRel(to.dir, to.name);
  line.toDos = dos::HostText(DosPathOf(to));
  line.toDirTime = ModificationTime(to.dirFd);
  Append(line);
}

void BeforeSetAttributes(const Place& at, int fd, const struct stat& st, uint8_t attr) {
  (void)fd;
  ++(S_ISDIR(st.st_mode) ? ChangesOf(at.drive).dirsChanged : ChangesOf(at.drive).filesChanged);
  if (!Active()) return;
  ChangeLine line = LineAt(Change::kAttributes, at);
  line.dirTime.reset();   // the folder does not change
  line.attributes = attr;
  line.before = StateOf(at.dirFd, std::string(at.name), st);
  Append(line);
}

// Returns the number that the open file carries as journalSeq, which ties its later write and
// close lines to this one; 0 makes those hooks do nothing.
uint32_t BeforeCreate(const Place& at) {
  ++ChangesOf(at.drive).filesMade;
  if (!Active()) return 0;
  ChangeLine line = LineAt(Change::kCreate, at);
  // The content of a file just made: length 0 and the hash of no bytes.
  line.after = Content{0, base::ContentHash().Value()};
  Append(line);
  return line.seq;
}

uint32_t BeforeOpenForWriting(const Place& at) {
  ++ChangesOf(at.drive).filesChanged;
  if (!Active()) return 0;
  ChangeLine line = LineAt(Change::kModify, at);
  // Writing in place changes the file and not its folder, so no folder time is recorded.
  line.dirTime.reset();
  // Written in place: a second name would change with it.
  Keep(line, at.dirFd, std::string(at.name), false);
  Append(line);
  return line.seq;
}

// Records only the first write of an open file. Its line is on the disk before the content
// changes, so a run that dies later still shows that the file was touched.
void BeforeWrite(dos::detail::OpenFile& f) {
  if (!f.journalSeq || f.journalWrote || !Active()) return;
  f.journalWrote = true;
  ChangeLine line;
  line.change = Change::kWrite;
  line.seq = ++R().seq;
  line.of = f.journalSeq;
  Append(line);
}

// Records the content a written file ends with. It reads through f.fd, so it has to be called
// while that descriptor is still open.
void BeforeClose(dos::detail::OpenFile& f) {
  if (!f.journalSeq || !f.journalWrote || !Active()) return;
  ChangeLine line;
  line.change = Change::kClosed;
  line.seq = ++R().seq;
  line.of = f.journalSeq;
  line.after = ContentOfFile(f.fd.get());
  if (!line.after) return;   // unknown: the undo takes any content for it
  Append(line);
}

// Copies the place into strings of its own, with the medium that is in now, because the commit may
// come long after the Place is gone.
Target TargetOf(const Place& at) {
  return Target{at.drive, MediumOf(at.drive), JoinRel(at.dir, at.name), DosPathOf(at), std::nullopt, false, false};
}

// Acts once per target, although a replacement may name a temporary file again at its commit. The
// folder's time is taken here, before the temporary file changes it, and BeforeCommit uses it
// again.
void BeforeTemporary(Target& t, int dirFd) {
  if (t.temporaryNoted) return;
  t.temporaryNoted = true;
  t.dirTime = ModificationTime(dirFd);
  if (!Active()) return;
  ChangeLine line;
  line.change = Change::kTemporary;
  line.seq = ++R().seq;
  line.drive = t.drive;
  line.medium = t.medium;
  const size_t slash = t.path.rfind('/');
  // The line names the folder alone: DOS/CONFIG.SYS gives DOS, and a name in the root gives an
  // empty path.
  line.path = slash == std::string::npos ? std::string() : t.path.substr(0, slash);
  line.dirTime = t.dirTime;
  Append(line);
}

// Called just before the file takes its name. It can run twice for one target: first as a create,
// then as a replace if the name was taken in between; each call appends a line.
uint32_t BeforeCommit(Target& t, int dirFd, bool existed, int newFd) {
  std::string backup;
  const bool systemFile = TakeSystemFile(t.dos, backup);
  if (!t.counted) {
    // Someone else's file that took the name meanwhile is replaced too; the
    // closing lines count the file once.
    t.counted = true;
    DriveChanges& c = ChangesOf(t.drive);
    if (systemFile) {
      c.systemFiles.emplace_back(Shown(t.dos) + (existed ? " rewritten" : " written"),
                                 backup.empty() ? std::string() : NameOf(backup));
    } else {
      ++(existed ? c.filesChanged : c.filesMade);
    }
  }
  if (!Active()) return 0;
  ChangeLine line;
  line.change = existed ? Change::kReplace : Change::kCreate;
  line.seq = ++R().seq;
  line.drive = t.drive;
  line.medium = t.medium;
  line.path = t.path;
  line.dos = dos::HostText(t.dos);
  // Without a temporary file nothing has touched the folder yet, so its present time is still the
  // right one.
  line.dirTime = t.temporaryNoted ? t.dirTime : ModificationTime(dirFd);
  // The old file is replaced by a rename and not written, so a link may keep it. For a path
  // without a slash, rfind gives npos and adding 1 wraps to 0, which takes the whole path.
  if (existed) Keep(line, dirFd, t.path.substr(t.path.rfind('/') + 1), true);
  line.after = ContentOfFile(newFd);
  line.systemFile = systemFile;
  line.backup = dos::HostText(backup);
  Append(line);
  return line.seq;
}

// One line covers the scratch folder and the file in it, and neither enters the closing counts.
void BeforeScratch(const Place& at, std::string_view fileName) {
  if (!Active()) return;
  ChangeLine line = LineAt(Change::kScratch, at);
  line.name = std::string(fileName);
  Append(line);
}

void BeforeProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
  if (!Active()) return;
  ChangeLine line;
  line.change = Change::kProgram;
  line.seq = ++R().seq;
  line.program = program;
  line.args = args;
  line.directory = directory;
  Append(line);
}

}  // namespace tvx::journal
