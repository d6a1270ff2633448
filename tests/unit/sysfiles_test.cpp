// Modify blocks and their line operations, run in memory: scripts with
// blocks on files of drive C, checked by the files left behind, the screens
// shown and the state the blocks record.
#include <gtest/gtest.h>

#include "interp_fixture.h"
#include "platform/dos.h"
#include "sysfiles/line_buffer.h"
#include "sysfiles/modify_blocks.h"
#include "system/machine_profile.h"

namespace tvx::test {
namespace {

using sysfiles::g_sysFiles;

// Runs whole scripts against files on a scratch drive C. A test writes the starting files with
// PutText, queues the key presses that questions and notices will take, runs the script, then
// compares the files, the screens and g_sysFiles or g_run with what is expected. The queued keys
// must match the prompts in number and order. Table-driven tests call SetUp again for each case,
// so it has to work repeatedly within one test.
class SysFilesTest : public InterpTest {
 protected:
  void SetUp() override {
    // Clears what an earlier case of the same test left on the drive. Without it a file or backup
    // from that case would be found by the next one.
    fs::remove_all(tmp / "c");
    InterpTest::SetUp();
    // InstallTestMessages replaces the whole message table and leaves unlisted numbers empty, so
    // the list starts from the shared texts and adds to them.
    std::map<int, std::string> texts = UiTexts();
    texts[2] = "Y";
    texts[4] = "N";
    // %1 takes the drive letter, so for drive Q the screen reads "Drive Q isn't present." The
    // tests search the screens for such phrases, so a change of wording here must be made there
    // too.
    texts[13] = "Drive %1 isn't present.  Try another?";
    texts[36] = "We need to examine the following file.\n\n%1\n\nPlease change it.";
    texts[38] = "Please indicate your computer's true boot drive.";
    texts[58] = "One moment, please...";
    texts[92] = ".CIMPORTANT NOTICE\n\nWe modified the following files:\n";
    texts[96] = "We saved a backup copy of\n%1\nas\n%2.\nPress A Key To Continue...";
    texts[98] = "Please remember to reboot your computer.";
    texts[101] = ".c HOW SHALL WE HANDLE IT?\n\nfile(s):\n\n%1\n%2\n%3\n";
    texts[170] = "writing a file";
    texts[171] = "reading a file %1";
    texts[196] = "Please choose a full path (include \":\\\").";
    // The order of these items matters: the tests choose by position, with Enter alone for the
    // first, one Down for the second and two for the third.
    texts[211] = "Go ahead and modify\nCreate example files\nBypass these changes";
    InstallTestMessages(texts);
    system::BuildDriveTable(false);
    ui::AllowNotices();
  }

  // A file on drive C in DOS text form, and back.
  void PutText(const std::string& rel, const std::string& text) {
    // LF becomes CR LF and nothing is added at the end, so "A\nB" is stored as A, CR, LF, B. That
    // lets a case start from a last line without a line end.
    std::string dos;
    for (char c : text) {
      if (c == '\n') dos += '\r';
      dos += c;
    }
    PutC(rel, dos);
  }
  std::string GetText(const std::string& rel) {
    const fs::path p = tmp / "c" / rel;
    // A marker rather than an empty text, so that a missing file and an empty one compare as
    // different.
    if (!fs::exists(p)) return "<none>";
    std::string text;
    for (char c : ReadFile(p))
      if (c != '\r') text += c;
    // CRs are dropped, so expected texts are written with LF alone.
    return text;
  }
  bool Exists(const std::string& rel) { return fs::exists(tmp / "c" / rel); }

