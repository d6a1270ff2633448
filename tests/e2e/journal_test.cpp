// The install journal and its undo end to end: the demo installed with a
// journal and undone, every drive byte for byte as before (content, mode,
// modification times of files and folders, extended attributes), twice;
// a run of every kind of change killed at every write and undone; how a run
// ended in the journal's last line; the closing lines that say where the
// files went; and the bad inputs: a journal that cannot be made, a file
// that is no journal, one of another version, kept copies missing, a file
// changed since the run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstring>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/harness.h"

using namespace tvx::test;
using Json = nlohmann::json;

namespace {

// The checkout's root, found as the folder of the README named by the build. scripts/demo, the key
// files and the demo's C: files are read from here; nothing in these tests writes to it.
const fs::path kSource = fs::path(TARVENIX_README).parent_path();

// ---- A tree as the host sees it ----------------------------------------------------------

struct Node {
  // Walk sets one of the three letters; whatever is neither a link nor a folder counts as a file
  // and has its content read.
  char type = '?';                              // f file, d folder, l link
  std::string content;                          // a file's bytes, a link's target
  mode_t mode = 0;
  // Kept to the nanosecond, so a file rewritten with the same bytes within the same second still
  // shows.
  int64_t mtime = 0;                            // nanoseconds
  std::map<std::string, std::string> xattrs;
  // Compares each member, so a field added later takes part at once. Differences names its reasons
  // by hand and would report such a field as a bare "changed".
  bool operator==(const Node&) const = default;
};
using Tree = std::map<std::string, Node>;

// llistxattr fills the buffer with names that each end in a NUL, one after another, so the loop
// steps by length plus one: after "user.DOSATTRIB", 14 characters, i goes from 0 to 15. A failed
// call gives -1 and the loop does not run, so a file system without attributes reads as having
// none.
std::map<std::string, std::string> Xattrs(const std::string& path) {
  std::map<std::string, std::string> out;
  char names[4096];
  const ssize_t n = llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t i = 0; i < n; i += ssize_t(std::strlen(names + i)) + 1) {
    char value[4096];
    const ssize_t len = lgetxattr(path.c_str(), names + i, value, sizeof value);
    // An attribute that is listed but cannot be read stays in the map as "?", so its presence is
    // still compared.
    out[names + i] = len >= 0 ? std::string(value, size_t(len)) : "?";
  }
  return out;
}

// Adds the node at rel, then whatever lies below it, to tree. It returns nothing and fills a
// parameter because ASSERT_EQ can be used only in a void function; a failed lstat marks the test
// failed and leaves just this call.
void Walk(const fs::path& root, const std::string& rel, Tree& tree) {
  const std::string path = rel.empty() ? root.string() : (root / rel).string();
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
  Node n;
  // Keeps the permission, set-id and sticky bits. The file kind is masked off because type already
  // holds it.
  n.mode = st.st_mode & 07777;
  // The seconds are widened to 64 bits before the multiplication; a present-day time is about
  // 1.7e18 nanoseconds, well below the limit of about 9.2e18.
  n.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  n.xattrs = Xattrs(path);
  // lstat does not follow links, so a link to a folder is recorded by its target text and never
  // walked into. That also keeps a link to a parent folder from causing endless recursion.
  if (S_ISLNK(st.st_mode)) {
    n.type = 'l';
    n.content = fs::read_symlink(path).string();
  } else if (S_ISDIR(st.st_mode)) {
    n.type = 'd';
    // The names are gathered first so that the directory iterator is closed before the recursion,
    // and a deep tree does not hold one open folder per level.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    for (const std::string& name : names) Walk(root, rel.empty() ? name : rel + "/" + name, tree);
  } else {
    n.type = 'f';
    n.content = ReadFile(path);
  }
  // The root itself goes in as ".", so a change to its own mode or time is compared too. The map
  // sorts by path, so the order in which the host lists a folder makes no difference.
  tree[rel.empty() ? "." : rel] = n;
}

// Two snapshots of the same folder compare equal only if nothing in it changed in between; the
// tests take one before the run and one after the undo.
Tree Snapshot(const fs::path& root) {
  Tree t;
  Walk(root, "", t);
  return t;
}

// The paths where two trees differ, for the failure message.
std::string Differences(const Tree& a, const Tree& b) {
  // An empty result means that the trees are equal, which is what the tests compare against. The
  // direction matters: a is the earlier tree, so a path missing from b is "gone".
  std::string out;
  for (const auto& [path, node] : a) {
    auto it = b.find(path);
    if (it == b.end()) out += "  gone: " + path + "\n";
    else if (!(it->second == node))
      out += "  changed: " + path + (it->second.content != node.content ? " (content)" : "") +
             (it->second.mode != node.mode ? " (mode)" : "") + (it->second.mtime != node.mtime ? " (mtime)" : "") +
             (it->second.xattrs != node.xattrs ? " (xattrs)" : "") + "\n";
  }
  // The loop above visits only the paths of a, so what exists just in b needs a pass of its own.
  for (const auto& [path, node] : b)
    if (!a.count(path)) out += "  new: " + path + "\n";
  return out;
}

