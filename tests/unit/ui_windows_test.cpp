// The window stack: geometry, alignment, shadows, save-under, headers,
// scroll marks, the input-field position, the limits, the wrapping of box
// lines and the teletype writer.
#include "ui_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::ui;

// The screen is looked at as 80 x 25 = 2000 cells. A test that fills it with Pattern() and keeps a
// Snapshot() can show with Same() that closing a window put back its own area and also the cells
// its shadow had changed.
class WindowTest : public UiTest {
 protected:
  void SetUp() override { Take(); }

  // Fills the screen with a pattern of characters and attributes.
  static void Pattern() {
    // Cells next to each other differ in both character and attribute, and so do cells one row
    // apart: 80 cells on, the letter is two further (80 % 26) and the attribute 80 further, modulo
    // 251. Cell 80 holds 'c' and 80, cell 0 'a' and 0. A cell put back one place or one row off is
    // therefore noticed.
    for (int i = 0; i < 2000; ++i) display::Cells()[i] = {uint8_t('a' + i % 26), uint8_t(i % 251)};
  }
  // The copy owns its cells, so it stays as it was while the screen changes under it.
  static std::vector<display::Cell> Snapshot() {
    return std::vector<display::Cell>(display::Cells(), display::Cells() + 2000);
  }
  // Only characters and attributes are compared; the cursor is not part of it, so tests that care
  // about the cursor check it separately.
  static bool Same(const std::vector<display::Cell>& a) {
    for (int i = 0; i < 2000; ++i)
      if (a[size_t(i)].ch != display::Cells()[i].ch || a[size_t(i)].attr != display::Cells()[i].attr) return false;
    return true;
  }
  // A bordered window of width 20 with the given first lines.
  static void Open20(const LineList& first) {
    // The row of 16 dashes sets the width: 16 characters, a blank on either side and two frame
    // columns make 20. Lines in `first` must need no more than that, or the window gets wider and
    // the columns worked out in the tests no longer hold.
    LineList lines = first;
    lines.push_back(std::string(16, '-'));
    OpenWindow(-1, -1, lines, 0x3F00);
  }
};

// Minus one for row and column centres the window. Seven lines and two frame rows give height 9
// and top (25 - 9) / 2 = 8; three characters, two blanks and two frame columns give width 7 and
// left (80 - 7) / 2 = 36. The attribute is passed in the high byte, so 0x3F00 is read back as
// 0x3F.
TEST_F(WindowTest, CentredWindowHeightsAndPositions) {
  OpenWindow(-1, -1, LineList(7, "abc"), 0x3F00);
  const WindowRecord* w = InnermostWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->height, 9);
  EXPECT_EQ(w->width, 7);
  EXPECT_EQ(w->top, 8);
  EXPECT_EQ(w->left, 36);
  EXPECT_EQ(Ch(36, 8), 0xDA);
  EXPECT_EQ(Ch(42, 8), 0xBF);
  EXPECT_EQ(Ch(36, 16), 0xC0);
  EXPECT_EQ(Ch(42, 16), 0xD9);
  EXPECT_EQ(Text(36, 9, 7), "\xB3 abc \xB3");
  EXPECT_EQ(Attr(38, 9), 0x3F);

  // At a given position: 1-based screen row and column.
  OpenWindow(3, 5, {"hello"}, 0x1E00);
  // Asking again is needed after each opening, as the innermost window is now another one. Its
  // record counts from 0, one less than the row and column passed.
  w = InnermostWindow();
  EXPECT_EQ(w->top, 2);
  EXPECT_EQ(w->left, 4);
  EXPECT_EQ(Text(4, 3, 9), "\xB3 hello \xB3");

  // More than 23 lines in a frame: 23 rows shown.
  OpenWindow(-1, -1, LineList(30, "x"), 0x3F00);
  EXPECT_EQ(InnermostWindow()->height, 25);
  EXPECT_EQ(InnermostWindow()->top, 0);
}

