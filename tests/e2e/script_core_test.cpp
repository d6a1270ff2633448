// The script core end to end: the ends of a run and their exit codes, the
// error reports, choice labels and the trace, the switches, expansion and
// the value names, assignments and counters. Program files built with
// tarvenix-pack run headless; texts are written to screen rows with ".L"
// and read back from the last screen.
#include <gtest/gtest.h>

#include <regex>

#include "support/harness.h"

using namespace tvx::test;

namespace {

class ScriptCoreE2E : public ::testing::Test {
 protected:
  TempDir dir;
  // Scripts faulty on purpose (the installer's reports are tested) are built
  // past the tool's check.
  bool faultyOnPurpose = false;

  // The status and the error are kept apart because a script can set its own exit code: Delay
  // without an argument gives error 147 with status 31, but status 5 after [TARVENIXExitCode] :=
  // 5.
  struct Outcome {
    RunResult run;
    std::vector<ScreenDump> log;   // one per key wait, and the last screen
    int error = 0;                 // the script error shown (2000 + n), 0 when none
  };

  // The path lies under the directory that Run maps as drive C, so the program sees itself as
  // C:\INSTALL\SETUP. The expected values of COMMANDLINE0 and [TARVENIXDIRECTORY] rest on this.
  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }

  void Build(const std::vector<std::string>& lines) {
    const RunResult b =
        BuildProduct(dir / "src", lines, ScriptManifest("Core test"), Program(), "\r\n", CheckOptions(faultyOnPurpose));
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  Outcome Run(const std::string& keys, const std::vector<std::string>& args = {},
              const std::map<std::string, std::string>& more = {}) {
    // Tests with a table run many programs in one directory. Without the removal, a run that
    // writes no log would be judged by the screens of the run before it.
    fs::remove(dir / "screens.log");
    std::map<std::string, std::string> env = {{"TARVENIX_DRIVES", "C=" + (dir / "c").string()},
                                              {"TARVENIX_KEYS", keys},
                                              {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()}};
    // Applied after the defaults, so an entry in more replaces one of the same name. ExpandedTexts
    // uses this to give its own TARVENIX_DRIVES.
    for (const auto& [k, v] : more) env[k] = v;
    std::vector<std::string> argv{Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o;
    o.run = RunProcess(argv, env);
    o.log = ReadDumps(dir / "screens.log");
    o.error = ShownScriptError(o.log);
    return o;
  }

  // Goes straight from packing to running. A test that has to place a file next to the packed
  // program in between, as ExpandedTexts does, calls Build and Run itself.
  Outcome BuildAndRun(const std::vector<std::string>& lines, const std::string& keys = "Enter*3",
                      const std::vector<std::string>& args = {},
                      const std::map<std::string, std::string>& more = {}) {
    Build(lines);
    return Run(keys, args, more);
  }

  // The member hides the harness function of the same name inside the class, so the call has to be
  // qualified to reach it.
  static int ScreensShowing(const Outcome& o, const std::string& text) { return tvx::test::ScreensShowing(o.log, text); }


  // Row 0 is the top of the screen. The tests built on ShowRows find their text number i, counted
  // from 0, on row i + 1.
  static std::string Row(const Outcome& o, int r) { return LastScreenRow(o.log, r); }
};

// ---- Ends of the run, error reports --------------------------------------

TEST_F(ScriptCoreE2E, EndsOfTheRun) {
  faultyOnPurpose = true;
  const struct {
    std::vector<std::string> lines;
    std::string keys;
    int exit;
    int error;
    const char* shown;   // a text some screen shows, or null
  } cases[] = {
      // Running past the last line ends with 255 whatever the script assigned.
      {{"[TARVENIXExitCode] := 7", "Beep"}, "", 255, 0, nullptr},
      {{"[TARVENIXExitCode] := 300", "SoLong Quietly"}, "", 44, 0, nullptr},
      {{"[TARVENIXExitCode] := abc", "SoLong Quietly"}, "", 0, 0, nullptr},
      // A value without digits still sets the code: a script error then ends with 0, not 31.
      {{"[TARVENIXExitCode] := abc", "Delay"}, "Enter", 0, 147, nullptr},
      // The closing notices unless Quietly, which may come from a variable.
      {{"SetCompletionStatusTo unfinished", "SoLong"}, "Enter", 0, 0, "The installation process is not complete."},
      {{"SetCompletionStatusTo unfinished", "SoLong Loudly"}, "Enter", 0, 0,
       "The installation process is not complete."},
      {{"SetCompletionStatusTo unfinished", "[String1] := quietly", "EndScript [String1]"}, "", 0, 0, nullptr},
      // A script error: the line and the code, then 31 or the script's code.
      {{"Beep", "Delay"}, "Enter", 31, 147, "On script line 2 we had a problem:"},
      {{"[TARVENIXExitCode] := 5", "Delay"}, "Enter", 5, 147, nullptr},
      // A definition error at run time is asked; the run ends either way.
      {{"IncrementNumber [Nope]", "[TARVENIXExitCode] := 3"}, "Y", 0, 0, "Error ([Nope]): 1099"},
      {{"[TARVENIXExitCode] := 9", "IncrementNumber [Nope]", "SoLong Quietly"}, "Y", 9, 0, nullptr},
      {{"SetCompletionStatusTo unfinished", "IncrementString [Number1]"}, "N Enter", 0, 0,
       "The installation process is not complete."},
  };
  for (const auto& c : cases) {
    const Outcome o = BuildAndRun(c.lines, c.keys);
    const std::string what = c.lines.back();
    EXPECT_EQ(o.run.status, c.exit) << what << o.run.err;
    EXPECT_EQ(o.error, c.error) << what;
    if (c.shown) {
      EXPECT_GT(ScreensShowing(o, c.shown), 0) << what << ": " << c.shown;
    } else if (c.error == 0) {
      // A quiet end or no end shows no notice at all.
      EXPECT_EQ(ScreensShowing(o, "installation process"), 0) << what;
    }
  }
}

TEST_F(ScriptCoreE2E, ProblemBoxInTheAttentionColours) {
  faultyOnPurpose = true;
  const Outcome o = BuildAndRun({"SetAttentionAttrTo WhiteOnRed", "SetPopupAttrTo BlackOnCyan",
                                 "IncrementNumber [Nope]"},
                                "N");
  EXPECT_EQ(o.run.status, 0);
  ASSERT_FALSE(o.log.empty());
  const ScreenDump& box = o.log.front();
  int row = -1;
  for (int r = 0; r < 25; ++r)
    if (box.rows[size_t(r)].find("We've encountered an error as follows:") != std::string::npos) row = r;
  ASSERT_GE(row, 0);
  const int column = int(box.Row(row).find(U"We've"));
  EXPECT_EQ(box.Attr(column, row), 0x4F);
}

// ---- Choice labels, the trace, switches ---------------------------------

TEST_F(ScriptCoreE2E, ChoiceLabelsAndTheTrace) {
  faultyOnPurpose = true;
  const std::vector<std::string> menu = {"GetMenuChoice", "One", "Two", "EndGetMenuChoice", "SetTraceMode on",
                                         "InCase choice is"};
  std::vector<std::string> lines = menu;
  for (const char* l : {"=1: Beep", "=2: Delay 500", "=2: [TARVENIXExitCode] := 4", "EndInCase", "SoLong Quietly"})
    lines.push_back(l);
  // Choice 2; each traced line waits for Escape.
  Outcome o = BuildAndRun(lines, "Down Enter Esc*6");
  EXPECT_EQ(o.run.status, 4) << o.run.err;
  std::vector<std::string> traced;
  static const std::regex shown("^║ +[0-9]+ (.*[^ ]) *║$");
  std::smatch m;
  for (const ScreenDump& d : o.log)
    if (d.kind == "key" && std::regex_match(d.rows[1], m, shown)) traced.push_back(m[1]);
  // The skipped branch and the assignment are not shown.
  EXPECT_EQ(traced, (std::vector<std::string>{"InCase choice is", "=2: Delay 500", "EndInCase", "SoLong Quietly"}));

  // Written without the blank behind the colon, the label takes the argument.
  lines = {"GetMenuChoice", "One", "Two", "EndGetMenuChoice", "InCase choice is", "=1: Beep", "=2:Delay 500",
           "EndInCase", "SoLong Quietly"};
  o = BuildAndRun(lines, "Down Enter Enter");
  EXPECT_EQ(o.run.status, 31);
  EXPECT_EQ(o.error, 147);
  EXPECT_EQ(ScreensShowing(o, "On script line 7 we had a problem:"), 2);
}

TEST_F(ScriptCoreE2E, Switches) {
  faultyOnPurpose = true;
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {"SetTraceMode off", 0},       {"SetTraceMode yes", 170},  {"SetTraceMode", 170},
      {"SetSound On", 0},            {"SetSound yes", 14},       {"SetSound", 169},
      {"SetBetaTestMode oN", 0},     {"SetBetaTestMode x", 173}, {"SetBetaTestMode", 167},
      {"SetDirectVideo OFF", 0},     {"SetDirectVideo x", 146},  {"SetDirectVideo", 146},
      {"SetTraceMode [String1]", 170},
  };
  for (const auto& c : cases) {
    const Outcome o = BuildAndRun({"[String1] := off", c.line, "[TARVENIXExitCode] := 1", "SoLong Quietly"});
    EXPECT_EQ(o.run.status, c.error ? 31 : 1) << c.line;
    EXPECT_EQ(o.error, c.error) << c.line;
  }
}

// ---- Expansion and the value names ---------------------------------------

TEST_F(ScriptCoreE2E, ExpandedTexts) {
  fs::create_directories(dir / "a");
  // Outer names Inner before Inner is defined, and Inner names [Number1] before it gets its 5.
  // Expansion when the text is used makes x, in5 and y into xin5y.
  std::vector<std::string> lines = {
      "DefineVariables", "Text [Outer] := x[Inner]y", "Text [Inner] := in[Number1]", "EndDefineVariables",
      "[Number1] := 5",  "[InstallationDirectory] := C:\\APPS",
  };
  // Each pair is a text and the row it must produce. Among the rules shown: BlankString is
  // replaced when it is the whole text but kept inside a longer one, value names are found inside
  // words (xMAINMEMORYx), unknown names stay as written, and a command line argument that was not
  // given becomes nothing.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"A BlankString B", "A BlankString B"},
      {"BlankString", ""},
      {"x[COMMANDLINE1]x [COMMANDLINEX] [commandline2]|", "xonex [COMMANDLINEX] |"},
      {"Mainmemory xMAINMEMORYx", "512 x512x"},
      {"FREESPACEONDRIVE c TOTALSPACEONDRIVE  C", "1000 5000"},
      {"DOSVERSION OSVERSION EMSVERSION", "3.31 3.30 4.00"},
      {"CURRENTDIRECTORY [TARVENIXDIRECTORY] [InstallFromDirectory]", "C:\\ C:\\INSTALL\\ C:\\INSTALL\\"},
      {"[InstallFromDrive][BootDrive] [TARVENIXExitCode] [AdditionalSpaceRequired]", "CD 31 0"},
      {"<ENVIRONMENTSTRINGFOR tvxe2e >", "<hello there >"},
      {"[Outer]", "xin5y"},
      {"QUESIZE bytes, INSTALLATIONDRIVE-FREESPACEONDRIVE C", "0 bytes, C-1000"},
      {"VOLUMELABELOF a", "DISK1"},
      // A disk without a label reads as an empty label, without a problem box.
      {"<VOLUMELABELOF c>", "<>"},
      {"DOSEXITCODE DOSERRORCODE OSEXITCODE OSERRORCODE", "0 0 0 0"},
      {"where: SIZEOFFILE C:\\INSTALL\\INSTALL.INF", "WHERE: "},
  };
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.first);
  for (const std::string& l : ShowRows(texts)) lines.push_back(l);
  lines.push_back("SoLong Quietly");
  Build(lines);
  // A file of known size for SIZEOFFILE.
  WriteFile(dir / "c/INSTALL/INSTALL.INF", std::string(1234, 'x'));
  // These settings supply the expected values: free=1000 and total=5000 for drive C, the label
  // disk1 shown as DISK1, 3.31, 4.0 and 512 from the machine, and the argument one for
  // COMMANDLINE1. The drive list replaces the default, so C has to be named again.
  const Outcome o = Run("", {"one"},
                        {{"TARVENIX_DRIVES", "C=" + (dir / "c").string() + ",free=1000,total=5000;A=" +
                                                 (dir / "a").string() + ",removable,label=disk1"},
                         {"TARVENIX_MACHINE", "dos=3.31;ems=4.0;mainmem=512"},
                         {"TARVENIX_COMSPEC", "d:\\dos\\command.com"},
                         {"TVXE2E", "hello there"}});
  // A failed run would leave an error screen behind, and comparing its rows would only bury the
  // cause.
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string expected = rows[i].second;
    // The size is that of the INSTALL.INF written above, 1234 bytes, so the full row reads WHERE:
    // 1234.
    if (rows[i].first.starts_with("where:")) expected += "1234";
    EXPECT_EQ(Row(o, int(i + 1)), expected) << rows[i].first;
  }
}

