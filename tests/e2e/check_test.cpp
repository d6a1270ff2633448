// tarvenix-pack check and the check of build: each finding as
// FILE:LINE: error NNNN: text on standard error, the exit status, the
// product's files held against the script with --manifest, and what the
// installer itself shows for the same faulty lines.
#include <gtest/gtest.h>

#include <regex>

#include "support/harness.h"

using namespace tvx::test;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A product with a library file in group 1 and a read-me beside the program.
const char* kProductFiles = R"(
[[file]]
source = "lumen.ini"
groups = [1]

[[plain]]
source = "README.TXT"
)";

class Check : public ::testing::Test {
 protected:
  TempDir dir;

  fs::path Script() const { return dir / "src/install.inf"; }
  fs::path Manifest() const { return dir / "src/product.toml"; }

  void Write(const std::vector<std::string>& lines) {
    WriteFile(Script(), ScriptText(lines));
    WriteFile(dir / "src/lumen.ini", "[Lumen]\r\n");
    WriteFile(dir / "src/README.TXT", "Read me.\r\n");
    WriteFile(Manifest(), ScriptManifest("Check test") + kProductFiles);
  }

  // tarvenix-pack check on the lines, with the manifest when asked.
  RunResult CheckLines(const std::vector<std::string>& lines, bool manifest = false) {
    Write(lines);
    std::vector<std::string> argv{PackBinary(), "check", Script().string()};
    if (manifest) argv.insert(argv.end(), {"--manifest", Manifest().string()});
    return RunProcess(argv);
  }

  RunResult Build(const std::vector<std::string>& lines, const std::vector<std::string>& options = {}) {
    Write(lines);
    return PackProgram(Manifest(), Program(), options);
  }

  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }
};

