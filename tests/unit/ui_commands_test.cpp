// The text, setting and button commands run from scripts on the headless
// display: placement, colours, errors and their exit codes, boxes and keys.
#include "ui/attributes.h"
#include "ui/setting_commands.h"
#include "ui_script_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::ui;

// Adds nothing to the shared fixture; it only gives these tests their own suite name. RunScript
// takes the script lines, the keys to feed and, in some tests, machine facts, and returns the exit
// code: 0 for a normal end, 31 for a script error unless the script sets its own. Text, Attr and
// Ch read the final screen, while Dumps holds one screen for each key the run waited for. Columns
// and rows count from 0 here but from 1 in the scripts.
class CommandTest : public ScreenScriptTest {};

TEST_F(CommandTest, TextLinesArePlacedOnTheCursorRow) {
  EXPECT_EQ(RunScript({"GoToXY @xy(5,3)", ".C 0123456789", "GoToXY @xy(5,4)", ".R 0123456789",
                       "GoToXY @xy(5,5)", ".L " + std::string(90, 'x'), "GoToXY @xy(7,6)", ".T here",
                       "EndScript"}),
            0);
  // Ten characters are centred at (80 - 10) / 2 = 35 and right-aligned at 80 - 10 = 70, whatever
  // column GoToXY gave; only .T starts at the cursor column.
  EXPECT_EQ(Text(35, 2, 10), "0123456789");
  EXPECT_EQ(Text(70, 3, 10), "0123456789");
  // The 90 characters are cut to 72 plus three dots, 75 cells in all. The blank read as the 76th
  // cell proves that nothing follows the dots.
  EXPECT_EQ(Text(0, 4, 76), std::string(72, 'x') + "... ");
  EXPECT_EQ(Text(6, 5, 4), "here");
  EXPECT_EQ(Attr(35, 2), 0x17);
  // The cursor stays where GoToXY put it.
  EXPECT_EQ(display::CursorColumn(), 6);
  EXPECT_EQ(display::CursorRow(), 5);
}

// The text may follow the command word directly, in either case.
TEST_F(CommandTest, TextWrittenDirectlyAfterTheCommandWord) {
  EXPECT_EQ(RunScript({"GoToXY @xy(1,2)", ".cHello world", "GoToXY @xy(1,3)", ".LLeft.txt", "GoToXY @xy(1,4)",
                       ".rEnd", "GoToXY @xy(1,5)", ".c", "EndScript"}),
            0);
  EXPECT_EQ(Text(34, 1, 11), "Hello world");
  EXPECT_EQ(Text(0, 2, 8), "Left.txt");
  EXPECT_EQ(Text(77, 3, 3), "End");
  EXPECT_EQ(Text(0, 4, 80), std::string(80, ' '));
}

TEST_F(CommandTest, TextLinesInsideAMainFrame) {
  EXPECT_EQ(RunScript({"SetMainBorderTo single", "GoToXY @xy(1,2)", ".R 0123456789", ".L left",
                       "GoToXY @xy(1,3)", ".C " + std::string(79, 'c'), "EndScript"}),
            0);
  // The frame takes columns 0 and 79, so right-aligned text ends at column 78 and starts at 69,
  // and .L starts at column 1. Both texts share row 2, which shows that a text line leaves the
  // other cells of its row alone.
  EXPECT_EQ(Text(69, 2, 10), "0123456789");
  EXPECT_EQ(Text(1, 2, 4), "left");
  EXPECT_EQ(Text(3, 3, 73), std::string(70, 'c') + "...");   // cut to 73, centred at (80 - 73) / 2
  EXPECT_EQ(Ch(0, 2), 0xB3);
}

TEST_F(CommandTest, TeletypeLineThatDoesNotFitEndsInDots) {
  EXPECT_EQ(RunScript({"GoToXY @xy(1,1)", ".T " + std::string(79, 't'), "GoToXY @xy(60,2)",
                       ".T " + std::string(30, 'u'), "EndScript"}),
            0);
  // A line from column 0 is cut to 71 characters and three dots. From column 59 there are 80 - 59
  // = 21 cells left, so 18 characters and the dots fill the row to its edge.
  EXPECT_EQ(Text(0, 0, 75), std::string(71, 't') + "... ");
  EXPECT_EQ(Text(59, 1, 21), std::string(18, 'u') + "...");
  EXPECT_EQ(Text(0, 2, 5), "     ");   // nothing ran over into the next row
}