TEST_F(WindowTest, WindowAtTheCursorRow) {
  // The cursor is set as column, row, while OpenWindow takes row, column: this is row 6, which the
  // row value -2 picks up.
  SetCursor(10, 6);
  OpenWindow(-2, 1, {"x"}, 0x3F00);
  EXPECT_EQ(InnermostWindow()->top, 5);   // the cursor's script row less one
}

// The letter after the dot works in either case, and the prefix itself is not shown. The columns
// are found by searching the screen row, so they are relative to the screen and need the window's
// left added.
TEST_F(WindowTest, AlignmentPrefixes) {
  Open20({".Cabc", ".iabc", ".Rabc", ".labc", "plain"});
  const WindowRecord* w = InnermostWindow();
  ASSERT_EQ(w->width, 20);
  const int left = w->left, top = w->top;
  EXPECT_EQ(Row(top + 1).find("abc"), size_t(left + 8));    // .C: (20 - 3) / 2
  EXPECT_EQ(Row(top + 2).find("abc"), size_t(left + 4));    // .I: two cells into the text area
  EXPECT_EQ(Row(top + 3).find("abc"), size_t(left + 15));   // .R: ends one blank before the frame
  EXPECT_EQ(Ch(left + 18, top + 3), ' ');
  EXPECT_EQ(Row(top + 4).find("abc"), size_t(left + 2));    // .L
  EXPECT_EQ(Row(top + 5).find("plain"), size_t(left + 2));
}

TEST_F(WindowTest, PrefixWidthsAndLongPrefixedLinesAreCut) {
  // The prefix does not count towards the width: six letters and four cells of blanks and frame
  // make 10. The .I line needs 12, since its text starts two cells further in.
  OpenWindow(-1, -1, {".Cabcdef"}, 0x3F00);
  EXPECT_EQ(InnermostWindow()->width, 10);
  OpenWindow(-1, -1, {".Iabcdef"}, 0x3F00);
  EXPECT_EQ(InnermostWindow()->width, 12);
  OpenWindow(-1, -1, {"." + std::string(90, 'x')}, 0x3F00);
  EXPECT_EQ(InnermostWindow()->width, 80);
  const std::string row = Row(InnermostWindow()->top + 1);
  // The text starts at column 2, so 78 cells are left up to the screen's edge. The cut line runs
  // through the blank and the frame column on the right, and only two of its closing dots are
  // seen.
  EXPECT_EQ(row.substr(2, 78), "." + std::string(75, 'x') + "..");  // 79 characters, the last cut off by the width
}

// Without a frame the height is just the number of lines, and the width is the longest text plus a
// blank on either side: 3 + 2 = 5. The right-aligned line still keeps its one blank at the end.
TEST_F(WindowTest, WindowWithoutPopupBorder) {
  g_settings.popupBorder = kBorderNone;
  OpenWindow(-1, -1, {"abc", ".Rab"}, 0x3F00);
  const WindowRecord* w = InnermostWindow();
  EXPECT_EQ(w->height, 2);
  EXPECT_EQ(w->width, 5);
  EXPECT_EQ(Text(w->left, w->top, 5), " abc ");
  EXPECT_EQ(Text(w->left, w->top + 1, 5), "  ab ");
}