// Reads one JSON value per line. Json::parse throws on a broken line, so each use of this also
// checks that the journal holds whole lines, even after a kill.
std::vector<Json> JournalLines(const fs::path& file) {
  std::vector<Json> out;
  std::istringstream in(ReadFile(file));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(Json::parse(line));
  return out;
}

// A set, because the tests ask whether a kind occurs at all and not how many changes of it there
// were.
std::set<std::string> Kinds(const std::vector<Json>& lines) {
  std::set<std::string> out;
  for (const Json& j : lines) out.insert(j["kind"].get<std::string>());
  return out;
}

// ---- The demo ----------------------------------------------------------------------------------

class JournalDemoE2E : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of their declaration.
  TempDir dir;
  fs::path demo = dir / "build/demo";
  fs::path c = dir / "c";
  fs::path journal = dir / "install.jsonl";

  // scripts/demo with the programs under test (it packs the disks), then a
  // hard disk of our own with the demo's CONFIG.SYS and AUTOEXEC.BAT.
  void SetUp() override {
    // The demo script takes its programs from the build folder given in its environment. Links put
    // the binaries under test there, while what the script makes lands in the temporary folder.
    fs::create_directories(dir / "build/bin");
    for (const std::string& program : {RuntimeBinary(), PackBinary()})
      fs::create_symlink(program, dir / "build/bin" / fs::path(program).filename());
    // The script also runs the installer. The cancelling keys end that run with status 3, as in
    // the cancelled run tested below, so 3 is the success expected here.
    const RunResult r = RunProcess({"/bin/bash", (kSource / "scripts/demo").string()},
                                   {{"TARVENIX_BUILD_DIR", (dir / "build").string()},
                                    {"TARVENIX_KEYS_FILE", (kSource / "demo/keys-cancel.txt").string()}},
                                   "", "", 300);
    ASSERT_EQ(r.status, 3) << r.out << r.err;
    for (const char* f : {"CONFIG.SYS", "AUTOEXEC.BAT"}) {
      std::string text;
      // The sources hold plain line feeds and the DOS files need CR LF: "A\nB" is written as
      // "A\r\nB".
      for (char ch : ReadFile(kSource / "demo/c" / f)) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      WriteFile(c / f, text);
    }
    // A hidden, read-only file of the user's, which nothing may touch.
    WriteFile(c / "DOS/KEEP.SYS", "kept");
    // Comes before the permissions are narrowed, since setting a user attribute needs write
    // permission on the file. ENOTSUP is accepted so that the test still runs on a file system
    // without such attributes; content, mode and time are then compared all the same.
    ASSERT_EQ(setxattr((c / "DOS/KEEP.SYS").c_str(), "user.DOSATTRIB", "0x23", 4, 0) == 0 || errno == ENOTSUP, true);
    fs::permissions(c / "DOS/KEEP.SYS", fs::perms::owner_read | fs::perms::group_read);
  }

  // Runs the installer from the first disk with C: mapped to the test's folder and the journal
  // switched on. The keys file decides whether the run goes through or is cancelled.
  RunResult Install(const std::string& keys) {
    return RunProcess({(demo / "disks/DISK1/INSTALL").string()},
                      {{"TARVENIX_DRIVES", "C=" + c.string()},
                       {"TARVENIX_KEYS_FILE", (kSource / "demo" / keys).string()},
                       {"TARVENIX_JOURNAL", journal.string()}});
  }
};

