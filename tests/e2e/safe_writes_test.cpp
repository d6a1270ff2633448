// Nothing the installer rewrites is ever lost: every write of a Modify
// block (with and without backups), of AppendFile and of a replacement in
// the copy engine is made to fail (full disk, failing disk) or to stop the
// process, one write index after another, with the tests' runtime
// tarvenix-faults; the user's file is always the old version or the new one,
// whole, and the screen names the problem. Killed runs leave nothing the next
// run does not clean up; two installers share a drive without losing files;
// a hard link to a file outside the drive is never written.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

#include "support/harness.h"

using namespace tvx::test;

namespace {

// The messages a failed write shows.
constexpr const char* kWritingFile = "writing a file";
constexpr const char* kDiskFull = "Error on drive C.  Disk is full.";

struct Fault {
  const char* kind;   // the KIND of TARVENIX_FAULT
  const char* keys;   // answers for the questions the failure brings
};

// A full disk asks whether to go on (Yes); a failing disk first shows the
// critical-error box (Escape fails the operation). The keys that follow
// answer the closing notices.
const Fault kFailures[] = {{"enospc", "Y Enter Enter"}, {"eio", "Esc Y Enter Enter"}};

class SafeWritesE2E : public ::testing::Test {
 protected:
  TempDir dir;

  fs::path C(const std::string& rel = "") const { return dir / "c" / rel; }
  fs::path Program() const { return dir / "a/SETUP"; }

  struct Outcome {
    RunResult run;
    std::string shown;   // every logged screen's rows
    bool struck = false; // the fault happened (the run had that many writes)
  };

  // Builds the program file on the tests' runtime.
  void Build(const std::vector<std::string>& lines, const std::string& files = "") {
    const RunResult b = BuildProduct(dir / "src", lines,
                                     ScriptManifest("Safe writes", "directory = \"APP\"\n", "[library]\n" + files),
                                     Program(), "\r\n", {"--runtime", TARVENIX_FAULTS_BIN});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  // The settings of a run; one in the background logs no screens.
  std::map<std::string, std::string> Environment(const std::string& keys, const std::string& fault = "",
                                                 bool logScreens = true) const {
    return {{"TARVENIX_DRIVES", "D=" + (dir / "a").string() + ";C=" + C().string()},
            {"TARVENIX_KEYS", keys},
            {"TARVENIX_FAULT", fault},
            {"TARVENIX_SCREEN_LOG", logScreens ? (dir / "screens.log").string() : ""}};
  }

  Outcome Run(const std::string& keys, const std::string& fault = "") {
    fs::remove(dir / "screens.log");
    fs::create_directories(C());
    Outcome o;
    o.run = RunProcess({Program().string()}, Environment(keys, fault));
    o.struck = o.run.err.find("tarvenix-faults: write") != std::string::npos;
    if (fs::exists(dir / "screens.log"))
      for (const ScreenDump& d : ParseDumps(ReadFile(dir / "screens.log")))
        for (const std::string& row : d.rows) o.shown += row + "\n";
    return o;
  }

  // The program's own host files left anywhere on drive C (temporary
  // files, scratch folders).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(C())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".tvx-", 0) == 0 || name == "ISFYZQVO.TWJ") out.push_back(e.path().string());
    }
    return out;
  }

  // Runs `once(fault)` with the fault at write 1, 2, … until a run has
  // fewer writes than that; returns how many runs it struck.
  int AtEveryWrite(const std::string& kind, const std::function<bool(const std::string&)>& once) {
    int n = 1;
    while (once("write:" + std::to_string(n) + ":" + kind)) {
      if (++n > 200) {
        ADD_FAILURE() << "no end of writes";
        break;
      }
    }
    return n - 1;
  }
};

bool Shows(const std::string& shown, const char* text) { return shown.find(text) != std::string::npos; }

// ---- Modify blocks ------------------------------------------------------------