// ---- National upper case ---------------------------------------------------

// Text comparisons upper-case with the built-in code page 437 table: u with
// diaeresis becomes its capital, e with acute a plain E (not its capital),
// n with tilde its capital.
TEST_F(ScriptCoreE2E, NationalUpperCaseInComparisons) {
  // The strings hold raw code page 437 bytes. In the second row the value becomes CAFE, which has
  // no byte 0x90, the capital E with acute, so the condition is false and the script ends with 2.
  const struct {
    std::string value, condition;
    int exit;
  } cases[] = {
      {"m\x81nchen caf\x82 \xA4", "= M\x9ANCHEN CAFE \xA5", 1},
      {"caf\x82", "contains \x90", 2},
  };
  for (const auto& c : cases) {
    // Both branches set a code of their own, 1 inside the If and 2 behind it, so a script that
    // stops for another reason matches neither.
    const Outcome o = BuildAndRun({"[String1] := " + c.value, "If [String1] " + c.condition, "[TARVENIXExitCode] := 1",
                                   "SoLong Quietly", "EndIf", "[TARVENIXExitCode] := 2", "SoLong Quietly"},
                                  "");
    EXPECT_EQ(o.run.status, c.exit) << c.condition;
  }
}

// ---- Assignments and counters --------------------------------------------