TEST_F(CommandTest, TextLinesExpandAndNeedAnArgument) {
  // The bare .C is no error: the run still ends with 0, and the text already on that row stays.
  EXPECT_EQ(RunScript({"[String1] := World", "GoToXY @xy(1,1)", ".L Hello [String1]", ".C", "EndScript"}), 0);
  EXPECT_EQ(Text(0, 0, 12), "Hello World ");
}

TEST_F(CommandTest, GoToXYPositionsAndErrors) {
  EXPECT_EQ(RunScript({"GoToXY @xy(10,5)", "EndScript"}), 0);
  EXPECT_EQ(display::CursorColumn(), 9);
  EXPECT_EQ(display::CursorRow(), 4);
  // With a main border the origin moves one cell right and down, so the same @xy(10,5) gives 10,5
  // instead of 9,4. The position word is read in either case.
  EXPECT_EQ(RunScript({"SetMainBorderTo Double", "GoToXY @XY(10,5)", "EndScript"}), 0);
  EXPECT_EQ(display::CursorColumn(), 10);
  EXPECT_EQ(display::CursorRow(), 5);
  struct Case {
    const char* line;
    int error;
  };
  // An argument without the @xy form, or none at all, gives 116. Once the form is there, a column
  // beyond 80 or a missing comma gives 13.
  for (const Case& c : {Case{"GoToXY 10,5", 116}, Case{"GoToXY", 116}, Case{"GoToXY @xy(81,5)", 13},
                        Case{"GoToXY @xy(10 5)", 13}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunScript({c.line, "EndScript"}, "x"), 31);
    EXPECT_EQ(ShownError(), c.error);
    EXPECT_NE(Screen().find("On script line 1 we had a problem:"), std::string::npos);
  }
}

