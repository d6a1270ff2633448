// The interpreter loop: argument splitting, dispatch, gates, the trace
// hand-over, the error reports, the normal end and the commands of the core.

#include <gtest/gtest.h>

#include "interp_fixture.h"
#include "script/errors.h"

using namespace tvx;
using namespace tvx::script;
using tvx::test::InterpTest;
using tvx::test::Outcome;

namespace {

// ---- Argument splitting ------------------------------------------------

struct SplitCase {
  std::string text;
  std::vector<std::string> arguments;
};

class ArgumentSplit : public ::testing::TestWithParam<SplitCase> {};

// The second split of a line gives what the first gave.
TEST_P(ArgumentSplit, Offsets) {
  ScriptLines lines;
  ScriptLine& line = lines.Append(GetParam().text);
  for (int round = 0; round < 2; ++round) {
    ResetRunState();
    CurrentLine = &line;
    SplitArguments(line);
    std::vector<std::string> got;
    for (int k = 1; k <= 10; ++k)
      if (HasArgument(k)) got.emplace_back(Argument(k));
    EXPECT_EQ(got, GetParam().arguments);
    for (int k = int(got.size()); k < 10; ++k) EXPECT_EQ(ArgumentOffsets[k], kNoArgument);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ArgumentSplit,
    ::testing::Values(
        SplitCase{"Beep", {}}, SplitCase{"Delay 500", {"500"}},
        SplitCase{"PopUp  a  b\tc", {"a  b\tc", "b\tc", "c"}},
        SplitCase{"[BootDrive] := d", {":= d", "d"}},
        // A choice label: the colon standing apart, or glued to the label.
        SplitCase{"=2: Delay 500", {"500"}}, SplitCase{"=2 : Delay 500", {"500"}},
        SplitCase{"= 12:   Delay 7 8", {"7 8", "8"}},
        // Without the blank behind the colon the first argument is lost.
        SplitCase{"=2:Delay 500", {}}, SplitCase{"=2:Delay 500 600", {"600"}},
        SplitCase{"=1:", {}}, SplitCase{"=1: Beep", {}},
        SplitCase{"X 1 2 3 4 5 6 7 8 9 10 11 12",
                  {"1 2 3 4 5 6 7 8 9 10 11 12", "2 3 4 5 6 7 8 9 10 11 12", "3 4 5 6 7 8 9 10 11 12",
                   "4 5 6 7 8 9 10 11 12", "5 6 7 8 9 10 11 12", "6 7 8 9 10 11 12", "7 8 9 10 11 12",
                   "8 9 10 11 12", "9 10 11 12", "10 11 12"}},
        // A NUL byte inside the text is part of its word, like any byte
        // that is not white space, in a label too.
        SplitCase{std::string("PopUp a\0b \0c\0", 13), {std::string("a\0b \0c\0", 7), std::string("\0c\0", 3)}},
        SplitCase{std::string("=1\0: X\0 y", 9), {"y"}}));

TEST(ArgumentSplitEmpty, LineWithoutText) {
  ScriptLines lines;
  ScriptLine& line = lines.Append("");
  ResetRunState();
  g_run.argumentOffsets[0] = 3;
  CurrentLine = &line;
  SplitArguments(line);
  EXPECT_FALSE(HasArgument(1));
}

// ---- The run -------------------------------------------------------------

class Interpreter : public InterpTest {};

TEST_F(Interpreter, EndsOfTheRun) {
  struct Case {
    std::vector<std::string> lines;
    Outcome outcome;
  };
  const Case cases[] = {
      // Past the last line: 255, whatever the script assigned.
      {{"Beep"}, {255, 0}},
      {{"[TARVENIXExitCode] := 5", "Beep"}, {255, 0}},
      {{"SoLong Quietly"}, {0, 0}},
      {{"[TARVENIXExitCode] := 7", "EndScript quietly"}, {7, 0}},
      {{"[TARVENIXExitCode] := 7", "SoLong"}, {7, 0}},
      {{"SoLong", "[TARVENIXExitCode] := 9"}, {0, 0}},
      // The argument is expanded before it is compared.
      {{"DefineVariables", "Text [How] := quietly", "EndDefineVariables", "SoLong [How]"}, {0, 0}},
      // A script error: 31, or the script's own code.
      {{"Delay"}, {31, 147}},
      {{"[TARVENIXExitCode] := 3", "Delay"}, {3, 147}},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(RunLines(c.lines), c.outcome) << c.lines.front() << " / " << c.lines.back();
    TearDown();
  }
}

TEST_F(Interpreter, NormalEndNotices) {
  g_run.completionStatus = kUnfinished;
  g_run.pendingFileCount = 2;
  g_run.systemFilesChanged = 0x0100;  // only bits above the low eight
  EXPECT_EQ(Try([] { NormalEnd(false); }), (Outcome{0, 0}));
  std::vector<std::string> screens = Screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("The installation process is not complete."), std::string::npos);
  EXPECT_NE(screens[1].find("Some files were selected but not installed."), std::string::npos);
  EXPECT_EQ(TimesShown("Please remember"), 0);
  ClearScreens();
  g_run.completionStatus = kFinished;
  g_run.pendingFileCount = 0;
  g_run.systemFilesChanged = 0x02;
  program::g_start.exitCodeSet = true;
  program::g_start.scriptExitCode = 12;
  EXPECT_EQ(Try([] { NormalEnd(false); }), (Outcome{12, 0}));
  screens = Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Please remember to reboot your computer."), std::string::npos);
  ClearScreens();
  EXPECT_EQ(Try([] { NormalEnd(true); }), (Outcome{12, 0}));
  EXPECT_TRUE(Screens().empty());
}

TEST_F(Interpreter, SoLongQuietlyShowsNoNotices) {
  g_run.completionStatus = kUnfinished;
  EXPECT_EQ(RunLines({"SoLong Quietly"}), (Outcome{0, 0}));
  EXPECT_TRUE(Screens().empty());
  SetUp();
  g_run.completionStatus = kUnfinished;
  EXPECT_EQ(RunLines({"SoLong now"}), (Outcome{0, 0}));
  EXPECT_EQ(TimesShown("The installation process is not complete."), 1);
}

TEST_F(Interpreter, ScriptErrorReportsTheLineAndTheCode) {
  EXPECT_EQ(RunLines({";; comment", "", "Beep", "SetTraceMode yes"}), (Outcome{31, 170}));
  const std::vector<std::string> screens = Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("On script line 4 we had a problem:"), std::string::npos);
  EXPECT_NE(screens[0].find("Error Code 2170"), std::string::npos);
}