TEST_F(WindowTest, ShadowsChangeOnlyAttributes) {
  Pattern();
  const auto before = Snapshot();
  Open20({"abc"});
  const WindowRecord* w = InnermostWindow();
  // These are the first column and row outside the window. The window is 4 high and 20 wide at row
  // 10, column 30, so right is 50 and bottom is 14: the shadow covers column 50 in rows 11 to 13
  // and row 14 from column 31 to 50.
  const int right = w->left + w->width, bottom = w->top + w->height;
  for (int r = w->top + 1; r < bottom; ++r) {
    EXPECT_EQ(Attr(right, r), 0x07);
    EXPECT_EQ(Ch(right, r), before[size_t(r * 80 + right)].ch);
  }
  EXPECT_EQ(Attr(right, w->top), before[size_t(w->top * 80 + right)].attr);   // not beside the top row
  for (int c = w->left + 1; c <= right; ++c) EXPECT_EQ(Attr(c, bottom), 0x07) << c;
  EXPECT_EQ(Attr(w->left, bottom), before[size_t(bottom * 80 + w->left)].attr);
  EXPECT_EQ(Attr(right + 1, bottom), before[size_t(bottom * 80 + right + 1)].attr);
  CloseWindow();
  EXPECT_TRUE(Same(before));

  // The screen is the pattern again after the close, so `before` still serves for the comparison.
  g_settings.shadows = false;
  Open20({"abc"});
  w = InnermostWindow();
  EXPECT_EQ(Attr(w->left + w->width, w->top + 1), before[size_t((w->top + 1) * 80 + w->left + w->width)].attr);
}

// With left 0 and width 80 the right shadow would be at column 80, which in a screen stored row
// after row is column 0 of the next row. That is why column 0 is looked at below.
TEST_F(WindowTest, FullWidthWindowHasNoRightShadowAndA79CellBottomShadow) {
  Pattern();
  const auto before = Snapshot();
  OpenWindow(-1, -1, {std::string(76, 'w')}, 0x3F00);
  const WindowRecord* w = InnermostWindow();
  ASSERT_EQ(w->width, 80);
  ASSERT_EQ(w->left, 0);
  const int bottom = w->top + w->height;
  EXPECT_EQ(Attr(0, bottom), before[size_t(bottom * 80)].attr);
  for (int c = 1; c < 80; ++c) EXPECT_EQ(Attr(c, bottom), 0x07) << c;
  // Nothing spills into column 0 of the rows below the top.
  EXPECT_EQ(Attr(0, w->top + 2), 0x3F);
  EXPECT_EQ(Ch(0, w->top + 1), 0xB3);
  CloseWindow();
  EXPECT_TRUE(Same(before));
}

// Here the shadow has no room on either side: the column to the right is 80 and the row below is
// 25, past the last of the 2000 cells. The window's own cells must still be saved and put back.
TEST_F(WindowTest, ShadowsOffTheScreenAreLeftOut) {
  Pattern();
  const auto before = Snapshot();
  OpenWindow(23, 75, {"ab"}, 0x3F00);   // rows 22-24, columns 74-79
  const WindowRecord* w = InnermostWindow();
  EXPECT_EQ(w->left + w->width, 80);
  EXPECT_EQ(Attr(0, 23), before[23 * 80].attr);   // no shadow wrapped into column 0
  EXPECT_EQ(Attr(0, 24), before[24 * 80].attr);
  CloseWindow();
  EXPECT_TRUE(Same(before));
}

TEST_F(WindowTest, NestedWindowsCloseInnermostFirstAndPutTheCursorBack) {
  Pattern();
  const auto before = Snapshot();
  SetCursor(7, 3);
  OpenWindow(-1, -1, {"first window"}, 0x3F00);
  // Taken with the first window and its shadow on the screen, since that is what closing the
  // second one has to bring back.
  const auto withFirst = Snapshot();
  SetCursor(20, 20);
  OpenWindow(5, 5, {"second", "window"}, 0x4F00);
  SetCursor(1, 1);
  CloseWindow();
  EXPECT_TRUE(Same(withFirst));
  // The cursor goes back to where it was when the second window opened, not to the 1, 1 set since.
  EXPECT_EQ(CursorColumn(), 20);
  EXPECT_EQ(CursorRow(), 20);
  CloseWindow();
  EXPECT_TRUE(Same(before));
  // The saved cursor is one pair: the second window's.
  EXPECT_EQ(CursorColumn(), 20);
  // The depth is the index of the innermost window, so -1 means that none is open and 24 that
  // there are 25.
  EXPECT_EQ(g_windows.depth, -1);
  CloseWindow();   // nothing open: nothing changes
  EXPECT_TRUE(Same(before));
  EXPECT_EQ(CursorColumn(), 20);
}