// Lines that compile but that the installer would stop on when it runs
// them: the finding names the line and the installer's number; the status
// is the installer's 31. Lines whose arguments take values of the run are
// passed over.
TEST_F(Check, FindsWhatTheRunWouldStopOn) {
  const struct {
    std::vector<std::string> lines;
    int line;            // 0: no finding
    std::string finding;
  } cases[] = {
      // Modify block bodies: only the eight line operations, with their arguments.
      {{"ModifyAutoexecBat", "SET PATH=C:\\APP;%PATH%", "EndModifyAutoexecBat"}, 2, "error 2010: a line in a Modify block"},
      {{"ModifyConfigSys", "FILES=30", "EndModifyConfigSys"}, 2, "error 2010"},
      {{"ModifyAutoexecBat", "AddPathComponent C:\\APP", "EndModifyAutoexecBat"}, 2, "error 2200"},
      {{"ModifyConfigSys", "SetFilesToAtLeast many", "EndModifyConfigSys"}, 2, "error 2117"},
      {{"ModifyTextFile C:\\WIN.INI", "InSection windows", "EndModifyTextFile"}, 2, "error 2102"},
      {{"ModifyTextFile C:\\WIN.INI", "Replace old", "EndModifyTextFile"}, 2, "error 2200"},
      {{"ModifyConfigSys", "AddOrChangeLineWith (FILES) FILES=30 At End", "EndModifyConfigSys"}, 2, "error 2200"},
      {{"ModifyAutoexecBat", "AddPathComponent C:\\APP At End", "InsertAtLine at end ECHO hi",
        "EndModifyAutoexecBat"}, 0, ""},
      // The value decides: the installation directory may end in " At End" itself.
      {{"ModifyAutoexecBat", "AddPathComponent [InstallationDirectory]", "EndModifyAutoexecBat"}, 0, ""},
      {{"ModifyTextFile", "Replace a WITH b", "EndModifyTextFile"}, 1, "error 2163"},
      // Jumps and calls.
      {{"GoTo Nowhere"}, 1, "error 2158: GoTo names a label"},
      {{"GoTo"}, 1, "error 2157"},
      {{":Again", "GoTo again"}, 0, ""},
      {{"GoTo [Point3]", "[Point3]"}, 0, ""},
      {{"Do Missing"}, 1, "error 2165"},
      {{"Do"}, 1, "error 2149"},
      {{"Do Help", "Procedure Help", "EndProcedure"}, 0, ""},
      {{"LetButton F1 Do Help", "Procedure Help", "EndProcedure"}, 1, "error 2119"},
      {{"LetButton <F1> Do Help"}, 1, "error 2120"},
      {{"LetButton <F1> Help", "Procedure Help", "EndProcedure"}, 1, "error 2118"},
      // Bound, but a key press would find no procedure of the whole name.
      {{"LetButton <F1> Do Hel", "Procedure Help", "EndProcedure"}, 1, "error 2165"},
      {{"LetButton <F1> Do Help", "Procedure Help", "EndProcedure", "LetButton <F2> Do NOTHING"}, 0, ""},
      {{"InCase choice", "=1: Beep", "EndInCase"}, 1, "error 2008"},
      // Conditions: their words and values, without asking the machine.
      {{"If FREESPACEONDRIVE C: > 1000", "EndIf"}, 1, "error 2072"},
      {{"If FREESPACEONDRIVE C > 1000", "EndIf"}, 0, ""},
      {{"If COMPLETIONSTATUS <> FINISHED", "EndIf"}, 1, "error 2035"},
      {{"If DOSVERSION >= 3.300", "EndIf"}, 1, "error 2221"},
      {{"If DIRECTORYEXISTS", "EndIf"}, 1, "error 2145"},
      {{"If DIRECTORYEXISTS C:\\APP", "Beep", "Else", "If MAINMEMORY >= 641", "EndIf", "EndIf"}, 4, "error 2128"},
      // Missing and malformed arguments.
      {{"BrowseFile"}, 1, "error 2011"},
      {{"BrowseFile README.TXT Bogus"}, 1, "error 2116"},
      {{"BrowseFile README.TXT UseHeader Title"}, 1, "error 2220"},
      {{"BrowseFile README.TXT @xy(90,1)"}, 1, "error 2013"},
      {{"BrowseFile README.TXT MaxXY(60,10) @xy(CENTER,2) UseHeader \" Read me \""}, 0, ""},
      {{"BrowseFile README.TXT UseHeader \"[String1]\" Bogus"}, 0, ""},
      {{"ExamineTextFile"}, 1, "error 2011"},
      {{"QueFileGroup 0"}, 1, "error 2011"},
      {{"QueFileGroup 1 into C:\\X"}, 1, "error 2011"},
      {{"QueFileGroup [Number1]"}, 0, ""},
      {{"UnQueFileGroup 256"}, 1, "error 2011"},
      {{"QueAllFiles C:\\X"}, 1, "error 2011"},
      {{"QueFiles tox C:\\X", "A.TXT", "EndQueFiles"}, 1, "error 2011"},
      {{"SetModifyModeTo Sometimes"}, 1, "error 2116"},
      {{"SetModifyModeTo [String1]"}, 1, "error 2116"},   // never expanded
      {{"SetBackupModeTo"}, 1, "error 2163"},
      {{"SetBackupModeTo [String1]"}, 0, ""},
      // Every command family reads its arguments as its handler does.
      {{"Delay"}, 1, "error 2147"},
      {{"InCase choice is", "=2:Delay 500", "EndInCase"}, 2, "error 2147"},
      {{"SetSound yes"}, 1, "error 2014"},
      {{"SetPopupAttrTo White On Blue"}, 1, "error 2107"},
      {{"SetTopLineTo \"" + std::string(81, 'x') + "\""}, 1, "error 2213"},
      {{"SetSupportInformation", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
        "EndSetSupportInformation"}, 1, "error 2212"},
      {{"GoToXY 10,5"}, 1, "error 2116"},
      {{"PopUp"}, 1, "error 2177"},
      {{".L FREESPACEONDRIVE 1"}, 1, "error 2005"},
      {{"TextBox UseHeader Hello", "x", "EndTextBox"}, 1, "error 2220"},
      {{"GetMenuChoice", "EndGetMenuChoice"}, 1, "error 2156"},
      {{"GetMenuChoice Sideways", "One", "EndGetMenuChoice"}, 1, "error 2116"},
      {{"Dialog [String1] 80", "Name:", "EndDialog"}, 1, "error 2009"},
      {{"GetQuedFiles Loudly"}, 1, "error 2116"},
      {{"GetQuedFiles NoInsertionPrompt"}, 1, "error 2134"},
      {{"SetCurrentMediaTo 0"}, 1, "error 2011"},
      {{"VerifyCorrectMedia A VOLUMELABEL DISK1"}, 1, "error 2116"},
      {{"CopyFiles to C:\\APP", "X.TXT", "EndCopyFiles"}, 1, "error 2011"},
      {{"CopyFiles from A:\\ to C:\\APP", "X.TXT", "Y.TXT named Z.TXT", "EndCopyFiles"}, 3, "error 2116"},
      {{"AppendFile C:\\NOTES.TXT", std::string(505, 'w'), "EndAppendFile"}, 2, "error 2199"},
      {{"RenameFile C:\\OLD.TXT NEW.TXT"}, 1, "error 2116"},
      {{"SetFileAttrTo 1G for C:\\F.TXT"}, 1, "error 2116"},
      {{"CreateDirectoryIfNecessary " + std::string(70, 'A')}, 1, "error 2047"},
      {{"CreateDirectoryIfNecessary C:\\APP"}, 0, ""},
      {{"DirectoryInquiry on off"}, 1, "error 2116"},
      {{"DOSCommand echo hi @xy(1,1)"}, 1, "error 2012"},
      {{"Run"}, 1, "error 2166"},
      {{"Run SETUP.EXE @xy(1,1) @xy(80,25)"}, 0, ""},
      {{"[BootDrive] := DD"}, 1, "error 2016"},
      {{"[YesOrNo1] := True"}, 1, "error 2088"},
      {{"[Dir1] := C:\\A*B"}, 1, "error 2087"},
      {{"[Nothing] := 4"}, 1, "error 2099"},
      {{"IncrementNumber [Nope]"}, 1, "error 1099: "},
      // What only the run knows: a counter's value, the user's files.
      {{"DecrementNumber [Number1]"}, 0, ""},
      {{"[Number1] := [Number2] + 1"}, 0, ""},
      {{"[String1] := FullPathTo SETUP.EXE"}, 0, ""},
      {{"[String1] := LineWith (FILES)"}, 0, ""},
      {{"If DRIVEISPRESENT X", "EndIf"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front() + (c.lines.size() > 1 ? " / " + c.lines[1] : ""));
    std::vector<std::string> lines = c.lines;
    lines.push_back("EndScript");
    const RunResult r = CheckLines(lines);
    EXPECT_EQ(r.out, "");
    if (c.line == 0) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.status, 31);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(Script().string() + ":" + std::to_string(c.line) + ": " + c.finding, 0), 0u) << r.err;
  }
}