TEST_F(CommandTest, MainBorderOriginShiftsTheCursorDiagonally) {
  // The border is set after GoToXY, so the cursor itself must move with the origin, from 9,4 to
  // 10,5. Removing a border moves it back by the same step and blanks the frame cells.
  EXPECT_EQ(RunScript({"GoToXY @xy(10,5)", "SetMainBorderTo SINGLE", "EndScript"}), 0);
  EXPECT_EQ(display::CursorColumn(), 10);
  EXPECT_EQ(display::CursorRow(), 5);
  EXPECT_EQ(Ch(0, 0), 0xDA);
  EXPECT_EQ(RunScript({"SetMainBorderTo WIDE", "GoToXY @xy(10,5)", "SetMainBorderTo none", "EndScript"}), 0);
  EXPECT_EQ(display::CursorColumn(), 9);
  EXPECT_EQ(display::CursorRow(), 4);
  EXPECT_EQ(Ch(0, 0), ' ');
  EXPECT_EQ(RunScript({"SetMainBorderTo thick", "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 109);
}

TEST_F(CommandTest, PopUpIsCentredInAttentionColoursAndCtrlXAsksToQuit) {
  // The three keys give three screens: the box, the question that Ctrl-X brings up, and the box
  // again after n. Enter then closes it.
  EXPECT_EQ(RunScript({"PopUp \"Welcome to the installation\"", "EndScript"}, "CtrlX n Enter"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 3u);
  // ".cWelcome to the installation": 27 shown; message 125: 25: width 31.
  EXPECT_EQ(DumpText(d[0], 24, 10, 31), "\xDA" + std::string(29, '\xC4') + "\xBF");
  EXPECT_EQ(DumpText(d[0], 24, 11, 31), "\xB3 Welcome to the installation \xB3");
  EXPECT_EQ(DumpText(d[0], 24, 12, 3), "\xB3  ");
  EXPECT_EQ(DumpText(d[0], 24, 13, 31), "\xB3   Press a key to continue.  \xB3");
  EXPECT_EQ(d[0].Attr(30, 11), 0x4F);
  // The box covers columns 24 to 54, so its shadow falls on column 55. It starts one row below the
  // top edge, which is why row 10 still has the screen colour 0x17.
  EXPECT_EQ(d[0].Attr(55, 11), 0x07);   // shadow
  EXPECT_EQ(d[0].Attr(55, 10), 0x17);
  EXPECT_NE(DumpText(d[1], 0, 11, 80).find("Please confirm that you wish to quit installing."), std::string::npos);
  EXPECT_EQ(d[2].rows, d[0].rows);
  EXPECT_EQ(Row(11), std::string(80, ' '));   // closed
  // The box is drawn in the attention colours, but PopupAttr must hold its own value again
  // afterwards, or later windows would take the wrong colours.
  EXPECT_EQ(g_settings.popupAttr, 0x3F00);
}

TEST_F(CommandTest, PopUpWrapsLongTextAndNeedsAnArgument) {
  // The 91 characters do not fit on one line and break at the blank. Two text rows, an empty row,
  // the message and the frame make 6 rows, so the top edge is at (25 - 6) / 2 = 9 and the text
  // begins in row 10.
  const std::string text = std::string(70, 'a') + " " + std::string(20, 'b');
  EXPECT_EQ(RunScript({"PopUp " + text, "EndScript"}, "x"), 0);
  const auto d = Dumps();
  EXPECT_NE(DumpText(d[0], 0, 10, 80).find(std::string(70, 'a')), std::string::npos);
  EXPECT_NE(DumpText(d[0], 0, 11, 80).find(" " + std::string(20, 'b') + " "), std::string::npos);
  EXPECT_EQ(RunScript({"PopUp", "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 177);
}

TEST_F(CommandTest, QuitConfirmedEndsTheRunWithItsNotices) {
  // After y, the unfinished status brings up a notice that waits for a key of its own, hence the
  // third screen. A confirmed quit still returns 0.
  EXPECT_EQ(RunScript({"SetCompletionStatusTo unfinished", "PopUp Hello", "EndScript"}, "CtrlX y Enter"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NE(DumpText(d[2], 0, 11, 80).find("The installation process is not complete."), std::string::npos);
}

TEST_F(CommandTest, TypedAheadKeysAreDroppedBeforeABox) {
  // The keys marked with ~ are already waiting when the box opens. Were they kept, Ctrl-X would
  // bring up the question and there would be more than one screen.
  EXPECT_EQ(RunScript({"PopUp Hello", "EndScript"}, "~CtrlX ~y x"), 0);
  ASSERT_EQ(Dumps().size(), 1u);
}

TEST_F(CommandTest, PressAnyKeyWritesTheMessageAtTheRunningPosition) {
  EXPECT_EQ(RunScript({"GoToXY @xy(3,4)", "PressAnyKey", "EndScript"}, "q"), 0);
  // The message is written as it stands, with its .c prefix, instead of being centred. Its 27
  // characters from column 2 leave the cursor at column 29.
  EXPECT_EQ(Text(2, 3, 27), ".c Press a key to continue.");
  EXPECT_EQ(display::CursorColumn(), 29);
  // Ctrl-X asks to quit even when exit is not allowed.
  EXPECT_EQ(RunScript({"SetAllowExit off", "PressAnyKey", "EndScript"}, "CtrlX n"), 0);
  const auto d = Dumps();
  // Answering n also ends the wait: no third key is needed, whereas PopUp goes back to its box and
  // waits again.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NE(DumpText(d[1], 0, 11, 80).find("Please confirm"), std::string::npos);
}

TEST_F(CommandTest, TextBoxStaysOnTheScreenUntilCleared) {
  EXPECT_EQ(RunScript({"TextBox", "First line", "\"  quoted  \"", "", "EndTextBox", "PressAnyKey", "ClearScreen",
                       "PressAnyKey", "EndScript"},
                      "a b"),
            0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 2u);
  // Lines "First line", "  quoted  ", "  ": width 14, height 5, centred.
  EXPECT_EQ(DumpText(d[0], 33, 10, 14), "\xDA" + std::string(12, '\xC4') + "\xBF");
  // Quotes keep the outer blanks of a line and are not shown themselves. The widest line has 10
  // characters, and the frame and one blank on each side make 14.
  EXPECT_EQ(DumpText(d[0], 33, 11, 14), "\xB3 First line \xB3");
  EXPECT_EQ(DumpText(d[0], 33, 12, 14), "\xB3   quoted   \xB3");
  EXPECT_EQ(d[0].Attr(35, 11), 0x3F);
  EXPECT_FALSE(d[0].cursorVisible);
  // No window is open any more although the box is still visible, so only clearing the screen
  // removes it.
  EXPECT_EQ(g_windows.depth, -1);
  EXPECT_EQ(DumpText(d[1], 33, 11, 14), std::string(14, ' '));
}

TEST_F(CommandTest, TextBoxOptions) {
  EXPECT_EQ(RunScript({"TextBox YellowOnBlue @xy(5,3) UseHeader \"Readme\" other", "abc", "EndTextBox",
                       "PressAnyKey", "EndScript"},
                      "a"),
            0);
  // Header "Readme" sets the width: 10; at screen row 2, column 4.
  EXPECT_EQ(Text(4, 2, 10), "\xDA\xC4Readme\xC4\xBF");
  EXPECT_EQ(Text(4, 3, 10), "\xB3 abc    \xB3");
  EXPECT_EQ(Attr(6, 3), 0x1E);
  // The header must be cleared after use, or the next box would show it too. The unknown word
  // "other" is passed over, but a header without both quotes is error 220.
  EXPECT_TRUE(g_windows.headerText.empty());
  EXPECT_EQ(RunScript({"TextBox UseHeader Readme", "abc", "EndTextBox", "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 220);
  EXPECT_EQ(RunScript({"TextBox UseHeader \"Readme", "abc", "EndTextBox", "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 220);
  // The position words are allowed once a TextBox runs.
  EXPECT_EQ(RunScript({"TextBox @xy(CENTER,3)", "abc", "EndTextBox", "EndScript"}), 0);
  // The three characters make a box 7 wide, so CENTER puts it at column (80 - 7) / 2 = 36.
  EXPECT_EQ(Text(36, 2, 1), "\xDA");
}

TEST_F(CommandTest, AttributeCommandsSetAndClear) {
  EXPECT_EQ(RunScript({"SetScreenAttrTo WhiteOnBlue", "SetPopupAttrTo blackonlightgray", "SetAttentionAttrTo RedOnWhite",
                       "SetShadowAttrTo DarkGrayOnBlack", "SetTopLineAttrTo YellowOnRed",
                       "SetBottomLineAttrTo GreenOnBlack", "SetMonoMenuAttrTo WhiteOnBlack", "EndScript"}),
            0);
  // Settings keep the attribute in the high byte, ready to be combined with a character, while a
  // screen cell shows 0x1F. The words are read in either case but must be written without blanks.
  EXPECT_EQ(g_settings.screenAttr, 0x1F00);
  EXPECT_EQ(Attr(40, 12), 0x1F);
  EXPECT_EQ(g_settings.popupAttr, 0x7000);
  EXPECT_EQ(g_settings.attentionAttr, 0xF400);
  EXPECT_EQ(g_settings.shadowAttr, 0x0800);
  EXPECT_EQ(g_settings.topLineAttr, 0x4E00);
  EXPECT_EQ(g_settings.bottomLineAttr, 0x0200);
  EXPECT_EQ(g_settings.monoMenuAttr, 0x0F00);
  for (const char* line : {"SetScreenAttrTo White On Blue", "SetPopupAttrTo PinkOnBlue"}) {
    EXPECT_EQ(RunScript({line, "EndScript"}, "x"), 31);
    EXPECT_EQ(ShownError(), 107);
  }
  EXPECT_EQ(RunScript({"SetPopupAttrTo", "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 163);
}

TEST_F(CommandTest, AttributesOnMonochromeAndCga) {
  // On a monochrome display the colour words are not checked: PinkOnBlue, error 107 in colour, is
  // accepted and gives 0x0700.
  EXPECT_EQ(RunScript({"SetPopupAttrTo PinkOnBlue", "EndScript"}, "", "video=MDA"), 0);
  EXPECT_EQ(g_settings.popupAttr, 0x0700);
  EXPECT_EQ(Attr(40, 12), 0x0F);
  EXPECT_EQ(RunScript({"SetPopupAttrTo WhiteOnYellow", "EndScript"}, "", "video=CGA"), 0);
  // CGA backgrounds have no bright half, so yellow, 14, loses its top bit and becomes 6: 0xEF
  // turns into 0x6F.
  EXPECT_EQ(g_settings.popupAttr, 0x6F00);
}

TEST_F(CommandTest, ForcedMonochromeWindowsUseTheMonoMenuAttribute) {
  forcedMonochrome = true;
  EXPECT_EQ(RunScript({"SetPopupAttrTo YellowOnRed", "TextBox", "abc", "EndTextBox", "EndScript"}), 0);
  // The box is 7 wide at column 36, so column 37 lies inside it and column 10 on the screen around
  // it. YellowOnRed is accepted but has no effect.
  EXPECT_EQ(Attr(37, 12), 0x07);
  EXPECT_EQ(Attr(10, 12), 0x0F);
  EXPECT_EQ(g_settings.popupAttr, 0x0700);
}

TEST_F(CommandTest, BackgroundCharacter) {
  EXPECT_EQ(RunScript({"SetBackgroundCharTo B1", "EndScript"}), 0);
  EXPECT_EQ(Ch(0, 0), 0xB1);
  EXPECT_EQ(Ch(79, 24), 0xB1);
  EXPECT_EQ(RunScript({"SetBackgroundCharTo 0x1b2", "EndScript"}), 0);
  // Only the low byte of the hexadecimal number is used: 0x1B2 gives 0xB2.
  EXPECT_EQ(Ch(40, 12), 0xB2);
  EXPECT_EQ(RunScript({"SetBackgroundCharTo zz", "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 106);
}

TEST_F(CommandTest, PopupBorderAndShadows) {
  EXPECT_EQ(RunScript({"SetPopupBorderTo double", "SetShadows OFF", "PopUp hi", "EndScript"}, "x"), 0);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 1u);
  // "hi" is shorter than the key message, so the message sets the width: 25 + 4 = 29, at column
  // 25. A shadow would fall on column 25 + 29 = 54.
  EXPECT_EQ(DumpText(d[0], 25, 10, 1), "\xC9");
  EXPECT_EQ(DumpText(d[0], 25, 11, 1), "\xBA");
  EXPECT_EQ(d[0].Attr(54, 11), 0x17);   // no shadow
  EXPECT_EQ(RunScript({"SetPopupBorderTo none", "SetPopupBorderTo none", "EndScript"}), 0);
  EXPECT_EQ(g_settings.popupBoxChars, kSingleBoxChars);
  for (const auto& [line, error] : std::vector<std::pair<std::string, int>>{
           {"SetPopupBorderTo thick", 110}, {"SetShadows maybe", 111}, {"SetShadows", 163}}) {
    EXPECT_EQ(RunScript({line, "EndScript"}, "x"), 31) << line;
    EXPECT_EQ(ShownError(), error) << line;
  }
}

TEST_F(CommandTest, TopAndBottomLines) {
  EXPECT_EQ(RunScript({"SetTopLineTo \"Setup\"", "SetBottomLineTo F1=Help", "EndScript"}), 0);
  EXPECT_EQ(Text(37, 0, 5), "Setup");
  EXPECT_EQ(Ch(36, 0), ' ');
  EXPECT_EQ(Attr(37, 0), 0x7F);
  EXPECT_EQ(Text(36, 24, 7), "F1=Help");
  // The limit of 80 applies to the text without its quotes. One character more fails, with 213 for
  // the top line and 17 for the bottom line.
  EXPECT_EQ(RunScript({"SetTopLineTo \"" + std::string(80, 'x') + "\"", "EndScript"}), 0);
  EXPECT_EQ(Row(0), std::string(80, 'x'));
  EXPECT_EQ(RunScript({"SetTopLineTo " + std::string(81, 'x'), "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 213);
  EXPECT_EQ(RunScript({"SetBottomLineTo " + std::string(81, 'x'), "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 17);
}

TEST_F(CommandTest, SwitchesTakeOnOrOffAsTheWholeArgument) {
  EXPECT_EQ(RunScript({"SetAllowExit ON", "SetCheckMarks off", "SetClearScreenOnExit On", "SetReadOnlyInquiry OFF",
                       "SetCreateDirectorySignal off", "EndScript"}),
            0);
  EXPECT_TRUE(g_switches.allowExit);
  EXPECT_FALSE(g_switches.checkMarks);
  EXPECT_TRUE(program::g_start.clearScreenOnExit);
  EXPECT_FALSE(g_scriptSettings.readOnlyInquiry);
  EXPECT_FALSE(g_scriptSettings.createDirectorySignal);
  // A missing argument gives 163 and any other wrong one 116, unlike SetShadows, which has its own
  // error 111. Extra words after a valid "on" are refused too.
  for (const auto& [line, error] : std::vector<std::pair<std::string, int>>{{"SetAllowExit on now", 116},
                                                                            {"SetCheckMarks", 163},
                                                                            {"SetClearScreenOnExit yes", 116},
                                                                            {"SetCreateDirectorySignal maybe", 116},
                                                                            {"SetCompletionStatusTo done", 116}}) {
    EXPECT_EQ(RunScript({line, "EndScript"}, "x"), 31) << line;
    EXPECT_EQ(ShownError(), error) << line;
  }
}

TEST_F(CommandTest, ExitMessageAndCompletionStatus) {
  EXPECT_EQ(RunScript({"SetExitMessageTo \"Thank you\" for installing", "SetCompletionStatusTo FINISHED", "EndScript"}),
            0);
  // Only the quoted part is taken; the words after the closing quote are dropped. The longest
  // message accepted is 76 characters.
  EXPECT_EQ(program::g_start.exitMessage, "Thank you");
  EXPECT_EQ(script::g_run.completionStatus, script::kFinished);
  EXPECT_EQ(RunScript({"SetExitMessageTo " + std::string(76, 'm'), "EndScript"}), 0);
  EXPECT_EQ(program::g_start.exitMessage.size(), 76u);
  EXPECT_EQ(RunScript({"SetExitMessageTo " + std::string(77, 'm'), "EndScript"}, "x"), 31);
  EXPECT_EQ(ShownError(), 53);
}

TEST_F(CommandTest, SupportInformationBlock) {
  EXPECT_EQ(RunScript({"SetSupportInformation", "Call [String1]", "", "EndSetSupportInformation",
                       "SetSupportInformation", "EndSetSupportInformation", "EndScript"}),
            0);
  // The lines are stored unexpanded, so [String1] stays as written, and an empty line is kept. The
  // second, empty block does not wipe out the first.
  EXPECT_EQ(g_scriptSettings.supportInformation, (std::vector<std::string>{"Call [String1]", ""}));
  std::vector<std::string> lines = {"SetSupportInformation"};
  for (int i = 0; i < 11; ++i) lines.push_back("line " + std::to_string(i));
  lines.push_back("EndSetSupportInformation");
  lines.push_back("EndScript");
  EXPECT_EQ(RunScript(lines, "x"), 31);
  EXPECT_EQ(ShownError(), 212);
}

TEST_F(CommandTest, ScriptErrorWithTheScriptsOwnExitCode) {
  // A value in this variable replaces the usual exit code 31 when a script error ends the run.
  EXPECT_EQ(RunScript({"[TARVENIXExitCode] := 7", "SetShadows sometimes", "EndScript"}, "x"), 7);
  EXPECT_EQ(ShownError(), 111);
  EXPECT_NE(Screen().find("On script line 2 we had a problem:"), std::string::npos);
  EXPECT_EQ(Attr(40, 12), 0x4F);
}

}  // namespace
}  // namespace tvx::test