  // Runs one quiet CONFIG.SYS block in place with the body lines.
  Outcome ConfigBlock(const std::vector<std::string>& body, const std::string& options = "NoBackup Quietly") {
    // The mode is fixed and confirmation switched off ahead of the block, so no question waits for
    // a key. The default options also hold back the backup and its note. These three lines come
    // before the body and count in the script's line numbers.
    std::vector<std::string> lines = {"SetModifyModeTo MODIFY", "NoSysFileConfirmation",
                                      "ModifyConfigSys " + options};
    // The body is copied in unchecked, so a case may close the block and open a second one within
    // it.
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("EndModifyConfigSys");
    lines.push_back("EndScript");
    return RunLines(lines);
  }
};

// ---- Line operations ------------------------------------------------------------

struct OperationCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char* name;
  const char* before;   // CONFIG.SYS as it was ("<none>": no file)
  std::vector<std::string> body;
  // CONFIG.SYS as it must be afterwards. A null before marks the long-line case, whose two texts
  // the loop builds.
  const char* after;
};

// Runs one block for each case and compares the whole file, so a line that should have been left
// alone is checked as well as the edited one.
TEST_F(SysFilesTest, LineOperationsEditTheFileAsWritten) {
  // Some results come from limits: 150 buffers become 99, 2000 files become 255, and where no line
  // exists, 0 buffers are written as 1 and 3 files as 8. A raised value replaces what follows the
  // equals sign with a blank and the number, so FILES=10 turns into "FILES= 30", while a newly
  // added line has blanks on both sides, as in "FILES = 8". BUFFERS keeps its tail after the comma
  // and FILES loses its own.
  const std::vector<OperationCase> cases = {
      {"replaces a matching line whatever its case", "files=20\ndevice=c:\\dos\\himem.sys\nbreak=on\n",
       {"AddOrChangeLineWith (DEVICE,HIMEM.SYS) \"DEVICE=C:\\DOS\\HIMEM.SYS\" At End"},
       "files=20\nDEVICE=C:\\DOS\\HIMEM.SYS\nbreak=on\n"},
      {"a disabled line does not match by default", "REM DEVICE=C:\\DOS\\HIMEM.SYS\n",
       {"AddOrChangeLineWith (DEVICE,HIMEM.SYS) \"DEVICE=C:\\DOS\\HIMEM.SYS\" At End"},
       "REM DEVICE=C:\\DOS\\HIMEM.SYS\nDEVICE=C:\\DOS\\HIMEM.SYS\n"},
      {"IncludeDisabled matches it", "REM DEVICE=C:\\DOS\\HIMEM.SYS\n",
       {"AddOrChangeLineWith (DEVICE,HIMEM.SYS) \"DEVICE=C:\\DOS\\HIMEM.SYS\" At End IncludeDisabled"},
       "DEVICE=C:\\DOS\\HIMEM.SYS\n"},
      {"every matching line is replaced", "DEVICE=A\\HIMEM.SYS\nX\n  device=b\\himem.sys /v\n",
       {"AddOrChangeLineWith (DEVICE,HIMEM.SYS) \"DEVICE=N\\HIMEM.SYS\" At Beginning"},
       "DEVICE=N\\HIMEM.SYS\nX\nDEVICE=N\\HIMEM.SYS\n"},
      {"at beginning of a one-line file goes behind it", "FILES=20\n",
       {"AddOrChangeLineWith (BUFFERS) \"BUFFERS=30\" At Beginning"}, "FILES=20\nBUFFERS=30\n"},
      {"at beginning goes before the first of several lines", "A\nB\n",
       {"AddOrChangeLineWith (NEW) \"NEW\" At Beginning"}, "NEW\nA\nB\n"},
      {"at end goes behind one closing empty line", "A\nB\n\n", {"AddOrChangeLineWith (NEW) \"NEW\" At End"},
       "A\nB\n\nNEW\n"},
      {"at end goes before two closing empty lines", "A\nB\n\n\n", {"AddOrChangeLineWith (NEW) \"NEW\" At End"},
       "A\nB\nNEW\n\n\n"},
      {"into a file that does not exist", "<none>", {"AddOrChangeLineWith (NEW) \"NEW\" At End"}, "NEW\n"},
      {"a last line without line feed gets one", "A\nB", {"DeleteLine 0"}, "A\nB\n"},
      {"a line longer than the read buffer stays whole", nullptr, {"DeleteLine 0"}, nullptr},
      {"PATH at end", "PATH C:\\DOS;\n", {"AddPathComponent C:\\APP At End"}, "PATH C:\\DOS;C:\\APP\n"},
      {"PATH at beginning", "PATH=C:\\DOS\n", {"AddPathComponent C:\\APP At Beginning"}, "PATH=C:\\APP;C:\\DOS\n"},
      {"PATH at beginning without =", "@path c:\\dos\n", {"AddPathComponent c:\\\\app; at beginning"},
       "@path c:\\app;c:\\dos\n"},
      {"PATH = at beginning keeps its blank", "SET PATH= C:\\DOS\n", {"AddPathComponent C:\\APP At Beginning"},
       "SET PATH= C:\\APP;C:\\DOS\n"},
      {"a PATH holding the directory is left", "PATH C:\\APP\\BIN\n", {"AddPathComponent C:\\APP At End"},
       "PATH C:\\APP\\BIN\n"},
      {"SET PATH with another = is no PATH line", "SET PATH=%PATH%;X=Y\n", {"AddPathComponent C:\\APP At End"},
       "SET PATH=%PATH%;X=Y\nPATH = C:\\APP\n"},
      {"no PATH line adds one at the end", "ECHO OFF\nPROMPT $P$G\n", {"AddPathComponent C:\\APP At End"},
       "ECHO OFF\nPROMPT $P$G\nPATH = C:\\APP\n"},
      {"BUFFERS raised, tail kept", "BUFFERS=20,0\n", {"SetBuffersToAtLeast 30"}, "BUFFERS= 30,0\n"},
      {"BUFFERS high enough stays", "BUFFERS = 40\n", {"SetBuffersToAtLeast 30"}, "BUFFERS = 40\n"},
      {"BUFFERS with three digits is 99", "BUFFERS=20\n", {"SetBuffersToAtLeast 150"}, "BUFFERS= 99\n"},
      {"no BUFFERS line adds one", "FILES=20\n", {"SetBuffersToAtLeast 0"}, "FILES=20\nBUFFERS = 1\n"},
      {"FILES minimum raised to 8", "FILES=10\n", {"SetFilesToAtLeast 5"}, "FILES=10\n"},
      {"FILES raised, tail dropped", "FILES=10 /X\n", {"SetFilesToAtLeast 30"}, "FILES= 30\n"},
      {"FILES at most 255", "files =  9\n", {"SetFilesToAtLeast 2000"}, "files = 255\n"},
      {"no FILES line adds one", "BREAK=ON\n", {"SetFilesToAtLeast 3"}, "BREAK=ON\nFILES = 8\n"},
      {"InsertAtLine 0 goes before the first line", "A\nB\nC\n", {"InsertAtLine 0 \"NEW\""}, "NEW\nA\nB\nC\n"},
      {"InsertAtLine 2", "A\nB\nC\n", {"InsertAtLine 2   NEW LINE"}, "A\nNEW LINE\nB\nC\n"},
      {"InsertAtLine at the last line goes behind it", "A\nB\n", {"InsertAtLine 2 NEW"}, "A\nB\nNEW\n"},
      {"InsertAtLine at end and at beginning", "A\nB\n", {"InsertAtLine at end Z", "InsertAtLine AT BEGINNING Y"},
       "Y\nA\nB\nZ\n"},
      {"DeleteLine 0 does nothing", "A\nB\n", {"DeleteLine 0"}, "A\nB\n"},
      {"DeleteLine 2", "A\nB\nC\n", {"DeleteLine 2"}, "A\nC\n"},
      {"DeleteLine beyond the end removes the last line", "A\nB\nC\n", {"DeleteLine 99"}, "A\nB\n"},
      {"DeleteLine 1 twice", "A\nB\nC\n", {"DeleteLine 1", "DeleteLine 1"}, "C\n"},
      {"deleting every line leaves an empty file that can be added to", "A\n",
       {"DeleteLine 1", "DeleteLine 1", "InsertAtLine 1 B"}, "B\n"},
      {"a header as the last line gets a line to work on", "[a]\n", {"InSection [a]", "InsertAtLine 1 x"},
       "[a]\n\nx\n"},
      {"Replace: first occurrence of each line to the end", "dos dos\n[x]\nDOS\nnone\n",
       {"InSection [x]", "InSection []", "Replace dos WITH \"NEW\""}, "NEW dos\n[x]\nNEW\nnone\n"},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the case from an empty drive, since the fixture's own SetUp ran once for the whole
    // test.
    SetUp();
    std::string before = c.before ? c.before : "";
    std::string after = c.after ? c.after : "";
    if (!c.before) {   // the long line
      // DeleteLine 0 edits nothing, so the file must come back unchanged. A reader that broke the
      // 706-character line into pieces would show up as an extra line end, and FILES=9 shows that
      // reading goes on correctly behind it.
      before = "SET X=" + std::string(700, 'a') + "\nFILES=9\n";
      after = before;
    }
    if (before != "<none>") PutText("CONFIG.SYS", before);
    const Outcome o = ConfigBlock(c.body);
    // Both the exit code and the script error must be 0.
    EXPECT_EQ(o, (Outcome{0, 0}));
    EXPECT_EQ(GetText("CONFIG.SYS"), after);
  }
}

TEST_F(SysFilesTest, SectionsLimitTheOperations) {
  // Three sections, the first two closed by an empty line. The cases depend on where a new line
  // lands relative to that empty line.
  const std::string ini = "[Desktop]\nWall=1\n\n[Windows]\nload=\nrun=\n\n[Ports]\nCOM1:=9600\n";
  struct Case {
    const char* name;
    std::vector<std::string> body;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"found whatever the case; at end behind the last non-empty line",
       {"InSection [windows]", "AddOrChangeLineWith (DEVICE) \"device=x\" At End"},
       "[Desktop]\nWall=1\n\n[Windows]\nload=\nrun=\ndevice=x\n\n[Ports]\nCOM1:=9600\n"},
      {"a matching line of another section is not touched",
       {"InSection [Ports]", "AddOrChangeLineWith (WALL) \"Wall=2\" At Beginning"},
       "[Desktop]\nWall=1\n\n[Windows]\nload=\nrun=\n\n[Ports]\nCOM1:=9600\nWall=2\n"},
      {"a section that does not exist works before the first header",
       {"InSection [Fonts]", "AddOrChangeLineWith (A) \"a=1\" At Beginning"},
       "a=1\n[Desktop]\nWall=1\n\n[Windows]\nload=\nrun=\n\n[Ports]\nCOM1:=9600\n"},
      {"InsertAtLine at end inserts ahead of the next header",
       {"InSection [Desktop]", "InsertAtLine at end Tile=0"},
       "[Desktop]\nWall=1\n\nTile=0\n[Windows]\nload=\nrun=\n\n[Ports]\nCOM1:=9600\n"},
      {"positions count within the section", {"InSection [Windows]", "DeleteLine 2", "InsertAtLine 1 spooler=yes"},
       "[Desktop]\nWall=1\n\n[Windows]\nspooler=yes\nload=\n\n[Ports]\nCOM1:=9600\n"},
      {"the section stays in force in the next block, [] ends it",
       {"InSection [Ports]", "EndModifyConfigSys", "ModifyConfigSys NoBackup Quietly",
        "AddOrChangeLineWith (X) \"x=1\" At End", "InSection []", "DeleteLine 1"},
       "x=1\nWall=1\n\n[Windows]\nload=\nrun=\n\n[Ports]\nCOM1:=9600\n"},
      {"deleting the only line of a section keeps a place to insert",
       {"InSection [Ports]", "DeleteLine 1", "InsertAtLine 1 COM2:=1200"},
       "[Desktop]\nWall=1\n\n[Windows]\nload=\nrun=\n\n[Ports]\nCOM2:=1200\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    PutText("CONFIG.SYS", ini);
    EXPECT_EQ(ConfigBlock(c.body), (Outcome{0, 0}));
    EXPECT_EQ(GetText("CONFIG.SYS"), c.after);
  }
}

TEST_F(SysFilesTest, MalformedBodyLinesAreScriptErrors) {
  // The error depends on what is wrong: 200 for a line whose form does not fit, 122 for a position
  // outside the section, 117 for a missing or unclean number, 102 for a section name without both
  // brackets and 10 for an unknown command.
  const std::vector<std::pair<std::string, int>> cases = {
      {"AddOrChangeLineWith (A) NEW At End", 200},
      {"AddOrChangeLineWith (A) \"NEW\"", 200},
      {"AddOrChangeLineWith A \"NEW\" At End", 200},
      {"AddPathComponent C:\\APP", 200},
      {"AddPathComponent C:\\APP at the end", 200},
      {"InsertAtLine", 200},
      {"DeleteLine", 200},
      {"Replace A BY B", 200},
      {"InsertAtLine 9 X", 122},
      {"DeleteLine 3", 122},
      {"SetBuffersToAtLeast x", 117},
      {"SetBuffersToAtLeast 3x", 117},
      {"SetFilesToAtLeast 1x", 117},
      {"SetFilesToAtLeast", 117},
      {"InSection windows", 102},
      {"InSection [windows", 102},
      {"ChangeLine A", 10},
  };
  for (const auto& [line, error] : cases) {
    SCOPED_TRACE(line);
    SetUp();
    PutText("CONFIG.SYS", "[a]\nx\n[b]\n");
    // Section [a] holds one line and another header follows it, so DeleteLine 3 is out of range.
    // With no section in force, DeleteLine 99 in the operations table takes the last line instead.
    const Outcome o = ConfigBlock({"InSection [a]", line});
    EXPECT_EQ(o.error, error);
    // The different errors share one exit code, so the error number is what tells them apart.
    EXPECT_EQ(o.exit, 31);
    EXPECT_EQ(GetText("CONFIG.SYS"), "[a]\nx\n[b]\n");   // the file is left as it was
  }
}

// Only operations that changed the buffer count as a change of the file:
// Replace and the PATH line AddPathComponent adds do not, nor an operation
// that found nothing to raise.
TEST_F(SysFilesTest, ChangeRecordFollowsTheOperations) {
  // The flag says whether the operation is recorded as a change, which is not the same as whether
  // the text differs. Replace alters the text and is not recorded, while putting FILES=10 over
  // FILES=10 is.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Replace DOS WITH APP", false},
      {"AddPathComponent C:\\APP At End", false},        // no PATH line: one is added
      {"SetFilesToAtLeast 5", false},                    // FILES=10 is enough
      {"DeleteLine 0", false},
      {"SetFilesToAtLeast 20", true},
      {"AddOrChangeLineWith (FILES) \"FILES=10\" At End", true},   // replaced, even by the same text
      {"InsertAtLine 1 REM", true},
  };
  for (const auto& [line, changed] : cases) {
    SCOPED_TRACE(line);
    SetUp();
    PutText("CONFIG.SYS", "ECHO DOS\nFILES=10\n");
    EXPECT_EQ(ConfigBlock({line}), (Outcome{0, 0}));
    // Value 2 is the bit for CONFIG.SYS. AUTOEXEC.BAT has bit 1, so a run that changes both
    // records 3.
    EXPECT_EQ(script::g_run.systemFilesChanged, changed ? 2 : 0);
  }
  // The drive still holds the last case, InsertAtLine 1 REM, because SetUp was not called again
  // after it.
  EXPECT_EQ(GetText("CONFIG.SYS"), "REM\nECHO DOS\nFILES=10\n");
}