// Every faulty line is one finding, in line order; the script goes on
// being checked behind each, up to its EndScript.
TEST_F(Check, EveryFindingInLineOrder) {
  const RunResult r = CheckLines({"GoTo Nowhere", "ModifyAutoexecBat", "SET PATH=C:\\APP", "PATH C:\\APP",
                                  "EndModifyAutoexecBat", "Do Missing", "EndScript", "GoTo Elsewhere"});
  EXPECT_EQ(r.status, 31);
  const std::vector<std::string> starts = {":1: error 2158: ", ":3: error 2010: ", ":4: error 2010: ", ":6: error 2165: "};
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.err.substr(at, end - at));
  ASSERT_EQ(lines.size(), starts.size()) << r.err;
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(lines[i].rfind(Script().string() + starts[i], 0), 0u) << lines[i];
}

// With the manifest: queued patterns and groups that match no file of the
// product are errors (the installer would ask message 80, or queue
// nothing); files the script opens that the product does not carry are
// errors when the name is the product's own and warnings when it may be
// the user's (another drive, a name the run completes).
TEST_F(Check, HoldsTheScriptAgainstTheProduct) {
  const struct {
    std::vector<std::string> lines;
    int line;
    std::string finding;   // empty: clean
  } cases[] = {
      {{"QueFiles", "QUIL.INI", "EndQueFiles"}, 2, "error: No files match the general description QUIL.INI."},
      {{"QueFiles to C:\\APP", "*.INI", "lumen.ini", "EndQueFiles"}, 0, ""},
      {{"QueFiles", "[String1]", "EndQueFiles"}, 0, ""},
      {{"UnQueFiles", "*.EXE", "EndUnQueFiles"}, 2, "warning: no file of the product matches *.EXE"},
      {{"QueFileGroup 7"}, 1, "error: no file of the product is in group 7"},
      {{"QueFileGroup 1 to C:\\APP"}, 0, ""},
      {{"UnQueFileGroup 2"}, 1, "warning: no file of the product is in group 2"},
      {{"BrowseFile README.TXT"}, 0, ""},
      {{"BrowseFile [InstallFromDirectory]README.TXT"}, 0, ""},
      {{"BrowseFile [InstallationDirectory]\\LUMEN.INI"}, 0, ""},
      {{"BrowseFile READ.ME"}, 1, "error: BrowseFile opens READ.ME, which the product does not carry"},
      {{"BrowseFile A:\\READ.ME"}, 1, "warning: BrowseFile opens A:\\READ.ME, which the product does not carry: it "
                                      "must come from the user's machine"},
      {{"BrowseFile [InstallFromDirectory]READ.ME"}, 1, "warning: BrowseFile opens READ.ME"},
      {{"BrowseFile [String1]"}, 0, ""},
      {{"ExamineTextFile C:\\CONFIG.SYS"}, 1, "warning: ExamineTextFile opens C:\\CONFIG.SYS"},
      {{"ExamineTextFile lumen.ini"}, 0, ""},
      {{"ExamineTextFile NOTES.TXT"}, 1, "error: ExamineTextFile opens NOTES.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front() + (c.lines.size() > 1 ? " / " + c.lines[1] : ""));
    std::vector<std::string> lines = c.lines;
    lines.push_back("EndScript");
    const RunResult r = CheckLines(lines, true);
    if (c.line == 0) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.status, c.finding.rfind("warning", 0) == 0 ? 0 : 31);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(Script().string() + ":" + std::to_string(c.line) + ": " + c.finding, 0), 0u) << r.err;
    // Without the manifest nothing is known of the product.
    const RunResult bare = CheckLines(lines);
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.err, "");
  }
}

