// The screen end to end: program files built with tarvenix-pack run
// headless with key scripts; the screen log and dump, the exit status and
// standard output show windows, colours, text commands, boxes and keys.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

namespace {

struct ScreenRun {
  RunResult result;
  std::vector<ScreenDump> log;    // one per key wait, then the last screen
  std::vector<ScreenDump> dump;   // the last screen
  const ScreenDump& Last() const { return dump.at(0); }
};

class ScreenE2E : public ::testing::Test {
 protected:
  TempDir dir;
  // Scripts faulty on purpose (the installer's reports are tested) are built
  // past the tool's check.
  bool faultyOnPurpose = false;

  // Builds a program file of the script lines and runs it with the keys.
  ScreenRun RunScript(const std::vector<std::string>& lines, const std::string& keys,
                      const std::map<std::string, std::string>& moreEnv = {},
                      const std::vector<std::string>& args = {}) {
    const fs::path program = dir / "disk" / "INSTALL";
    const RunResult built =
        BuildProduct(dir.path(), lines, ScriptManifest("Screen test"), program, "\n", CheckOptions(faultyOnPurpose));
    EXPECT_EQ(built.status, 0) << built.err;
    fs::create_directories(dir / "c");
    std::map<std::string, std::string> env = {
        {"TARVENIX_KEYS", keys},
        {"TARVENIX_DRIVES", "C=" + (dir / "c").string()},
        {"TARVENIX_SCREEN_LOG", (dir / "screen.log").string()},
        {"TARVENIX_SCREEN_DUMP", (dir / "screen.dump").string()},
    };
    for (const auto& [k, v] : moreEnv) env[k] = v;
    fs::remove(dir / "screen.log");
    fs::remove(dir / "screen.dump");
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ScreenRun run;
    run.result = RunProcess(argv, env);
    run.log = ReadDumps(dir / "screen.log");
    run.dump = ReadDumps(dir / "screen.dump");
    return run;
  }
};

// The code page 437 byte of a dumped glyph: ASCII, the frame glyphs and the
// blank of 0xFF; '?' for anything else.
char Byte(char32_t c) {
  static const std::map<char32_t, uint8_t> glyphs = {
      {U'\u2500', 0xC4}, {U'\u2502', 0xB3}, {U'\u250C', 0xDA}, {U'\u2510', 0xBF}, {U'\u2514', 0xC0},
      {U'\u2518', 0xD9}, {U'\u2550', 0xCD}, {U'\u2551', 0xBA}, {U'\u2554', 0xC9}, {U'\u2557', 0xBB},
      {U'\u255A', 0xC8}, {U'\u255D', 0xBC}, {U'\u2588', 0xDB}, {U'\u2591', 0xB0}, {U'\u2592', 0xB1},
      {U'\u00A0', 0xFF}};
  if (c >= 0x20 && c < 0x7F) return char(c);
  const auto it = glyphs.find(c);
  return it == glyphs.end() ? '?' : char(it->second);
}

// Characters of a dumped row as code page 437 bytes.
std::string Text(const ScreenDump& d, int column, int row, int n) {
  std::string s;
  const std::u32string r = d.Row(row);
  for (int c = column; c < column + n && c < int(r.size()); ++c) s.push_back(Byte(r[size_t(c)]));
  return s;
}

std::string Row(const ScreenDump& d, int row) { return Text(d, 0, row, 80); }

bool Shows(const ScreenDump& d, const std::string& text) {
  for (int r = 0; r < 25; ++r)
    if (Row(d, r).find(text) != std::string::npos) return true;
  return false;
}

std::string Horizontal(int n) { return std::string(size_t(n), '\xC4'); }

TEST_F(ScreenE2E, PopUpIsCentredWithItsShadowAndCtrlXComesBackToIt) {
  const ScreenRun run = RunScript({"PopUp \"Welcome to the installation\"", "EndScript"}, "CtrlX n Enter");
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  ASSERT_EQ(run.log.size(), 4u);
  const ScreenDump& box = run.log[0];
  // ".cWelcome to the installation" (27 shown) and message 125 (25): width 31.
  EXPECT_EQ(Text(box, 24, 10, 31), "\xDA" + Horizontal(29) + "\xBF");
  EXPECT_EQ(Text(box, 24, 11, 31), "\xB3 Welcome to the installation \xB3");
  EXPECT_EQ(Text(box, 24, 12, 31), "\xB3" + std::string(29, ' ') + "\xB3");
  EXPECT_EQ(Text(box, 24, 13, 31), "\xB3   Press a key to continue.  \xB3");
  EXPECT_EQ(Text(box, 24, 14, 31), "\xC0" + Horizontal(29) + "\xD9");
  EXPECT_EQ(box.Attr(30, 11), 0x4F);   // the attention colours
  EXPECT_EQ(box.Attr(55, 10), 0x17);   // no shadow beside the top row
  EXPECT_EQ(box.Attr(55, 11), 0x07);   // right shadow
  EXPECT_EQ(box.Attr(24, 15), 0x17);
  EXPECT_EQ(box.Attr(25, 15), 0x07);   // bottom shadow from left + 1 …
  EXPECT_EQ(box.Attr(55, 15), 0x07);   // … for the width
  EXPECT_EQ(box.Attr(56, 15), 0x17);
  // Ctrl-X: the quit confirmation over it, No: the box exactly as it was.
  EXPECT_TRUE(Shows(run.log[1], " Please confirm that you wish to quit installing."));
  EXPECT_TRUE(Shows(run.log[1], " Press \"Y\" for Yes or \"N\" for No"));
  EXPECT_EQ(run.log[1].Attr(40, 11), 0x4F);
  EXPECT_EQ(run.log[2].rows, box.rows);
  EXPECT_EQ(run.log[2].attrs, box.attrs);
  // The closing dump: the box closed.
  EXPECT_EQ(run.log[3].kind, "exit");
  EXPECT_EQ(Row(run.Last(), 11), std::string(80, ' '));
}

TEST_F(ScreenE2E, QuitConfirmedWithEitherCaseEndsTheRun) {
  for (const char* yes : {"y", "Y"}) {
    SCOPED_TRACE(yes);
    const ScreenRun run = RunScript({"PopUp Hello", "PopUp never shown", "EndScript"}, std::string("CtrlX ") + yes);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_EQ(run.log.size(), 3u);
    EXPECT_FALSE(Shows(run.Last(), "never shown"));
  }
  // Other keys are ignored by the confirmation.
  const ScreenRun run = RunScript({"PopUp Hello", "EndScript"}, "CtrlX a Enter Esc n x");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.log.size(), 7u);
}

