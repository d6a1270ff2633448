// The plain file and directory commands end to end: program files built with
// tarvenix-pack run headless with key scripts on drives mapped below a test
// directory; the files left on the drives, the exit status and the logged
// screens tell the outcome.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <regex>

#include "support/harness.h"

using namespace tvx::test;

namespace {

// Fixture for the file command tests. Script() builds a program from script lines and runs it
// once; the exit status comes back directly, and Shown(), ShownError() and Screens() read the log
// of that latest run only. Files below C() and A() stay for the whole test, so a later Script()
// call starts from what the earlier ones left.
class FileCommandsE2E : public ::testing::Test {
 protected:
  TempDir dir;
  // Scripts faulty on purpose (the installer's reports are tested) are built
  // past the tool's check.
  bool faultyOnPurpose = false;

  // C: is the hard disk (the program lives in C:\INSTALL), A: a removable
  // distribution disk.
  fs::path C(const std::string& rel = "") const { return dir / "c" / rel; }
  // rel must be relative in both helpers: the / of fs::path drops everything to its left when the
  // right side is absolute.
  fs::path A(const std::string& rel = "") const { return dir / "a" / rel; }

  // The installation directory has to exist before Build() puts the program there. A: gets its
  // directory too, so the drive can be mapped in tests that store nothing on it.
  void SetUp() override {
    fs::create_directories(C("INSTALL"));
    fs::create_directories(A());
  }