TEST_F(JournalDemoE2E, InstalledAndUndoneTheDrivesAreAsBefore) {
  // Both snapshots have to precede the run. The disks are included because the installer reads
  // from them and must leave them as they were.
  const Tree before = Snapshot(c), disks = Snapshot(demo / "disks");
  const RunResult run = Install("keys.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  // The counts follow from what the demo installs, so a change to the demo's files or folders has
  // to be matched here.
  EXPECT_NE(run.err.find("tarvenix: C: is " + c.string() +
                         " \u2014 8 files and 3 directories made, CONFIG.SYS rewritten (backup CONFIG.01), "
                         "AUTOEXEC.BAT rewritten (backup AUTOEXEC.01)\n"),
            std::string::npos)
      << run.err;
  // Guards the comparison after the undo: had the run changed nothing, an undo that does nothing
  // would pass as well.
  ASSERT_NE(Differences(before, Snapshot(c)), "");

  const std::vector<Json> lines = JournalLines(journal);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front()["kind"], "start");
  EXPECT_EQ(lines.front()["version"], 1);
  EXPECT_EQ(lines.front()["program"], (demo / "disks/DISK1/INSTALL").string());
  // C: is the second entry although the environment names no other drive, so the run lists one
  // more ahead of it.
  EXPECT_EQ(lines.front()["drives"][1], Json({{"drive", "C"}, {"root", c.string()}}));
  EXPECT_EQ(lines.back()["kind"], "end");
  EXPECT_EQ(lines.back()["how"], "normal");
  EXPECT_EQ(lines.back()["result"], "success");
  EXPECT_EQ(lines.back()["completion"], "finished");
  const std::set<std::string> kinds = Kinds(lines);
  for (const char* k : {"mkdir", "create", "replace", "program"}) EXPECT_TRUE(kinds.count(k)) << k;
  // The system file's line names its backup; the program started cannot be undone.
  for (const Json& j : lines) {
    // Lines such as "start" have no path, hence value() with a default. The kept copy is named
    // relative to the folder beside the journal, and it has to be looked for now, because a
    // complete undo removes that folder.
    if (j.value("path", "") == "CONFIG.SYS") {
      EXPECT_EQ(j["systemFile"], true);
      EXPECT_EQ(j["backup"], "C:\\CONFIG.01");
      EXPECT_TRUE(fs::exists(dir / "install.jsonl.d" / j["kept"].get<std::string>()));
    }
    if (j["kind"] == "program") {
      EXPECT_EQ(j["undoable"], false);
    }
  }

  // This undo goes through the pack program; the one further down goes through the installer
  // itself, so both ways in are tested on one journal.
  const RunResult undo = RunProcess({PackBinary(), "undo", journal.string()});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_NE(undo.out.find("removed C:\\LUMEN\\DICT\\LUMEN.DIC"), std::string::npos) << undo.out;
  EXPECT_NE(undo.out.find("put back the old C:\\CONFIG.SYS"), std::string::npos) << undo.out;
  EXPECT_NE(undo.out.find("note: the installation ran a program"), std::string::npos) << undo.out;
  // A program that was run cannot be undone, but that is only a note on standard output: the error
  // output stays empty and the status 0.
  EXPECT_EQ(undo.err, "");
  EXPECT_EQ(Differences(before, Snapshot(c)), "");
  EXPECT_EQ(Differences(disks, Snapshot(demo / "disks")), "");
  // The kept copies have served; the journal says it was undone.
  EXPECT_FALSE(fs::exists(dir / "install.jsonl.d"));
  // The undo adds its own line to the journal instead of deleting the file, so a later undo can
  // still read it.
  EXPECT_EQ(JournalLines(journal).back()["kind"], "undo");
  EXPECT_EQ(JournalLines(journal).back()["complete"], true);

  // Again, by the installer's own option: nothing changes.
  const RunResult again = RunProcess({(demo / "disks/DISK1/INSTALL").string(), "--undo", journal.string()});
  // Having nothing to do counts as success, so repeating an undo does no harm to the status
  // either.
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(again.out, "nothing to undo in " + journal.string() + "\n");
  EXPECT_EQ(Differences(before, Snapshot(c)), "");
}

TEST_F(JournalDemoE2E, ACancelledRunEndsWithAQuitAndNoLineForTheDrives) {
  const Tree before = Snapshot(c);
  const RunResult run = Install("keys-cancel.txt");
  // The script under test chooses the exit code for a cancelled run, and the same 3 must reach
  // both the process status and the journal's last line.
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.err.find("tarvenix: C: is"), std::string::npos) << run.err;
  const std::vector<Json> lines = JournalLines(journal);
  // One line for the start and one for the end leave no room for a change, which is why the undo
  // below finds nothing to do.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.back()["how"], "quit");
  EXPECT_EQ(lines.back()["exitCode"], 3);
  EXPECT_EQ(lines.back()["result"], "failure");
  EXPECT_EQ(lines.back()["completion"], "unfinished");
  const RunResult undo = RunProcess({PackBinary(), "undo", journal.string()});
  EXPECT_EQ(undo.status, 0);
  EXPECT_EQ(undo.out, "nothing to undo in " + journal.string() + "\n");
  EXPECT_EQ(Differences(before, Snapshot(c)), "");
}

// ---- Every kind of change, killed at every write ---------------------------------------------------