TEST_F(ScreenE2E, KeysTypedAheadAreDroppedBeforeABox) {
  const ScreenRun run = RunScript({"PopUp Hello", "EndScript"}, "~CtrlX ~y x");
  EXPECT_EQ(run.result.status, 0);
  ASSERT_EQ(run.log.size(), 2u);   // one wait, then the end
  EXPECT_FALSE(Shows(run.log[0], "Please confirm"));
}

TEST_F(ScreenE2E, WindowHeightsAndTheFullWidthShadow) {
  std::vector<std::string> seven = {"TextBox"};
  for (int i = 1; i <= 7; ++i) seven.push_back("line " + std::to_string(i));
  seven.insert(seven.end(), {"EndTextBox", "PressAnyKey", "EndScript"});
  ScreenRun run = RunScript(seven, "x");
  ASSERT_EQ(run.log.size(), 2u);
  // 7 lines with a frame: height 9, top row 8.
  EXPECT_EQ(Text(run.log[0], 35, 8, 1), "\xDA");
  EXPECT_EQ(Text(run.log[0], 35, 16, 1), "\xC0");
  EXPECT_EQ(Text(run.log[0], 37, 9, 6), "line 1");

  run = RunScript({"TextBox", std::string(76, 'w'), "EndTextBox", "PressAnyKey", "EndScript"}, "x");
  const ScreenDump& wide = run.log.at(0);
  EXPECT_EQ(Text(wide, 0, 11, 1), "\xDA");
  EXPECT_EQ(Text(wide, 79, 11, 1), "\xBF");
  EXPECT_EQ(wide.Attr(0, 14), 0x17);            // the bottom shadow starts at column 1 …
  for (int c = 1; c < 80; ++c) EXPECT_EQ(wide.Attr(c, 14), 0x07) << c;   // … and is 79 cells long
  EXPECT_EQ(wide.Attr(0, 12), 0x3F);            // no right shadow wrapped into column 0
  EXPECT_EQ(wide.Attr(0, 15), 0x17);
}