TEST_F(SysFilesTest, ErrorsNameTheBodyLine) {
  PutText("CONFIG.SYS", "A\n");
  EXPECT_EQ(ConfigBlock({"DeleteLine 1", "", "Bogus"}).error, 10);
  EXPECT_EQ(script::CurrentLineNumber, 5u);
}

// ---- Settings ------------------------------------------------------------------------

TEST_F(SysFilesTest, SettingCommandsCheckTheirWords) {
  struct Case {
    const char* line;
    int error;
  };
  // The words are accepted in either case. An unknown word gives 116 for both commands, but a
  // missing one gives 116 for the modify mode and 163 for the backup mode.
  for (const Case& c : std::vector<Case>{{"SetModifyModeTo example", 0},
                                         {"SetModifyModeTo Sometimes", 116},
                                         {"SetModifyModeTo", 116},
                                         {"SetBackupModeTo BAK", 0},
                                         {"SetBackupModeTo numbered", 116},
                                         {"SetBackupModeTo", 163}}) {
    SCOPED_TRACE(c.line);
    SetUp();
    const Outcome o = RunLines({c.line, "EndScript"});
    EXPECT_EQ(o.error, c.error);
  }
  // A fresh start, so the values below come from this script and not from the last case of the
  // loop.
  SetUp();
  RunLines({"SetModifyModeTo Example", "SetBackupModeTo bak", "NoSysFileConfirmation", "EndScript"});
  EXPECT_EQ(g_sysFiles.modifyMode, sysfiles::kModeExample);
  EXPECT_EQ(g_sysFiles.backupMode, sysfiles::kBackupBak);
  EXPECT_FALSE(g_sysFiles.sysFileConfirmation);
}

