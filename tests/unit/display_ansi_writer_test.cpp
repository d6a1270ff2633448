#include <gtest/gtest.h>

#include <string>

#include "platform/ansi_writer.h"
#include "platform/cp437.h"

using namespace tvx::display;

namespace {

struct Screen {
  Cell cells[kCellCount];
  Cell& at(int column, int row) { return cells[row * kColumns + column]; }
};

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(AnsiWriter, OneChangedCellIsOneMoveOneColourOneGlyph) {
  Screen s;
  AnsiWriter w(ColourDepth::k16);
  std::string out;
  w.WriteCells(s.cells, false, out);  // first write: the whole screen
  out.clear();
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "");                 // nothing changed, nothing sent

  s.at(10, 5) = {0xCD, 0x1E};         // ═ yellow on blue
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "\x1b[6;11H\x1b[0;93;44m\xE2\x95\x90");

  // The same colour again needs no new colour; only the move and the glyph.
  out.clear();
  s.at(0, 24) = {'A', 0x1E};
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "\x1b[25;1HA");
}

// On a larger terminal every move, of cells and cursor, is offset by the
// origin; a new origin repaints everything.
TEST(AnsiWriter, OriginOffsetsEveryMove) {
  Screen s;
  AnsiWriter w(ColourDepth::k16);
  std::string out;
  w.SetOrigin(20, 7);
  w.WriteCells(s.cells, false, out);
  EXPECT_NE(out.find("\x1b[8;21H"), std::string::npos);   // row 0
  EXPECT_NE(out.find("\x1b[32;21H"), std::string::npos);  // row 24
  EXPECT_EQ(out.find("\x1b[1;1H"), std::string::npos);
  out.clear();
  s.at(79, 24) = {'z', 0x07};
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "\x1b[32;100Hz");
  out.clear();
  w.WriteCursor(5, 1, true, out);
  EXPECT_EQ(out, "\x1b[9;26H\x1b[?25h");
  out.clear();
  w.SetOrigin(1000, 0);
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_NE(out.find("\x1b[25;1001H"), std::string::npos);
}

TEST(AnsiWriter, RunsAndFullRepaints) {
  Screen s;
  AnsiWriter w(ColourDepth::k16);
  std::string out;
  w.WriteCells(s.cells, false, out);
  // A full repaint clears the terminal and starts each of the 25 rows with
  // an absolute move; one colour suffices for a uniform screen.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_EQ(Count(out, "H"), 25u);
  EXPECT_EQ(Count(out, "m"), 2u);

  // Adjacent changes form one run; a gap starts another run with its own move.
  out.clear();
  s.at(3, 2) = {'a', 0x07};
  s.at(4, 2) = {'b', 0x07};
  s.at(9, 2) = {'c', 0x07};
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "\x1b[3;4Hab\x1b[3;10Hc");

  // After Invalidate (a resize, a child program) everything is sent again.
  w.Invalidate();
  out.clear();
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(Count(out, "\x1b[2J"), 1u);
  EXPECT_NE(out.find("ab"), std::string::npos);

  // Turning blinking on or off changes how bit 7 looks: everything again.
  out.clear();
  w.WriteCells(s.cells, true, out);
  EXPECT_EQ(Count(out, "\x1b[2J"), 1u);
}

TEST(AnsiWriter, GlyphsNeverSendControlBytes) {
  Screen s;
  for (int i = 0; i < 256; ++i) s.cells[i] = {static_cast<uint8_t>(i), 0x07};
  AnsiWriter w(ColourDepth::k16);
  std::string out;
  w.WriteCells(s.cells, false, out);
  // Strip the escape sequences; what remains must be printable UTF-8.
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E && out[i] != '[')) ++i;
      continue;
    }
    text += out[i];
  }
  for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
  EXPECT_EQ(tvx::cp437::ToUnicode(0x00), U' ');
  EXPECT_NE(text.find("☺☻♥"), std::string::npos);
  EXPECT_NE(text.find("◙"), std::string::npos);  // 0x0A is a glyph, not a line feed
  EXPECT_NE(text.find("⌂"), std::string::npos);
}