TEST_F(ScreenE2E, AlignmentPrefixesInAWindowOfWidth20) {
  const ScreenRun run = RunScript(
      {"TextBox", ".Cabc", ".Iabc", ".Rabc", ".labc", std::string(16, '-'), "EndTextBox", "PressAnyKey", "EndScript"},
      "x");
  const ScreenDump& d = run.log.at(0);
  // Width 20 from column 30; 5 lines: top row 9.
  EXPECT_EQ(Text(d, 30, 9, 1), "\xDA");
  EXPECT_EQ(Row(d, 10).find("abc"), 38u);   // .C at position 8
  EXPECT_EQ(Row(d, 11).find("abc"), 34u);   // .I at position 4
  EXPECT_EQ(Row(d, 12).find("abc"), 45u);   // .R ends one blank before the frame
  EXPECT_EQ(Row(d, 13).find("abc"), 32u);   // .L at the text area
}

TEST_F(ScreenE2E, GrayTextKeepsItsBoxCharacters) {
  const ScreenRun run = RunScript(
      {"SetScreenAttrTo YellowOnBlue", ".L A\xC4\xFF" "B", "GoToXY @xy(1,5)", "PressAnyKey", "EndScript"}, "x");
  const ScreenDump& d = run.log.at(0);
  EXPECT_EQ(Text(d, 0, 0, 4), "A\xC4\xFF" "B");
  EXPECT_EQ(d.Attr(0, 0), 0x17);
  EXPECT_EQ(d.Attr(1, 0), 0x1E);
  EXPECT_EQ(d.Attr(2, 0), 0x17);
  EXPECT_EQ(d.Attr(3, 0), 0x17);
  EXPECT_EQ(d.Attr(4, 0), 0x1E);
}

TEST_F(ScreenE2E, TextLinesAndGoToXY) {
  faultyOnPurpose = true;
  const ScreenRun run = RunScript({"GoToXY @xy(5,3)", ".C 0123456789", ".R right", "GoToXY @xy(10,5)", ".T here",
                                   "GoToXY @xy(1,6)", ".L " + std::string(90, 'x'), "GoToXY @xy(1,10)", "PressAnyKey",
                                   "EndScript"},
                                  "x");
  const ScreenDump& d = run.log.at(0);
  EXPECT_EQ(Text(d, 35, 2, 10), "0123456789");
  EXPECT_EQ(Text(d, 75, 2, 5), "right");
  EXPECT_EQ(Text(d, 9, 4, 4), "here");
  EXPECT_EQ(Text(d, 0, 5, 76), std::string(72, 'x') + "... ");
  // GoToXY without "@xy(" is script error 116.
  const ScreenRun bad = RunScript({"GoToXY 10,5", "EndScript"}, "x");
  EXPECT_EQ(bad.result.status, 31);
  EXPECT_TRUE(Shows(bad.Last(), "Error Code 2116"));
}