TEST_F(SysFilesTest, BlockOptionsStandAtTheEndInAnyOrderAndCase) {
  struct Case {
    const char* line;
    const char* rest;
    bool quietly, backup, includeDisabled;
  };
  // Options are taken off the end one by one, and no blank is needed between them. In the last
  // case "extra" is no option, so the search stops there and Quietly stays in the rest as plain
  // text.
  for (const Case& c : std::vector<Case>{
           {"ModifyConfigSys NoBackup Quietly", "ModifyConfigSys", true, false, false},
           {"ModifyConfigSys quietly  NOBACKUP", "ModifyConfigSys", true, false, false},
           {"ModifyConfigSys NoBackupQuietlyIncludeDisabled", "ModifyConfigSys", true, false, true},
           {"ModifyTextFile C:\\A.INI IncludeDisabled", "ModifyTextFile C:\\A.INI", false, true, true},
           {"ModifyConfigSys Quietly extra", "ModifyConfigSys Quietly extra", false, true, false},
       }) {
    SCOPED_TRACE(c.line);
    // The flags start as the opposite of what is expected, so a flag the parser forgot to set or
    // to put back makes the case fail.
    g_sysFiles.quietlyFlag = !c.quietly;
    g_sysFiles.backupFlag = !c.backup;
    g_sysFiles.includeDisabledFlag = !c.includeDisabled;
    EXPECT_EQ(sysfiles::ParseBlockOptions(c.line), c.rest);
    EXPECT_EQ(g_sysFiles.quietlyFlag, c.quietly);
    EXPECT_EQ(g_sysFiles.backupFlag, c.backup);
    EXPECT_EQ(g_sysFiles.includeDisabledFlag, c.includeDisabled);
    EXPECT_FALSE(g_sysFiles.noInquiryFlag);
  }
  // The second call lacks the word and the flag must still hold. The other three flags go back to
  // their defaults on each call: not quiet, with backup, disabled lines left out.
  sysfiles::ParseBlockOptions("ModifyAutoexecBat NoInquiry");
  sysfiles::ParseBlockOptions("ModifyAutoexecBat");
  EXPECT_TRUE(g_sysFiles.noInquiryFlag);   // kept for the rest of the run
}