TEST(AnsiWriter, Colours) {
  AnsiWriter w16(ColourDepth::k16);
  struct Case {
    uint8_t attr;
    bool blinking;
    const char* sgr;
  } cases16[] = {
      {0x07, false, "\x1b[0;37;40m"},   // light gray on black
      {0x1F, false, "\x1b[0;97;44m"},   // white on blue
      {0x4E, false, "\x1b[0;93;41m"},   // yellow on red
      {0x3F, false, "\x1b[0;97;46m"},   // white on cyan
      {0x60, false, "\x1b[0;30;43m"},   // black on brown
      {0x81, false, "\x1b[0;34;100m"},  // blinking off: bright backgrounds
      {0xF0, false, "\x1b[0;30;107m"},
      {0x81, true, "\x1b[0;34;40;5m"},  // blinking on: bit 7 blinks
  };
  for (const Case& c : cases16) EXPECT_EQ(w16.Sgr(c.attr, c.blinking), c.sgr) << int(c.attr);

  AnsiWriter w8(ColourDepth::k8);
  Case cases8[] = {
      {0x1F, false, "\x1b[0;1;37;44m"},  // bright foreground: bold
      {0x17, false, "\x1b[0;37;44m"},
      {0x9E, false, "\x1b[0;1;33;44m"},  // bright background: its base colour
      {0x7F, false, "\x1b[0;1;30;47m"},  // white on light gray: kept readable
      {0x08, false, "\x1b[0;1;37;40m"},  // dark gray on black: kept readable
      {0x77, false, "\x1b[0;37;47m"},    // the same colour twice stays hidden
  };
  for (const Case& c : cases8) EXPECT_EQ(w8.Sgr(c.attr, c.blinking), c.sgr) << int(c.attr);

  AnsiWriter mono(ColourDepth::kMono);
  EXPECT_EQ(mono.Sgr(0x07, false), "\x1b[0m");
  EXPECT_EQ(mono.Sgr(0x70, false), "\x1b[0;7m");
  EXPECT_EQ(mono.Sgr(0x0F, false), "\x1b[0;1m");
}

TEST(AnsiWriter, Cursor) {
  AnsiWriter w;
  std::string out;
  w.WriteCursor(4, 2, true, out);
  EXPECT_EQ(out, "\x1b[3;5H\x1b[?25h");
  out.clear();
  w.WriteCursor(4, 2, true, out);
  EXPECT_EQ(out, "");
  w.WriteCursor(4, 2, false, out);
  EXPECT_EQ(out, "\x1b[?25l");
  out.clear();
  w.WriteCursor(80, 2, true, out);  // outside the screen: hidden
  EXPECT_EQ(out, "");
  // Writing cells moves the terminal's cursor: the next placement moves it back.
  Cell cells[kCellCount];
  w.WriteCells(cells, false, out);
  out.clear();
  w.WriteCursor(4, 2, true, out);
  EXPECT_EQ(out, "\x1b[3;5H\x1b[?25h");
}

TEST(AnsiWriter, AnOverlayStaysUntilItsRowIsDrawnOrItIsCleared) {
  Screen s;
  AnsiWriter w(ColourDepth::k16);
  std::string out;
  w.WriteCells(s.cells, false, out);
  out.clear();
  w.WriteOverlay(24, " Drive A: DISK2 \x07", out);
  EXPECT_EQ(out, "\x1b[25;1H\x1b[0;7m Drive A: DISK2 ?");  // no control code reaches the terminal
  EXPECT_TRUE(w.HasOverlay());
  // Other rows change: the overlay stays, the cells under it are not sent.
  out.clear();
  s.at(0, 3) = {'x', 0x07};
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "\x1b[4;1H\x1b[0;37;40mx");
  EXPECT_TRUE(w.HasOverlay());
  // Cleared: the whole row comes back, though its cells did not change.
  w.ClearOverlay();
  out.clear();
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "\x1b[25;1H" + std::string(80, ' '));
  EXPECT_FALSE(w.HasOverlay());
  out.clear();
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "");
  // The program drawing one cell of the row takes the overlay away whole.
  w.WriteOverlay(24, "medium", out);
  out.clear();
  s.at(79, 24) = {'z', 0x07};
  w.WriteCells(s.cells, false, out);
  EXPECT_EQ(out, "\x1b[25;1H\x1b[0;37;40m" + std::string(79, ' ') + "z");
  EXPECT_FALSE(w.HasOverlay());
}