class JournalE2E : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path journal = dir / "j.jsonl";

  // With no argument the path ends in a slash, since joining an empty name adds a separator: "c" /
  // "" gives "c/". The drive is mapped in that form, while the closing line prints the folder
  // without the slash, so tests that match the line use dir / "c".
  fs::path C(const std::string& rel = "") const { return dir / "c" / rel; }
  // Lies in the folder that Environment maps to D:, so files put beside the program can be reached
  // by scripts as D:\.
  fs::path Program() const { return dir / "a/SETUP"; }

  // Builds an installer around the runtime that obeys TARVENIX_FAULT, so whole and broken-off runs
  // use the same binary. faultyOnPurpose turns the builder's check off, for scripts that are meant
  // to fail while running. It may be called again within a test, and the later product is then the
  // one that runs.
  void Build(const std::vector<std::string>& lines, const std::string& files = "", bool faultyOnPurpose = false) {
    std::vector<std::string> options = {"--runtime", TARVENIX_FAULTS_BIN};
    if (faultyOnPurpose) options.push_back("--no-check");
    const RunResult b = BuildProduct(dir / "src", lines,
                                     ScriptManifest("Journal", "directory = \"APP\"\n", "[library]\n" + files),
                                     Program(), "\r\n", options);
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  // An empty fault lets the run go through undisturbed. The map is built on each call, so a test
  // that points journal elsewhere first has the run and the undo follow it.
  std::map<std::string, std::string> Environment(const std::string& keys, const std::string& fault = "") const {
    return {{"TARVENIX_DRIVES", "D=" + (dir / "a").string() + ";C=" + C().string()},
            {"TARVENIX_KEYS", keys},
            {"TARVENIX_FAULT", fault},
            {"TARVENIX_JOURNAL", journal.string()}};
  }

  // Returns only when the installer has ended. Tests that have to act in the middle of a run start
  // a Background process with the same environment instead.
  RunResult Run(const std::string& keys, const std::string& fault = "") {
    return RunProcess({Program().string()}, Environment(keys, fault));
  }

  RunResult Undo() { return RunProcess({PackBinary(), "undo", journal.string()}); }

  // Whether the journal has a line of the kind yet.
  bool JournalHas(const std::string& kind) const {
    // A text search and not JournalLines, because this is polled while the run is writing: a line
    // half written would make the JSON parser throw. It relies on the journal having no space
    // after the colon.
    return fs::exists(journal) && ReadFile(journal).find("\"kind\":\"" + kind + "\"") != std::string::npos;
  }

  // A line that waits in a child program until the file "go" exists (or the
  // test's folder is gone); the child makes the file "waiting" first.
  std::string WaitForGo() const { return WaitForGoLine(dir.path()); }
  // The child program of WaitForGo runs.
  bool ChildWaits() const { return fs::exists(dir / "waiting"); }

  // The kept copies live in a folder named after the journal with ".d" added, and the two belong
  // together. Either may be absent, which is no error for remove and remove_all.
  void FreshJournal() {
    fs::remove(journal);
    fs::remove_all(dir / "j.jsonl.d");
  }
};

// A script that makes each kind of change the journal knows.
class EveryChangeE2E : public JournalE2E {
 protected:
  // The product is built once per test. The drive is not made here, because the kill loop needs a
  // new one for each round; each test calls FreshDrive and FreshJournal as it needs them.
  void SetUp() override {
    WriteFile(dir / "src/files/NEW.TXT", "new file");
    WriteFile(dir / "src/files/OLD.TXT", "the new version");
    WriteFile(dir / "src/files/BIG.BIN", RandomBytes(40000, 7));
    WriteFile(dir / "a/EXTRA.TXT", "copied");
    // Between them the commands lead to each change kind that the first test lists: CreateFile
    // once makes a file and once replaces NOTES.TXT, and DeleteDirectory deletes a file and then
    // its folder. A new kind of change needs a command here and a name in that list.
    Build({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "SetReplacementInquiry off",
           "[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles",
           "ModifyConfigSys Quietly", "SetFilesToAtLeast 30", "EndModifyConfigSys",
           "AppendFile C:\\AUTOEXEC.BAT", "SET APP=C:\\APP", "EndAppendFile",
           "CreateFile C:\\APP\\EMPTY.TXT", "CreateFile C:\\NOTES.TXT",
           "RenameFile C:\\APP\\NEW.TXT TO RENAMED.TXT", "SetFileAttrTo 21 for C:\\APP\\OLD.TXT",
           "DeleteDirectory C:\\JUNK", "CopyFiles from D:\\ to C:\\COPY quietly", "EXTRA.TXT", "EndCopyFiles",
           "EndScript"},
          FileSection("NEW.TXT") + FileSection("OLD.TXT") +
              FileSection("BIG.BIN", "directory = \"DATA\"\nmethod = \"stored\""));
  }