// ---- Decision, naming and confirmation ---------------------------------------------

TEST_F(SysFilesTest, ExampleFilesHoldOnlyWhatTheBlocksAdded) {
  PutText("AUTOEXEC.BAT", "PATH C:\\DOS\n");
  PutText("CONFIG.SYS", "FILES=10\n");
  // The question once (second item), the boot drive (Enter), the key after each backup notice.
  Keys("Down Enter Enter");
  // Neither block carries an option, so the question, the boot drive and the notices all come up.
  // The answer given at the first block also holds for the second.
  const Outcome o = RunLines({"ModifyAutoexecBat", "AddPathComponent C:\\APP At End", "EndModifyAutoexecBat",
                              "ModifyConfigSys", "SetFilesToAtLeast 30", "EndModifyConfigSys", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  // Every key pressed in the menu logs a screen: one question, two keys.
  EXPECT_EQ(TimesShown("HOW SHALL WE HANDLE IT?"), 2);
  const std::vector<std::string> screens = Screens();
  ASSERT_FALSE(screens.empty());
  // The question comes up at the first block but already names both files, so it covers the system
  // files the script is going to modify later as well.
  EXPECT_NE(screens[0].find("AUTOEXEC.BAT"), std::string::npos);
  EXPECT_NE(screens[0].find("CONFIG.SYS"), std::string::npos);
  // The example file starts out empty instead of as a copy. AddPathComponent finds no PATH line
  // there and adds one, and SetFilesToAtLeast adds a FILES line in the same way.
  EXPECT_EQ(GetText("AUTOEXEC.EXM"), "PATH = C:\\APP\n");
  EXPECT_EQ(GetText("CONFIG.EXM"), "FILES = 30\n");
  // The real files keep their old contents, and no backup of them is made.
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "PATH C:\\DOS\n");
  EXPECT_EQ(GetText("CONFIG.SYS"), "FILES=10\n");
  EXPECT_FALSE(Exists("AUTOEXEC.01"));
  EXPECT_EQ(script::g_run.systemFilesChanged, 0);   // example files need no reboot
}

TEST_F(SysFilesTest, BypassSkipsEverySystemFileBlock) {
  PutText("AUTOEXEC.BAT", "PATH C:\\DOS\n");
  Keys("Down Down Enter");
  // The second block holds a line that would end the script with error 10 if it ran. The clean
  // outcome shows that its body is skipped without being interpreted.
  const Outcome o = RunLines({"ModifyAutoexecBat", "AddPathComponent C:\\APP At End", "EndModifyAutoexecBat",
                              "ModifyConfigSys", "Bogus line is never read", "EndModifyConfigSys", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(TimesShown("HOW SHALL WE HANDLE IT?"), 3);   // one question, three keys
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "PATH C:\\DOS\n");
  // A bypassed block must not create its file either.
  EXPECT_FALSE(Exists("CONFIG.SYS"));
  EXPECT_EQ(script::g_run.progressFlags, 0);
}

TEST_F(SysFilesTest, ModifyAsksBootDriveAndPathsOnceThenChangesInPlace) {
  PutText("AUTOEXEC.BAT", "PATH C:\\DOS\n");
  PutText("CONFIG.SYS", "FILES=10\n");
  // Modify; boot drive C; confirm both paths; a key after each backup notice.
  Keys("Enter Enter Enter Enter Space Space Space");
  // Of the three Space keys, two answer the backup notes and the last one the reboot reminder.
  const Outcome o = RunLines({"ModifyAutoexecBat", "AddPathComponent C:\\APP At End", "EndModifyAutoexecBat",
                              "ModifyConfigSys", "SetFilesToAtLeast 30", "EndModifyConfigSys", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  // Unlike in the example file, the existing PATH line is found and extended here.
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\APP\n");
  EXPECT_EQ(GetText("CONFIG.SYS"), "FILES= 30\n");
  // The backups hold the contents from before the block.
  EXPECT_EQ(GetText("AUTOEXEC.01"), "PATH C:\\DOS\n");
  EXPECT_EQ(GetText("CONFIG.01"), "FILES=10\n");
  // The second block reuses the boot drive chosen for the first.
  EXPECT_EQ(TimesShown("true boot drive"), 1);
  EXPECT_EQ(TimesShown("C:\\AUTOEXEC.BAT"), 2);   // its confirmation and its backup note
  EXPECT_EQ(TimesShown("We saved a backup copy of"), 2);
  // Bit 1 for AUTOEXEC.BAT and bit 2 for CONFIG.SYS, together 3.
  EXPECT_EQ(script::g_run.systemFilesChanged, 3);
}

// The Backspace counts follow the length of the text in the field: 15 for C:\AUTOEXEC.BAT, 14 once
// it reads C:AUTOEXEC.BAT, and 15 again for Q:\AUTOEXEC.BAT. Quietly does not suppress this
// confirmation; that takes NoSysFileConfirmation.
TEST_F(SysFilesTest, PathConfirmationChecksDriveAndForm) {
  PutText("AUTOEXEC.BAT", "PATH C:\\DOS\n");
  // Boot drive; C:AUTOEXEC.BAT refused with a prompt; Q:\AUTOEXEC.BAT on
  // an absent drive, Yes to trying another; then C:\AUTOEXEC.BAT.
  Keys("Enter Backspace*15 \"C:AUTOEXEC.BAT\" Enter Space Backspace*14 \"Q:\\\\AUTOEXEC.BAT\" Enter Y "
       "Backspace*15 \"C:\\\\AUTOEXEC.BAT\" Enter Space");
  const Outcome o = RunLines({"SetModifyModeTo MODIFY", "ModifyAutoexecBat Quietly NoBackup",
                              "AddPathComponent C:\\APP At End", "EndModifyAutoexecBat", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(TimesShown("Drive Q isn't present."), 1);
  EXPECT_EQ(TimesShown("Please choose a full path"), 1);
  // Entry 0 is the confirmed path of AUTOEXEC.BAT and entry 1 that of CONFIG.SYS.
  EXPECT_EQ(g_sysFiles.systemFileNames[0], "C:\\AUTOEXEC.BAT");
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\APP\n");
}

TEST_F(SysFilesTest, AbsentDriveAcceptedWhenWellFormed) {
  // C:\CONFIG.SYS has 13 characters, which is the number of Backspaces needed to empty the field.
  Keys("Enter Backspace*13 \"Q:\\\\CONFIG.SYS\" Enter N Y");
  const Outcome o = RunLines({"SetModifyModeTo MODIFY", "ModifyConfigSys Quietly", "EndModifyConfigSys", "EndScript"});
  EXPECT_EQ(g_sysFiles.systemFileNames[1], "Q:\\CONFIG.SYS");
  EXPECT_EQ(TimesShown("writing a file"), 1);   // the file cannot be written on an absent drive
  // The failed write is reported on the screen, yet the run ends with exit code 0.
  EXPECT_EQ(o.exit, 0);
}

TEST_F(SysFilesTest, NoInquiryWorksInPlaceWithoutQuestions) {
  PutText("CONFIG.SYS", "FILES=10\n");
  Keys("Space");   // the reboot reminder
  // The second block does not repeat NoInquiry but must still run without a question, because the
  // flag lasts beyond the block that set it.
  const Outcome o = RunLines({"ModifyConfigSys NoInquiry quietly NOBACKUP", "SetFilesToAtLeast 20",
                              "EndModifyConfigSys", "ModifyAutoexecBat Quietly", "AddPathComponent C:\\APP At End",
                              "EndModifyAutoexecBat", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(GetText("CONFIG.SYS"), "FILES= 20\n");
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "PATH = C:\\APP\n");
  EXPECT_FALSE(Exists("CONFIG.01"));
  EXPECT_TRUE(Exists("AUTOEXEC.BAT"));
}

TEST_F(SysFilesTest, TextFileBlocks) {
  PutText("WINDOWS/WIN.INI", "[windows]\nload=\n");
  PutText("AUTOEXEC.BAT", "PATH C:\\DOS\n");
  Keys("Space");
  // The second block names D:\X\autoexec.bat, but the file name alone makes it a system file, so
  // the change lands in C:\AUTOEXEC.BAT. The third names a file that does not exist yet and
  // creates it.
  const Outcome o =
      RunLines({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "ModifyTextFile C:\\\\WINDOWS\\WIN.INI Quietly",
                "InSection [windows]", "AddOrChangeLineWith (LOAD=) \"load=app.exe\" At End", "EndModifyTextFile",
                "ModifyTextFile D:\\X\\autoexec.bat NoBackup Quietly", "AddPathComponent C:\\APP At Beginning",
                "EndModifyTextFile", "ModifyTextFile C:\\NOTES.TXT Quietly", "InsertAtLine 1 hello",
                "EndModifyTextFile", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(GetText("WINDOWS/WIN.INI"), "[windows]\nload=app.exe\n");
  EXPECT_EQ(GetText("WINDOWS/WIN.01"), "[windows]\nload=\n");
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "PATH C:\\APP;C:\\DOS\n");
  EXPECT_EQ(GetText("NOTES.TXT"), "hello\n");
  // Bit 1 comes from the block that was led to AUTOEXEC.BAT, bit 8 from the ordinary text files.
  EXPECT_EQ(script::g_run.systemFilesChanged, 1 | 8);
  EXPECT_TRUE(script::g_run.textFileChanged);
  EXPECT_EQ(script::g_script.compile.systemFileBlockMask & 0x18, 0x18);   // the text-file bits stay set
  EXPECT_EQ(g_sysFiles.textFileTarget, "C:\\NOTES.TXT");
}

TEST_F(SysFilesTest, TextFileBlockNamingASystemFileAsksAgain) {
  PutText("CONFIG.SYS", "FILES=10\n");
  // First block: bypass. The ModifyTextFile block asks again: modify.
  Keys("Down Down Enter Enter Enter Enter Space");
  // After the bypass, the next three Enters choose to modify, accept the boot drive and confirm
  // the path; Space answers the reboot reminder. A:\CONFIG.SYS is again led to the file on the
  // boot drive.
  const Outcome o = RunLines({"ModifyConfigSys", "SetFilesToAtLeast 20", "EndModifyConfigSys",
                              "ModifyTextFile A:\\CONFIG.SYS NoBackup Quietly", "SetFilesToAtLeast 30",
                              "EndModifyTextFile", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(TimesShown("HOW SHALL WE HANDLE IT?"), 4);   // three keys, then one
  EXPECT_EQ(GetText("CONFIG.SYS"), "FILES= 30\n");
}

// ---- Backups and write-back ---------------------------------------------------------------

TEST_F(SysFilesTest, SequentialBackupsCountUpAndBakReplaces) {
  PutText("AUTOEXEC.BAT", "NEW\n");
  // Number 01 is taken, so the first backup has to move on to 02 and leave this file alone.
  PutText("AUTOEXEC.01", "OLDEST\n");
  PutText("AUTOEXEC.BAK", "OLD BAK\n");
  Keys("Space");
  // The same block runs before and after the switch to bak. It adds one line per run, so the
  // contents tell which state a backup was taken from.
  const std::vector<std::string> block = {"ModifyAutoexecBat Quietly", "InsertAtLine at end more",
                                          "EndModifyAutoexecBat"};
  std::vector<std::string> lines = {"SetModifyModeTo MODIFY", "NoSysFileConfirmation"};
  lines.insert(lines.end(), block.begin(), block.end());
  lines.push_back("SetBackupModeTo bak");
  lines.insert(lines.end(), block.begin(), block.end());
  lines.push_back("EndScript");
  EXPECT_EQ(RunLines(lines), (Outcome{0, 0}));
  EXPECT_EQ(GetText("AUTOEXEC.01"), "OLDEST\n");
  EXPECT_EQ(GetText("AUTOEXEC.02"), "NEW\n");
  // The second backup replaces the old BAK file and holds the result of the first block, one
  // "more" and not two.
  EXPECT_EQ(GetText("AUTOEXEC.BAK"), "NEW\nmore\n");
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "NEW\nmore\nmore\n");
}

TEST_F(SysFilesTest, BackupNames) {
  PutText("A.01", "");
  // Takes up the whole range of numbers, 01 to 99, for the name FULL.
  for (int n = 1; n <= 99; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "FULL.%02d", n);
    PutText(name, "");
  }
  EXPECT_EQ(sysfiles::ChooseBackupName("C:\\A.TXT"), "C:\\A.02");
  // The dot in DIR.X belongs to the directory. Cutting the name at the last dot of the whole path
  // would give C:\DIR.01.
  EXPECT_EQ(sysfiles::ChooseBackupName("C:\\DIR.X\\NOEXT"), "C:\\DIR.X\\NOEXT.01");
  EXPECT_EQ(sysfiles::ChooseBackupName("C:\\FULL.TXT"), "");   // every number taken: no backup
  g_sysFiles.backupMode = sysfiles::kBackupBak;
  EXPECT_EQ(sysfiles::ChooseBackupName("C:\\SAVE.BAK"), "");    // would be the file itself
}

TEST_F(SysFilesTest, NoBackupKeepsOldBackupsAndShowsNoNote) {
  PutText("CONFIG.SYS", "FILES=10\n");
  PutText("CONFIG.BAK", "KEEP\n");
  Keys("Space");
  // The block is not Quietly, so it is NoBackup alone that keeps the backup note away. The one
  // Space answers the reboot reminder.
  const Outcome o = RunLines({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "SetBackupModeTo bak",
                              "ModifyConfigSys NoBackup", "SetFilesToAtLeast 20", "EndModifyConfigSys", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(GetText("CONFIG.BAK"), "KEEP\n");
  EXPECT_FALSE(Exists("CONFIG.01"));
  EXPECT_EQ(TimesShown("We saved a backup copy"), 0);
}

TEST_F(SysFilesTest, ReadOnlyFileIsWrittenAndKeepsItsAttribute) {
  PutText("AUTOEXEC.BAT", "ECHO OFF\n");
  // The bit is set before the run, so the write-back has to get past it and the file must carry it
  // again afterwards.
  ASSERT_EQ(dos::SetAttributes("C:\\AUTOEXEC.BAT", dos::kAttrReadOnly), dos::kOk);
  Keys("Space");
  const Outcome o = RunLines({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "ModifyAutoexecBat Quietly",
                              "AddPathComponent C:\\APP At End", "EndModifyAutoexecBat", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(GetText("AUTOEXEC.BAT"), "ECHO OFF\nPATH = C:\\APP\n");
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\AUTOEXEC.BAT", attr), dos::kOk);
  // Both bits must be set after the write, read-only and archive. Other attributes are masked out.
  EXPECT_EQ(attr & (dos::kAttrReadOnly | dos::kAttrArchive), dos::kAttrReadOnly | dos::kAttrArchive);
  // The backup is a copy with the original's attributes.
  ASSERT_EQ(dos::GetAttributes("C:\\AUTOEXEC.01", attr), dos::kOk);
  EXPECT_TRUE(attr & dos::kAttrReadOnly);
}

TEST_F(SysFilesTest, NoticesUnlessQuiet) {
  PutText("CONFIG.SYS", "FILES=10\n");
  Keys("Space Space");
  // With no options the block makes a backup and shows its notices, unlike the blocks ConfigBlock
  // builds by default.
  const Outcome o = RunLines({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "ModifyConfigSys",
                              "SetFilesToAtLeast 20", "EndModifyConfigSys", "EndScript"});
  EXPECT_EQ(o, (Outcome{0, 0}));
  const std::vector<std::string> screens = Screens();
  // An ASSERT, because the checks below index into the list.
  ASSERT_EQ(screens.size(), 2u);   // the backup note and the reboot reminder wait for a key
  EXPECT_NE(screens[0].find("We saved a backup copy of"), std::string::npos);
  // The closing dot comes from the message text, which puts one right behind the backup name.
  EXPECT_NE(screens[0].find("C:\\CONFIG.01."), std::string::npos);
  EXPECT_EQ(screens[0].find("IMPORTANT NOTICE"), std::string::npos);   // the notice made way for it
}

TEST_F(SysFilesTest, ValidFullPath) {
  // Accepted are a drive letter in either case, a backslash at the root and names of up to eight
  // characters with up to three behind the dot. A closing backslash is allowed after a directory.
  for (const char* good : {"C:\\AUTOEXEC.BAT", "c:\\X", "C:\\DOS\\", "D:\\A.B\\LONGNAME.TXT", "C:\\A-B_C!.~1"})
    EXPECT_TRUE(sysfiles::ValidFullPath(good)) << good;
  // Each entry breaks one rule, such as a missing root backslash, a root with no name behind it,
  // nine characters before the dot, four behind it, or a second dot.
  for (const char* bad : {"C:AUTOEXEC.BAT", "C:\\", "1:\\X", "C:\\A\\\\B", "C:\\.PROFILE", "C:\\NINECHARS",
                          "C:\\A.BATS", "C:\\A.B.C", "C:\\A B", "C:\\A+B", "C:\\A;B", "C:\\LONGNAME1.TXT"})
    EXPECT_FALSE(sysfiles::ValidFullPath(bad)) << bad;
}

}  // namespace
}  // namespace tvx::test