TEST_F(ScreenE2E, TeletypeOutputWrapsAndScrollsOnTheLastRow) {
  const ScreenRun run =
      RunScript({"GoToXY @xy(1,2)", ".L second row", "GoToXY @xy(60,25)", "PressAnyKey", "EndScript"}, "x");
  const ScreenDump& d = run.log.at(0);
  EXPECT_EQ(Text(d, 0, 0, 10), "second row");              // scrolled up by one
  EXPECT_EQ(Text(d, 0, 24, 27), ".c Press a key to continue.");
  EXPECT_EQ(Text(d, 59, 23, 5), "     ");
  EXPECT_EQ(d.cursorColumn, 27);
  EXPECT_EQ(d.cursorRow, 24);
}

TEST_F(ScreenE2E, MainBorderShiftsTheOriginOfScriptCoordinates) {
  const ScreenRun run = RunScript({"SetMainBorderTo DOUBLE", "GoToXY @xy(1,1)", ".T X", "GoToXY @xy(10,5)",
                                   "SetMainBorderTo none", ".T Y", "GoToXY @xy(1,12)", "PressAnyKey", "EndScript"},
                                  "x");
  const ScreenDump& d = run.log.at(0);
  EXPECT_EQ(Text(d, 1, 1, 1), "X");
  EXPECT_EQ(Text(d, 0, 0, 2), "  ");                       // the frame gone again
  EXPECT_EQ(Text(d, 9, 4, 1), "Y");                        // script (10, 5) without a frame
  EXPECT_EQ(Text(d, 0, 11, 3), ".c ");

  const ScreenRun framed = RunScript({"SetMainBorderTo single", "SetTopLineTo \"Setup\"", "GoToXY @xy(1,1)",
                                      "PressAnyKey", "EndScript"},
                                     "x");
  const ScreenDump& f = framed.log.at(0);
  EXPECT_EQ(Text(f, 0, 0, 1), "\xDA");
  EXPECT_EQ(Text(f, 37, 0, 5), "Setup");
  EXPECT_EQ(f.Attr(37, 0), 0x7F);
  EXPECT_EQ(Text(f, 1, 1, 3), ".c ");
  EXPECT_EQ(Text(f, 0, 1, 1), "\xB3");
}

TEST_F(ScreenE2E, MonochromeAndCgaAttributes) {
  faultyOnPurpose = true;
  struct Case {
    const char* machine;
    std::vector<std::string> args;
    int screen, window;
  };
  const std::vector<Case> cases = {
      {"video=MDA", {}, 0x0F, 0x07},
      {"video=HGC", {}, 0x0F, 0x07},
      {"video=VGA", {"-m"}, 0x0F, 0x07},
      {"video=VGA", {}, 0x17, 0x4F},
      {"video=CGA", {}, 0x17, 0x4F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + (c.args.empty() ? "" : " -m"));
    const ScreenRun run = RunScript({"PopUp Hello", "EndScript"}, "x", {{"TARVENIX_MACHINE", c.machine}}, c.args);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    const ScreenDump& d = run.log.at(0);
    EXPECT_EQ(d.Attr(0, 0), c.screen);
    EXPECT_EQ(d.Attr(40, 11), c.window);
  }
  // Without colour every colour word reads 0x0700; on a CGA the background
  // loses its intensity bit.
  ScreenRun run = RunScript({"SetPopupAttrTo PinkOnBlue", "TextBox", "abc", "EndTextBox", "PressAnyKey", "EndScript"},
                            "x", {{"TARVENIX_MACHINE", "video=MDA"}});
  EXPECT_EQ(run.result.status, 0);
  run = RunScript({"SetPopupAttrTo WhiteOnYellow", "TextBox none", "abc", "EndTextBox", "PressAnyKey", "EndScript"},
                  "x", {{"TARVENIX_MACHINE", "video=CGA"}});
  EXPECT_EQ(run.log.at(0).Attr(38, 12), 0x6F);
}

