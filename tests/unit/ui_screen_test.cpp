// The cell screen: cell operations, the gray marker, script coordinates,
// taking the screen over on colour, monochrome and CGA machines, the main
// frame and its line texts, and giving the screen back.
#include "ui/attributes.h"
#include "ui_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::ui;

// Calls the screen functions directly, without a script, and reads the results back from the cells
// and cursor of the headless display. Each test begins from the fixture's fresh start with the
// screen not yet taken, so a test can plant DOS cells or settings before TakeScreen acts on them.
// The settings and the screen record are globals shared by all these functions, and the fixture
// resets them between tests. Cells are addressed by offset, row * 80 + column, and attributes are
// passed in the high byte of a word: 0x1E00 is read back from a cell as 0x1E.
class ScreenTest : public UiTest {};

TEST_F(ScreenTest, CellOperationsRunAcrossRowsAndDropCellsOffTheScreen) {
  // The second argument is an end offset that is itself not filled: cells 78 to 81 are written,
  // two on row 0 and two on row 1, and cell 82 stays blank.
  FillRun(78, 82, 'x', 0x1E00);
  EXPECT_EQ(Text(78, 0, 2), "xx");
  EXPECT_EQ(Text(0, 1, 3), "xx ");
  EXPECT_EQ(Attr(1, 1), 0x1E);
  // The end is exclusive here too: offsets 5, 85 and 165 are filled, and 245, on row 3, is not.
  FillColumn(5, 5 + 80 * 3, '|', 0x0700);
  EXPECT_EQ(Ch(5, 0), '|');
  EXPECT_EQ(Ch(5, 2), '|');
  EXPECT_EQ(Ch(5, 3), ' ');
  SetRunAttr(1998, 5, 0x4F00);   // the last two cells only
  EXPECT_EQ(Attr(79, 24), 0x4F);
  // Unlike FillColumn, this takes a count of rows, so 3 reaches row 2; the character already in
  // the cell is kept.
  SetColumnAttr(10, 3, 0x2000);
  EXPECT_EQ(Attr(10, 2), 0x20);
  EXPECT_EQ(Ch(10, 2), ' ');
  EXPECT_EQ(ReadCellAttr(10), 0x2000);
  // The screen has 2000 cells, so offset 5000 lies outside it and reads as 0.
  EXPECT_EQ(ReadCellAttr(5000), 0);
  WriteText(1995, 10, "0123456789", 0x0700);   // the five that fit
  EXPECT_EQ(Text(75, 24, 5), "01234");
  WriteText(0, 0, "abc", 0x0700);              // length 0 writes nothing
  EXPECT_EQ(Ch(0, 0), ' ');
}

TEST_F(ScreenTest, WriteTextWritesExactlyTheLengthGiven) {
  // A length beyond the text pads with blanks in the same attribute, while a shorter one cuts the
  // text, as with "abcdef" below.
  WriteText(0, 5, "ab", 0x1700);
  EXPECT_EQ(Text(0, 0, 6), "ab    ");
  EXPECT_EQ(Attr(4, 0), 0x17);
  WriteText(80, 2, "abcdef", 0x1700);
  EXPECT_EQ(Text(0, 1, 3), "ab ");
}

TEST_F(ScreenTest, GrayMarkerGraysTheTextButNotItsBoxCharacters) {
  // The 0xFF marker stands last and still grays the 'A' before it, so its effect does not depend
  // on coming first. Graying sets the low four bits to 7: 0x1E becomes 0x17.
  std::string text = "A\xC4\xB0\xDF\xE0\xFF";
  WriteText(0, int(text.size()), text, 0x1E00);
  EXPECT_EQ(Attr(0, 0), 0x17);    // letters: light gray foreground
  EXPECT_EQ(Attr(1, 0), 0x1E);    // 0xC4 keeps the attribute
  EXPECT_EQ(Attr(2, 0), 0x1E);    // 0xB0
  EXPECT_EQ(Attr(3, 0), 0x1E);    // 0xDF
  EXPECT_EQ(Attr(4, 0), 0x17);    // 0xE0 is past the box range
  EXPECT_EQ(Ch(5, 0), 0xFF);      // the marker is written like any character
  EXPECT_EQ(Attr(5, 0), 0x17);
  // Intensity is dropped, the background kept.
  WriteText(80, 2, "a\xFF", 0xCF00);
  EXPECT_EQ(Attr(0, 1), 0xC7);
  // A marker beyond the length written does not gray.
  WriteText(160, 1, "a\xFF", 0x1E00);
  EXPECT_EQ(Attr(0, 2), 0x1E);
}

