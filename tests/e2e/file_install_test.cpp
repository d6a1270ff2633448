// Queueing and installing files end to end: products built with
// tarvenix-pack, run headless with key scripts; the files left on the mapped
// drives, the exit status and the logged screens are checked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <random>

#include "support/harness.h"

using namespace tvx::test;

namespace {

std::string TextBytes(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "Line " + std::to_string(i) + " of the installed text.\r\n";
  s.resize(n);
  return s;
}

// The DOS date and time of a host file's modification time.
std::pair<int, int> DosDateTime(const fs::path& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return {-1, -1};
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  return {((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday,
          (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)};
}

bool HostReadOnly(const fs::path& p) {
  return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
}

void SetMtime(const fs::path& p, int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  const auto ft = fs::file_time_type::clock::now() +
                  std::chrono::duration_cast<fs::file_time_type::duration>(
                      std::chrono::system_clock::from_time_t(t) - std::chrono::system_clock::now());
  fs::last_write_time(p, ft);
}

class FileInstallE2E : public ::testing::Test {
 protected:
  TempDir dir;
  std::string productLines;  // more lines of the manifest's [product] table

  struct Outcome {
    RunResult run;
    std::vector<ScreenDump> log;
    int error = 0;  // script error shown (number without 2000), 0 when none
  };

  fs::path C(const std::string& rel = "") const { return dir / "c" / rel; }
  fs::path Program() const { return dir / "a/SETUP"; }

  void Source(const std::string& name, const std::string& content) { WriteFile(dir / "src/files" / name, content); }

  // Builds the program file: the script lines, the [[file]] sections (and
  // anything else) in `manifest`, the [library] table lines in `library`.
  void Build(const std::vector<std::string>& lines, const std::string& manifest, const std::string& library = "",
             const fs::path& out = {}, const std::vector<std::string>& more = {}) {
    const RunResult b = BuildProduct(dir / "src", lines,
                                     ScriptManifest("Install test", "version = \"1.0\"\ndirectory = \"APPDIR\"\n" + productLines,
                                                    "[library]\n" + library + "\n" + manifest),
                                     out.empty() ? Program() : out, "\r\n", more);
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  Outcome Run(const std::string& keys, const std::map<std::string, std::string>& more = {},
              const std::vector<std::string>& args = {}) {
    fs::remove(dir / "screens.log");
    fs::create_directories(C());
    std::map<std::string, std::string> env = {
        {"TARVENIX_DRIVES", "D=" + (dir / "a").string() + ";C=" + C().string()},
        {"TARVENIX_KEYS", keys},
        {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()}};
    for (const auto& [k, v] : more) env[k] = v;
    Outcome o;
    std::vector<std::string> argv{Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    o.run = RunProcess(argv, env);
    o.log = ReadDumps(dir / "screens.log");
    o.error = ShownScriptError(o.log);
    return o;
  }

  static int ScreensShowing(const Outcome& o, const std::string& text) { return tvx::test::ScreensShowing(o.log, text); }

  // The first logged screen that shows the text.
  static const ScreenDump* ScreenWith(const Outcome& o, const std::string& text) { return tvx::test::ScreenWith(o.log, text); }

  static std::string Row(const Outcome& o, int r) { return LastScreenRow(o.log, r); }
};

// ---- the copy --------------------------------------------------------------------------

TEST_F(FileInstallE2E, InstallsEveryMethodWithDateTimeAttributesAndDirectories) {
  const std::string stored = RandomBytes(40000, 1), tree = TextBytes(70000), dict = TextBytes(50000) + RandomBytes(3000, 2);
  Source("STORED.BIN", stored);
  Source("TREE.TXT", tree);
  Source("DICT.DAT", dict);
  Source("EMPTY", "");
  Source("TOOL.EXE", "tool");
  Source("SHARED.DLL", "shared");
  Build({"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "SoLong"},
        FileSection("STORED.BIN", "method = \"stored\"\ncrc = true\ndate = 1994-05-01\ntime = 12:30:44") +
            FileSection("TREE.TXT", "method = \"tree\"\ncrc = true\nattributes = \"RA\"") +
            FileSection("DICT.DAT", "method = \"dictionary\"\ncrc = true\ndirectory = \"BIN\"") +
            FileSection("EMPTY", "method = \"tree\"\nattributes = \"R\"\ndate = 2001-02-03\ntime = 04:05:06") +
            FileSection("TOOL.EXE", "directory = \"C:\\\\TOOLS\\\\\"") +
            FileSection("SHARED.DLL", "directory = \"\\\\SHARED\""));
  const Outcome o = Run("");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(o.error, 0);
  EXPECT_TRUE(ReadFile(C("APP/STORED.BIN")) == stored);
  EXPECT_TRUE(ReadFile(C("APP/TREE.TXT")) == tree);
  EXPECT_TRUE(ReadFile(C("APP/BIN/DICT.DAT")) == dict);
  EXPECT_EQ(ReadFile(C("TOOLS/TOOL.EXE")), "tool");
  EXPECT_EQ(ReadFile(C("SHARED/SHARED.DLL")), "shared");
  ASSERT_TRUE(fs::exists(C("APP/EMPTY")));
  EXPECT_EQ(fs::file_size(C("APP/EMPTY")), 0u);
  EXPECT_EQ(DosDateTime(C("APP/STORED.BIN")), std::make_pair((14 << 9) | (5 << 5) | 1, (12 << 11) | (30 << 5) | 22));
  EXPECT_EQ(DosDateTime(C("APP/EMPTY")), std::make_pair((21 << 9) | (2 << 5) | 3, (4 << 11) | (5 << 5) | 3));
  EXPECT_TRUE(HostReadOnly(C("APP/TREE.TXT")));
  EXPECT_TRUE(HostReadOnly(C("APP/EMPTY")));
  EXPECT_FALSE(HostReadOnly(C("APP/STORED.BIN")));
  // Nothing is left queued: the closing notice about queued files is not shown.
  EXPECT_EQ(ScreensShowing(o, "Some files were selected but not installed."), 0);
}

// The installer keeps the folders it installs into open from file to file;
// a folder the script removed, or a child program moved away, is made
// afresh by the next installation, which never writes into the old one.
TEST_F(FileInstallE2E, FoldersRemovedOrMovedBetweenInstallationsAreMadeAgain) {
  Source("ONE.TXT", "one");
  Source("TWO.TXT", "two");
  const std::string moved = C("MOVED").string();
  Build({"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "DeleteDirectory C:\\APP\\SUB\\DEEP",
         "QueAllFiles", "GetQuedFiles", "DOSCommand mv '" + C("APP/SUB").string() + "' '" + moved + "' Quietly",
         "QueAllFiles", "GetQuedFiles", "SoLong"},
        FileSection("ONE.TXT", "directory = \"SUB\"") + FileSection("TWO.TXT", "directory = \"SUB\\\\DEEP\""));
  const Outcome o = Run("Y");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(o.error, 0);
  EXPECT_EQ(ScreensShowing(o, "Directory C:\\APP\\SUB\\DEEP contains files."), 1);
  EXPECT_EQ(ReadFile(C("APP/SUB/ONE.TXT")), "one");
  EXPECT_EQ(ReadFile(C("APP/SUB/DEEP/TWO.TXT")), "two");
  EXPECT_EQ(ReadFile(C("MOVED/ONE.TXT")), "one");
  EXPECT_EQ(ReadFile(C("MOVED/DEEP/TWO.TXT")), "two");
  // The moved folders got nothing after the move.
  EXPECT_EQ(std::distance(fs::directory_iterator(C("MOVED")), fs::directory_iterator()), 2);
}

TEST_F(FileInstallE2E, NothingQueuedDoesNothing) {
  Source("A.TXT", "a");
  // No installation directory: a drive question would run out of keys.
  Build({"GetQuedFiles", "GoToXY @xy(1,1)", ".L done GETQUEDFILESINPROGRESS", "SoLong Quietly"}, FileSection("A.TXT"));
  const Outcome o = Run("");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(ScreensShowing(o, "PROGRESS INDICATOR"), 0);
  EXPECT_FALSE(fs::exists(C("APP")));
}

TEST_F(FileInstallE2E, DriveAndDirectoryAreChosenOnceBeforeTheFirstFile) {
  Source("A.TXT", "a");
  Source("B.TXT", "b");
  // The proposal is the chosen drive's root with the product's directory name.
  Build({"QueAllFiles", "GetQuedFiles", "GoToXY @xy(1,1)", ".L [InstallationDirectory]", "SoLong Quietly"},
        FileSection("A.TXT") + FileSection("B.TXT"));
  const Outcome o = Run("Enter Enter");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(ScreensShowing(o, "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY"), 1);
  EXPECT_EQ(ReadFile(C("APPDIR/A.TXT")), "a");
  EXPECT_EQ(ReadFile(C("APPDIR/B.TXT")), "b");
  EXPECT_EQ(Row(o, 1), "C:\\APPDIR");

  // A drive forced on the command line (asked about its kind at start) is
  // taken without the list; the directory proposed is on it.
  fs::remove_all(C());
  const Outcome forced = Run("N Enter", {}, {"ON", "DRIVE", "C"});
  EXPECT_EQ(forced.run.status, 0) << forced.run.err;
  EXPECT_EQ(ReadFile(C("APPDIR/A.TXT")), "a");
  EXPECT_EQ(Row(forced, 1), "C:\\APPDIR");
}

TEST_F(FileInstallE2E, OwnChoiceOfLocationListsOnlyFixedDrivesForFixedMedia) {
  Source("A.TXT", "a");
  fs::create_directories(dir / "b");
  const std::string drives = "D=" + (dir / "a").string() + ";C=" + C().string() + ";B=" + (dir / "b").string() + ",removable";
  for (const char* media : {"0", "\"fixed\""}) {
    productLines = std::string("media = ") + media + "\n";
    Build({"QueAllFiles", "GetQuedFiles", "SoLong Quietly"}, FileSection("A.TXT"));
    const Outcome o = Run("", {{"TARVENIX_DRIVES", drives}});
    EXPECT_EQ(o.run.status, 124) << media;  // the drive list waits for a key
    EXPECT_EQ(ScreenWith(o, "B:  a removeable drive") != nullptr, std::string(media) == "0") << media;
    EXPECT_NE(ScreenWith(o, "C:  a local fixed drive"), nullptr) << media;
  }
}

TEST_F(FileInstallE2E, InProgressFlagsWhileCopying) {
  // A button pressed in the drive list, in the directory box and after the
  // copy records which in-progress conditions hold at each moment.
  Source("A.TXT", "a");
  Build({"Procedure Probe", "If GETQUEDFILESINPROGRESS", "[String1] := [String1]copy", "EndIf",
         "If DETERMINEINSTALLATIONDRIVEINPROGRESS", "[String1] := [String1]+drive", "EndIf",
         "If DETERMINEINSTALLATIONDIRECTORYINPROGRESS", "[String1] := [String1]+dir", "EndIf",
         "[String1] := [String1],", "EndProcedure", "LetButton <F2> Do Probe", "QueAllFiles", "GetQuedFiles Quietly",
         "Do Probe", "GoToXY @xy(1,1)", ".L Flags:[String1].", "SoLong Quietly"},
        FileSection("A.TXT"));
  const Outcome o = Run("F2 Enter F2 Enter");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(Row(o, 1), "Flags:copy+drive,copy+dir,,.");
  EXPECT_EQ(ReadFile(C("APPDIR/A.TXT")), "a");
}

TEST_F(FileInstallE2E, QueueSlotDirectoriesNeedNoDriveChoice) {
  Source("A.TXT", "a");
  Source("B.TXT", "b");
  Build({"[String1] := SUB", "QueFiles to C:\\DEST\\[String1]", "A.TXT", "EndQueFiles",
         "QueFileGroup 2 to C:\\OTHER", "GetQuedFiles Quietly", "SoLong"},
        FileSection("A.TXT") + FileSection("B.TXT", "groups = [2]"));
  const Outcome o = Run("");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(ReadFile(C("DEST/SUB/A.TXT")), "a");
  EXPECT_EQ(ReadFile(C("OTHER/B.TXT")), "b");
}

TEST_F(FileInstallE2E, ProgressWindowsWhileCopying) {
  // A read-only file in the way asks the replace question during the copy,
  // with the windows of the first file on the screen.
  Source("FIRST.BIN", RandomBytes(12000, 3));
  Source("SECOND.TXT", "second");
  const std::string files = FileSection("FIRST.BIN", "method = \"stored\"") + FileSection("SECOND.TXT");
  struct Case {
    std::string options;
    std::string border;
  };
  for (const Case& c : {Case{"", "single"}, Case{"OnePerLine NoInterruption", "none"}, Case{"ShowJustOne", "single"}}) {
    fs::remove_all(C());
    WriteFile(C("APP/SECOND.TXT"), "old");
    fs::permissions(C("APP/SECOND.TXT"), fs::perms::owner_write, fs::perm_options::remove);
    Build({"SetPopupBorderTo " + c.border, "[InstallationDirectory] := C:\\APP", "QueAllFiles",
           "GetQuedFiles " + c.options, "SoLong"},
          files);
    const Outcome o = Run("Y");
    EXPECT_EQ(o.run.status, 0) << c.options << o.run.err;
    EXPECT_EQ(ReadFile(C("APP/SECOND.TXT")), "second") << c.options;
    const ScreenDump* s = ScreenWith(o, "is already present.");
    ASSERT_NE(s, nullptr) << c.options;
    if (c.options.find("ShowJustOne") != std::string::npos) {
      // The name centred on the first line; the queue bar half full at row 19, column 20.
      const std::string name = "C:\\APP\\FIRST.BIN";
      const std::u32string row7 = s->Row(7);
      const size_t at = 5 + (71 - name.size()) / 2;
      EXPECT_EQ(row7.substr(at, name.size()), std::u32string(name.begin(), name.end()));
      EXPECT_EQ(s->Row(19).substr(20, 40), std::u32string(20, U'\u2588') + std::u32string(20, U'\u2591'));
      EXPECT_NE(s->rows[18].find("Current Queue"), std::string::npos);
    } else if (c.border == "none") {
      // Without a border: no header; names on lines of their own from row 6.
      EXPECT_NE(s->rows[6].find("  C:\\APP\\FIRST.BIN"), std::string::npos);
      EXPECT_NE(s->rows[18].find("Current File/Current Queue"), std::string::npos);
      EXPECT_EQ(s->Row(20).substr(11, 31), std::u32string(30, U'\u2584') + U' ');
    } else {
      EXPECT_NE(s->rows[6].find("Installing files. Press a key to interrupt."), std::string::npos);
      EXPECT_NE(s->rows[7].find("  C:\\APP\\FIRST.BIN"), std::string::npos);
      EXPECT_NE(s->rows[17].find("PROGRESS INDICATOR"), std::string::npos);
      // One file of two done: 30 of the 60 cells; the file bar is cleared.
      EXPECT_EQ(s->Row(20).substr(10, 31), std::u32string(30, U'\u2584') + U' ');
      EXPECT_EQ(s->Row(19).substr(10, 60), std::u32string(60, U' '));
    }
    // The windows are closed again afterwards.
    EXPECT_EQ(o.log.back().rows[17].find("PROGRESS INDICATOR"), std::string::npos) << c.options;
  }
}

TEST_F(FileInstallE2E, ReplacementRules) {
  Source("F.TXT", "new");
  struct Case {
    const char* what;
    std::string fileExtra;       // replace options of the record
    std::vector<std::string> settings;
    bool readOnly;
    int existingHour;            // the existing file: 1994-05-01 at this hour (record: 12:00)
    int existingDay;
    std::string keys;
    int questions;               // replace questions asked
    bool replaced;
  };
  const Case cases[] = {
      {"always", "", {}, false, 12, 1, "", 0, true},
      {"never", "replace = \"never\"", {}, false, 10, 1, "", 0, false},
      {"never, inquiry off", "replace = \"never\"", {"SetReplacementInquiry off"}, false, 10, 1, "", 0, true},
      {"ask yes", "replace = \"ask\"", {}, false, 10, 1, "Y", 1, true},
      {"ask no", "replace = \"ask\"", {}, false, 10, 1, "N", 1, false},
      {"ask, read-only inquiry off", "replace = \"ask\"", {"SetReadOnlyInquiry off"}, false, 10, 1, "", 0, true},
      {"read-only with ask: one question", "replace = \"ask\"", {}, true, 10, 1, "Y", 1, true},
      {"read-only refused", "", {}, true, 10, 1, "N", 1, false},
      {"read-only, inquiry off: asked, then replaced", "replace = \"never\"", {"SetReplacementInquiry OFF"}, true, 10, 1,
       "Y", 1, true},
      {"older: same day, earlier time", "replace = \"older\"", {}, false, 11, 1, "", 0, true},
      {"older: same day and time", "replace = \"older\"", {}, false, 12, 1, "", 0, false},
      {"older: later day", "replace = \"older\"", {}, false, 9, 2, "", 0, false},
      {"older: earlier day", "replace = \"older\"", {}, false, 23, 0, "", 0, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(C());
    WriteFile(C("APP/F.TXT"), "old");
    SetMtime(C("APP/F.TXT"), 1994, c.existingDay == 0 ? 4 : 5, c.existingDay == 0 ? 30 : c.existingDay,
             c.existingHour, 0);
    if (c.readOnly) fs::permissions(C("APP/F.TXT"), fs::perms::owner_write, fs::perm_options::remove);
    std::vector<std::string> lines = c.settings;
    lines.insert(lines.end(), {"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "SoLong"});
    Build(lines, FileSection("F.TXT", c.fileExtra + "\ndate = 1994-05-01\ntime = 12:00:00"));
    const Outcome o = Run(c.keys);
    EXPECT_EQ(o.run.status, 0) << c.what << o.run.err;
    EXPECT_EQ(ScreensShowing(o, "File C:\\APP\\F.TXT is already present."), c.questions) << c.what;
    EXPECT_EQ(ReadFile(C("APP/F.TXT")), c.replaced ? "new" : "old") << c.what;
    // A refused file is not queued any more afterwards.
    EXPECT_EQ(ScreensShowing(o, "Some files were selected but not installed."), 0) << c.what;
  }
}

TEST_F(FileInstallE2E, InterruptingStopsTheCopyAndEmptiesTheQueue) {
  Source("A.BIN", RandomBytes(50000, 4));
  Source("B.TXT", "b");
  const std::string files = FileSection("A.BIN", "method = \"stored\"") + FileSection("B.TXT");
  const std::vector<std::string> after = {"GoToXY @xy(1,1)", ".L left QUESIZE", "SoLong"};
  struct Case {
    std::vector<std::string> before;
    std::string options;
    std::string keys;
    bool asked, stopped;
  };
  const Case cases[] = {
      {{}, "", "~x Y", true, true},
      {{}, "", "~x N", true, false},
      {{}, "NoInterruption", "~x", false, false},
      {{"SetAllowExit off"}, "", "~x", false, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(C());
    std::vector<std::string> lines = c.before;
    lines.insert(lines.end(), {"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles " + c.options});
    lines.insert(lines.end(), after.begin(), after.end());
    Build(lines, files);
    const Outcome o = Run(c.keys);
    const std::string what = c.keys + " " + c.options;
    EXPECT_EQ(o.run.status, 0) << what << o.run.err;
    EXPECT_EQ(ScreensShowing(o, "Do you wish to stop installing?") > 0, c.asked) << what;
    EXPECT_EQ(fs::exists(C("APP/B.TXT")), !c.stopped) << what;
    EXPECT_EQ(Row(o, 1), "left 0") << what;
    EXPECT_EQ(ScreensShowing(o, "Some files were selected but not installed."), 0) << what;
  }
}

TEST_F(FileInstallE2E, CopyProblems) {
  Source("DATA.BIN", RandomBytes(40000, 5));
  Source("NEXT.TXT", "next");
  const std::string files = FileSection("DATA.BIN", "method = \"stored\"\ncrc = true") + FileSection("NEXT.TXT");
  const std::vector<std::string> script = {"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "SoLong"};

  // A queue directory of more than 66 characters ends the run before any file.
  Build({"QueAllFiles to C:\\" + std::string(70, 'D'), "GetQuedFiles", "SoLong"}, files);
  Outcome o = Run("Y Enter");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_GT(ScreensShowing(o, "Directory names cannot exceed twelve characters."), 0);
  EXPECT_TRUE(fs::is_empty(C()));

  // Too little free space: asked, and with Yes the file is written all the same.
  Build(script, files);
  o = Run("Y", {{"TARVENIX_DRIVES", "D=" + (dir / "a").string() + ";C=" + C().string() + ",free=30000"}});
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_GT(ScreensShowing(o, "Error on drive C.  Disk is full."), 0);
  EXPECT_EQ(fs::file_size(C("APP/DATA.BIN")), 40000u);
  EXPECT_TRUE(fs::exists(C("APP/NEXT.TXT")));

  // The 40,000 stored bytes go out as 16,384, 16,384 and 7,232: the free
  // space runs short at the chunk that no longer fits, and the file bar then
  // shows the chunks written before it (done × 60 / 40,000 cells).
  const struct {
    uint32_t free;
    int barCells;  // -1: no question
  } chunks[] = {{16383, 0}, {16384, 24}, {32767, 24}, {32768, 49}, {39999, 49}, {40000, -1}};
  for (const auto& c : chunks) {
    fs::remove_all(C());
    o = Run("Y", {{"TARVENIX_DRIVES", "D=" + (dir / "a").string() + ";C=" + C().string() + ",free=" + std::to_string(c.free)}});
    EXPECT_EQ(o.run.status, 0) << c.free << o.run.err;
    const ScreenDump* s = ScreenWith(o, "Disk is full.");
    ASSERT_EQ(s != nullptr, c.barCells >= 0) << c.free;
    if (s) {
      EXPECT_EQ(s->Row(19).substr(10, 61),
                std::u32string(size_t(c.barCells), U'\u2584') + std::u32string(size_t(61 - c.barCells), U' '))
          << c.free;
    }
    EXPECT_EQ(fs::file_size(C("APP/DATA.BIN")), 40000u) << c.free;
  }

  // A directory where the file should go: it cannot be opened for the date
  // check (message 164) or, without the replacement rules, not created
  // (message 181); either way the run ends before the next file.
  for (const auto& [setting, message] : {std::pair<std::string, std::string>{"", "File C:\\APP\\DATA.BIN not open"},
                                         {"SetReplacementInquiry off", "creating a binary file"}}) {
    fs::remove_all(C());
    fs::create_directories(C("APP/DATA.BIN"));
    std::vector<std::string> lines = {setting};
    lines.insert(lines.end(), script.begin(), script.end());
    Build(lines, files);
    o = Run("Y Enter");
    EXPECT_EQ(o.run.status, 0) << message << o.run.err;
    EXPECT_GT(ScreensShowing(o, message), 0) << message;
    EXPECT_FALSE(fs::exists(C("APP/NEXT.TXT"))) << message;
  }
  Build(script, files);

  // A damaged byte of packed data: the CRC question; No ends the run before the next file.
  fs::remove_all(C());
  std::string program = ReadFile(Program());
  const std::string original = ReadFile(dir / "src/files/DATA.BIN");
  const size_t at = program.find(original.substr(0, 64));
  ASSERT_NE(at, std::string::npos);
  program[at + 20000] = char(program[at + 20000] ^ 0x55);
  WriteFile(Program(), program);
  o = Run("N Enter");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_GT(ScreensShowing(o, "Crc error in extraction of C:\\APP\\DATA.BIN.  Continue?"), 0);
  EXPECT_GT(ScreensShowing(o, "We've encountered an error as follows:"), 0);
  EXPECT_FALSE(fs::exists(C("APP/NEXT.TXT")));
  // The end comes before the queue is cleared: the next file is still pending.
  EXPECT_GT(ScreensShowing(o, "Some files were selected but not installed."), 0);
  fs::remove_all(C());
  o = Run("Y");
  EXPECT_TRUE(fs::exists(C("APP/NEXT.TXT")));
}

// The map record of a file in a program file, patched in place.
void PatchRecord(const fs::path& program, size_t record, size_t offset, uint8_t value) {
  std::string s = ReadFile(program);
  const size_t map = s.rfind("\x05[PVM]");
  ASSERT_NE(map, std::string::npos);
  s[map + 6 + record * 47 + offset] = char(value);
  WriteFile(program, s);
}

TEST_F(FileInstallE2E, DamagedRecords) {
  Source("A.TXT", "a");
  Source("B.TXT", "b");
  const std::vector<std::string> script = {"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "SoLong"};
  // No packing method: reported, the file skipped, the next one installed.
  Build(script, FileSection("A.TXT", "method = \"stored\"") + FileSection("B.TXT"));
  PatchRecord(Program(), 0, 5, 0x40);
  Outcome o = Run("Y");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_GT(ScreensShowing(o, "unrecognized packing type"), 0);
  EXPECT_FALSE(fs::exists(C("APP/A.TXT")));
  EXPECT_EQ(ReadFile(C("APP/B.TXT")), "b");
  // A QueueMark of 0: queued through its group, it counts as pending (the
  // passes over the groups still come to an end) but is never copied.
  fs::remove_all(C());
  Build({"[InstallationDirectory] := C:\\APP", "QueFileGroup 1", "GoToXY @xy(1,1)", ".L QUESIZE", "GetQuedFiles",
         "SoLong"},
        FileSection("A.TXT", "groups = [1]") + FileSection("B.TXT", "groups = [1]"));
  PatchRecord(Program(), 0, 45, 0);
  o = Run("");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_FALSE(fs::exists(C("APP/A.TXT")));
  EXPECT_EQ(ReadFile(C("APP/B.TXT")), "b");
  EXPECT_EQ(Row(o, 1), "2048");

  // A record whose signature is not 26: script error 82.
  fs::remove_all(C());
  Build(script, FileSection("A.TXT") + FileSection("B.TXT"));
  PatchRecord(Program(), 1, 0, 25);
  o = Run("Enter*3");
  EXPECT_EQ(o.run.status, 31);
  EXPECT_EQ(o.error, 82);
  EXPECT_TRUE(fs::exists(C("APP/A.TXT")));
}

TEST_F(FileInstallE2E, OptionWords) {
  Source("A.TXT", "a");
  const struct {
    std::string options;
    int error;
  } cases[] = {
      {"quietly", 0}, {"NoThermometer OnePerLine", 0}, {"ShowJustOne NoThermometer", 0},
      {"Loudly", 116}, {"Quietly Loudly", 116}, {"NoInsertionPrompt", 134}, {"RequireEmpty", 134}, {"ForMedia", 134},
  };
  for (const auto& c : cases) {
    fs::remove_all(C());
    Build({"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles " + c.options, "SoLong"},
          FileSection("A.TXT"), "", {}, CheckOptions(c.error != 0));
    const Outcome o = Run("Enter*3");
    EXPECT_EQ(o.error, c.error) << c.options;
    EXPECT_EQ(o.run.status, c.error ? 31 : 0) << c.options;
    EXPECT_EQ(fs::exists(C("APP/A.TXT")), c.error == 0) << c.options;
  }
  for (const char* value : {"", "maybe", "on please"}) {
    Build({std::string("SetReplacementInquiry ") + value, "SoLong Quietly"}, FileSection("A.TXT"), "", {}, kPastTheCheck);
    EXPECT_EQ(Run("Enter*3").error, 116) << value;
  }
}

TEST_F(FileInstallE2E, SeparateLibraryAcrossDisks) {
  // Three disks on a fixed drive: the data that runs past one disk's file is
  // read on from the next one's without a prompt.
  const std::string one = RandomBytes(300000, 6), two = RandomBytes(300000, 7), three = RandomBytes(400000, 8);
  Source("ONE.BIN", one);
  Source("TWO.BIN", two);
  Source("THREE.TXT", three);
  // The disks are built with a small stand-in runtime, so that disk 1 has
  // room whatever the installer's size; the installer beside them carries
  // the script only and finds PROD.001 in its directory.
  const fs::path disks = dir / "disks";
  WriteFile(dir / "stand-in", std::string(4000, 'x'));
  const std::vector<std::string> script = {"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles", "SoLong"};
  Build(script,
        FileSection("ONE.BIN", "method = \"stored\"\ncrc = true") + FileSection("TWO.BIN", "method = \"stored\"\ncrc = true") +
            FileSection("THREE.TXT", "method = \"dictionary\"\ncrc = true"),
        "placement = \"separate\"\nname = \"PROD\"\ncapacity = 400000\n", disks,
        {"--runtime", (dir / "stand-in").string()});
  ASSERT_TRUE(fs::exists(disks / "DISK3/PROD.003"));
  Build(script, "");
  for (const char* f : {"DISK1/PROD.001", "DISK2/PROD.002", "DISK3/PROD.003"})
    fs::copy_file(disks / f, dir / "a" / fs::path(f).filename(), fs::copy_options::overwrite_existing);
  Outcome o = Run("");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(ScreensShowing(o, "Please insert"), 0);
  EXPECT_TRUE(ReadFile(C("APP/ONE.BIN")) == one);
  EXPECT_TRUE(ReadFile(C("APP/TWO.BIN")) == two);
  EXPECT_TRUE(ReadFile(C("APP/THREE.TXT")) == three);

  // The last disk's file cut short: the file is reported and keeps no date.
  fs::remove_all(C());
  fs::resize_file(dir / "a/PROD.003", fs::file_size(dir / "a/PROD.003") / 2);
  o = Run("Y Y Y");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_GT(ScreensShowing(o, "Couldn't fully extract file C:\\APP\\THREE.TXT. Continue?"), 0);
  EXPECT_TRUE(ReadFile(C("APP/TWO.BIN")) == two);
}

TEST_F(FileInstallE2E, MapLargerThanOnePage) {
  // 260 records: the queue's passes and the copy read them through the swap
  // file; every second file is in group 2, and the last one requires it.
  std::string files;
  for (int i = 0; i < 260; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    Source(name, name);
    files += FileSection(name, i % 2 ? "groups = [2]" : i == 258 ? "groups = [3]\nrequired = [2]" : "groups = [1]");
  }
  Build({"[InstallationDirectory] := C:\\APP", "QueFileGroup 3", "GetQuedFiles", "SoLong"}, files);
  const Outcome o = Run("");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  int installed = 0;
  for (int i = 0; i < 260; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    const bool wanted = i % 2 == 1 || i == 258;
    EXPECT_EQ(fs::exists(C("APP") / name), wanted) << name;
    if (wanted && ReadFile(C("APP") / name) == name) ++installed;
  }
  EXPECT_EQ(installed, 131);
}

// ---- the queue ----------------------------------------------------------------------------

TEST_F(FileInstallE2E, QueueCommands) {
  for (const char* n : {"A1.TXT", "A2.TXT", "G3.TXT", "G5.TXT", "G7.TXT"}) Source(n, n);
  const std::string files = FileSection("A1.TXT", "groups = [1]\nrequired = [3]") + FileSection("A2.TXT", "groups = [2]") +
                            FileSection("G3.TXT", "groups = [3]\nrequired = [5]") + FileSection("G5.TXT", "groups = [5]") +
                            FileSection("G7.TXT", "groups = [7]");
  const std::vector<std::string> install = {"[InstallationDirectory] := C:\\APP", "GetQuedFiles Quietly", "SoLong"};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string keys;
    std::map<std::string, std::string> installed;  // file -> directory below C:
  };
  const Case cases[] = {
      {"required groups are queued transitively",
       {"QueFiles", "A1.TXT", "EndQueFiles"}, "", {{"A1.TXT", "APP"}, {"G3.TXT", "APP"}, {"G5.TXT", "APP"}}},
      {"a pattern without a match asks; Yes goes on with the next line",
       {"[String1] := NOPE", "QueFiles", "[String1].*", "A2.TXT", "EndQueFiles"}, "Y", {{"A2.TXT", "APP"}}},
      {"after QueAllFiles, QueFiles and QueFileGroup do nothing",
       {"QueAllFiles", "QueFiles to C:\\ELSE", "A1.TXT", "EndQueFiles", "QueFileGroup 7 to C:\\ELSE"}, "",
       {{"A1.TXT", "APP"}, {"A2.TXT", "APP"}, {"G3.TXT", "APP"}, {"G5.TXT", "APP"}, {"G7.TXT", "APP"}}},
      {"QueAllFiles uses slot 1, which a later QueFiles to a directory replaces",
       {"QueAllFiles to C:\\FIRST", "UnQueFileGroup 2", "QueFiles to C:\\SECOND", "A2.TXT", "EndQueFiles"}, "",
       {{"A1.TXT", "SECOND"}, {"A2.TXT", "SECOND"}, {"G3.TXT", "SECOND"}, {"G5.TXT", "SECOND"}, {"G7.TXT", "SECOND"}}},
      {"UnQueFileGroup takes out the group and the groups its files require",
       {"QueAllFiles", "UnQueFileGroup 1"}, "", {{"A2.TXT", "APP"}, {"G5.TXT", "APP"}, {"G7.TXT", "APP"}}},
      {"UnQueFiles takes out the matches and their required groups",
       {"QueAllFiles", "UnQueFiles", "G3.*", "EndUnQueFiles"}, "", {{"A1.TXT", "APP"}, {"A2.TXT", "APP"}, {"G7.TXT", "APP"}}},
      {"UnQueAllFiles empties the queue", {"QueFileGroup 1", "UnQueAllFiles", "QueFileGroup 7"}, "", {{"G7.TXT", "APP"}}},
      {"a group number is expanded", {"[Number1] := 7", "QueFileGroup [Number1] to C:\\G[Number1]"}, "",
       {{"G7.TXT", "G7"}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(C());
    std::vector<std::string> lines = c.lines;
    lines.insert(lines.end(), install.begin(), install.end());
    Build(lines, files);
    const Outcome o = Run(c.keys);
    EXPECT_EQ(o.run.status, 0) << c.what << o.run.err;
    EXPECT_EQ(o.error, 0) << c.what;
    for (const char* n : {"A1.TXT", "A2.TXT", "G3.TXT", "G5.TXT", "G7.TXT"}) {
      const auto it = c.installed.find(n);
      if (it == c.installed.end()) {
        EXPECT_FALSE(fs::exists(C("APP") / n)) << c.what << ": " << n;
      } else {
        EXPECT_EQ(ReadFile(C(it->second) / n), n) << c.what << ": " << n;
      }
    }
  }

  // No: the run ends normally, nothing installed; the pattern is shown expanded.
  Build({"[String1] := NOPE", "QueFiles", "[String1].*", "A2.TXT", "EndQueFiles", "GetQuedFiles", "SoLong"}, files);
  fs::remove_all(C());
  const Outcome no = Run("N Enter");
  EXPECT_EQ(no.run.status, 0) << no.run.err;
  EXPECT_GT(ScreensShowing(no, "No files match the general description NOPE.*."), 0);
  EXPECT_FALSE(fs::exists(C("APP")));
}

TEST_F(FileInstallE2E, QueueErrors) {
  Source("A.TXT", "a");
  const struct {
    std::vector<std::string> lines;
    int error;
  } cases[] = {
      {{"QueFileGroup"}, 11},
      {{"QueFileGroup 0"}, 11},
      {{"QueFileGroup 256"}, 11},
      {{"QueFileGroup abc"}, 11},
      {{"QueFileGroup 1 into C:\\X"}, 11},
      {{"QueFileGroup 1 to"}, 11},
      {{"QueAllFiles C:\\X"}, 11},
      {{"QueFiles tox C:\\X", "A.TXT", "EndQueFiles"}, 11},
      {{"QueAllFiles", "UnQueFileGroup 0"}, 11},
      {{"QueAllFiles", "UnQueFileGroup 256"}, 11},
      {{"QueAllFiles", "UnQueFileGroup"}, 11},
      // With nothing queued the group is not even read.
      {{"UnQueFileGroup 0"}, 0},
      {{"GoToXY @xy(1,1)", ".L SIZEOFGROUP 0"}, 11},
      {{"GoToXY @xy(1,1)", ".L SIZEOFGROUP 1 x"}, 11},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = c.lines;
    lines.push_back("SoLong Quietly");
    // UnQueFileGroup 0 with nothing queued is not read: faulty all the same.
    Build(lines, FileSection("A.TXT", "groups = [1]"), "", {}, kPastTheCheck);
    const Outcome o = Run("Enter*3");
    EXPECT_EQ(o.error, c.error) << c.lines.back();
    EXPECT_EQ(o.run.status, c.error ? 31 : 0) << c.lines.back();
  }

  // 512 slots, then script error 201 — also for a command without "to".
  std::vector<std::string> lines;
  for (int i = 0; i < 512; ++i) lines.insert(lines.end(), {"QueFiles to C:\\D", "A.TXT", "EndQueFiles"});
  lines.insert(lines.end(), {"QueFileGroup 1", "SoLong Quietly"});
  Build(lines, FileSection("A.TXT", "groups = [1]"));
  EXPECT_EQ(Run("Enter*3").error, 201);
}

TEST_F(FileInstallE2E, QueueSizeAndGroupSize) {
  Source("ONE.TXT", "1");
  Source("BIG.BIN", RandomBytes(5000, 8));
  Source("TWO.TXT", "22");
  // Each row is written after the queue commands it reports on.
  const auto rows = ShowRows({"empty QUESIZE", "one QUESIZE", "more QUESIZE", "group SIZEOFGROUP 1 1",
                              "both SIZEOFGROUP 1 2", "none SIZEOFGROUP"});
  auto row = [&](int i) { return std::vector<std::string>{rows[size_t(2 * i)], rows[size_t(2 * i + 1)]}; };
  std::vector<std::string> lines = {"[AdditionalSpaceRequired] := 5000"};
  auto add = [&](const std::vector<std::string>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
  add(row(0));
  add({"QueFiles", "ONE.TXT", "EndQueFiles"});
  add(row(1));
  add({"[AdditionalSpaceRequired] := 100", "QueFileGroup 2"});
  for (int i = 2; i < 6; ++i) add(row(i));
  add({"SoLong Quietly"});
  Build(lines, FileSection("ONE.TXT", "groups = [1]") + FileSection("BIG.BIN", "groups = [1, 2]") +
                   FileSection("TWO.TXT", "groups = [3]"));
  const Outcome o = Run("");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(Row(o, 1), "empty 0");
  EXPECT_EQ(Row(o, 2), "one 7048");
  EXPECT_EQ(Row(o, 3), "more " + std::to_string(2048 + 6144 + 100));
  // Group 1 listed twice counts each of its files twice; BIG.BIN is in both 1 and 2.
  // The text before the value name is upper-cased.
  EXPECT_EQ(Row(o, 4), "GROUP " + std::to_string(2 * (2048 + 6144)));
  EXPECT_EQ(Row(o, 5), "BOTH " + std::to_string(2048 + 2 * 6144));
  EXPECT_EQ(Row(o, 6), "NONE 0");
}

}  // namespace
