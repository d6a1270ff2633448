/*
 * Renders a hand-made screen with AppendScreenDump and checks the result twice: as raw text for
 * the layout, then through ParseDumps for what comes back out of it. The few cells set by hand sit
 * at the corners and hold awkward bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/exit.h"
#include "platform/display.h"
#include "platform/screen_dump.h"
#include "support/harness.h"

using namespace tvx::display;
using tvx::test::ParseDumps;

TEST(ScreenDump, Format) {
  Cell cells[kCellCount];
  cells[0] = {0xC9, 0x1F};   // ╔
  cells[1] = {0x00, 0x07};   // NUL shows as a blank
  cells[2] = {0x0A, 0x70};   // ◙, never a line end
  cells[79] = {'x', 0xFE};
  cells[kCellCount - 1] = {0xFF, 0x00};
  std::string text;
  AppendScreenDump(text, 3, DumpKind::kKey, cells, 79, 24, false);

  // Header, 25 rows, separator, 25 rows, cursor: 53 lines.
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 53u);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(text.rfind("=== screen 3 (key)\n╔ ◙", 0), 0u);
  EXPECT_NE(text.find("\n--- attributes\n1F0770"), std::string::npos);
  EXPECT_NE(text.find("\n--- cursor 79,24 hidden\n"), std::string::npos);

  auto dumps = ParseDumps(text);
  ASSERT_EQ(dumps.size(), 1u);
  const auto& d = dumps[0];
  EXPECT_EQ(d.number, 3);
  EXPECT_EQ(d.kind, "key");
  ASSERT_EQ(d.rows.size(), 25u);
  ASSERT_EQ(d.attrs.size(), 25u);
  EXPECT_EQ(d.Row(0).size(), 80u);
  EXPECT_EQ(d.Row(0)[0], U'╔');
  EXPECT_EQ(d.Row(0)[79], U'x');
  // Byte 0xFF is the no-break space of code page 437, so it does not come back as U+0020.
  EXPECT_EQ(d.Row(24)[79], U'\u00A0');
  for (const auto& a : d.attrs) EXPECT_EQ(a.size(), 160u);
  // Upper-case hex digits, two per cell.
  EXPECT_EQ(d.attrs[0].substr(0, 6), "1F0770");
  // Column 79 starts at digit 2 * 79 = 158.
  EXPECT_EQ(d.attrs[0].substr(158), "FE");
  // Row 1 was never assigned, so it shows the attribute a default Cell starts with.
  std::string plainRow;
  for (int i = 0; i < 80; ++i) plainRow += "07";
  EXPECT_EQ(d.attrs[1], plainRow);
  EXPECT_EQ(d.Attr(79, 0), 0xFE);
  EXPECT_EQ(d.cursorColumn, 79);
  EXPECT_EQ(d.cursorRow, 24);
  EXPECT_FALSE(d.cursorVisible);

  std::string exitDump;
  AppendScreenDump(exitDump, 1, DumpKind::kExit, cells, 0, 0, true);
  EXPECT_EQ(exitDump.rfind("=== screen 1 (exit)\n", 0), 0u);
  EXPECT_NE(exitDump.find("\n--- cursor 0,0 visible\n"), std::string::npos);
}