TEST_F(ScreenTest, ScriptCoordinatesFollowTheMainBorder) {
  SetCursor(1, 1);
  EXPECT_EQ(display::CursorColumn(), 0);
  EXPECT_EQ(display::CursorRow(), 0);
  EXPECT_EQ(CursorColumn(), 1);
  // With a frame, script (1, 1) is the first cell inside it, screen cell (1, 1); without one it is
  // screen cell (0, 0).
  g_settings.mainBorder = kBorderSingle;
  SetCursor(1, 1);
  EXPECT_EQ(display::CursorColumn(), 1);
  EXPECT_EQ(display::CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
  SetCursor(10, 5);
  EXPECT_EQ(display::CursorColumn(), 10);
  EXPECT_EQ(display::CursorRow(), 5);
  g_settings.mainBorder = kBorderNone;
  EXPECT_EQ(CursorColumn(), 11);   // same screen cell, shifted origin
  EXPECT_EQ(CursorRow(), 6);
}

TEST_F(ScreenTest, HideAndShowKeepTheFirstShape) {
  display::SetCursorShape(0x0B0C);
  HideCursor();
  EXPECT_FALSE(display::CursorVisible());
  // The shape changes while the cursor is hidden, which shows that ShowCursor brings back the
  // shape saved by HideCursor and not the current one.
  display::SetCursorShape(0x0001);
  ShowCursor();
  EXPECT_EQ(display::CursorShape(), 0x0B0C);
  HideCursor();
  RestoreBlinkingAndCursor();
  EXPECT_EQ(display::CursorShape(), 0x0B0C);
  EXPECT_TRUE(display::Blinking());
}

TEST_F(ScreenTest, TakeScreenOnColourDisplay) {
  // Planted before TakeScreen, which must copy the DOS screen and cursor before it clears the
  // cells.
  display::Cells()[7] = {'D', 0x07};
  display::SetCursor(3, 4);
  TakeScreen();
  EXPECT_TRUE(display::Taken());
  EXPECT_FALSE(display::Blinking());
  EXPECT_TRUE(program::g_start.screenTaken);
  EXPECT_TRUE(g_screen.colourDisplay);
  EXPECT_TRUE(g_screen.ansiLoaded);
  EXPECT_EQ(g_settings.screenAttr, 0x1700);
  EXPECT_EQ(g_settings.popupAttr, 0x3F00);
  EXPECT_EQ(Row(12), std::string(80, ' '));
  EXPECT_EQ(Attr(0, 0), 0x17);
  EXPECT_EQ(Attr(79, 24), 0x17);
  EXPECT_EQ(display::CursorColumn(), 0);
  EXPECT_EQ(display::CursorRow(), 0);
  ASSERT_EQ(g_screen.dosScreenCopy.size(), 2000u);
  EXPECT_EQ(g_screen.dosScreenCopy[7].ch, 'D');
  EXPECT_EQ(g_screen.dosCursorColumn, 3);
  EXPECT_EQ(g_screen.dosCursorRow, 4);
}

TEST_F(ScreenTest, TakeScreenMonochromeDefaults) {
  struct Case {
    const char* machine;
    bool forced;
  };
  for (const Case& c : {Case{"video=MDA", false}, Case{"video=HGC", false}, Case{"", true}}) {
    SCOPED_TRACE(c.machine);
    Start("", c.machine);
    // This has to come after Start, which resets the program state, and before TakeScreen, which
    // picks the colours.
    program::g_start.forcedMonochrome = c.forced;
    TakeScreen();
    EXPECT_FALSE(g_screen.colourDisplay);
    EXPECT_EQ(g_settings.topLineAttr, 0x0700);
    EXPECT_EQ(g_settings.screenAttr, 0x0F00);
    EXPECT_EQ(g_settings.bottomLineAttr, 0x0F00);
    EXPECT_EQ(g_settings.attentionAttr, 0x0F00);
    EXPECT_EQ(g_settings.popupAttr, 0x0F00);
    EXPECT_EQ(g_settings.shadowAttr, 0x0700);
    EXPECT_EQ(Attr(40, 12), 0x0F);
    // Every colour word reads 0x0700, and windows take MonoMenuAttr.
    EXPECT_EQ(ParseAttribute("NoSuchColour"), 0x0700);
    EXPECT_EQ(ResolveAttribute("attn"), 0x0700);
  }
}

TEST_F(ScreenTest, TakeScreenOnCgaClearsBackgroundIntensity) {
  Start("", "video=CGA");
  // Bit 7 of each attribute is dropped when the screen is taken, so 0xEF becomes 0x6F and 0x9F
  // becomes 0x1F; the foreground keeps its intensity.
  g_settings.popupAttr = 0xEF00;
  g_settings.shadowAttr = 0x8700;
  g_settings.screenAttr = 0x9F00;
  TakeScreen();
  EXPECT_TRUE(g_screen.colourDisplay);
  EXPECT_TRUE(g_screen.cgaAdapter);
  EXPECT_EQ(g_settings.popupAttr, 0x6F00);
  EXPECT_EQ(g_settings.shadowAttr, 0x0700);
  EXPECT_EQ(Attr(0, 0), 0x1F);
  // Colour words parsed after the screen is taken are masked the same way: white on yellow gives
  // 0x6F, not 0xEF.
  EXPECT_EQ(ParseAttribute("WhiteOnYellow"), 0x6F00);
}

TEST_F(ScreenTest, AnsiFlagComesFromTheMachineFacts) {
  Start("", "ansi=0");
  TakeScreen();
  EXPECT_FALSE(g_screen.ansiLoaded);
}

TEST_F(ScreenTest, MainFrameStylesAndLineTexts) {
  Take();
  g_settings.mainBorder = kBorderDouble;
  g_settings.topLineText = "Setup";
  g_settings.bottomLineText = "F1 Help";
  // Draws the frame and both line texts from the current settings, so these must be set first.
  ClearScreen();
  EXPECT_EQ(Ch(0, 0), 0xC9);
  EXPECT_EQ(Ch(79, 0), 0xBB);
  EXPECT_EQ(Ch(0, 24), 0xC8);
  EXPECT_EQ(Ch(79, 24), 0xBC);
  EXPECT_EQ(Ch(1, 0), 0xCD);
  EXPECT_EQ(Ch(78, 24), 0xCD);
  EXPECT_EQ(Ch(0, 1), 0xBA);
  EXPECT_EQ(Ch(79, 23), 0xBA);
  EXPECT_EQ(Text(37, 0, 5), "Setup");            // (80 - 5) / 2
  // The top text has its own attribute, while the frame cell just left of it keeps the screen's.
  EXPECT_EQ(Attr(37, 0), 0x7F);
  EXPECT_EQ(Attr(36, 0), 0x17);
  EXPECT_EQ(Text(36, 24, 7), "F1 Help");          // (80 - 7) / 2
  EXPECT_EQ(display::CursorColumn(), 1);         // script (1, 1) inside the frame
  EXPECT_EQ(display::CursorRow(), 1);

  // NONE draws the background character where the frame was.
  g_settings.mainBorder = kBorderNone;
  g_settings.backgroundChar = 0xB1;
  DrawMainScreen();
  EXPECT_EQ(Ch(0, 0), 0xB1);
  EXPECT_EQ(Ch(0, 12), 0xB1);
  EXPECT_EQ(Ch(79, 24), 0xB1);
  EXPECT_EQ(Ch(40, 12), ' ');                    // the inside is not redrawn
  g_settings.mainBorder = kBorderWide;
  DrawMainScreen();
  EXPECT_EQ(Ch(0, 0), 0xDB);
  EXPECT_EQ(Ch(10, 24), 0xDB);
  EXPECT_EQ(Text(36, 24, 7), "F1 Help");   // the line texts lie over the frame
}

TEST_F(ScreenTest, GivingTheScreenBackRestoresTheDosScreen) {
  display::Cells()[0] = {'C', 0x07};
  display::SetCursor(5, 6);
  TakeScreen();
  // Moves the cursor away from (5, 6), so that finding it there later proves it was restored.
  SetCursor(30, 10);
  RestoreDosScreen(false);
  EXPECT_FALSE(display::Taken());
  EXPECT_EQ(Ch(0, 0), 'C');
  EXPECT_EQ(Attr(40, 12), 0x07);
  EXPECT_EQ(display::CursorColumn(), 5);
  EXPECT_EQ(display::CursorRow(), 6);
  // Giving the screen back does not by itself make the cursor visible again.
  EXPECT_FALSE(display::CursorVisible());
}

TEST_F(ScreenTest, ClearScreenOnExitLeavesBlankCellsAndTheCursorHome) {
  display::Cells()[0] = {'C', 0x4F};
  display::SetCursor(5, 6);
  TakeScreen();
  // With true, the saved DOS screen is not put back: neither the planted 'C' with its 0x4F nor the
  // cursor at (5, 6) returns.
  RestoreDosScreen(true);
  EXPECT_EQ(Ch(0, 0), ' ');
  EXPECT_EQ(Attr(0, 0), 0x07);
  EXPECT_EQ(display::CursorColumn(), 0);
  EXPECT_EQ(display::CursorRow(), 0);
}

}  // namespace
}  // namespace tvx::test