TEST_F(WindowTest, WindowWithoutSaveUnderStaysWhenDropped) {
  // The flag counts at the moment of opening, so it can be taken back at once; the window is known
  // by its empty `saved` from then on.
  g_windows.noSaveUnder = true;
  OpenWindow(-1, -1, {"stays"}, 0x3F00);
  g_windows.noSaveUnder = false;
  EXPECT_TRUE(InnermostWindow()->saved.empty());
  const auto with = Snapshot();
  // The record leaves the stack but no cell is painted, unlike CloseWindow(), which puts back what
  // was underneath.
  DropWindow();
  EXPECT_EQ(g_windows.depth, -1);
  EXPECT_TRUE(Same(with));
}

TEST_F(WindowTest, TwentyFiveWindowsOpenAndTheTwentySixthEndsTheProgram) {
  for (int i = 0; i < 25; ++i) OpenWindow(-1, -1, {"w" + std::to_string(i)}, 0x3F00);
  EXPECT_EQ(g_windows.depth, 24);
  EXPECT_FALSE(program::g_start.windowOverflow);
  // The opening ends by exception and ExitCodeOf gives its code. The stack is still full
  // afterwards, which is why the same call fails again below, this time with 9, as exitCodeSet
  // makes the script's code take the place of 255.
  EXPECT_EQ(ExitCodeOf([] { OpenWindow(-1, -1, {"too many"}, 0x3F00); }), 255);
  EXPECT_TRUE(program::g_start.windowOverflow);
  // With the script's own exit code.
  program::g_start.exitCodeSet = true;
  program::g_start.scriptExitCode = 9;
  EXPECT_EQ(ExitCodeOf([] { OpenWindow(-1, -1, {"too many"}, 0x3F00); }), 9);
}

// The hooks are set to free functions, so what they record lives outside the fixture and outlasts
// a test. A test that reads these values clears them first.
std::vector<std::string> g_problems;
// The text arrives as a view, so a copy is kept for the checks made after the call.
void RecordProblem(std::string_view text) { g_problems.emplace_back(text); }
bool g_normalEnd = false;
// The hook does not return: its exception ends the call under test, and the 0 in it is the exit
// code that the test sees. g_normalEnd becomes true only for an end that is not quiet.
void RecordNormalEnd(bool quiet) {
  g_normalEnd = !quiet;
  throw base::ExitProgram{0};
}

TEST_F(WindowTest, PositionOffTheScreenIsAProblemThenTheEnd) {
  g_uiHooks.scriptProblem = &RecordProblem;
  struct Case {
    int row, column;
  };
  // Two lines of three characters need 4 rows and 7 columns. From row 24 they would reach row 27,
  // and from column 76 column 82. Row 0 and column 0 lie before the first, and -2 has a meaning
  // for the row only.
  for (const Case& c : {Case{0, 1}, Case{24, 1}, Case{1, 0}, Case{1, 76}, Case{1, -2}}) {
    g_problems.clear();
    EXPECT_EQ(ExitCodeOf([&] { OpenWindow(c.row, c.column, {"abc", "def"}, 0x3F00); }), 31)
        << c.row << "," << c.column;
    EXPECT_EQ(g_problems, std::vector<std::string>{"Unable to set up window."});
    // A refused window must not leave a record on the stack.
    EXPECT_EQ(g_windows.depth, -1);
  }
  // The last row and column that fit.
  OpenWindow(22, 75, {"ab"}, 0x3F00);
  EXPECT_EQ(InnermostWindow()->top, 21);
}