  // The drive before the run: files of the user's, some of which the run
  // replaces, removes or leaves alone.
  void FreshDrive() {
    // Starts from an empty folder so that nothing of an earlier round remains. The old times are
    // set last, because creating a file renews the time of the folder it is in.
    fs::remove_all(C());
    WriteFile(C("CONFIG.SYS"), "FILES=10\r\n");
    WriteFile(C("AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    WriteFile(C("NOTES.TXT"), "my notes");
    WriteFile(C("APP/OLD.TXT"), "the old version");
    WriteFile(C("JUNK/A.TXT"), "junk");
    WriteFile(C("USER.TXT"), "the user's");
    // Old times, so that a folder or file touched shows.
    for (const char* p : {"CONFIG.SYS", "APP/OLD.TXT", "JUNK/A.TXT", "JUNK", "APP", ""})
      fs::last_write_time(C(p), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  }

  static constexpr const char* kKeys = "Y Enter";
};

TEST_F(EveryChangeE2E, UndoneAfterAWholeRun) {
  FreshDrive();
  FreshJournal();
  const Tree before = Snapshot(C());
  const RunResult run = Run(kKeys);
  ASSERT_EQ(run.status, 0) << run.err;
  // The results are checked before the undo, so that it is known to have had replaced, emptied,
  // copied and deleted files to deal with.
  EXPECT_EQ(ReadFile(C("APP/OLD.TXT")), "the new version");
  EXPECT_EQ(ReadFile(C("NOTES.TXT")), "");
  EXPECT_EQ(ReadFile(C("COPY/EXTRA.TXT")), "copied");
  EXPECT_FALSE(fs::exists(C("JUNK")));
  EXPECT_NE(run.err.find("tarvenix: C: is " + (dir / "c").string() + " \u2014 "), std::string::npos) << run.err;
  const std::set<std::string> kinds = Kinds(JournalLines(journal));
  for (const char* k : {"start", "mkdir", "create", "replace", "delete", "rename", "attributes", "rmdir", "temporary",
                        "end"})
    EXPECT_TRUE(kinds.count(k)) << k;
  const RunResult undo = Undo();
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(Differences(before, Snapshot(C())), "");
}

TEST_F(EveryChangeE2E, KeptCopiesOnAnotherFileSystemAreCopies) {
  // A hard link cannot cross file systems. With the journal on another one, the kept files have to
  // be true copies, and the undo has to bring back times, modes and attributes from those. The
  // device numbers tell whether /dev/shm really is another file system; otherwise the test is
  // skipped.
  struct stat shm, here;
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the X's.
  char folder[] = "/dev/shm/tarvenix-journal-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // Serves as a guard, not as an owner of memory: the array is on the stack and the deleter
  // removes the folder on disk. This also happens when an ASSERT leaves the test early, and
  // TempDir would not cover a folder outside its own.
  const std::unique_ptr<char, void (*)(char*)> removed(folder, [](char* f) { fs::remove_all(f); });
  // Environment and Undo read this member, so the run and the undo both move to the other file
  // system.
  journal = fs::path(folder) / "j.jsonl";
  FreshDrive();
  const Tree before = Snapshot(C());
  ASSERT_EQ(Run(kKeys).status, 0);
  int kept = 0;
  for (const auto& e : fs::directory_iterator(fs::path(folder) / "j.jsonl.d")) {
    struct stat st;
    ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
    // A link count of 1 shows that the kept file shares its data with no other name.
    EXPECT_EQ(st.st_nlink, 1u) << e.path();
    ++kept;
  }
  EXPECT_GE(kept, 4);   // CONFIG.SYS, AUTOEXEC.BAT, NOTES.TXT, OLD.TXT, JUNK\A.TXT
  const RunResult undo = Undo();
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(Differences(before, Snapshot(C())), "");
}

TEST_F(EveryChangeE2E, KilledAtEveryWriteAndUndone) {
  // Counts the rounds in which the fault really struck. Round n kills the run at its n-th write,
  // until n exceeds the writes of a whole run: with 50 writes, rounds 1 to 50 are killed and round
  // 51 completes and ends the loop.
  int struck = 0;
  for (int n = 1; n <= 200; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    FreshDrive();
    FreshJournal();
    // Taken anew in each round, because FreshDrive reckons its old times from the present moment
    // and they differ from round to round.
    const Tree before = Snapshot(C());
    const RunResult run = Run(kKeys, "write:" + std::to_string(n) + ":kill");
    if (run.err.find("tarvenix-faults: write") == std::string::npos) {
      EXPECT_EQ(run.status, 0) << run.err;
      break;
    }
    ++struck;
    // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
    EXPECT_EQ(run.status, 128 + SIGKILL);
    // Cut short: no last line, and every change that may have begun is there.
    EXPECT_NE(JournalLines(journal).back()["kind"], "end");
    // Must succeed however early the run was cut off, also where a change was noted in the journal
    // but not yet made.
    const RunResult undo = Undo();
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    EXPECT_EQ(Differences(before, Snapshot(C())), "");
    // Undone again: nothing left to do.
    EXPECT_EQ(Undo().out, "nothing to undo in " + journal.string() + "\n");
  }
  // Guards the loop itself: if the fault never struck, the first round would complete, leave the
  // loop and pass without testing anything.
  EXPECT_GT(struck, 10);
}

TEST_F(EveryChangeE2E, AFileChangedSinceTheRunIsLeftAloneAndReported) {
  FreshDrive();
  FreshJournal();
  const Tree before = Snapshot(C());
  ASSERT_EQ(Run(kKeys).status, 0);
  // The run made this file empty and the undo would normally remove it. Its content now belongs to
  // the user, so removing it would lose work.
  WriteFile(C("APP/EMPTY.TXT"), "the user wrote here");
  const RunResult undo = Undo();
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.err.find("not undone: C:\\APP\\EMPTY.TXT (" + C("APP/EMPTY.TXT").string() +
                          "): it was changed after the installation"),
            std::string::npos)
      << undo.err;
  // One line of errors means that one file alone was held back and the undo went on with the
  // others.
  EXPECT_EQ(std::count(undo.err.begin(), undo.err.end(), '\n'), 1) << undo.err;
  EXPECT_EQ(ReadFile(C("APP/EMPTY.TXT")), "the user wrote here");
  // Everything else is as before: the old file back in the folder kept.
  EXPECT_EQ(ReadFile(C("APP/OLD.TXT")), "the old version");
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "FILES=10\r\n");
  EXPECT_EQ(ReadFile(C("JUNK/A.TXT")), "junk");
  // The run made this folder, so it goes with the file in it; APP was there before and stays.
  EXPECT_FALSE(fs::exists(C("APP/DATA")));
  // Once the user's file is out of the way, a second undo finishes the job.
  fs::remove(C("APP/EMPTY.TXT"));
  // The first undo was incomplete, so its journal must still be usable. The file that was in the
  // way no longer exists, and that counts as undone.
  const RunResult second = Undo();
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  Tree now = Snapshot(C());
  // Deleting the file by hand has touched the time of APP, so this asks only that no path is lost,
  // and the next line compares the old file in full.
  EXPECT_EQ(Differences(before, now).find("gone"), std::string::npos) << Differences(before, now);
  EXPECT_EQ(now.at("APP/OLD.TXT"), before.at("APP/OLD.TXT"));
}

TEST_F(EveryChangeE2E, KeptCopiesMissingAreReportedAndWhatTheyHeldStays) {
  FreshDrive();
  FreshJournal();
  ASSERT_EQ(Run(kKeys).status, 0);
  // The name of the kept copy is read from the journal, since the run chooses it.
  std::string kept;
  for (const Json& j : JournalLines(journal))
    if (j.value("path", "") == "CONFIG.SYS" && j["kind"] == "replace") kept = j["kept"];
  // With an empty name the path below would mean the folder of kept copies itself and not one file
  // in it.
  ASSERT_FALSE(kept.empty());
  fs::remove(dir / "j.jsonl.d" / kept);
  // Read before the undo, to show afterwards that the file is left exactly as installed and not
  // removed or emptied.
  const std::string installed = ReadFile(C("CONFIG.SYS"));
  const RunResult undo = Undo();
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.err.find("not undone: C:\\CONFIG.SYS (" + C("CONFIG.SYS").string() + "): its kept copy " +
                          (dir / "j.jsonl.d" / kept).string() + " is missing"),
            std::string::npos)
      << undo.err;
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), installed);
  // The missing copy holds up only the file it belonged to: the backup made by the run is still
  // removed and the other old files come back.
  EXPECT_FALSE(fs::exists(C("CONFIG.01")));
  EXPECT_EQ(ReadFile(C("NOTES.TXT")), "my notes");
}