TEST_F(Check, TheDemoIsClean) {
  const fs::path demo = fs::path(TARVENIX_README).parent_path() / "demo";
  for (const bool manifest : {false, true}) {
    std::vector<std::string> argv{PackBinary(), "check", (demo / "install.inf").string()};
    if (manifest) argv.insert(argv.end(), {"--manifest", (demo / "product.toml").string()});
    const RunResult r = RunProcess(argv);
    EXPECT_EQ(r.status, 0) << manifest;
    EXPECT_EQ(r.out + r.err, "") << manifest;
  }
}

// build runs the same check: an error refuses the build and writes
// nothing, a warning is said and the build goes on, --no-check builds a
// faulty script as it stands.
TEST_F(Check, BuildRefusesAScriptWithErrors) {
  const std::vector<std::string> faulty = {"ModifyAutoexecBat", "SET PATH=C:\\APP", "EndModifyAutoexecBat", "QueFiles",
                                           "QUIL.INI", "EndQueFiles", "EndScript"};
  RunResult b = Build(faulty);
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.out, "");
  EXPECT_TRUE(Has(b.err, Script().string() + ":2: error 2010: ")) << b.err;
  EXPECT_TRUE(Has(b.err, Script().string() + ":5: error: No files match the general description QUIL.INI.\n")) << b.err;
  EXPECT_TRUE(Has(b.err, "tarvenix-pack: " + Script().string() + ": the script has errors; nothing written")) << b.err;
  EXPECT_EQ(LineCount(b.err), 3u) << b.err;
  EXPECT_FALSE(fs::exists(Program()));
  EXPECT_TRUE(fs::is_empty(Program().parent_path()));

  b = Build({"ExamineTextFile C:\\CONFIG.SYS", "EndScript"});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, Script().string() + ":1: warning: ExamineTextFile opens C:\\CONFIG.SYS, which the product does "
                                       "not carry: it must come from the user's machine\n");
  EXPECT_TRUE(fs::exists(Program()));

  fs::remove(Program());
  b = Build(faulty, {"--no-check"});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, "");
  EXPECT_TRUE(fs::exists(Program()));
}