TEST_F(ScriptCoreE2E, AssignedValues) {
  WriteFile(dir / "c/BIN/TOOL.EXE", "x");
  // The order matters, since later lines change earlier results. [Number2] becomes 10 + 5 - 3 = 12
  // while [Number1] is still 5; the counters then make them 11 and 6. [String6] keeps the drive C
  // of the first directory, although \APPS later leaves INSTALLATIONDRIVE empty.
  std::vector<std::string> lines = {
      "[String1] := SubStringOf \"abcdef\" from 2 to 4",
      "[String2] := SubStringOf \"abcdef\" from end to 2",
      "[String3] := SubStringOf \"abcdef\" from 5 to end",
      "[String4] := SubStringOf abcdef from 2 to 4",
      "[String5] := SubStringOf abcdef from 5 to end",
      "[COMMANDLINE1] := SubStringOf [COMMANDLINE0] from 1 to 2",
      "[Number1] := 5",
      "[Number2] := 10 + [Number1] - 3",
      "[Number3] := 5-7",
      "[Number4] := 12abc",
      "[Number5] := PositionOf \"C\" in \"abc\"",
      "[Number6] := LengthOf \"a b c\"",
      "[YesOrNo1] := Yes",
      "[YesOrNo2] := no",
      "[BootDrive] := d",
      "[InstallationDirectory] := c:\\APPS\\\\TOOLS",
      "[String6] := INSTALLATIONDRIVE",
      "[InstallationDirectory] := \\APPS",
      "[String7] := DISK1",
      "IncrementString [String7]",
      "[String8] := 9",
      "IncrementString [String8]",
      "IncrementNumber [Number1]",
      "DecrementNumber [Number2]",
      "[Dir1] := FullPathTo tool.exe PATHONLY",
      "[String9] := FullPathTo setup",
      "[String10] := \"quoted  text\"",
      "[COMMANDLINE2] :=   two    words  ",
  };
  // Quoted text keeps its case and blanks; unquoted text gives BCD in capitals, and its runs of
  // blanks shrink to one. Positions count from 1 without regard to case, so C in abc is 3.
  // IncrementString steps the last character, which turns 9 into the colon that follows it in
  // ASCII.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"[String1]|[String2]|[String3]|[String4]|[String5]|[COMMANDLINE1]", "bcd||ef|BCD|EF|C:"},
      {"[Number1] [Number2] [Number3] [Number4] [Number5] [Number6]", "6 11 -2 12 3 5"},
      {"[YesOrNo1][YesOrNo2] [BootDrive]", "YN D"},
      {"[String6] [InstallationDirectory]|INSTALLATIONDRIVE|", "C \\APPS||"},
      {"[String7] [String8]", "DISK2 :"},
      {"[Dir1] [String9]", "C:\\BIN\\TOOL.EXE C:\\INSTALL\\SETUP"},
      {"[String10]|[COMMANDLINE2]|", "quoted  text|two words|"},
  };
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.first);
  for (const std::string& l : ShowRows(texts)) lines.push_back(l);
  lines.push_back("SoLong Quietly");
  // The path has an empty entry and a lower-case directory; TOOL.EXE must still be found as
  // C:\BIN\TOOL.EXE. SETUP is found in C:\INSTALL, which the path does not name.
  const Outcome o = BuildAndRun(lines, "", {}, {{"TARVENIX_PATH", "C:\\DOS;;c:\\bin"}});
  ASSERT_EQ(o.run.status, 0) << o.run.err << " error " << o.error;
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Row(o, int(i + 1)), rows[i].second) << rows[i].first;
}