TEST_F(EveryChangeE2E, AJournalThatIsNoneOrOfAnotherVersionChangesNothing) {
  FreshDrive();
  FreshJournal();
  ASSERT_EQ(Run(kKeys).status, 0);
  const Tree installed = Snapshot(C());
  const std::string text = ReadFile(journal);
  const size_t second = text.find('\n') + 1;
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"not JSON", "hello\n", "not a journal of tarvenix"},
      {"another program's JSON", "{\"kind\":\"start\",\"journal\":\"other\"}\n", "not a journal of tarvenix"},
      {"another version", "{\"kind\":\"start\",\"journal\":\"tarvenix-journal\",\"version\":2}\n" + text.substr(second),
       "a journal of version 2; this program undoes version 1"},
      {"a bad line inside", text.substr(0, second) + "{\"kind\":\"mkdir\"}\n" + text.substr(second),
       ":2: not a journal line"},
      {"a change outside its drives",
       text.substr(0, second) + "{\"kind\":\"delete\",\"seq\":99,\"drive\":\"C\",\"path\":\"../x\",\"kept\":\"k\"}\n" +
           text.substr(second),
       ":2: a change outside the drives of its run"},
  };
  // A refusal has to come before the first change. Each round therefore checks that the drive is
  // as installed and that the journal has gained no line, besides looking at the message. The
  // drive is not rebuilt between rounds, so a change made in one would show in the next as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(journal, c.text);
    const RunResult undo = Undo();
    EXPECT_EQ(undo.status, 1);
    EXPECT_NE(undo.err.find("tarvenix-pack: undo: "), std::string::npos) << undo.err;
    EXPECT_NE(undo.err.find(c.says), std::string::npos) << undo.err;
    EXPECT_EQ(undo.out, "");
    EXPECT_EQ(Differences(installed, Snapshot(C())), "");
    EXPECT_EQ(ReadFile(journal), c.text);
  }
  // A journal that does not exist is an error, unlike one that has nothing to undo.
  EXPECT_EQ(RunProcess({PackBinary(), "undo", (dir / "none.jsonl").string()}).status, 1);
}