// The installer, run on the same faulty lines (built with --no-check),
// stops on the line the check names, with the number the check gives.
TEST_F(Check, AgreesWithWhatTheInstallerShows) {
  const std::vector<std::vector<std::string>> scripts = {
      {"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "ModifyAutoexecBat Quietly", "AddPathComponent C:\\APP At End",
       "SET PATH=C:\\APP", "EndModifyAutoexecBat"},
      {"ModifyConfigSys Quietly NoInquiry", "SetFilesToAtLeast x", "EndModifyConfigSys"},
      {"Beep", "GoTo Nowhere"},
      {"If FREESPACEONDRIVE C: > 1000", "EndIf"},
      {"Do Missing"},
      {"LetButton F1 Do Help", "Procedure Help", "EndProcedure"},
      {"BrowseFile README.TXT UseHeader Title"},
      {"QueFileGroup 300"},
      {"SetBackupModeTo"},
      {"SetSound yes"},
      {"Dialog [String1] 80", "Name:", "EndDialog"},
      {"[BootDrive] := DD"},
      {"CopyFiles from C:\\ to C:\\APP", "X.TXT named Y.TXT", "EndCopyFiles"},
      {"GetQuedFiles Loudly"},
      {"InCase choice", "=1: Beep", "EndInCase"},
  };
  const std::regex where(R"(On script line (\d+) we had a problem:)"), code(R"(Error Code (2\d{3}))");
  for (const auto& lines : scripts) {
    SCOPED_TRACE(lines.back());
    std::vector<std::string> script = lines;
    script.push_back("SoLong Quietly");
    const RunResult check = CheckLines(script);
    ASSERT_EQ(check.status, 31) << check.err;
    ASSERT_EQ(Build(script, {"--no-check"}).status, 0);
    fs::create_directories(dir / "c");
    const RunResult run = RunProcess({Program().string()}, {{"TARVENIX_DRIVES", "C=" + (dir / "c").string()},
                                                            {"TARVENIX_KEYS", "Enter"},
                                                            {"TARVENIX_SCREEN_DUMP", (dir / "screen.dump").string()}});
    EXPECT_EQ(run.status, 31) << run.err;
    std::string screen;
    for (const ScreenDump& d : ReadDumps(dir / "screen.dump"))
      for (const std::string& row : d.rows) screen += row + "\n";
    std::smatch line, number;
    ASSERT_TRUE(std::regex_search(screen, line, where)) << screen;
    ASSERT_TRUE(std::regex_search(screen, number, code)) << screen;
    EXPECT_EQ(check.err.rfind(Script().string() + ":" + line[1].str() + ": error " + number[1].str() + ": ", 0), 0u)
        << check.err << screen;
  }
}

}  // namespace