TEST_F(ScreenE2E, TextBoxLayoutAndClearScreen) {
  const ScreenRun run = RunScript({"TextBox WhiteOnRed @xy(3,2) UseHeader \"Notes\"", "First", "\"  kept  \"", "",
                                   "EndTextBox", "GoToXY @xy(1,20)", "PressAnyKey", "ClearScreen", "PressAnyKey",
                                   "EndScript"},
                                  "a b");
  ASSERT_EQ(run.log.size(), 3u);
  const ScreenDump& d = run.log[0];
  // Lines "First", "  kept  ", "  ": width 12 at screen row 1, column 2.
  EXPECT_EQ(Text(d, 2, 1, 12), "\xDA" + Horizontal(2) + "Notes" + Horizontal(3) + "\xBF");
  EXPECT_EQ(Text(d, 2, 2, 12), "\xB3 First    \xB3");
  EXPECT_EQ(Text(d, 2, 3, 12), "\xB3   kept   \xB3");
  EXPECT_EQ(Text(d, 2, 5, 12), "\xC0" + Horizontal(10) + "\xD9");
  EXPECT_EQ(d.Attr(4, 2), 0x4F);
  EXPECT_EQ(d.Attr(14, 3), 0x07);   // shadow
  EXPECT_FALSE(d.cursorVisible);
  EXPECT_EQ(Text(run.log[1], 2, 2, 12), std::string(12, ' '));
}

TEST_F(ScreenE2E, ScriptErrorBoxAndExitCode) {
  faultyOnPurpose = true;
  const ScreenRun run = RunScript({"SetShadows sometimes", "EndScript"}, "x");
  EXPECT_EQ(run.result.status, 31);
  const ScreenDump& d = run.Last();
  EXPECT_TRUE(Shows(d, "On script line 1 we had a problem:"));
  EXPECT_TRUE(Shows(d, "Error Code 2111"));
  EXPECT_EQ(d.Attr(40, 12), 0x4F);
  const ScreenRun own = RunScript({"[TARVENIXExitCode] := 9", "SetPopupAttrTo White On Blue", "EndScript"}, "x");
  EXPECT_EQ(own.result.status, 9);
  EXPECT_TRUE(Shows(own.Last(), "Error Code 2107"));
}

TEST_F(ScreenE2E, YesNoBoxNamesCtrlXOnlyWhileExitIsAllowed) {
  const std::vector<std::string> lines = {
      "Dialog [YesOrNo1]", "Install now?", "EndDialog", "SetAllowExit off", "Dialog [YesOrNo2]", "Again?", "EndDialog",
      "If [YesOrNo1] = Y", "[TARVENIXExitCode] := 5", "EndIf", "If [YesOrNo2] = N", "[TARVENIXExitCode] := 6", "EndIf",
      "SoLong Quietly"};
  const ScreenRun run = RunScript(lines, "x y CtrlX n");   // other keys ignored, lower-case y is Yes
  EXPECT_EQ(run.result.status, 6) << run.result.err;
  ASSERT_EQ(run.log.size(), 5u);
  const ScreenDump& asked = run.log[0];
  EXPECT_EQ(Text(asked, 12, 10, 55), "\xDA" + Horizontal(53) + "\xBF");
  EXPECT_EQ(Text(asked, 12, 13, 55), "\xB3  Press \"Y\" for Yes, \"N\" for No or <Ctrl X> to quit. \xB3");
  EXPECT_EQ(asked.Attr(14, 11), 0x3F);
  // Without exit: message 126, and Ctrl-X is ignored.
  EXPECT_EQ(Text(run.log[2], 22, 13, 36), "\xB3  Press \"Y\" for Yes or \"N\" for No \xB3");
  EXPECT_EQ(run.log[3].rows, run.log[2].rows);
}