// ShowLines refuses 26 lines, whereas OpenWindow takes 30 and shows 23. The recorder for the
// problem returns, so the run goes on to the normal end, whose exception supplies the 0.
TEST_F(WindowTest, ShowLinesWithTooManyLinesEndsTheRun) {
  g_uiHooks.scriptProblem = &RecordProblem;
  g_uiHooks.normalEnd = &RecordNormalEnd;
  g_problems.clear();
  g_normalEnd = false;
  EXPECT_EQ(ExitCodeOf([] { ShowLines(-1, -1, LineList(26, "x"), 0x3F00); }), 0);
  EXPECT_EQ(g_problems.size(), 1u);
  EXPECT_TRUE(g_normalEnd);
  ShowLines(-1, -1, LineList(25, "x"), 0x3F00);
  EXPECT_EQ(InnermostWindow()->height, 25);
}

TEST_F(WindowTest, WrappingOfBoxLines) {
  // The width is 80 less 2 for a main frame and less 2 for a popup frame. The four combinations
  // checked in this test give 78, 76, 78 and 80.
  EXPECT_EQ(PopupWrapWidth(), 78);
  const std::string spaced = std::string(70, 'a') + " " + std::string(20, 'b');
  // The break is at the blank in position 70, and the blank itself is dropped.
  EXPECT_EQ(WrapBoxLine(spaced, 78, false), (LineList{std::string(70, 'a'), std::string(20, 'b')}));
  const std::string solid(100, 'x');
  // With no blank to break at, the line is cut at 56 and the other 44 characters follow. With the
  // last argument true the second piece has 43, so one character goes missing at the cut.
  EXPECT_EQ(WrapBoxLine(solid, 78, false), (LineList{std::string(56, 'x'), std::string(44, 'x')}));
  EXPECT_EQ(WrapBoxLine(solid, 78, true), (LineList{std::string(56, 'x'), std::string(43, 'x')}));
  // A blank before position 56 is not looked at.
  const std::string early = std::string(50, 'a') + " " + std::string(40, 'b');
  EXPECT_EQ(WrapBoxLine(early, 78, false)[0].size(), 56u);
  EXPECT_EQ(WrapBoxLine(std::string(78, 'z'), 78, false).size(), 1u);

  g_settings.mainBorder = kBorderSingle;
  EXPECT_EQ(PopupWrapWidth(), 76);
  g_settings.popupBorder = kBorderNone;
  EXPECT_EQ(PopupWrapWidth(), 78);
  g_settings.mainBorder = kBorderNone;
  EXPECT_EQ(PopupWrapWidth(), 80);
}

TEST_F(WindowTest, ShowLinesWrapsAndShowsEmptyLinesAsBlanks) {
  ShowLines(-1, -1, {std::string(70, 'a') + " " + std::string(20, 'b'), "", "end"}, 0x3F00);
  const WindowRecord* w = InnermostWindow();
  // The first line becomes two, so there are four text rows and two frame rows. The width follows
  // the longer piece, 70 + 4, not the unwrapped 91 characters.
  EXPECT_EQ(w->height, 6);
  EXPECT_EQ(w->width, 74);
  EXPECT_EQ(Text(w->left + 2, w->top + 2, 20), std::string(20, 'b'));
  EXPECT_EQ(Text(w->left, w->top + 3, 4), "\xB3   ");
}