TEST_F(Interpreter, ScriptErrorWithQueuedFilesRemindsOfThem) {
  g_run.pendingFileCount = 1;
  EXPECT_EQ(Try([] { ScriptError(163, 12); }), (Outcome{31, 163}));
  const std::vector<std::string> screens = Screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("On script line 12 we had a problem:"), std::string::npos);
  EXPECT_EQ(screens[0].find("Some files were selected"), std::string::npos);
  EXPECT_NE(screens[1].find("Some files were selected but not installed."), std::string::npos);
}

TEST_F(Interpreter, ScriptProblemAsksAndGoesOnOrEnds) {
  EXPECT_EQ(Try([] { ScriptProblem("reading a file X", 3); }), (Outcome{-1, 0}));
  std::vector<std::string> screens = Screens();
  ASSERT_EQ(screens.size(), 1u);
  for (const char* line : {"We've encountered an error as follows:", "On script line 3 we had a problem:",
                           "reading a file X", "Continue installing?"})
    EXPECT_NE(screens[0].find(line), std::string::npos) << line;
  // No ends the run as a SoLong without Quietly does.
  Keys("N Enter");
  g_run.pendingFileCount = 4;
  EXPECT_EQ(Try([] { ScriptProblem("x", 3); }), (Outcome{0, 0}));
  screens = Screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[1].find("Some files were selected but not installed."), std::string::npos);
}

TEST_F(Interpreter, CommandsNotInThisProgramStopTheRun) {
  // Until its handler is installed, a command reports itself and stops.
  SetHandler(cmd::PopUp, nullptr);
  EXPECT_EQ(RunLines({"PopUp \"hello\"", "SoLong Quietly"}), (Outcome{31, -2}));
  EXPECT_EQ(TimesShown("PopUp is not available yet"), 1);
}

TEST_F(Interpreter, LinesWithoutHandlerDoNothing) {
  EXPECT_EQ(RunLines({":Label", "[Point3]", "If MAINMEMORY > 1", "EndIf", "MainMemory", "", "Beep",
                      "SoLong Quietly"}),
            (Outcome{0, 0}));
}