TEST_F(ScreenE2E, WindowOffTheScreenIsAProblemWhateverTheAnswer) {
  // The text box would end at column 85. The problem box neither shows its
  // header nor stays on the screen once it is answered.
  const std::vector<std::string> lines = {"TextBox @xy(79,1) UseHeader \"Notes\"", "abc", "EndTextBox",
                                          "PopUp never shown", "EndScript"};
  for (const auto& [answer, status] : std::vector<std::pair<std::string, int>>{{"y", 31}, {"n", 0}}) {
    SCOPED_TRACE(answer);
    const ScreenRun run = RunScript(lines, answer);
    EXPECT_EQ(run.result.status, status) << run.result.err;
    ASSERT_EQ(run.log.size(), 2u);
    EXPECT_TRUE(Shows(run.log[0], "Unable to set up window."));
    EXPECT_FALSE(Shows(run.log[0], "Notes"));
    EXPECT_FALSE(Shows(run.Last(), "Unable to set up window."));
    EXPECT_FALSE(Shows(run.Last(), "never shown"));
  }
}

TEST_F(ScreenE2E, ExitMessageIsPrintedAfterTheScreenIsGivenBack) {
  const ScreenRun run = RunScript({"SetExitMessageTo \"Thank you\" for installing", "SetClearScreenOnExit on",
                                   "PopUp Done", "EndScript"},
                                  "x");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_NE(run.result.out.find("\nThank you\n\n"), std::string::npos) << run.result.out;
  EXPECT_TRUE(Shows(run.log.at(0), "Done"));
}

TEST_F(ScreenE2E, ButtonProcedurePopsUpOverABoxAndLeavesItAsItWas) {
  const std::vector<std::string> lines = {
      "Procedure Help",         "SetTopLineTo Help is shown", "SetShadows off",          "PopUp This is the help",
      "EndProcedure",           "LetButton <F1> Do Help",     "SetTopLineTo Installing", "TextBox @xy(2,2)",
      "Behind the box",         "EndTextBox",                 "PopUp Waiting for a key", "PopUp Next",
      "EndScript"};
  const ScreenRun run = RunScript(lines, "F1 F1 Enter x");
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  ASSERT_EQ(run.log.size(), 5u);
  EXPECT_TRUE(Shows(run.log[0], "Waiting for a key"));
  // The help over the waiting box, with its own top line; F1 inside the
  // procedure is an ordinary key that ends the help box.
  EXPECT_TRUE(Shows(run.log[1], "This is the help"));
  EXPECT_TRUE(Shows(run.log[1], "Help is shown"));
  // Back: screen, attributes and settings as they were; the box still waits.
  EXPECT_EQ(run.log[2].rows, run.log[0].rows);
  EXPECT_EQ(run.log[2].attrs, run.log[0].attrs);
  EXPECT_TRUE(Shows(run.log[3], "Next"));
  EXPECT_EQ(run.log[3].Attr(54, 11), 0x07);   // shadows are back on
}

// F1 inside a menu: the help's own menu and settings come and go, and the
// waiting menu is back as it was, keeps its highlight and takes the next key.
TEST_F(ScreenE2E, ButtonProcedureInsideAMenuLeavesTheMenuWaiting) {
  const std::vector<std::string> lines = {
      "Procedure Help", "SetScreenAttrTo WhiteOnRed", "GetMenuChoice", "Help one", "Help two",
      "EndGetMenuChoice", "EndProcedure", "LetButton <F1> Do Help", "GetMenuChoice", "First", "Second",
      "Third", "EndGetMenuChoice", "InCase choice is", "=2: [TARVENIXExitCode] := 42", "EndInCase",
      "SoLong Quietly"};
  const ScreenRun run = RunScript(lines, "Down F1 Enter Enter");
  EXPECT_EQ(run.result.status, 42) << run.result.err;
  ASSERT_EQ(run.log.size(), 5u);   // four key waits and the end
  EXPECT_TRUE(Shows(run.log[2], "Help one"));
  EXPECT_EQ(run.log[3].rows, run.log[1].rows);
  EXPECT_EQ(run.log[3].attrs, run.log[1].attrs);
}

TEST_F(ScreenE2E, OutOfKeysStopsWith124) {
  const ScreenRun run = RunScript({"PopUp Waiting", "EndScript"}, "");
  EXPECT_EQ(run.result.status, 124);
  EXPECT_TRUE(Shows(run.Last(), "Waiting"));
}

}  // namespace