TEST_F(SafeWritesE2E, ModifyBlockKeepsTheOldFileOrWritesTheNewOneAtEveryWrite) {
  const std::string before = "FILES=10\r\n", after = "FILES= 30\r\n", oldBak = "an older backup\r\n";
  const struct Case {
    const char* name;
    const char* mode;      // SetBackupModeTo, or none
    const char* options;
    const char* backup;    // the backup's file, or none
  } cases[] = {{"numbered backup", nullptr, "Quietly", "CONFIG.01"},
               {"bak backup", "bak", "Quietly", "CONFIG.BAK"},
               {"no backup", nullptr, "Quietly NoBackup", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"SetModifyModeTo MODIFY", "NoSysFileConfirmation"};
    if (c.mode) lines.push_back(std::string("SetBackupModeTo ") + c.mode);
    // The exit code tells whether the change counts.
    lines.insert(lines.end(), {std::string("ModifyConfigSys ") + c.options, "SetFilesToAtLeast 30", "EndModifyConfigSys",
                               "If CONFIGSYSMODIFIED", "[TARVENIXExitCode] := 2", "EndIf", "SoLong"});
    Build(lines);
    auto fresh = [&] {
      fs::remove_all(C());
      WriteFile(C("CONFIG.SYS"), before);
      WriteFile(C("CONFIG.BAK"), oldBak);
    };
    for (const Fault& fault : kFailures) {
      const int struck = AtEveryWrite(fault.kind, [&](const std::string& setting) {
        SCOPED_TRACE(setting);
        fresh();
        const Outcome o = Run(fault.keys, setting);
        const std::string now = ReadFile(C("CONFIG.SYS"));
        EXPECT_TRUE(now == before || now == after) << now;
        // A failed write-back is no change: no reboot reminder.
        if (now == before) {
          EXPECT_EQ(o.run.status, 0) << o.run.err;
          EXPECT_FALSE(Shows(o.shown, "Please remember to reboot your computer."));
          EXPECT_TRUE(Shows(o.shown, kWritingFile) || Shows(o.shown, kDiskFull)) << o.shown;
        } else {
          EXPECT_EQ(o.run.status, 2) << o.run.err;
          EXPECT_TRUE(Shows(o.shown, "Please remember to reboot your computer."));
        }
        // A backup is whole, or not there; the older one goes only for a whole one.
        if (c.backup && fs::exists(C(c.backup))) {
          const std::string backup = ReadFile(C(c.backup));
          EXPECT_TRUE(backup == before || (std::string(c.backup) == "CONFIG.BAK" && backup == oldBak)) << backup;
          if (now == after) {
            EXPECT_EQ(backup, before);
          }
        }
        if (!c.backup) {
          EXPECT_EQ(ReadFile(C("CONFIG.BAK")), oldBak);
        }
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        return o.struck;
      });
      // The backup (when made) and the write-back each write, flush, rename
      // and flush the folder.
      EXPECT_EQ(struck, c.backup ? 8 : 4) << fault.kind;
    }
    // Stopped at every write: the next run cleans up and finishes the job.
    AtEveryWrite("kill", [&](const std::string& setting) {
      SCOPED_TRACE(setting);
      fresh();
      const Outcome o = Run("Enter", setting);
      if (!o.struck) return false;
      EXPECT_EQ(o.run.status, 128 + SIGKILL);
      const std::string now = ReadFile(C("CONFIG.SYS"));
      EXPECT_TRUE(now == before || now == after) << now;
      if (c.backup && fs::exists(C(c.backup))) {
        const std::string backup = ReadFile(C(c.backup));
        EXPECT_TRUE(backup == before || backup == oldBak) << backup;
      }
      // The change counts for the run that makes it.
      const Outcome next = Run("Enter");
      EXPECT_EQ(next.run.status, now == before ? 2 : 0) << next.run.err;
      EXPECT_EQ(ReadFile(C("CONFIG.SYS")), after);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      return true;
    });
  }
}