TEST_F(WindowTest, HeaderPlacementAndCutting) {
  struct Case {
    std::string text;
    int column;            // relative to the window's left
    std::string shown;
  };
  // Columns for a window 20 wide. The prefix is not shown but its two characters count in the
  // length: .Ctitle is at 1 + (20 - 7 - 2) / 2 = 6. The alphabet is cut to 14 letters and three
  // dots, 17 cells, which leaves one frame cell before the corner.
  const std::vector<Case> cases = {
      {"title", 7, "title"},                      // 1 + (20 - 5 - 2) / 2
      {".Ctitle", 6, "title"},                    // the prefix counts in the centring
      {".Ltitle", 1, "title"},
      {".Rtitle", 10, "title"},                   // 20 - 7 - 3
      {"abcdefghijklmnopqrstuvwxyz", 1, "abcdefghijklmn..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Open20({"x"});
    const WindowRecord* w = InnermostWindow();
    // DrawHeader empties the string it is given, so it gets a copy and c.text stays whole for the
    // checks.
    std::string header = c.text;
    DrawHeader(header);
    EXPECT_TRUE(header.empty());
    EXPECT_EQ(Text(w->left + c.column, w->top, int(c.shown.size())), c.shown);
    EXPECT_EQ(Ch(w->left + c.column + int(c.shown.size()), w->top), 0xC4);
    EXPECT_EQ(Attr(w->left + c.column, w->top), 0x3F);
    CloseWindow();
  }
  // No header without a frame.
  g_settings.popupBorder = kBorderNone;
  OpenWindow(-1, -1, {std::string(16, '-')}, 0x3F00);
  std::string header = "title";
  DrawHeader(header);
  EXPECT_EQ(Row(InnermostWindow()->top).find("title"), std::string::npos);
}

TEST_F(WindowTest, HeaderWidensTheWindow) {
  // The header has to be set before the opening, as the width is settled there: 30 characters and
  // 4 cells, although the line alone needs only 5.
  g_windows.headerText = std::string(30, 'h');
  OpenWindow(-1, -1, {"x"}, 0x3F00);
  EXPECT_EQ(InnermostWindow()->width, 34);
}

TEST_F(WindowTest, ScrollMarksOnTheBottomBorder) {
  Open20({"x"});
  const WindowRecord* w = InnermostWindow();
  const int bottom = w->top + w->height - 1;
  DrawScrollMark(ScrollMark::kMoreBelow);
  // The mark takes four cells starting 7 before the window's right end: 20 - 7 = 13. Each mark
  // writes all four, so the one drawn next replaces it completely.
  EXPECT_EQ(Text(w->left + 13, bottom, 4), "  \x19 ");
  EXPECT_EQ(Ch(w->left + 12, bottom), 0xC4);
  EXPECT_EQ(Ch(w->left + 17, bottom), 0xC4);
  DrawScrollMark(ScrollMark::kBoth);
  EXPECT_EQ(Text(w->left + 13, bottom, 4), " \x19\x18 ");
  CloseWindow();
  OpenWindow(-1, -1, {"abc"}, 0x3F00);   // width 7: too narrow
  DrawScrollMark(ScrollMark::kMoreAbove);
  EXPECT_EQ(Row(InnermostWindow()->top + 2).find('\x18'), std::string::npos);
}

TEST_F(WindowTest, InputFieldPositionOfABracketLine) {
  OpenWindow(-1, -1, {"Enter the directory:", ".c[          ]"}, 0x3F00);
  const WindowRecord* w = InnermostWindow();
  ASSERT_EQ(w->width, 24);
  EXPECT_EQ(g_windows.inputFieldRow, w->top + 2);
  // The first line has 20 characters, hence width 24. The bracket line has 14 with its prefix, so
  // the field starts at (24 - 14) / 2 + 2 = 7, the cell just behind the bracket.
  EXPECT_EQ(g_windows.inputFieldColumn, w->left + (24 - 14) / 2 + 2);
  EXPECT_EQ(Ch(g_windows.inputFieldColumn - 1, w->top + 2), '[');
}

TEST_F(WindowTest, TeletypeWithoutWindowSplitsLongTextAtTheAreaWidth) {
  const std::string text = std::string(80, 'a') + std::string(20, 'b');
  SetCursor(1, 1);
  // The 100 characters are split into 80 and 20. The cursor counts from 1, so it ends at column 21
  // of row 2, while Text and Row count from 0.
  TeletypeWrite(text);
  EXPECT_EQ(Row(0), std::string(80, 'a'));
  EXPECT_EQ(Text(0, 1, 21), std::string(20, 'b') + " ");
  EXPECT_EQ(Attr(0, 1), 0x17);
  EXPECT_EQ(CursorColumn(), 21);
  EXPECT_EQ(CursorRow(), 2);
  // A piece that does not fit behind the column starts a new line.
  TeletypeWrite(std::string(70, 'c'));
  EXPECT_EQ(Text(0, 2, 70), std::string(70, 'c'));
  TeletypeWrite("done\n");
  EXPECT_EQ(Text(70, 2, 4), "done");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4);
}