TEST_F(ScriptCoreE2E, ScriptErrorsOfExpansionAndAssignments) {
  faultyOnPurpose = true;
  const struct {
    std::vector<std::string> lines;
    int error;
  } cases[] = {
      {{".L FREESPACEONDRIVE 1"}, 5},
      {{".L ENVIRONMENTSTRINGFORPATH"}, 51},
      {{"[Number1] := 10 + abc"}, 113},
      {{"[Number1] := PositionOf \"b\" \"abc\""}, 116},
      {{"[String1] := SubStringOf abc from 1 till 2"}, 116},
      {{"[String1] := SubStringOf abc from 1 to 32760"}, 116},
      {{"[String1] := SubStringOf \"abc from 1 to 2"}, 116},
      {{"GoToXY @xy(81,5)"}, 13},
      {{"GoToXY @xy(10,26)"}, 13},
      {{"GoToXY @xy(CENTER,WHERENOW)"}, 13},
      {{"TextBox", "x", "EndTextBox", "GoToXY @xy(CENTER,WHERENOW)"}, 0},
      {{"DefineVariables", "Text [Grow] := x[Grow]", "EndDefineVariables", ".L [Grow]"}, 199},
      {{"[Number1] := 0", "DecrementNumber [Number1]"}, 84},
      {{"[Number1] :="}, 86},
      {{"[Number1]:= 4"}, 86},
      {{"[Dir1] := C:\\A*B"}, 87},
      {{"[YesOrNo1] := True"}, 88},
      {{"[Nothing] := 4"}, 99},
      {{"[AdditionalSpaceRequired]"}, 2},
      {{"[BootDrive] := DD"}, 16},
      {{"[COMMANDLINE3] :="}, 198},
      {{"[InstallationDirectory] := C:\\A B"}, 87},
      {{"[InstallationDirectory]"}, 77},
      {{"[InstallFromDirectory] C:\\X"}, 77},
      {{"[InstallFromDirectory] :="}, 80},
      {{"[InstallFromDrive] := 1"}, 80},
      {{"[TARVENIXExitCode]"}, 78},
      {{"[WindowsDirectory]"}, 223},
      {{"[WindowsDirectory] C:\\WIN"}, 77},
      {{"IncrementNumber"}, 163},
      {{"IncrementString"}, 163},
      {{"DecrementNumber"}, 163},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = c.lines;
    lines.push_back("[TARVENIXExitCode] := 1");
    lines.push_back("SoLong Quietly");
    const Outcome o = BuildAndRun(lines, "Enter");
    EXPECT_EQ(o.run.status, c.error ? 31 : 1) << c.lines.back();
    EXPECT_EQ(o.error, c.error) << c.lines.back();
  }
}

}  // namespace