TEST_F(JournalE2E, AKilledRunsSwapFolderGoesWithTheUndo) {
  // A map larger than a page: the run keeps its swap folder C:\ISFYZQVO.TWJ
  // from the start of the copy, and waits in a child program half way.
  Build({"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", WaitForGo(), "EndScript"},
        LargeMapFiles(dir / "src"));
  fs::create_directories(C());
  WriteFile(C("USER.TXT"), "the user's");
  const Tree before = Snapshot(C());
  {
    // The run goes on in the background, so it can be killed while its child program waits. Wait
    // returns once the process has ended, and the checks after the block rely on that.
    Background run({Program().string()}, Environment(""), dir / "run.out");
    // Killed once the child runs: a child still starting shares the run's
    // open files, the locks of the journal and of the swap folder among
    // them, until it has started.
    ASSERT_TRUE(WaitFor([&] { return ChildWaits(); })) << ReadFile(dir / "run.out");
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  }
  // Killing the installer does not end its child, which is still waiting for this file.
  WriteFile(dir / "go", "");
  // The folder has to be left over by the kill, and known to the journal, for its removal by the
  // undo to mean anything.
  EXPECT_TRUE(fs::exists(C("ISFYZQVO.TWJ")));
  EXPECT_TRUE(Kinds(JournalLines(journal)).count("scratch"));
  const RunResult undo = Undo();
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_NE(undo.out.find("removed the swap folder C:\\ISFYZQVO.TWJ"), std::string::npos) << undo.out;
  EXPECT_EQ(Differences(before, Snapshot(C())), "");
}

// ---- Hard links and the old file ----------------------------------------------------------

TEST_F(JournalE2E, CreateFileNeverWritesThroughASecondName) {
  Build({"CreateFile C:\\LINKED.TXT", "EndScript"});
  fs::create_directories(C());
  WriteFile(dir / "outside.txt", "outside the drive");
  // Both names now stand for one file. Emptying LINKED.TXT in place would empty outside.txt too,
  // so the run has to put a new file under the name and keep the old one for the undo.
  fs::create_hard_link(dir / "outside.txt", C("LINKED.TXT"));
  const Tree before = Snapshot(C());
  ASSERT_EQ(Run("").status, 0);
  EXPECT_EQ(ReadFile(C("LINKED.TXT")), "");
  EXPECT_EQ(ReadFile(dir / "outside.txt"), "outside the drive");
  EXPECT_EQ(Undo().status, 0);
  EXPECT_EQ(Differences(before, Snapshot(C())), "");
  EXPECT_EQ(ReadFile(C("LINKED.TXT")), "outside the drive");
}

// ---- How a run ended ---------------------------------------------------------------------------------

