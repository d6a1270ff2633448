// LetButton and button procedures run from scripts: the procedure pops up
// over the waiting box, which comes back exactly as it was; bindings and
// their errors; one level deep; Exit; the call stack and tables restored.
#include "ui_script_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::ui;

using ButtonTest = ScreenScriptTest;

const std::vector<std::string> kHelp = {
    "Procedure Help",
    "SetPopupAttrTo YellowOnBlue",
    "SetTopLineTo In help",
    "PopUp This is the help text",
    "EndProcedure",
};

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST_F(ButtonTest, ProcedurePopsUpOverABoxAndLeavesItExactlyAsItWas) {
  const auto lines = With(kHelp, {"LetButton <F1> Do Help", "GoToXY @xy(3,3)",
                                  "PopUp Waiting for a key", "PopUp Second", "EndScript"});
  EXPECT_EQ(RunScript(lines, "F1 Enter x y"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_NE(DumpText(d[0], 0, 11, 80).find("Waiting for a key"), std::string::npos);
  // The help pop-up over it, in the attention colours, with the changed top line.
  EXPECT_NE(DumpText(d[1], 0, 11, 80).find("This is the help text"), std::string::npos);
  EXPECT_NE(DumpText(d[1], 0, 0, 80).find("In help"), std::string::npos);
  // The waiting box exactly as it was; it goes on waiting and takes x.
  EXPECT_EQ(d[2].rows, d[0].rows);
  EXPECT_EQ(d[2].attrs, d[0].attrs);
  EXPECT_NE(DumpText(d[3], 0, 11, 80).find("Second"), std::string::npos);
  EXPECT_TRUE(g_settings.topLineText.empty());
  EXPECT_EQ(g_settings.popupAttr, 0x3F00);
  EXPECT_EQ(script::g_run.callStack.depth, 0);
  EXPECT_FALSE(script::g_run.callStack.inProcedureCall);
}

TEST_F(ButtonTest, TheBoundKeyInsideItsProcedureIsAnOrdinaryKey) {
  const auto lines = With(kHelp, {"LetButton <F1> Do Help", "PopUp Waiting", "EndScript"});
  EXPECT_EQ(RunScript(lines, "F1 F1 x"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 3u);   // F1 ends the help box; x ends the waiting box
  EXPECT_EQ(d[2].rows, d[0].rows);
}

TEST_F(ButtonTest, ExitReturnsToTheWaitingCode) {
  const std::vector<std::string> lines = {"Procedure Quick", "PopUp one", "Exit", "PopUp never", "EndProcedure",
                                          "LetButton <F5> Do quick", "PopUp Waiting", "EndScript"};
  EXPECT_EQ(RunScript(lines, "F5 a b"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NE(DumpText(d[1], 0, 11, 80).find("one"), std::string::npos);
  EXPECT_EQ(d[2].rows, d[0].rows);
}

// An Exit in an InCase branch whose choice was not made is passed over, as
// it is in a procedure that Do calls.
TEST_F(ButtonTest, ExitInABranchNotChosenDoesNotEndTheProcedure) {
  const std::vector<std::string> lines = {"Procedure Quick", "InCase choice is", "=2: Exit", "EndInCase",
                                          "PopUp still here", "EndProcedure", "LetButton <F5> Do quick",
                                          "PopUp Waiting", "EndScript"};
  EXPECT_EQ(RunScript(lines, "F5 a b"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NE(DumpText(d[1], 0, 11, 80).find("still here"), std::string::npos);
  EXPECT_EQ(d[2].rows, d[0].rows);
}

TEST_F(ButtonTest, BoundCtrlXReplacesTheQuitConfirmation) {
  const auto lines = With(kHelp, {"LetButton <CtrlX> Do Help", "PopUp Waiting", "EndScript"});
  EXPECT_EQ(RunScript(lines, "CtrlX a b"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NE(DumpText(d[1], 0, 11, 80).find("This is the help text"), std::string::npos);
  EXPECT_EQ(Screen().find("Please confirm"), std::string::npos);
}

TEST_F(ButtonTest, NothingFreesAKeySoItCanBeBoundAgain) {
  const auto lines = With(kHelp, {"Procedure Other", "PopUp other", "EndProcedure", "LetButton <Esc> Do Help",
                                  "LetButton <esc> Do NOTHING", "PopUp Waiting", "LetButton <Esc> Do Other",
                                  "PopUp Again", "EndScript"});
  EXPECT_EQ(RunScript(lines, "Esc Esc q x"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 4u);   // Esc ends the first box; then Other's pop-up
  EXPECT_NE(DumpText(d[2], 0, 11, 80).find("other"), std::string::npos);
}

TEST_F(ButtonTest, BindingErrors) {
  struct Case {
    std::vector<std::string> lines;
    int error;
  };
  const std::vector<Case> cases = {
      {{"LetButton <F1> Do Help", "LetButton <F1> Do Help"}, 121},
      {{"LetButton F1 Do Help"}, 119},
      {{"LetButton <F11> Do Help"}, 119},
      {{"LetButton <F1> Do"}, 118},
      {{"LetButton <F1> Go Help"}, 118},
      {{"LetButton"}, 118},
      {{"LetButton <F1> Do Missing"}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    EXPECT_EQ(RunScript(With(With(kHelp, c.lines), {"EndScript"}), "x"), 31);
    EXPECT_EQ(ShownError(), c.error);
  }
}

TEST_F(ButtonTest, PressingAKeyWhoseProcedureDoesNotExist) {
  // "Procedure HelpMe" holds the name, so binding succeeds; pressing finds
  // no procedure named exactly Help.
  const std::vector<std::string> lines = {"Procedure HelpMe", "EndProcedure", "LetButton <F2> Do Help",
                                          "PopUp Waiting", "EndScript"};
  EXPECT_EQ(RunScript(lines, "F2 x"), 31);
  EXPECT_EQ(ShownError(), 165);
  EXPECT_NE(Screen().find("On script line 4 we had a problem:"), std::string::npos);
}

TEST_F(ButtonTest, WaitingCommandKeepsItsLine) {
  const std::vector<std::string> lines = {"Procedure Help", "SetAllowExit off", "EndProcedure",
                                          "LetButton <F1> Do Help", "PopUp Waiting", "SetShadows bad",
                                          "EndScript"};
  EXPECT_EQ(RunScript(lines, "F1 x y"), 31);
  // The error after the procedure names the line after the box.
  EXPECT_NE(Screen().find("On script line 6 we had a problem:"), std::string::npos);
  EXPECT_FALSE(g_switches.allowExit);   // switches are not part of the saved screen state
}

}  // namespace
}  // namespace tvx::test