// ---- AppendFile and the copy engine ---------------------------------------------------

class OldOrNewE2E : public SafeWritesE2E {
 protected:
  // For each kind of failure, at every write: `file` (on C:) is the old or
  // the new version, the old one with `message` shown; the run goes on to
  // its end with `status`, leaving nothing of its own. Then stopped at
  // every write: the file is the old or the new one, and the next run
  // finishes the job and cleans up.
  void CheckEveryWrite(const std::string& file, const std::string& before, const std::string& after,
                       const char* message, int status, int writes) {
    for (const Fault& fault : kFailures) {
      const int struck = AtEveryWrite(fault.kind, [&](const std::string& setting) {
        SCOPED_TRACE(setting);
        fs::remove_all(C());
        WriteFile(C(file), before);
        const Outcome o = Run(fault.keys, setting);
        const std::string now = ReadFile(C(file));
        EXPECT_TRUE(now == before || now == after) << now.size();
        if (now == before) {
          EXPECT_TRUE(Shows(o.shown, message)) << o.shown;
        }
        EXPECT_EQ(o.run.status, status) << o.run.err;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        return o.struck;
      });
      EXPECT_EQ(struck, writes) << fault.kind;
    }
    AtEveryWrite("kill", [&](const std::string& setting) {
      SCOPED_TRACE(setting);
      fs::remove_all(C());
      WriteFile(C(file), before);
      if (!Run("", setting).struck) return false;
      const std::string now = ReadFile(C(file));
      EXPECT_TRUE(now == before || now == after) << now.size();
      EXPECT_EQ(Run("").run.status, status);
      EXPECT_EQ(ReadFile(C(file)), after);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      return true;
    });
  }
};

TEST_F(OldOrNewE2E, AppendFile) {
  Build({"AppendFile C:\\AUTOEXEC.BAT", "SET APP=C:\\APP", "EndAppendFile", "[TARVENIXExitCode] := 5", "EndScript"});
  // The text, the rename.
  CheckEveryWrite("AUTOEXEC.BAT", "@ECHO OFF\r\n", "@ECHO OFF\r\nSET APP=C:\\APP\r\n", kWritingFile, 5, 2);
}

TEST_F(OldOrNewE2E, ReplacementInTheCopyEngine) {
  std::string data;
  for (int i = 0; data.size() < 40000; ++i) data += "Line " + std::to_string(i) + " of the new version.\r\n";
  data.resize(40000);
  WriteFile(dir / "src/files/DATA.BIN", data);
  Build({"SetReplacementInquiry off", "[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles",
         "[TARVENIXExitCode] := 7", "EndScript"},
        FileSection("DATA.BIN", "method = \"stored\"\ncrc = true"));
  // Stored, the file goes out as 16,384, 16,384 and 7,232 bytes; then the
  // rename and the drive's flush.
  CheckEveryWrite("APP/DATA.BIN", "the version installed before\r\n", data, kDiskFull, 7, 5);
}