// Every CommandId reaches a handler, the no-op of its group, or the report
// of a command that is not available.
TEST_F(Interpreter, DispatchTableIsComplete) {
  for (int id = 0; id < 256; ++id) EXPECT_NE(GetHandler(CommandId(id)), nullptr) << id;
  for (CommandId id : {cmd::Beep, cmd::Delay, cmd::EndScript, cmd::SoLong, cmd::SetBetaTestMode,
                       cmd::SetDirectVideo, cmd::SetSound, cmd::SetTraceMode, cmd::DefineVariables,
                       cmd::IncrementNumber, cmd::DecrementNumber, cmd::IncrementString, cmd::BootDrive,
                       cmd::WindowsDirectory, cmd::CommandLine0, cmd::CommandLine9})
    EXPECT_NE(GetHandler(id), GetHandler(cmd::PopUp)) << id;
  EXPECT_EQ(GetHandler(cmd::SoLong), GetHandler(cmd::EndScript));
  // The End… keywords, MainMemory and the labels share the assignment-or-nothing step.
  for (CommandId id : {cmd::EndIf, cmd::EndInCase, cmd::EndCopyFiles, cmd::EndTextBox, cmd::MainMemory,
                       cmd::Point, cmd::NotCompiled})
    EXPECT_EQ(GetHandler(id), GetHandler(cmd::EndDefineVariables)) << id;
}