// The line end on row 25 moves everything up by one: the row of zeros is lost, "last" goes to row
// index 23, and the freed row is filled with the background character. The cursor stays on row 25.
TEST_F(WindowTest, TeletypeOnTheLastRowScrollsTheArea) {
  FillRun(0, 80, '0', 0x1700);
  FillRun(80, 160, '1', 0x1700);
  g_settings.backgroundChar = 0xB0;
  SetCursor(1, 25);
  TeletypeWrite("last\n");
  EXPECT_EQ(Row(0), std::string(80, '1'));
  EXPECT_EQ(Text(0, 23, 4), "last");
  EXPECT_EQ(Row(24), std::string(80, '\xB0'));
  EXPECT_EQ(Attr(5, 24), 0x17);
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(WindowTest, TeletypeInsideAMainFrame) {
  g_settings.mainBorder = kBorderSingle;
  // The screen was taken before the border was set, so it has to be cleared again for the frame to
  // appear. Inside it the area is 78 columns by 23 rows, and cursor row 23 is its last.
  ClearScreen();
  SetCursor(1, 23);
  TeletypeWrite(std::string(78, 'x') + "\n");
  EXPECT_EQ(Ch(0, 22), 0xB3);                       // the frame does not move
  EXPECT_EQ(Text(1, 22, 78), std::string(78, 'x'));  // the last row was scrolled up
  EXPECT_EQ(Text(1, 23, 78), std::string(78, ' '));
  EXPECT_EQ(Ch(79, 23), 0xB3);
  EXPECT_EQ(Ch(40, 0), 0xC4);
  EXPECT_EQ(Ch(40, 24), 0xC4);
}

TEST_F(WindowTest, TeletypeInAWindowKeepsItsOwnPositionAndScrolls) {
  OpenWindow(5, 10, {std::string(10, ' '), " ", " "}, 0x3F00);
  const WindowRecord* w = InnermostWindow();   // inside: 12 × 3 from row 5, column 10
  SetCursor(1, 1);
  // The first write starts at the window's first inside cell, right behind the frame, not at the
  // screen cursor. The third line end comes on the last of the three rows and scrolls "one" out.
  TeletypeWrite("one\n");
  TeletypeWrite("two\n");
  TeletypeWrite("three\n");
  EXPECT_EQ(Text(10, 5, 5), "two  ");
  EXPECT_EQ(Text(10, 6, 5), "three");
  EXPECT_EQ(Text(10, 7, 12), std::string(12, ' '));
  EXPECT_EQ(Ch(9, 5), 0xB3);
  EXPECT_EQ(Attr(10, 6), 0x3F);
  EXPECT_EQ(w->teletypeRow, 3);
  EXPECT_EQ(w->teletypeColumn, 1);
  EXPECT_EQ(CursorColumn(), 1);   // the cursor stays
  EXPECT_EQ(CursorRow(), 1);
  // Each write takes the attribute of the cell it starts at.
  SetRunAttr(7 * 80 + 10, 1, 0x1E00);
  TeletypeWrite("ab");
  EXPECT_EQ(Attr(10, 7), 0x1E);
  EXPECT_EQ(Attr(11, 7), 0x1E);
}

}  // namespace
}  // namespace tvx::test