TEST_F(JournalE2E, TheLastLineSaysHowTheRunEnded) {
  const struct {
    std::vector<std::string> script;
    const char* keys;
    // The exit status alone does not tell how a run went: three of the cases end with 0 and yet
    // have the result "failure" in the journal.
    int status;
    // Only the fields named here are compared, so the last line may hold more. A problem answered
    // with Y counts as asked and gone on from, one answered with N as asked only.
    Json end;   // the fields the last line must have
  } cases[] = {
      {{"EndScript"}, "", 0, {{"how", "normal"}, {"result", "success"}, {"problemsAsked", 0}}},
      {{"SetCompletionStatusTo unfinished", "EndScript"}, "Enter", 0,
       {{"how", "normal"}, {"completion", "unfinished"}, {"result", "failure"}}},
      {{"RenameFile C:\\NONE.TXT TO X.TXT", "EndScript"}, "Y", 0,
       {{"how", "normal"}, {"problemsAsked", 1}, {"problemsGoneOn", 1}, {"result", "failure"}}},
      {{"RenameFile C:\\NONE.TXT TO X.TXT", "EndScript"}, "N", 0,
       {{"how", "quit"}, {"problemsAsked", 1}, {"problemsGoneOn", 0}, {"result", "failure"}}},
      {{"[TARVENIXExitCode] := 3", "PressAnyKey", "EndScript"}, "Ctrl+X Y", 3,
       {{"how", "quit"}, {"exitCode", 3}, {"result", "failure"}}},
      {{"SetFileAttrTo 1G for C:\\F.TXT", "EndScript"}, "Enter", 31,
       {{"how", "script-error"}, {"error", 2116}, {"exitCode", 31}}},
      {{"PressAnyKey", "EndScript"}, "", 124, {{"how", "out-of-keys"}, {"exitCode", 124}}},
      {{"[InstallationDirectory] := C:\\APP"}, "", 255, {{"how", "past-end"}, {"exitCode", 255}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.front() + " / " + c.keys);
    // Unchecked, because some of the scripts are wrong on purpose, such as the one without
    // EndScript that runs past its end.
    Build(c.script, "", true);
    fs::create_directories(C());
    // The cases share one journal path, and without this a case could be judged by the line of the
    // one before.
    FreshJournal();
    EXPECT_EQ(Run(c.keys).status, c.status);
    const Json last = JournalLines(journal).back();
    EXPECT_EQ(last["kind"], "end");
    for (const auto& [key, value] : c.end.items()) EXPECT_EQ(last[key], value) << key << " in " << last.dump();
  }
}

TEST_F(JournalE2E, ASignalEndsTheJournalWithItsNumber) {
  Build({"CreateDirectoryIfNecessary C:\\APP", WaitForGo(), "EndScript"});
  fs::create_directories(C());
  Background run({Program().string()}, Environment(""), dir / "run.out");
  // The line for the child program comes after the folder has been made, so the signal arrives
  // when there is a change to undo.
  ASSERT_TRUE(WaitFor([&] { return JournalHas("program"); }));
  // Unlike SIGKILL this signal can be caught, which gives the run the chance to write its last
  // line before it ends with 128 + 15 = 143.
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  // Releases the child, which would otherwise wait until the test's folder is gone.
  WriteFile(dir / "go", "");
  const Json last = JournalLines(journal).back();
  EXPECT_EQ(last["how"], "signal") << ReadFile(journal);
  EXPECT_EQ(last["signal"], SIGTERM);
  EXPECT_EQ(last["result"], "failure");
  EXPECT_EQ(Undo().status, 0);
  EXPECT_FALSE(fs::exists(C("APP")));
}

// ---- A journal that cannot be made -----------------------------------------------------------

TEST_F(JournalE2E, AJournalThatCannotBeMadeStopsTheRunBeforeAnything) {
  Build({"CreateDirectoryIfNecessary C:\\APP", "EndScript"});
  fs::create_directories(C());
  WriteFile(dir / "notes.txt", "not a journal\n");
  // Three ways to fail: the folder is missing, the path holds a file of another kind, the path is
  // a folder.
  const struct {
    fs::path path;
    const char* says;
  } cases[] = {{dir / "missing/j.jsonl", "No such file or directory"},
               {dir / "notes.txt", "it holds something that is not a journal"},
               {dir.path(), "Is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::map<std::string, std::string> env = Environment("");
    // Replaces just the journal's path, so nothing else about the run can account for the failure.
    env["TARVENIX_JOURNAL"] = c.path.string();
    const RunResult r = RunProcess({Program().string()}, env);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tarvenix: journal: cannot create " + c.path.string() + ": " + c.says + "\n");
    // The script's first command would make this folder; its absence shows that the run stopped
    // before carrying out any of it.
    EXPECT_FALSE(fs::exists(C("APP")));
  }
  // A mistyped path must not cost the user the file that is there.
  EXPECT_EQ(ReadFile(dir / "notes.txt"), "not a journal\n");
  // A journal being written by a run is not another run's.
  Build({WaitForGo(), "EndScript"});
  // None of the cases above wrote to this journal, so the line awaited below can only come from
  // this run, which then holds the journal while its child waits.
  Background first({Program().string()}, Environment(""), dir / "first.out");
  ASSERT_TRUE(WaitFor([&] { return JournalHas("program"); }));
  const RunResult second = Run("");
  EXPECT_EQ(second.status, 255);
  EXPECT_EQ(second.err, "tarvenix: journal: cannot create " + journal.string() + ": another installer is writing it\n");
  // Undoing is refused for the same reason: the run could still make changes behind the undo's
  // back.
  const RunResult undo = Undo();
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.err.find("is being written by an installer that is still running"), std::string::npos);
  WriteFile(dir / "go", "");
  // The first run ends as usual, undisturbed by the two attempts on its journal.
  EXPECT_EQ(first.Wait(), 0);
}

// ---- Where the files went ------------------------------------------------------------------------------

TEST_F(JournalE2E, WhereTheFilesWentOnTheDefaultDriveC) {
  WriteFile(dir / "src/files/ONE.TXT", "1");
  WriteFile(dir / "src/files/TWO.TXT", "2");
  const std::vector<std::string> install = {"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "SetReplacementInquiry off",
                                            "[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles",
                                            "ModifyConfigSys Quietly", "SetFilesToAtLeast 30", "EndModifyConfigSys",
                                            "EndScript"};
  Build(install, FileSection("ONE.TXT") + FileSection("TWO.TXT"));
  // With no TARVENIX_DRIVES in the environment, C: is the folder below HOME. HOME points into the
  // temporary folder, so the test stays away from the real one.
  const fs::path home = dir / "home", defaultC = home / ".local/share/tarvenix/C";
  WriteFile(defaultC / "CONFIG.SYS", "FILES=10\r\n");
  const std::map<std::string, std::string> env = {{"HOME", home.string()}, {"TARVENIX_KEYS", "Enter"}};
  // Without a journal too.
  const RunResult r = RunProcess({Program().string()}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  // The 3 files are ONE.TXT, TWO.TXT and the backup CONFIG.01, and the directory is APP.
  // CONFIG.SYS is named separately and is not part of the count.
  EXPECT_EQ(r.err, "tarvenix: C: is " + defaultC.string() +
                       " \u2014 3 files and 1 directory made, CONFIG.SYS rewritten (backup CONFIG.01)\n");
  EXPECT_EQ(ReadFile(defaultC / "APP/ONE.TXT"), "1");
  // A second run replaces what it installed and makes the next backup.
  const RunResult again = RunProcess({Program().string()}, env);
  // Now CONFIG.02 is the one file made, the two installed files count as changed, and APP already
  // exists. The older backup is not overwritten.
  EXPECT_EQ(again.err, "tarvenix: C: is " + defaultC.string() +
                           " \u2014 1 file made, 2 files changed, CONFIG.SYS rewritten (backup CONFIG.02)\n");
  // A run that writes nothing says nothing.
  Build({"EndScript"});
  EXPECT_EQ(RunProcess({Program().string()}, env).err, "");
}

}  // namespace