// DOSCommand, OSCommand and Run end the permission for CENTER and WHERENOW
// before their own handler runs, whichever handler is registered.
TEST_F(Interpreter, ProgramCommandsEndThePositionWords) {
  static std::vector<bool> seen;
  seen.clear();
  const Handler record = [] { seen.push_back(g_run.positionWordsAllowed); };
  for (const char* line : {"DOSCommand dir", "OSCommand dir", "Run X.EXE"}) {
    SetUp();
    for (CommandId id : {cmd::DOSCommand, cmd::OSCommand, cmd::Run}) SetHandler(id, record);
    g_run.positionWordsAllowed = true;
    EXPECT_EQ(RunLines({line, "SoLong Quietly"}), (Outcome{0, 0})) << line;
    EXPECT_FALSE(g_run.positionWordsAllowed) << line;
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(GetHandler(cmd::Run), record);
  // Without a handler of its own the command still ends the permission.
  SetUp();
  SetHandler(cmd::Run, nullptr);
  g_run.positionWordsAllowed = true;
  EXPECT_EQ(RunLines({"Run X.EXE"}).exit, 31);
  EXPECT_FALSE(g_run.positionWordsAllowed);
}

TEST_F(Interpreter, EndKeywordWithAssignmentAssigns) {
  // A closer holding ":=" takes the user-variable assignment, which names
  // no variable here.
  EXPECT_EQ(RunLines({"EndTextBox := 3"}), (Outcome{31, 99}));
  SetUp();
  EXPECT_EQ(RunLines({"DefineVariables", "Number [N]", "EndDefineVariables", "MainMemory [N] := 3"}),
            (Outcome{31, 99}));
}

TEST_F(Interpreter, InCaseGatesAndTrace) {
  // A test command that makes choice 2, standing in for a menu.
  SetHandler(cmd::Beep, [] { ChoiceTable[2] = 1; });
  SetHandler(cmd::InCase, [] {});
  const std::vector<std::string> script = {
      "SetTraceMode on",
      "InCase choice is",
      "=1: [TARVENIXExitCode] := 10",
      "=1: Delay",                      // skipped: would be an error
      "=2: [TARVENIXExitCode] := 20",
      "=2 : IncrementNumber [Number1]",
      "EndInCase",
      "Beep",
      "InCase choice is",
      "=1: [TARVENIXExitCode] := 30",
      "=2: [TARVENIXExitCode] := 40",
      "=2: SetTraceMode OFF",
      "EndInCase",
      "SoLong Quietly",
  };
  EXPECT_EQ(RunLines(script), (Outcome{40, 0}));
  // The choice made later than the first InCase does not run its branch.
  EXPECT_EQ(g_script.variables.number[0].value, 0);
  // Gated lines that are skipped and assignment lines are never traced.
  // (The closer of the first InCase belongs to branch 2, still clear then.)
  EXPECT_EQ(traced,
            (std::vector<std::string>{"InCase choice is", "Beep", "InCase choice is", "=2: SetTraceMode OFF"}));
}

TEST_F(Interpreter, TraceModeOffShowsNothing) {
  EXPECT_EQ(RunLines({"Beep", "SetTraceMode ON", "SetTraceMode off", "Beep", "SoLong Quietly"}),
            (Outcome{0, 0}));
  EXPECT_EQ(traced, (std::vector<std::string>{"SetTraceMode off"}));
}

TEST_F(Interpreter, Switches) {
  struct Case {
    const char* line;
    int error;
  };
  const Case cases[] = {
      {"SetTraceMode on", 0},    {"SetTraceMode OFF", 0},    {"SetTraceMode yes", 170},
      {"SetTraceMode", 170},     {"SetTraceMode on now", 170}, {"SetSound On", 0},
      {"SetSound off", 0},       {"SetSound yes", 14},       {"SetSound", 169},
      {"SetBetaTestMode ON", 0}, {"SetBetaTestMode maybe", 173}, {"SetBetaTestMode", 167},
      {"SetDirectVideo off", 0}, {"SetDirectVideo x", 146},  {"SetDirectVideo", 146},
  };
  for (const Case& c : cases) {
    SetUp();
    const Outcome o = RunLines({c.line, "SoLong Quietly"});
    EXPECT_EQ(o, (c.error ? Outcome{31, c.error} : Outcome{0, 0})) << c.line;
    TearDown();
  }
  SetUp();
  RunLines({"SetTraceMode ON", "SetSound on", "SetBetaTestMode on", "SetDirectVideo OFF", "SoLong Quietly"});
  EXPECT_TRUE(g_run.traceMode);
  EXPECT_TRUE(g_run.soundOn);
  EXPECT_TRUE(g_script.betaTestMode);
  EXPECT_FALSE(g_script.directVideo);
}

TEST_F(Interpreter, DelayAndBeep) {
  EXPECT_EQ(RunLines({"Delay 2x", "Delay 1500", "Beep", "SetSound off", "Beep", "SoLong Quietly"}),
            (Outcome{0, 0}));
  SetUp();
  EXPECT_EQ(RunLines({"Delay", "SoLong Quietly"}), (Outcome{31, 147}));
  // The label glued to the command loses the argument.
  SetUp();
  SetHandler(cmd::InCase, [] {});
  SetHandler(cmd::Beep, [] { ChoiceTable[2] = 1; });
  EXPECT_EQ(RunLines({"Beep", "InCase choice is", "=2: Delay 500", "=2:Delay 500", "EndInCase",
                      "SoLong Quietly"}),
            (Outcome{31, 147}));
  EXPECT_EQ(TimesShown("On script line 4 we had a problem:"), 1);
}

TEST_F(Interpreter, LaterDefineVariablesBlockIsPassedOver) {
  EXPECT_EQ(RunLines({"Beep", "DefineVariables", "Number [Late] := 3", "EndDefineVariables",
                      "[TARVENIXExitCode] := 6", "SoLong Quietly"}),
            (Outcome{6, 0}));
  EXPECT_TRUE(g_script.variables.number.empty());
}

TEST_F(Interpreter, BootDriveComesFromComspec) {
  setenv("TARVENIX_COMSPEC", "d:\\dos\\command.com", 1);
  env::InitEnvironment();
  EXPECT_EQ(RunLines({"SoLong Quietly"}), (Outcome{0, 0}));
  EXPECT_EQ(g_run.bootDrive, 'D');
  unsetenv("TARVENIX_COMSPEC");
  SetUp();
  EXPECT_EQ(RunLines({"SoLong Quietly"}), (Outcome{0, 0}));
  EXPECT_EQ(g_run.bootDrive, 'C');
}

TEST_F(Interpreter, SkipToCloserMovesTheCurrentLine) {
  ASSERT_EQ(Load(test::Dos({"Beep", "CopyFiles", "a", "b", "EndCopyFiles", "Beep"})), -1);
  CurrentLine = g_script.lines.head;
  SkipToCloser(cmd::EndCopyFiles);
  EXPECT_EQ(CurrentLine->Text(), "EndCopyFiles");
  EXPECT_EQ(CurrentLineNumber, 4u);
  SkipToCloser(cmd::EndCopyFiles);  // the current line itself counts
  EXPECT_EQ(CurrentLineNumber, 4u);
}

TEST_F(Interpreter, MissingMessageArgumentIsScriptError999) {
  std::map<int, std::string> texts = test::UiTexts();
  texts[50] = "needs %2";
  test::InstallTestMessages(texts);
  g_run.currentLineNumber = 6;
  EXPECT_EQ(Try([] { program::FormatMessage(50, {"one"}); }), (Outcome{31, 999}));
  EXPECT_EQ(TimesShown("On script line 7 we had a problem:"), 1);
  // The lines of a message report line 0.
  ClearScreens();
  EXPECT_EQ(Try([] { program::MessageLines(50, {"one"}); }), (Outcome{31, 999}));
  EXPECT_EQ(TimesShown("On script line 0 we had a problem:"), 1);
}

// A message of the error report itself that lacks its argument cannot be
// shown: the program ends at once with the script error's exit code.
TEST_F(Interpreter, MissingArgumentInsideTheErrorReportEndsAtOnce) {
  std::map<int, std::string> texts = test::UiTexts();
  texts[50] = "needs %2";
  texts[129] = "On script line %1 of %2 we had a problem:";
  test::InstallTestMessages(texts);
  EXPECT_EQ(Try([] { program::MessageLines(50, {"one"}); }), (Outcome{31, 0}));
  EXPECT_EQ(Try([] { ScriptErrorHere(116); }), (Outcome{31, 0}));
}

}  // namespace