TEST_F(SafeWritesE2E, OldFileGoesFirstOnlyWhenTheDiskCannotHoldBoth) {
  WriteFile(dir / "src/files/DATA.BIN", std::string(40000, 'n'));
  Build({"SetReplacementInquiry off", "[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "EndScript"},
        FileSection("DATA.BIN", "method = \"stored\""));
  const std::string before(30000, 'o');
  // With room for both the old file waits for the new one; without, it goes
  // first, as the free space counts it. The first write fails either way.
  for (const auto& [free, oldStays] : {std::pair<int, bool>{100000, true}, {35000, false}}) {
    SCOPED_TRACE(free);
    fs::remove_all(C());
    WriteFile(C("APP/DATA.BIN"), before);
    fs::remove(dir / "screens.log");
    const RunResult r = RunProcess({Program().string()},
                                   {{"TARVENIX_DRIVES", "D=" + (dir / "a").string() + ";C=" + C().string() +
                                                            ",free=" + std::to_string(free)},
                                    {"TARVENIX_KEYS", "Y Y Y Enter"},
                                    {"TARVENIX_FAULT", "write:1:enospc"},
                                    {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(ScreensShowing(ReadDumps(dir / "screens.log"), kDiskFull), 0);
    EXPECT_EQ(fs::exists(C("APP/DATA.BIN")), oldStays);
    if (oldStays) {
      EXPECT_EQ(ReadFile(C("APP/DATA.BIN")), before);
    }
  }
}

TEST_F(SafeWritesE2E, CopyKilledOrEndedBySignalLeavesTheOldFile) {
  // A file of many writes; the run is stopped at its second, in the middle
  // of the copy, and the signal comes there.
  std::string data(8 << 20, '\0');
  for (size_t i = 0; i < data.size(); i += 4096) data[i] = char(i >> 12);
  WriteFile(dir / "src/files/BIG.DAT", data);
  Build({"SetReplacementInquiry off", "[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "EndScript"},
        FileSection("BIG.DAT", "method = \"stored\""));
  data.clear();
  auto temporaryFiles = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(C("APP")))
      if (e.path().filename().string().rfind(".tvx-", 0) == 0) found.push_back(e.path().string());
    return found;
  };
  for (int sig : {SIGKILL, SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    // A signal this process ignores (a shell's background job) stays ignored for the run.
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    fs::remove_all(C());
    WriteFile(C("APP/BIG.DAT"), "old");
    Background run({Program().string()}, Environment("", "write:2:wait", false), dir / "run.out");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir / "run.out").find("write 2: wait") != std::string::npos; }))
        << ReadFile(dir / "run.out");
    const std::vector<std::string> copying = temporaryFiles();
    ASSERT_EQ(copying.size(), 1u);
    EXPECT_GT(fs::file_size(copying[0]), 0u);
    EXPECT_LT(fs::file_size(copying[0]), size_t(8) << 20);
    run.Signal(sig);
    EXPECT_EQ(run.Wait(), 128 + sig);
    EXPECT_EQ(ReadFile(C("APP/BIG.DAT")), "old");
    // A signal the program can catch takes its temporary file along; a kill
    // leaves it to the next run that reads the folder.
    EXPECT_EQ(temporaryFiles().empty(), sig != SIGKILL);
    EXPECT_EQ(Run("").run.status, 0);
    EXPECT_EQ(fs::file_size(C("APP/BIG.DAT")), size_t(8) << 20);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// ---- Hard links --------------------------------------------------------------------------

TEST_F(SafeWritesE2E, HardLinkToAFileOutsideTheDriveIsNeverWritten) {
  WriteFile(dir / "src/files/DATA.BIN", "installed");
  WriteFile(dir / "a/NEW.TXT", "copied");
  const struct {
    const char* command;
    const char* file;   // on C:, linked to the outside file
    std::string expect;
  } cases[] = {
      {"ModifyConfigSys Quietly NoBackup\r\nSetFilesToAtLeast 30\r\nEndModifyConfigSys", "CONFIG.SYS", "FILES= 30\r\n"},
      {"AppendFile C:\\CONFIG.SYS\r\nREM more\r\nEndAppendFile", "CONFIG.SYS", "FILES=10\r\nREM more\r\n"},
      {"CopyFiles from D:\\ to C:\\APP quietly\r\nNEW.TXT as CONFIG.SYS\r\nEndCopyFiles", "APP/CONFIG.SYS", "copied"},
      {"SetReplacementInquiry off\r\n[InstallationDirectory] := C:\\APP\r\nQueAllFiles\r\nGetQuedFiles", "APP/DATA.BIN",
       "installed"},
      // Create of an existing file makes a new empty one in its place.
      {"CreateFile C:\\CONFIG.SYS", "CONFIG.SYS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Build({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", c.command, "EndScript"}, FileSection("DATA.BIN"));
    fs::remove_all(C());
    WriteFile(dir / "outside.txt", "FILES=10\r\n");
    fs::create_directories(C(c.file).parent_path());
    fs::create_hard_link(dir / "outside.txt", C(c.file));
    const Outcome o = Run("Enter Enter");
    EXPECT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_EQ(ReadFile(C(c.file)), c.expect);
    EXPECT_EQ(ReadFile(dir / "outside.txt"), "FILES=10\r\n");
  }
}

// ---- The map swap file ---------------------------------------------------------------------

class SwapFolderE2E : public SafeWritesE2E {
 protected:
  // A product of 260 files: the map is larger than a page, so the run keeps
  // a swap file in C:\ISFYZQVO.TWJ from its start to its end. The run waits
  // in a child program, which makes the file `waiting`, until the file `go`
  // exists.
  void BuildLargeMap() {
    Build({"[InstallationDirectory] := C:\\APP", WaitForGoLine(dir.path()), "QueAllFiles", "GetQuedFiles", "EndScript"},
          LargeMapFiles(dir / "src"));
  }
  bool Holding() const { return fs::exists(C("ISFYZQVO.TWJ/.tvx-lock")) && fs::exists(C("ISFYZQVO.TWJ/SWAPFILE.HDR")); }
  // The run holds its swap folder and waits in its child program. A child
  // still starting shares the run's open files, the folder's lock among
  // them, until it has started: a run killed then leaves the lock held a
  // moment longer.
  bool Waiting() const { return Holding() && fs::exists(dir / "waiting"); }
  int Installed() const {
    int n = 0;
    if (fs::exists(C("APP")))
      for (const auto& e : fs::directory_iterator(C("APP"))) n += e.path().filename().string().rfind("F", 0) == 0;
    return n;
  }
};

TEST_F(SwapFolderE2E, SecondInstallerOnTheDriveStopsWithScriptError104) {
  BuildLargeMap();
  fs::create_directories(C());
  Background first({Program().string()}, Environment("", "", false), dir / "first.out");
  ASSERT_TRUE(WaitFor([&] { return Holding(); })) << ReadFile(dir / "first.out");
  // The folder is the first run's: the second stops with the error of a
  // swap folder that cannot be made, before its script touches anything.
  const Outcome second = Run("Enter");
  EXPECT_EQ(second.run.status, 31) << second.run.err;
  EXPECT_TRUE(Shows(second.shown, "Error Code 2104")) << second.shown;
  EXPECT_TRUE(Holding());
  WriteFile(dir / "go", "");
  EXPECT_EQ(first.Wait(), 0) << ReadFile(dir / "first.out");
  EXPECT_EQ(Installed(), 260);
  for (int i = 0; i < 260; i += 37) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    EXPECT_EQ(ReadFile(C("APP") / name), name);
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(SwapFolderE2E, FolderOfAKilledRunGoesAtTheNextStartAndASignalTakesItAlong) {
  BuildLargeMap();
  for (int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::remove_all(C());
    fs::remove(dir / "go");
    fs::remove(dir / "waiting");
    fs::create_directories(C());
    {
      Background run({Program().string()}, Environment("", "", false), dir / "run.out");
      ASSERT_TRUE(WaitFor([&] { return Waiting(); })) << ReadFile(dir / "run.out");
      run.Signal(sig);
      EXPECT_EQ(run.Wait(), 128 + sig);
    }
    EXPECT_EQ(fs::exists(C("ISFYZQVO.TWJ")), sig == SIGKILL);
    WriteFile(dir / "go", "");
    const Outcome next = Run("Enter");
    EXPECT_EQ(next.run.status, 0) << next.run.err << next.shown;
    EXPECT_EQ(Installed(), 260);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
