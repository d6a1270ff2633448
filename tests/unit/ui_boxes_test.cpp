// The standard boxes driven by key scripts: layouts, the yes and no keys,
// Ctrl-X into the quit confirmation and back, the error and problem boxes.
#include "ui_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::ui;

// Drives the standard boxes with scripted keys and checks the screen, the answers and the windows
// left open. A dump is kept for each key a box waits for, so the number of dumps tells how often
// it waited, and comparing two shows whether a key changed anything. TakeWith loads the keys and
// hooks the normal end of the run, so a confirmed quit comes back to the test as an ExitProgram
// exception. A window depth of -1 means that none is open.
class BoxTest : public UiTest {
 protected:
  static inline int normalEnds = 0;
  // Starts as true, so a test that finds false knows NormalEnd was called with it.
  static inline bool lastQuiet = true;
  static void NormalEnd(bool quiet) {
    ++normalEnds;
    lastQuiet = quiet;
    throw base::ExitProgram{0};
  }
  // Called again for each case in the loops. Tests change switches and header text after it, not
  // before.
  void TakeWith(const std::string& keys) {
    Take(keys);
    normalEnds = 0;
    g_uiHooks.normalEnd = &NormalEnd;
  }
};

TEST_F(BoxTest, MessageBoxLayoutAndAnyKey) {
  TakeWith("x");
  g_windows.headerText = "Note";
  MessageBox(-1, -1, "NONE", {"Hello"});
  const auto d = Dumps();
  // Width 29 is 25 characters plus 4 for borders and margins, and (80 - 29) / 2 puts the left edge
  // in column 25. Three lines and two borders make 5 rows, so the top is row (25 - 5) / 2 = 10.
  // "Note" leaves 23 of the 27 inner columns, with the odd one on the right.
  ASSERT_EQ(d.size(), 1u);
  // Lines: Hello, a blank, ".c Press a key to continue." (25 shown): width 29.
  EXPECT_EQ(DumpText(d[0], 25, 10, 29), "\xDA" + std::string(11, '\xC4') + "Note" + std::string(12, '\xC4') + "\xBF");
  EXPECT_EQ(DumpText(d[0], 25, 11, 9), "\xB3 Hello  ");
  EXPECT_EQ(DumpText(d[0], 25, 12, 3), "\xB3  ");
  EXPECT_EQ(DumpText(d[0], 25, 13, 29), "\xB3  Press a key to continue. \xB3");
  EXPECT_EQ(d[0].Attr(30, 11), 0x3F);
  // The header serves one box and is then cleared, so the next box doesn't inherit it.
  EXPECT_TRUE(g_windows.headerText.empty());
  EXPECT_EQ(g_windows.depth, -1);
  EXPECT_EQ(Row(11), std::string(80, ' '));   // closed
}

TEST_F(BoxTest, MessageBoxShowsAtMost22Lines) {
  TakeWith("x");
  LineList lines;
  for (int i = 0; i < 30; ++i) lines.push_back("line" + std::to_string(i));
  MessageBox(-1, -1, "NONE", lines);
  const auto d = Dumps();
  // The box fills the screen from row 0, so line0 is in row 1 and line21 in row 22. The text still
  // starts in column 27, so message 125 counts for the width although it isn't shown.
  EXPECT_EQ(DumpText(d[0], 27, 22, 6), "line21");
  EXPECT_EQ(DumpText(d[0], 27, 23, 6), "      ");   // the blank line; message 125 falls off the 23 rows
}

TEST_F(BoxTest, CtrlXInAMessageBoxAsksAndNoGoesOnWaiting) {
  TakeWith("CtrlX n x");
  MessageBox(-1, -1, "NONE", {"Hello"});
  const auto d = Dumps();
  // One dump each for the box, the confirmation that CtrlX opens, and the box again after "n"; "x"
  // then closes it.
  ASSERT_EQ(d.size(), 3u);
  // The quit confirmation over the box, in the attention colours.
  const std::string quit = DumpText(d[1], 0, 11, 80);
  EXPECT_NE(quit.find(" Please confirm that you wish to quit installing."), std::string::npos);
  EXPECT_NE(DumpText(d[1], 0, 12, 80).find(" Press \"Y\" for Yes or \"N\" for No"), std::string::npos);
  EXPECT_EQ(d[1].Attr(40, 11), 0x4F);
  // Back to the box exactly as it was.
  EXPECT_EQ(d[2].rows, d[0].rows);
  EXPECT_EQ(d[2].attrs, d[0].attrs);
  EXPECT_EQ(normalEnds, 0);
}

TEST_F(BoxTest, CtrlXIsIgnoredWhenExitIsNotAllowed) {
  TakeWith("CtrlX x");
  g_switches.allowExit = false;
  MessageBox(-1, -1, "NONE", {"Hello"});
  const auto d = Dumps();
  // CtrlX neither closes the box nor opens another, so it waits a second time with the same
  // picture.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].rows, d[0].rows);
}

TEST_F(BoxTest, QuitConfirmationYesEndsTheRun) {
  // The "q" must be passed over; only the "Y" behind it confirms.
  TakeWith("CtrlX q Y");
  EXPECT_EQ(ExitCodeOf([] { PromptBox("Working"); }), 0);
  EXPECT_EQ(normalEnds, 1);
  EXPECT_FALSE(lastQuiet);
}

