// If/Else/EndIf, InCase, Procedure/Do/EndProcedure/Exit with the call
// stack, GoTo, ForceError and button procedures, run as whole scripts.
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "script/control_flow.h"
#include "script/errors.h"

using namespace tvx;
using tvx::test::FlowTest;
using tvx::test::Outcome;

namespace {

// Runs small scripts from start to end and judges them by the Outcome pair, the final variables,
// the recorded screens and the call stack left in script::g_run. Most scripts start with these
// four lines, which declare [Trail], to which executed branches append a letter or digit, and [N],
// which counts passes. The finished trail therefore shows both which lines ran and in what order.
// Adding or removing a line here shifts the script line numbers of the tests that use it, one of
// which is checked in a message.
const std::vector<std::string> kTrail = {"DefineVariables", "Text [Trail]", "Number [N]", "EndDefineVariables"};

// Takes the first list by value, so appending to it leaves the shared kTrail unchanged for the
// next test.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

class ControlFlow : public FlowTest {};

// The trail works out as 12345 because DOSVERSION >= 3.0 and VGA hold here while 80486 does not.
// Skipping the first If 80486 must count the nested If VGA: its Else and EndIf belong to the
// skipped block, and stopping at either would add Z or resume too early. After 2, the outer Else
// is reached from a taken branch and skips E. The second If 80486 goes to its Else for 3, and the
// VGA test inside adds 4 but not G.
TEST_F(ControlFlow, IfElseNestingAndSkipping) {
  const Outcome o = RunFlow(With(kTrail, {
                                             "If DOSVERSION >= 3.0",
                                             "[Trail] := [Trail]1",
                                             "If 80486",
                                             "[Trail] := [Trail]X",
                                             "If VGA",
                                             "[Trail] := [Trail]Y",
                                             "Else",
                                             "[Trail] := [Trail]Z",
                                             "EndIf",
                                             "EndIf",
                                             "[Trail] := [Trail]2",
                                             "Else",
                                             "[Trail] := [Trail]E",
                                             "EndIf",
                                             "If 80486",
                                             "[Trail] := [Trail]F",
                                             "Else",
                                             "[Trail] := [Trail]3",
                                             "If VGA",
                                             "[Trail] := [Trail]4",
                                             "Else",
                                             "[Trail] := [Trail]G",
                                             "EndIf",
                                             "EndIf",
                                             "[Trail] := [Trail]5",
                                             "EndScript",
                                         }));
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(Variable("[Trail]"), "12345");
}

// The Procedure block is stepped over when the flow reaches it, so b follows a directly. Each Do
// then adds one p, giving abpcpd. The name matches in any case, and words after it are ignored.
// Exit leaves from within an open If, so the second call also shows that the abandoned If does no
// harm.
TEST_F(ControlFlow, ProcedurePassedOverInTheFlowAndCalledByDo) {
  const Outcome o = RunFlow(With(kTrail, {
                                             "[Trail] := [Trail]a",
                                             "Procedure Show",
                                             "[Trail] := [Trail]p",
                                             "If VGA",
                                             "Exit",
                                             "EndIf",
                                             "[Trail] := [Trail]never",
                                             "EndProcedure",
                                             "[Trail] := [Trail]b",
                                             "Do show",
                                             "[Trail] := [Trail]c",
                                             "Do SHOW with more words",
                                             "[Trail] := [Trail]d",
                                             "EndScript",
                                         }));
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(Variable("[Trail]"), "abpcpd");
  // Both calls ended through Exit rather than EndProcedure, and the stack must still be fully
  // unwound.
  EXPECT_EQ(script::g_run.callStack.depth, 0);
  EXPECT_FALSE(script::g_run.callStack.inProcedureCall);
}

TEST_F(ControlFlow, FiftyOneNestedCalls) {
  // The increment comes before the nested Do, so [N] counts the calls that were entered: the outer
  // Do makes it 1, the fiftieth call makes it 50, and the next Do is refused with error 45 before
  // another increment.
  const Outcome o = RunFlow(With(kTrail, {"Procedure Deeper", "IncrementNumber [N]", "Do Deeper", "EndProcedure",
                                          "Do Deeper", "EndScript"}));
  EXPECT_EQ(o, (Outcome{31, 45}));
  EXPECT_EQ(Variable("[N]"), "50");
  EXPECT_EQ(TimesShown("On script line 7 we had a problem:"), 1);   // the Do inside the procedure
}

// Exactly fifty levels are allowed. The call that brings [N] to 50 fails the If and starts the
// unwinding; each level then resumes after its own Do, passes EndIf and appends one r. The
// exclamation mark comes last only if the outermost Do returns after all of them.
TEST_F(ControlFlow, FiftyCallsDeepReturnInOrder) {
  const Outcome o = RunFlow(With(kTrail, {"Procedure Deeper", "IncrementNumber [N]", "If [N] < 50", "Do Deeper",
                                          "EndIf", "[Trail] := [Trail]r", "EndProcedure", "Do Deeper",
                                          "[Trail] := [Trail]!", "EndScript"}));
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(Variable("[Trail]"), std::string(50, 'r') + "!");
}

// A label may be written with a leading colon or in brackets, and both are found regardless of
// case. The backward jump leaves its If without reaching EndIf and is taken at [N] = 1 and 2; at 3
// the test fails and the flow goes on. The forward jump must pass over the assignment, which would
// otherwise leave neverdone in [Trail].
TEST_F(ControlFlow, GoToBothLabelForms) {
  const Outcome o = RunFlow(With(kTrail, {
                                             ":Again",
                                             "IncrementNumber [N]",
                                             "If [N] < 3",
                                             "GoTo again",
                                             "EndIf",
                                             "GoTo [point3]",
                                             "[Trail] := never",
                                             "[Point3]",
                                             "[Trail] := [Trail]done",
                                             "EndScript",
                                         }));
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(Variable("[N]"), "3");
  EXPECT_EQ(Variable("[Trail]"), "done");
}

TEST_F(ControlFlow, ScriptErrors) {
  // The search for a procedure runs from the top and stops at the first match: an unnamed
  // Procedure ahead of the target gives 164, while one after it is never noticed. A colon belongs
  // to the label line only, so GoTo :Here finds nothing. InCase accepts just the words "choice
  // is", in any case; a plural, a missing word or an extra one gives 8.
  const struct {
    std::vector<std::string> lines;
    // Zero marks a script that must finish without an error.
    int error;
  } cases[] = {
      {{"Do"}, 149},
      {{"Do Nowhere"}, 165},
      {{"Procedure", "EndProcedure", "Do Named"}, 164},
      {{"Procedure Named", "EndProcedure", "Procedure", "EndProcedure", "Do named"}, 0},
      {{"Procedure", "EndProcedure", "Procedure Named", "EndProcedure", "Do Named"}, 164},
      {{"GoTo Inside", "Procedure P", ":Inside", "EndProcedure"}, 46},
      {{"GoTo"}, 157},
      {{"GoTo Nowhere"}, 158},
      {{"GoTo :Here", ":Here"}, 158},
      {{"InCase choice are", "=1: Beep", "EndInCase"}, 8},
      {{"InCase choices is", "=1: Beep", "EndInCase"}, 8},
      {{"InCase choice", "=1: Beep", "EndInCase"}, 8},
      {{"InCase choice is now", "=1: Beep", "EndInCase"}, 8},
      {{"InCase CHOICE IS", "=1: Beep", "EndInCase"}, 0},
      {{"ForceError"}, 172},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    // All cases share one fixture object and the script state is global, so state and screens from
    // the previous case have to be cleared by hand.
    script::ResetScriptState();
    ClearScreens();
    const Outcome o = RunFlow(With(c.lines, {"EndScript"}));
    // The first number of the pair is 31 with any of these errors and 0 without one.
    EXPECT_EQ(o, (Outcome{c.error ? 31 : 0, c.error}));
  }
}

TEST_F(ControlFlow, ForceErrorShowsTheSupportInformation) {
  const std::string longLine(100, 'x');
  const Outcome o = RunFlow(With(kTrail, {"[Trail] := Support", "SetSupportInformation", "Call [Trail] at 555-1234",
                                          longLine, "EndSetSupportInformation", "ForceError", "EndScript"}));
  // With support information set, ForceError ends the script without an error; on its own it gives
  // 172, as in the table of ScriptErrors.
  EXPECT_EQ(o, (Outcome{0, 0}));
  const std::vector<std::string> screens = Screens();
  // Fatal on purpose, since the checks below index the first screen.
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Call Support at 555-1234"), std::string::npos);
  // Of the hundred x characters a run of 75 must appear, and no run of 76.
  EXPECT_NE(screens[0].find(std::string(75, 'x')), std::string::npos);
  EXPECT_EQ(screens[0].find(std::string(76, 'x')), std::string::npos);
  EXPECT_NE(screens[0].find("Press a key to continue."), std::string::npos);
}

// A menu stand-in: the choices of the line's number, the others cleared.
void ChooseStub() {
  // Clearing first makes the choices exclusive: GetMenuChoice 2 leaves only entry 2 set, whatever
  // an earlier menu chose.
  script::ChoiceTable.fill(0);
  script::ChoiceTable[size_t(std::stoi(std::string(script::Argument(1))))] = 1;
  // Passes over the item lines, such as "=2: Item", so that they are not run as script lines.
  script::SkipToCloser(script::cmd::EndGetMenuChoice);
}

// The caller picks choice 1, then calls Pick from inside a true If. Pick sets choice 2 and
// evaluates a false If, so without a restore on return the caller's Else could add "wrong" and
// InCase would take the =2 line and add "leak". With it, only the =1 line runs and [N] becomes 1.
TEST_F(ControlFlow, AProceduresChoicesAndIfStatesDoNotLeakToTheCaller) {
  script::SetHandler(script::cmd::GetMenuChoice, ChooseStub);
  const Outcome o = RunLines(With(kTrail, {
                                             "Procedure Pick",
                                             "GetMenuChoice 2",
                                             "=2: Item",
                                             "EndGetMenuChoice",
                                             "If 80486",
                                             "EndIf",
                                             "EndProcedure",
                                             "GetMenuChoice 1",
                                             "=1: Item",
                                             "EndGetMenuChoice",
                                             "If VGA",
                                             "Do Pick",
                                             "[Trail] := [Trail]a",
                                             "Else",
                                             "[Trail] := [Trail]wrong",
                                             "EndIf",
                                             "InCase choice is",
                                             "=1: IncrementNumber [N]",
                                             "=2: [Trail] := [Trail]leak",
                                             "EndInCase",
                                             "EndScript",
                                         }));
  EXPECT_EQ(o, (Outcome{0, 0}));
  EXPECT_EQ(Variable("[N]"), "1");
  EXPECT_EQ(Variable("[Trail]"), "a");
}

TEST_F(ControlFlow, CallStackSavesAndRestoresBothTables) {
  LoadLines({"Do P", "Procedure P", "EndProcedure"});
  script::ScriptLine* doLine = script::g_script.lines.head;
  script::CurrentLine = doLine;
  script::ChoiceTable[7] = 1;
  script::ChoiceTable[255] = 1;
  script::IfStateTable[3] = 1;
  // These are copies by value, taken before the call so they can be compared after both tables
  // have been overwritten.
  const auto choices = script::ChoiceTable;
  const auto ifStates = script::IfStateTable;
  script::EnterCall(doLine);
  // The overwriting goes both ways, setting entries that were clear and clearing ones that were
  // set, so a restore that only sets or only clears would fail.
  script::ChoiceTable.fill(1);
  script::IfStateTable.fill(0);
  script::IfStateTable[9] = 1;
  script::CurrentLine = doLine->next;
  script::ReturnFromCall();
  EXPECT_EQ(script::ChoiceTable, choices);
  EXPECT_EQ(script::IfStateTable, ifStates);
  // Returning goes back to the Do line itself, not to the line after it.
  EXPECT_EQ(script::CurrentLine, doLine);
  EXPECT_EQ(script::g_run.callStack.depth, 0);
}

TEST_F(ControlFlow, ButtonProcedureRunsInsideABoxAndReturns) {
  const std::vector<std::string> lines = {
      "Procedure Sub",  "PopUp In sub", "EndProcedure", "Procedure Help", "Do Sub",
      "If VGA",         "Exit",         "EndIf",        "PopUp never",    "EndProcedure",
      "LetButton <F1> Do Help", "PopUp Waiting for a key", "PopUp After", "EndScript",
  };
  // F1 runs Help while the first box waits, a closes the box of Sub, x closes the first box once
  // it is back, and y closes the last one.
  Keys("F1 a x y");
  const Outcome o = RunFlow(lines);
  EXPECT_EQ(o, (Outcome{0, 0}));
  const std::vector<std::string> screens = Screens();
  // Four screens: the waiting box, the box of Sub, the waiting box again, and the final box. Exit
  // in Help keeps "never" from adding a fifth.
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_NE(screens[0].find("Waiting for a key"), std::string::npos);
  EXPECT_NE(screens[1].find("In sub"), std::string::npos);
  EXPECT_EQ(screens[2], screens[0]);   // the box back as it was, still waiting
  EXPECT_NE(screens[3].find("After"), std::string::npos);
  EXPECT_EQ(TimesShown("never"), 0);
  EXPECT_EQ(script::g_run.callStack.depth, 0);
  EXPECT_FALSE(script::g_run.callStack.inProcedureCall);
}

// Deeper calls itself until fifty calls are active and then opens a box. Pressing F2 there needs a
// fifty-first level, so the button's Do meets the same limit, and error 45, as a Do in the script.
TEST_F(ControlFlow, ButtonProceduresCountOnTheCallStack) {
  const std::vector<std::string> lines = {"Procedure Help", "PopUp never", "EndProcedure", "Procedure Deeper",
                                          "IncrementNumber [N]", "If [N] < 50", "Do Deeper", "Else",
                                          "PopUp Deep", "EndIf", "EndProcedure", "LetButton <F2> Do Help",
                                          "Do Deeper", "EndScript"};
  Keys("F2 x");
  const Outcome o = RunFlow(With(kTrail, lines));
  EXPECT_EQ(o, (Outcome{31, 45}));
}

}  // namespace