  // Returns nothing because ASSERT_EQ may only be used in functions returning void; a failed build
  // is recorded with the tool's output as the message. Each build of a test uses the same program
  // path, C:\INSTALL\SETUP.
  void Build(const std::vector<std::string>& lines) {
    const RunResult b = BuildProduct(dir / "src", lines, ScriptManifest("File test"), C("INSTALL/SETUP"), "\r\n",
                                     CheckOptions(faultyOnPurpose));
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  // Runs the program; the screens it waited on are kept for Shown().
  RunResult Run(const std::string& keys = "", const std::string& moreDrives = "") {
    // Without this, a run that logs no screen would leave the previous run's screens for Shown()
    // to find.
    fs::remove(dir / "screens.log");
    // moreDrives is appended as it is, so a further drive needs its own leading ";", as A: has
    // here.
    return RunProcess({C("INSTALL/SETUP").string()},
                      {{"TARVENIX_DRIVES", "C=" + C().string() + ";A=" + A().string() + ",removable" + moreDrives},
                       {"TARVENIX_KEYS", keys},
                       {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()}});
  }

  // Builds and runs a script; the exit status.
  int Script(const std::vector<std::string>& lines, const std::string& keys = "") {
    // The build comes first on each call, so setting faultyOnPurpose takes effect only for
    // Script() calls made after it.
    Build(lines);
    const RunResult r = Run(keys);
    // Kept because only the status is returned; the tests print last.err when a run fails.
    last = r;
    return r.status;
  }

  // Every logged screen's rows, joined.
  std::string Shown() const {
    std::string s;
    // No log counts as no text, so a search in it finds nothing. A test that expects some text to
    // be absent therefore needs a run that logs at least one screen.
    if (!fs::exists(dir / "screens.log")) return s;
    // Rows are joined with line breaks, so a text that the program wraps over two rows is not
    // found as a whole. Tests search for pieces that fit in one row.
    for (const ScreenDump& d : ParseDumps(ReadFile(dir / "screens.log")))
      for (const std::string& row : d.rows) s += row + "\n";
    return s;
  }
  // Keeps the screens separate and in order, for checks of positions, of colours or of one screen
  // against the next, which the joined text of Shown() cannot answer.
  std::vector<ScreenDump> Screens() const { return ParseDumps(ReadFile(dir / "screens.log")); }

  // The script error shown (the number less 2000), 0 when none.
  int ShownError() const {
    // The three digits after the 2 are captured and read as decimal: "Error Code 2011" gives "011"
    // and so 11. If several errors were logged, the first one counts.
    static const std::regex code("Error Code 2([0-9]{3})");
    std::smatch m;
    const std::string s = Shown();
    return std::regex_search(s, m, code) ? std::stoi(m[1]) : 0;
  }

  // Looks at the owner's write bit, the one MakeReadOnly() takes away. A missing file gives false,
  // so a false result alone does not show that the file exists.
  static bool ReadOnly(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
  }
  static void MakeReadOnly(const fs::path& p) { fs::permissions(p, fs::perms::owner_write, fs::perm_options::remove); }
  // Whole seconds only; the fraction that the file system may keep is ignored.
  static time_t ModifiedAt(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtime;
  }
  // utimes() takes the access time first and the modification time second; both get the same
  // value.
  static void SetModified(const fs::path& p, time_t when) {
    const timeval times[2] = {{when, 0}, {when, 0}};
    ::utimes(p.c_str(), times);
  }

  RunResult last;
};

// ---- CopyFiles --------------------------------------------------------------

TEST_F(FileCommandsE2E, CopyFilesRenamesAndKeepsDateTimeAndAttributes) {
  WriteFile(A("README.TXT"), "read me\r\n");
  SetModified(A("README.TXT"), 1000000000);   // an even second: DOS times have 2-second steps
  MakeReadOnly(A("README.TXT"));
  // Exit code 5 is assigned only inside the If, so status 5 shows that COPYFILESINPROGRESS held
  // after EndCopyFiles. PressAnyKey makes the program wait, which puts the copy messages into the
  // screen log.
  ASSERT_EQ(Script({"CopyFiles from A:\\ to C:\\APP", "README.TXT as READ.ME", "EndCopyFiles",
                    "If COPYFILESINPROGRESS", "[TARVENIXExitCode] := 5", "EndIf", "PressAnyKey", "EndScript"},
                   "Enter"),
            5);
  EXPECT_EQ(ReadFile(C("APP/READ.ME")), "read me\r\n");
  EXPECT_EQ(ModifiedAt(C("APP/READ.ME")), 1000000000);
  EXPECT_TRUE(ReadOnly(C("APP/READ.ME")));
  EXPECT_FALSE(fs::exists(C("APP/README.TXT")));
  const std::string shown = Shown();
  EXPECT_NE(shown.find("Copying files from A:\\ to C:\\APP\\"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  READ.ME"), std::string::npos) << shown;
}

TEST_F(FileCommandsE2E, CopyFilesOverLongerFileLeavesExactlyTheSource) {
  std::string big(10000, '\0');
  // i * 7 alone repeats every 256 bytes; i / 300 shifts the pattern by one every 300 bytes.
  // Offsets 0 and 256 both hold 0, but offset 512 holds 1, so a block copied twice or to the wrong
  // place shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 300);
  WriteFile(A("DATA.BIN"), big);
  WriteFile(A("SMALL.TXT"), "abc");
  // Both targets are longer than their sources, 30000 bytes against 10000 and 5000 against 3, so
  // any old tail left behind makes the contents differ.
  WriteFile(C("APP/DATA.BIN"), std::string(30000, 'x'));
  WriteFile(C("APP/SMALL.TXT"), std::string(5000, 'y'));
  ASSERT_EQ(Script({"CopyFiles from A: to C:\\APP quietly", "*.*", "EndCopyFiles", "PressAnyKey", "EndScript"}, "Enter"), 0);
  EXPECT_EQ(ReadFile(C("APP/DATA.BIN")), big);
  EXPECT_EQ(ReadFile(C("APP/SMALL.TXT")), "abc");
  // PressAnyKey in the script makes sure a screen was logged; otherwise this check would pass on
  // an empty text.
  EXPECT_EQ(Shown().find("Copying files"), std::string::npos);
}

TEST_F(FileCommandsE2E, CopyFilesWithoutArgumentsCopiesFromTheProgramDirectory) {
  WriteFile(C("INSTALL/ONE.DAT"), "1");
  WriteFile(C("INSTALL/TWO.DAT"), "22");
  // With neither "from" nor "to", the source is C:\INSTALL, where the program lies, and the target
  // is the directory assigned to InstallationDirectory.
  ASSERT_EQ(Script({"[InstallationDirectory] := C:\\DEST", "CopyFiles", "*.DAT", "EndCopyFiles", "EndScript"}), 0)
      << last.err;
  EXPECT_EQ(ReadFile(C("DEST/ONE.DAT")), "1");
  EXPECT_EQ(ReadFile(C("DEST/TWO.DAT")), "22");
}

TEST_F(FileCommandsE2E, CopyFilesChoosesTheInstallationDirectoryFirst) {
  WriteFile(A("F.TXT"), "f");
  // The drive list, then the directory dialog; the choice stays for the next copy.
  ASSERT_EQ(Script({"CopyFiles from A:\\", "F.TXT", "EndCopyFiles", "CopyFiles from A:\\", "F.TXT as G.TXT",
                    "EndCopyFiles", "EndScript"},
                   "C Backspace*80 \"C:\\\\DEST\" Enter"),
            0)
      << last.err;
  EXPECT_EQ(ReadFile(C("DEST/F.TXT")), "f");
  // The keys answer the dialogs once only, so G.TXT beside F.TXT shows that the second copy used
  // the stored choice.
  EXPECT_EQ(ReadFile(C("DEST/G.TXT")), "f");
}

TEST_F(FileCommandsE2E, CopyFilesReportsWhatCannotBeFound) {
  WriteFile(A("HERE.TXT"), "here");
  // A pattern without match: message 134; Yes goes on with the next line.
  ASSERT_EQ(Script({"CopyFiles from A:\\ to C:\\APP", "NOPE.*", "HERE.TXT", "EndCopyFiles", "EndScript"}, "Y"), 0);
  EXPECT_NE(Shown().find("file A:\\NOPE.* not available"), std::string::npos) << Shown();
  EXPECT_NE(Shown().find("On script line 1 we had a problem"), std::string::npos) << Shown();
  EXPECT_EQ(ReadFile(C("APP/HERE.TXT")), "here");

  // No ends the run normally.
  ASSERT_EQ(Script({"CopyFiles from A:\\ to C:\\APP2", "NOPE.*", "HERE.TXT", "EndCopyFiles", "[TARVENIXExitCode] := 9",
                    "EndScript"},
                   "N"),
            0);
  // HERE.TXT follows the pattern that failed, and status 0 instead of 9 shows that the assignment
  // after the block was not reached either.
  EXPECT_FALSE(fs::exists(C("APP2/HERE.TXT")));

  // An absent drive (message 12) and a missing source directory (message 85)
  // end the command; the script goes on after it.
  ASSERT_EQ(Script({"CopyFiles from Q:\\ to C:\\APP", "*.*", "EndCopyFiles", "CopyFiles from A:\\MISSING to C:\\APP3",
                    "*.*", "EndCopyFiles", "[TARVENIXExitCode] := 6", "EndScript"},
                   "Y Y"),
            6);
  EXPECT_NE(Shown().find("Drive Q is not present."), std::string::npos) << Shown();
  EXPECT_NE(Shown().find("Invalid source directory A:\\MISSING"), std::string::npos) << Shown();
  // The source is checked before the target is made: a missing source directory leaves no empty
  // APP3 behind.
  EXPECT_FALSE(fs::exists(C("APP3")));
}

TEST_F(FileCommandsE2E, CopyFilesMalformedLines) {
  // Has to be set before the first Script() call, as Build() passes it on to the tool's check
  // options.
  faultyOnPurpose = true;
  WriteFile(A("X.TXT"), "x");
  const struct {
    std::vector<std::string> lines;
    int error;
    const char* lineNumber;
  } cases[] = {
      {{"CopyFiles to C:\\APP", "X.TXT", "EndCopyFiles"}, 11, "1"},
      {{"CopyFiles from", "X.TXT", "EndCopyFiles"}, 11, "1"},
      {{"CopyFiles from A:\\ into C:\\APP", "X.TXT", "EndCopyFiles"}, 11, "1"},
      {{"CopyFiles from A:\\ to C:\\APP extra", "X.TXT", "EndCopyFiles"}, 11, "1"},
      {{"CopyFiles from A:\\ to C:\\APP", "", "X.TXT named Y.TXT", "EndCopyFiles"}, 116, "3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = c.lines;
    lines.push_back("EndScript");
    EXPECT_EQ(Script(lines, "Enter"), 31) << c.lines[0];
    EXPECT_EQ(ShownError(), c.error) << c.lines[0];
    EXPECT_NE(Shown().find(std::string("line ") + c.lineNumber + " "), std::string::npos) << Shown();
  }
}

TEST_F(FileCommandsE2E, CopyFilesAsksBeforeReplacingReadOnlyFile) {
  WriteFile(A("CFG.DAT"), "new");
  WriteFile(C("APP/CFG.DAT"), "old");
  MakeReadOnly(C("APP/CFG.DAT"));
  const std::vector<std::string> script = {"CopyFiles from A:\\ to C:\\APP", "CFG.DAT", "EndCopyFiles", "EndScript"};
  ASSERT_EQ(Script(script, "N"), 0);
  EXPECT_NE(Shown().find("File C:\\APP\\CFG.DAT is read-only.  Replace it?"), std::string::npos) << Shown();
  EXPECT_EQ(ReadFile(C("APP/CFG.DAT")), "old");
  // The same script again, now answered with Yes. The N run must have left the target read-only,
  // or the question would not come a second time.
  ASSERT_EQ(Script(script, "Y"), 0);
  EXPECT_EQ(ReadFile(C("APP/CFG.DAT")), "new");
  // The new file is writable like its source; the read-only attribute of the replaced file does
  // not carry over.
  EXPECT_FALSE(ReadOnly(C("APP/CFG.DAT")));
}

TEST_F(FileCommandsE2E, CopyFilesOntoItselfKeepsTheFile) {
  WriteFile(C("APP/SAME.TXT"), "keep me");
  // The two directories differ only in the trailing backslash. Emptying the target before reading
  // the source would lose the contents here.
  ASSERT_EQ(Script({"CopyFiles from C:\\APP to C:\\APP\\", "SAME.TXT", "EndCopyFiles", "EndScript"}), 0);
  EXPECT_EQ(ReadFile(C("APP/SAME.TXT")), "keep me");
}

TEST_F(FileCommandsE2E, KeyDuringCopyOffersToStop) {
  WriteFile(A("BIG.BIN"), std::string(20000, 'b'));
  // A key typed ahead is seen before the first write; Yes stops the copy,
  // and a copy that was not finished never takes the name: an old file of
  // that name stays as it was.
  WriteFile(C("APP/BIG.BIN"), "old");
  ASSERT_EQ(Script({"CopyFiles from A:\\ to C:\\APP", "BIG.BIN", "EndCopyFiles", "EndScript"}, "~x Y"), 0);
  EXPECT_NE(Shown().find("Do you wish to stop installing?"), std::string::npos) << Shown();
  EXPECT_EQ(ReadFile(C("APP/BIG.BIN")), "old");
  // One entry means that the stopped copy left no partial file under another name next to the old
  // one.
  EXPECT_EQ(std::distance(fs::directory_iterator(C("APP")), fs::directory_iterator()), 1);
  // No goes on to the end.
  ASSERT_EQ(Script({"CopyFiles from A:\\ to C:\\APP", "BIG.BIN", "EndCopyFiles", "EndScript"}, "~x N"), 0);
  EXPECT_EQ(fs::file_size(C("APP/BIG.BIN")), 20000u);
  // Without AllowExit the key is read and nothing is asked.
  fs::remove(C("APP/BIG.BIN"));
  // Only the typed-ahead key is supplied and no answer, since no question may come.
  ASSERT_EQ(Script({"SetAllowExit Off", "CopyFiles from A:\\ to C:\\APP", "BIG.BIN", "EndCopyFiles", "EndScript"}, "~x"),
            0);
  EXPECT_EQ(fs::file_size(C("APP/BIG.BIN")), 20000u);
}

TEST_F(FileCommandsE2E, CopyWindowHoldsTheCopyLines) {
  WriteFile(A("F.TXT"), "f");
  ASSERT_EQ(Script({"OpenCopyWindow YellowOnBlue", "CopyFiles from A:\\ to C:\\APP", "F.TXT", "EndCopyFiles", "PressAnyKey",
                    "CloseCopyWindow", "PressAnyKey", "EndScript"},
                   "Enter Enter"),
            0);
  const std::vector<ScreenDump> screens = Screens();
  // Each PressAnyKey gives one screen, the first with the window open and the second after
  // CloseCopyWindow. ASSERT is needed because both are indexed below.
  ASSERT_GE(screens.size(), 2u);
  const ScreenDump& open = screens[0];
  // Seven lines in a frame from row 14 (1-based) on, centred.
  const std::u32string top = open.Row(13);
  // Row() gives UTF-32 text, so substr() positions are screen columns. In the UTF-8 strings of
  // rows a frame character takes three bytes and would shift them.
  EXPECT_EQ(top.substr(3, 1), U"┌");
  EXPECT_EQ(top.substr(75, 1), U"┐");
  EXPECT_EQ(open.Row(21).substr(3, 1), U"└");
  EXPECT_EQ(open.Row(12).substr(3, 1), U" ");
  // A text mode attribute holds the background in the high digit and the foreground in the low
  // one: 1 is blue, E is yellow.
  EXPECT_EQ(open.Attr(10, 15), 0x1E);
  std::string inside;
  // Only rows 14 to 20 are collected, the seven between the frame lines in rows 13 and 21, so copy
  // messages written outside the window would not count.
  for (int r = 14; r <= 20; ++r) inside += open.rows[size_t(r)] + "\n";
  EXPECT_NE(inside.find("Copying files from A:\\ to C:\\APP\\"), std::string::npos) << inside;
  EXPECT_NE(inside.find("  F.TXT"), std::string::npos) << inside;
  EXPECT_EQ(screens[1].rows[13].find("┌"), std::string::npos);
}

// ---- DeleteFiles and DeleteDirectory ------------------------------------------

TEST_F(FileCommandsE2E, DeleteFilesAsksForReadOnlyFiles) {
  WriteFile(C("APP/A.TXT"), "a");
  WriteFile(C("APP/B.TXT"), "b");
  WriteFile(C("APP/C.DAT"), "c");
  WriteFile(C("APP/KEEP.BIN"), "k");
  MakeReadOnly(C("APP/B.TXT"));
  // N answers the question for B.TXT and Enter the PressAnyKey. NONE.* matches nothing and asks
  // nothing; a question there would use up the Enter.
  ASSERT_EQ(Script({"DeleteFiles from C:\\APP", "*.TXT", "C.DAT", "NONE.*", "EndDeleteFiles", "PressAnyKey", "EndScript"},
                   "N Enter"),
            0);
  EXPECT_FALSE(fs::exists(C("APP/A.TXT")));
  EXPECT_TRUE(fs::exists(C("APP/B.TXT")));
  EXPECT_FALSE(fs::exists(C("APP/C.DAT")));
  EXPECT_TRUE(fs::exists(C("APP/KEEP.BIN")));
  const std::string shown = Shown();
  // The directory is shown in lower case although the script writes C:\APP, while the file names
  // keep their upper case.
  EXPECT_NE(shown.find("c:\\app\\B.TXT"), std::string::npos) << shown;
  EXPECT_NE(shown.find("but it is set to read-only."), std::string::npos) << shown;
  EXPECT_NE(shown.find("Deleting the following files from c:\\app\\:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  c:\\app\\A.TXT"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  c:\\app\\C.DAT"), std::string::npos) << shown;

  // Yes clears the attribute and deletes it.
  ASSERT_EQ(Script({"DeleteFiles from C:\\APP quietly", "B.TXT", "EndDeleteFiles", "PressAnyKey", "EndScript"}, "Y Enter"), 0);
  EXPECT_FALSE(fs::exists(C("APP/B.TXT")));
  // "quietly" drops the list of deleted files but not the read-only question, which the Y had to
  // answer.
  EXPECT_EQ(Shown().find("Deleting the following"), std::string::npos);
}

TEST_F(FileCommandsE2E, DeleteFilesRefusesRootFilesOfFixedDrive) {
  WriteFile(C("ROOT.TXT"), "r");
  WriteFile(C("OTHER.DAT"), "o");
  // Yes at the root question skips only "*.*"; the block goes on, and ROOT.TXT, named in full, is
  // deleted without a further question.
  ASSERT_EQ(Script({"DeleteFiles from C:\\", "*.*", "ROOT.TXT", "EndDeleteFiles", "EndScript"}, "Y"), 0);
  EXPECT_NE(Shown().find("of fixed drive C."), std::string::npos) << Shown();
  EXPECT_TRUE(fs::exists(C("OTHER.DAT")));   // "*.*" deletes nothing
  EXPECT_FALSE(fs::exists(C("ROOT.TXT")));   // the next pattern is deleted
  // A bare drive is its root.
  ASSERT_EQ(Script({"DeleteFiles from c:", "*.*", "EndDeleteFiles", "EndScript"}, "Y"), 0);
  EXPECT_NE(Shown().find("of fixed drive C."), std::string::npos) << Shown();
  EXPECT_TRUE(fs::exists(C("OTHER.DAT")));
  // The first run deleted this file; it has to be back to show that No stops before the next
  // pattern.
  WriteFile(C("ROOT.TXT"), "r");
  EXPECT_EQ(Script({"DeleteFiles from C:\\", "*.*", "ROOT.TXT", "EndDeleteFiles", "EndScript"}, "N"), 255);
  EXPECT_TRUE(fs::exists(C("ROOT.TXT")));
  // A removable drive's root is not protected.
  WriteFile(A("DISK.TXT"), "d");
  // No keys are given, as a removable drive's root must bring no question.
  EXPECT_EQ(Script({"DeleteFiles from A:\\ quietly", "*.*", "EndDeleteFiles", "EndScript"}), 0);
  EXPECT_FALSE(fs::exists(A("DISK.TXT")));
}

// Every spelling of a fixed drive's root, and every pattern that matches all
// names, asks message 82; Yes deletes nothing of the pattern, No stops.
TEST_F(FileCommandsE2E, RootGuardSeesEverySpellingOfTheRoot) {
  const std::vector<std::string> systemFiles = {"CONFIG.SYS", "AUTOEXEC.BAT", "COMMAND.COM"};
  for (const std::string& f : systemFiles) WriteFile(C(f), f);
  WriteFile(C("APP/X.TXT"), "x");
  // The link points to its own directory, so C:\LINK is the root of C: under a name that comparing
  // path text would not reveal.
  fs::create_directory_symlink(".", C("LINK"));
  // before sets the current directory for the relative spellings: ".." is the root only when the
  // run stands in C:\APP.
  struct Case {
    const char* before;   // a line run first, or ""
    const char* from;
    const char* pattern;
  };
  const Case cases[] = {
      {"", "C:\\", "*.*"},
      {"", "C:", "*.*"},
      {"", "C:/", "*.*"},
      {"", "C:\\.", "*.*"},
      {"", "C:\\APP\\..", "*.*"},
      {"", "C:\\..\\..", "*.*"},
      {"", "c:\\", "*.*"},
      {"", "C:\\\\\\", "*.*"},
      {"", "C:\\\\.\\\\", "*.*"},
      {"", "C:\\", "????????.???"},
      {"", "C:\\", "*.???"},
      {"", "C:\\", "*?.*"},
      {"", "C:\\", "?*.*"},
      {"", "C:\\", "*.????"},
      {"", "C:\\", "*.*.*"},
      {"", "C:\\", "*********.*"},
      {"", "C:\\APP", "..\\*.*"},
      {"", "C:\\APP", "\\..\\*.*"},
      {"ChangeDirectoryTo C:\\APP", "..", "*.*"},
      {"ChangeDirectoryTo C:\\", ".", "*.*"},
      {"ChangeDirectoryTo C:\\", "C:", "*.*"},
      {"", "C:\\LINK", "*.*"},
  };
  // The files are written once for all cases, because a case that passes deletes nothing. If one
  // case fails by deleting them, the cases after it fail too, so look at the first failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " | DeleteFiles from " + c.from + " | " + c.pattern);
    std::vector<std::string> lines;
    if (*c.before) lines.push_back(c.before);
    lines.insert(lines.end(), {std::string("DeleteFiles from ") + c.from, c.pattern, "EndDeleteFiles", "EndScript"});
    EXPECT_EQ(Script(lines, "Y"), 0) << last.err;
    EXPECT_NE(Shown().find("of fixed drive C."), std::string::npos) << Shown();
    for (const std::string& f : systemFiles) EXPECT_TRUE(fs::exists(C(f))) << f;
    // Catches a pattern such as "..\*.*" from C:\APP being applied to APP itself instead of to the
    // root.
    EXPECT_TRUE(fs::exists(C("APP/X.TXT")));
  }
  // No ends the run with FatalExitCode.
  EXPECT_EQ(Script({"DeleteFiles from C:\\APP\\..", "????????.???", "EndDeleteFiles", "EndScript"}, "N"), 255);
  for (const std::string& f : systemFiles) EXPECT_TRUE(fs::exists(C(f))) << f;

  // DeleteDirectory of a root spelling: "all files" of it are guarded the same.
  EXPECT_EQ(Script({"DeleteDirectory C:\\APP\\..", "EndScript"}, "Y Y"), 0);
  EXPECT_NE(Shown().find("contains files."), std::string::npos) << Shown();
  EXPECT_NE(Shown().find("of fixed drive C."), std::string::npos) << Shown();
  // No at the guard ends the run with 7 here because the script has set TARVENIXExitCode; without
  // an assignment the No above gave 255.
  EXPECT_EQ(Script({"[TARVENIXExitCode] := 7", "DeleteDirectory C:\\APP\\..\\.", "EndScript"}, "Y N"), 7);
  for (const std::string& f : systemFiles) EXPECT_TRUE(fs::exists(C(f))) << f;

  // A pattern that does not match every name is no question: "*" takes only
  // the names without extension.
  WriteFile(C("README"), "r");
  EXPECT_EQ(Script({"DeleteFiles from C:\\ quietly", "*", "EndDeleteFiles", "EndScript"}), 0);
  EXPECT_FALSE(fs::exists(C("README")));
  for (const std::string& f : systemFiles) EXPECT_TRUE(fs::exists(C(f))) << f;
}

TEST_F(FileCommandsE2E, DeleteFilesDirectoryForms) {
  faultyOnPurpose = true;
  WriteFile(C("APP/X.TXT"), "x");
  // Without "from" text: script error 11.
  EXPECT_EQ(Script({"DeleteFiles C:\\APP", "*.*", "EndDeleteFiles", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 11);
  // Without a directory and without an installation directory nothing happens.
  EXPECT_EQ(Script({"DeleteFiles", "X.TXT", "EndDeleteFiles", "[TARVENIXExitCode] := 3", "EndScript"}), 3);
  EXPECT_TRUE(fs::exists(C("APP/X.TXT")));
  // The installation directory is the default.
  EXPECT_EQ(Script({"[InstallationDirectory] := C:\\APP", "DeleteFiles quietly", "X.TXT", "EndDeleteFiles",
                    "EndScript"}),
            0);
  EXPECT_FALSE(fs::exists(C("APP/X.TXT")));
  // A directory that cannot be reached: message 175.
  EXPECT_EQ(Script({"DeleteFiles from C:\\NOWHERE", "*.*", "EndDeleteFiles", "[TARVENIXExitCode] := 4", "EndScript"},
                   "Y"),
            4);
  EXPECT_NE(Shown().find("checking for directory"), std::string::npos);
}

TEST_F(FileCommandsE2E, DeleteDirectory) {
  faultyOnPurpose = true;
  WriteFile(C("OLD/A.TXT"), "a");
  WriteFile(C("OLD/H.SYS"), "h");
  // A hidden file inside goes too; the directory goes although it was current.
  const std::vector<std::string> script = {"SetFileAttrTo 02 for C:\\OLD\\H.SYS", "ChangeDirectoryTo C:\\OLD",
                                           "DeleteDirectory C:\\OLD", "EndScript"};
  // No keeps the directory and its files and is not an error. The same script then runs again with
  // Yes.
  ASSERT_EQ(Script(script, "N"), 0);
  EXPECT_NE(Shown().find("Directory C:\\OLD contains files."), std::string::npos) << Shown();
  EXPECT_TRUE(fs::exists(C("OLD/A.TXT")));
  ASSERT_EQ(Script(script, "Y"), 0);
  EXPECT_FALSE(fs::exists(C("OLD")));
  fs::create_directories(C("EMPTY"));
  // An empty directory is removed without a question, so no keys are given.
  EXPECT_EQ(Script({"DeleteDirectory C:\\EMPTY", "EndScript"}), 0);
  EXPECT_FALSE(fs::exists(C("EMPTY")));
  // Error 108 stands for a directory that does not exist, error 144 below for a missing argument.
  EXPECT_EQ(Script({"DeleteDirectory C:\\GONE", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 108);
  EXPECT_EQ(Script({"DeleteDirectory", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 144);
}

// ---- AppendFile -----------------------------------------------------------------

TEST_F(FileCommandsE2E, AppendFileTexts) {
  const std::string added = "SET A=1\r\n\r\nREM C\r\n";
  // size is passed separately because the contents may hold zero bytes, where a C string would
  // end. The last case has five letters, a line feed, two zeros and two Ctrl-Z, 10 bytes; the
  // zeros and Ctrl-Z go, and the lone line feed counts as a line end, so no CR LF is added.
  const struct {
    const char* name;
    const char* before;   // nullptr: no file
    size_t size;
    std::string after;
  } cases[] = {
      {"missing", nullptr, 0, added},
      {"empty", "", 0, added},
      {"no line end", "FIRST", 5, "FIRST\r\n" + added},
      {"line end", "FIRST\r\n", 7, "FIRST\r\n" + added},
      {"ctrl-z", "FIRST\r\n\x1aJUNK\r\n", 13, "FIRST\r\n" + added},
      {"zeros and ctrl-z", "FIRST\n\0\0\x1a\x1a", 10, "FIRST\n" + added},
  };
  for (const auto& c : cases) {
    fs::remove(C("AUTO.BAT"));
    // An empty string still creates a file, of length 0; only nullptr leaves it missing.
    if (c.before) WriteFile(C("AUTO.BAT"), std::string(c.before, c.size));
    // The block's lines are expanded: [InstallFromDrive] is C.
    ASSERT_EQ(Script({"AppendFile C:\\AUTO.BAT", "SET A=1", "", "REM [InstallFromDrive]", "EndAppendFile", "EndScript"}),
              0)
        << c.name;
    EXPECT_EQ(ReadFile(C("AUTO.BAT")), c.after) << c.name;
  }
}

TEST_F(FileCommandsE2E, AppendFileKeepsAttributesAndLimits) {
  faultyOnPurpose = true;
  WriteFile(C("RO.TXT"), "one\r\n");
  MakeReadOnly(C("RO.TXT"));
  // No keys are given: unlike CopyFiles, AppendFile writes to a read-only file without asking and
  // leaves the attribute set.
  ASSERT_EQ(Script({"AppendFile C:\\RO.TXT", "two", "EndAppendFile", "EndScript"}), 0);
  EXPECT_EQ(ReadFile(C("RO.TXT")), "one\r\ntwo\r\n");
  EXPECT_TRUE(ReadOnly(C("RO.TXT")));

  // An empty block touches nothing.
  ASSERT_EQ(Script({"AppendFile C:\\NEW.TXT", "EndAppendFile", "EndScript"}), 0);
  EXPECT_FALSE(fs::exists(C("NEW.TXT")));

  // More than the 1285 bytes a fixed buffer would hold.
  std::vector<std::string> lines = {"AppendFile C:\\LONG.TXT"};
  std::string expected;
  // Ten lines of 68 bytes and thirty of 69, with their CR LF, make 2750 bytes, well over 1285.
  for (int i = 0; i < 40; ++i) {
    lines.push_back("LINE " + std::to_string(i) + std::string(60, '.'));
    expected += lines.back() + "\r\n";
  }
  lines.insert(lines.end(), {"EndAppendFile", "EndScript"});
  ASSERT_EQ(Script(lines), 0);
  EXPECT_EQ(ReadFile(C("LONG.TXT")), expected);

  // The limit applies to the size before appending: 65536 bytes are refused and left unchanged,
  // 65535 are accepted although the result is larger.
  WriteFile(C("HUGE.TXT"), std::string(65536, 'h'));
  EXPECT_EQ(Script({"AppendFile C:\\HUGE.TXT", "x", "EndAppendFile", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 73);
  EXPECT_EQ(fs::file_size(C("HUGE.TXT")), 65536u);
  WriteFile(C("HUGE.TXT"), std::string(65535, 'h'));
  EXPECT_EQ(Script({"AppendFile C:\\HUGE.TXT", "x", "EndAppendFile", "EndScript"}), 0);
  // The file has no line end, so CR LF (2 bytes) comes first, then "x" with its own CR LF (3
  // bytes): 65540 in all.
  EXPECT_EQ(fs::file_size(C("HUGE.TXT")), 65535u + 2 + 3);

  // The overlong line is refused before anything is written, so the file is not even created.
  EXPECT_EQ(Script({"AppendFile C:\\W.TXT", std::string(500, 'w'), "EndAppendFile", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 199);
  EXPECT_FALSE(fs::exists(C("W.TXT")));
  EXPECT_EQ(Script({"AppendFile", "x", "EndAppendFile", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 11);
}

TEST_F(FileCommandsE2E, AppendFileThatCannotBeWrittenEndsTheProgram) {
  // Message 180; going on ends with the script's exit code.
  EXPECT_EQ(Script({"[TARVENIXExitCode] := 7", "AppendFile C:\\NODIR\\X.TXT", "x", "EndAppendFile",
                    "[TARVENIXExitCode] := 8", "EndScript"},
                   "Y"),
            7);
  EXPECT_NE(Shown().find("opening a file"), std::string::npos) << Shown();
  EXPECT_EQ(Script({"AppendFile C:\\NODIR\\X.TXT", "x", "EndAppendFile", "EndScript"}, "Y"), 31);
}

// ---- The single-line commands ------------------------------------------------------

TEST_F(FileCommandsE2E, RenameFile) {
  faultyOnPurpose = true;
  WriteFile(C("APP/OLD.TXT"), "o");
  WriteFile(C("APP/TAKEN.TXT"), "t");
  // The order of the rows matters: the first renames OLD.TXT to NEW.TXT, and later rows work on
  // NEW.TXT, which must survive their failures.
  const struct {
    const char* line;
    int status;        // 0, or 31 for a script error
    bool problem;      // message 172 shown
  } cases[] = {
      {"RenameFile C:\\APP\\OLD.TXT to NEW.TXT", 0, false},
      {"RenameFile C:\\APP\\NEW.TXT TO TAKEN.TXT", 0, true},     // onto an existing name
      {"RenameFile C:\\APP\\GONE.TXT to X.TXT", 0, true},
      {"RenameFile NEW.TXT to X.TXT", 0, true},                  // no drive and directory
      {"RenameFile C:\\APP\\NEW.TXT to BAD NAME", 0, true},
      {"RenameFile C:\\APP\\NEW.TXT as X.TXT", 31, false},
      {"RenameFile C:\\APP\\NEW.TXT", 31, false},
  };
  for (const auto& c : cases) {
    // C:\APP is made current so that a bare NEW.TXT would be found there; that row then fails
    // because the drive and directory are missing, not because the file is.
    EXPECT_EQ(Script({"ChangeDirectoryTo C:\\APP", c.line, "EndScript"}, "Y Enter"), c.status) << c.line;
    EXPECT_EQ(Shown().find("renaming a file") != std::string::npos, c.problem) << c.line;
    if (c.status == 31) {
      EXPECT_EQ(ShownError(), 116) << c.line;
    }
  }
  EXPECT_EQ(ReadFile(C("APP/NEW.TXT")), "o");
  EXPECT_EQ(ReadFile(C("APP/TAKEN.TXT")), "t");
}

TEST_F(FileCommandsE2E, CreateFileAndDirectories) {
  faultyOnPurpose = true;
  WriteFile(C("OLD.TXT"), "content");
  MakeReadOnly(C("OLD.TXT"));
  // CreateFile makes the missing directories ONE and TWO, accepts the doubled backslash and
  // empties the read-only OLD.TXT without asking. Creating the root, which already exists, is no
  // error.
  ASSERT_EQ(Script({"CreateFile C:\\\\ONE\\TWO\\EMPTY.TXT", "CreateFile C:\\OLD.TXT", "CreateFile C:\\ROOT.TXT",
                    "CreateDirectoryIfNecessary C:\\P\\Q\\R", "CreateDirectoryIfNecessary C:\\", "EndScript"}),
            0);
  EXPECT_EQ(fs::file_size(C("ONE/TWO/EMPTY.TXT")), 0u);
  EXPECT_EQ(fs::file_size(C("OLD.TXT")), 0u);
  EXPECT_TRUE(fs::exists(C("ROOT.TXT")));
  EXPECT_TRUE(fs::is_directory(C("P/Q/R")));

  // C:\INSTALL fails because a directory has that name. The last path has 67 characters: 3 for
  // C:\, seven times 9 for the names with their backslashes, and 1 for the H.
  const struct {
    const char* line;
    int error;
  } errors[] = {
      {"CreateFile", 163},
      {"CreateFile Q:\\X.TXT", 59},
      {"CreateFile C:\\INSTALL", 59},
      {"CreateDirectoryIfNecessary", 163},
      {"CreateDirectoryIfNecessary C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\H", 47},
  };
  for (const auto& e : errors) {
    EXPECT_EQ(Script({e.line, "EndScript"}, "Enter"), 31) << e.line;
    EXPECT_EQ(ShownError(), e.error) << e.line;
  }
}

TEST_F(FileCommandsE2E, ChangeDirectoryTo) {
  faultyOnPurpose = true;
  fs::create_directories(C("SUB/DEEP"));
  fs::create_directories(A("DISK"));
  // A relative path counts from the root; a failing change stays unreported.
  ASSERT_EQ(Script({"ChangeDirectoryTo C:SUB", "CreateFile IN_SUB.TXT", "ChangeDirectoryTo DEEP", "CreateFile D.TXT",
                    "ChangeDirectoryTo C:\\NOWHERE", "CreateFile R.TXT", "ChangeDirectoryTo a:DISK",
                    "CreateFile ON_A.TXT", "EndScript"}),
            0);
  EXPECT_TRUE(fs::exists(C("SUB/IN_SUB.TXT")));
  EXPECT_TRUE(fs::exists(C("D.TXT")));   // DEEP is looked for below the root
  EXPECT_TRUE(fs::exists(C("R.TXT")));
  EXPECT_TRUE(fs::exists(A("DISK/ON_A.TXT")));
  // An absent drive is a script error, whereas a missing directory on a present drive is passed
  // over silently.
  EXPECT_EQ(Script({"ChangeDirectoryTo Q:\\", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 216);
  EXPECT_EQ(Script({"ChangeDirectoryTo", "EndScript"}, "Enter"), 31);
  EXPECT_EQ(ShownError(), 163);
}

TEST_F(FileCommandsE2E, SetFileAttrTo) {
  faultyOnPurpose = true;
  WriteFile(C("F.TXT"), "f");
  // The number is hexadecimal DOS attribute bits: 21 is archive (20) plus read-only (01), and 20
  // in the next run leaves only archive, so the file becomes writable again.
  ASSERT_EQ(Script({"SetFileAttrTo 21 for C:\\F.TXT", "EndScript"}), 0);
  EXPECT_TRUE(ReadOnly(C("F.TXT")));
  ASSERT_EQ(Script({"SetFileAttrTo 20 FOR C:\\F.TXT", "EndScript"}), 0);
  EXPECT_FALSE(ReadOnly(C("F.TXT")));
  ASSERT_EQ(Script({"SetFileAttrTo 1 for C:\\MISSING.TXT", "[TARVENIXExitCode] := 2", "EndScript"}, "Y"), 2);
  EXPECT_NE(Shown().find("reading a file C:\\MISSING.TXT"), std::string::npos) << Shown();
  // In turn: a character that is no hex digit, a value too large for one byte, the wrong word in
  // place of "for", no file name, and no arguments.
  for (const char* line : {"SetFileAttrTo 1G for C:\\F.TXT", "SetFileAttrTo 100 for C:\\F.TXT",
                           "SetFileAttrTo 21 to C:\\F.TXT", "SetFileAttrTo 21 for", "SetFileAttrTo"}) {
    EXPECT_EQ(Script({line, "EndScript"}, "Enter"), 31) << line;
    EXPECT_EQ(ShownError(), 116) << line;
  }
  // Had "21 to" been carried out in spite of its error, the file would be read-only now.
  EXPECT_FALSE(ReadOnly(C("F.TXT")));
}

}  // namespace