TEST_F(BoxTest, YesNoKeysInEitherCase) {
  struct Case {
    const char* keys;
    bool yes;
  };
  // Keys other than Y and N, Enter and Esc among them, neither answer nor close the box.
  for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"N", false},
                        Case{"a Enter Esc F1 y", true}, Case{"Space N", false}}) {
    SCOPED_TRACE(c.keys);
    TakeWith(c.keys);
    EXPECT_EQ(YesNoBox(-1, -1, "NONE", {"Go on?"}), c.yes);
    EXPECT_EQ(g_windows.depth, -1);
  }
}

TEST_F(BoxTest, YesNoPromptNamesCtrlXOnlyWhenItCanQuit) {
  struct Case {
    const char* name;
    bool allowExit;
    const char* prompt;
  };
  // The third case leaves exit allowed, yet an ATTN box doesn't offer CtrlX.
  for (const Case& c : {Case{"NONE", true, " Press \"Y\" for Yes, \"N\" for No or <Ctrl X> to quit."},
                        Case{"NONE", false, " Press \"Y\" for Yes or \"N\" for No"},
                        Case{"ATTN", true, " Press \"Y\" for Yes or \"N\" for No"}}) {
    SCOPED_TRACE(std::string(c.name) + (c.allowExit ? " exit" : " no exit"));
    TakeWith("y");
    g_switches.allowExit = c.allowExit;
    YesNoBox(-1, -1, c.name, {"Go on?"});
    const auto d = Dumps();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(DumpText(d[0], 0, 13, 80).find(c.prompt), std::string::npos);
    EXPECT_EQ(d[0].Attr(40, 13), std::string(c.name) == "ATTN" ? 0x4F : 0x3F);
  }
}

TEST_F(BoxTest, PromptBoxIsCentredInAttentionColours) {
  TakeWith("Enter");
  PromptBox("Some files were selected but not installed.");
  const auto d = Dumps();
  // ".c Some files… " (43 + 2 shown) and message 125: width 49.
  EXPECT_EQ(DumpText(d[0], 15, 11, 49), "\xB3  Some files were selected but not installed.  \xB3");
  EXPECT_EQ(d[0].Attr(40, 11), 0x4F);
  EXPECT_NE(DumpText(d[0], 0, 12, 80).find(" Press a key to continue."), std::string::npos);
}

TEST_F(BoxTest, TimedBoxNeedsNoKey) {
  TakeWith("");
  TimedBox(-1, -1, "attn", {"Copying"}, 1000);
  EXPECT_EQ(g_windows.depth, -1);
  // No dump, because the box never waits for a key.
  EXPECT_EQ(Dumps().size(), 0u);
}

TEST_F(BoxTest, NoticeBoxOnlyOnceTheRunHasStarted) {
  TakeWith("");
  // Until noticesAllowed is set, the call opens nothing and isn't an error.
  NoticeBox(true);
  EXPECT_EQ(g_windows.depth, -1);
  g_boxes.noticesAllowed = true;
  NoticeBox(true);
  ASSERT_EQ(g_windows.depth, 0);
  const WindowRecord* w = InnermostWindow();
  // Text starts two columns right of the window's corner and one row below it.
  EXPECT_EQ(Text(w->left + 2, w->top + 1, 21), "One moment, please...");
  EXPECT_EQ(Attr(w->left + 2, w->top + 1), 0x3F);
  NoticeBox(false);
  EXPECT_EQ(g_windows.depth, -1);
}

TEST_F(BoxTest, ErrorLinesBoxWaitsAndStays) {
  TakeWith("x");
  ErrorLinesBox({"On script line 12 we had a problem:", " ", "Error Code 2107", " "});
  // The key ends the wait but the window stays open, unlike MessageBox, which closes its own.
  EXPECT_EQ(g_windows.depth, 0);
  const WindowRecord* w = InnermostWindow();
  // Four lines and two borders: no prompt line is added to the caller's text.
  EXPECT_EQ(w->height, 6);
  EXPECT_EQ(Text(w->left + 2, w->top + 3, 15), "Error Code 2107");
  EXPECT_EQ(Attr(w->left + 2, w->top + 3), 0x4F);
  EXPECT_EQ(Dumps().size(), 1u);
}

TEST_F(BoxTest, AttentionYesNoBoxAsksInAttentionColours) {
  TakeWith("n");
  EXPECT_FALSE(AttentionYesNoBox({"We've encountered an error as follows:", "Continue installing?"}));
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 1u);
  // CtrlX is offered here although the colours are the attention ones; YesNoBox with the name ATTN
  // leaves it out.
  EXPECT_NE(DumpText(d[0], 0, 13, 80).find("<Ctrl X> to quit."), std::string::npos);
  EXPECT_EQ(d[0].Attr(40, 11), 0x4F);
  // Whatever the box does to get its colours, the popup attribute must be unchanged afterwards, or
  // later NONE boxes would take the wrong one.
  EXPECT_EQ(g_settings.popupAttr, 0x3F00);
}

}  // namespace
}  // namespace tvx::test
