// The display probe: shows every code page 437 glyph and every attribute on
// the display that TARVENIX_DISPLAY chooses, and echoes each key it reads as
// its key code in hex. Escape ends it. With "--child COMMAND", F12 runs the
// command through the shell with the terminal handed back meanwhile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exit.h"
#include "platform/display.h"

namespace display = tvx::display;

namespace {

// Screen layout: the glyphs fill rows 1 to 8 and the attribute table the 16 rows from 9. The
// table's last entry starts at column 45 and is two characters wide, which leaves the columns from
// 50 free for the keys.
constexpr int kGlyphTop = 1;
constexpr int kTableTop = 9;
constexpr int kKeysColumn = 50;
constexpr int kKeyLines = 13;

// Writes one cell per byte, so text must be in code page 437, not UTF-8. Text running past the
// right edge is cut rather than wrapped into the next row; the row itself is not checked.
void Put(int column, int row, const std::string& text, uint8_t attr) {
  display::Cell* cells = display::Cells();
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < display::kColumns; ++i)
    cells[row * display::kColumns + column + static_cast<int>(i)] = {static_cast<uint8_t>(text[i]), attr};
}

std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

const char* KeyName(uint16_t k) {
  switch (k) {
    case display::kKeyEnter: return "Enter";
    case display::kKeyEscape: return "Esc";
    case display::kKeyBackspace: return "Backspace";
    case display::kKeyTab: return "Tab";
    case display::kKeyShiftTab: return "Shift+Tab";
    case display::kKeySpace: return "Space";
    case display::kKeyUp: return "Up";
    case display::kKeyDown: return "Down";
    case display::kKeyLeft: return "Left";
    case display::kKeyRight: return "Right";
    case display::kKeyHome: return "Home";
    case display::kKeyEnd: return "End";
    case display::kKeyPgUp: return "PgUp";
    case display::kKeyPgDn: return "PgDn";
    case display::kKeyInsert: return "Ins";
    case display::kKeyDelete: return "Del";
    case display::kKeyF11: return "F11";
    case display::kKeyF12: return "F12";
    default: break;
  }
  // Shared by the two computed forms below, so a returned name holds only until the next such
  // call; DrawKeys copies it into a string at once.
  static char name[8];
  // The high byte counts up from 0x3B: 0x3B00 gives F1 and 0x4400 gives F10. F11 and F12 are
  // outside this run and have cases of their own above.
  if (k >= display::kKeyF1 && k <= display::kKeyF10 && (k & 0xFF) == 0) {
    std::snprintf(name, sizeof name, "F%d", ((k >> 8) - 0x3B) + 1);
    return name;
  }
  if (k >= 1 && k <= 26) {
    std::snprintf(name, sizeof name, "Ctrl+%c", 'A' + k - 1);
    return name;
  }
  return "";
}

void DrawStatic() {
  display::Cell* cells = display::Cells();
  for (int i = 0; i < display::kCellCount; ++i) cells[i] = {' ', 0x07};
  std::string title = " Tarvenix display probe - every glyph, every attribute; Esc ends";
  title.resize(display::kColumns, ' ');
  Put(0, 0, title, 0x1F);
  for (int row = 0; row < 8; ++row) {
    Put(0, kGlyphTop + row, Hex(static_cast<unsigned>(row * 32), 2), 0x08);
    for (int i = 0; i < 32; ++i) {
      int glyph = row * 32 + i;
      // Every second column is used, so neighbouring glyphs stay apart: glyph 0x21 is in the
      // second row at column 5.
      cells[(kGlyphTop + row) * display::kColumns + 3 + i * 2] = {static_cast<uint8_t>(glyph), 0x0F};
    }
  }
  // Background down, foreground across; each entry shows its own value.
  for (int bg = 0; bg < 16; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      // Background in the high four bits, foreground in the low four: background 1 with foreground
      // 15 gives 0x1F.
      unsigned attr = static_cast<unsigned>(bg << 4 | fg);
      Put(fg * 3, kTableTop + bg, Hex(attr, 2), static_cast<uint8_t>(attr));
    }
  // A double frame for the eye: corners, lines, tees.
  Put(kKeysColumn, display::kRows - 1, "\xC9\xCD\xCD\xCB\xCD\xCD\xBB \xDA\xC4\xC2\xC4\xBF", 0x0E);
}

// `recent` is a ring of kKeyLines entries and `count` the number of keys ever stored in it. The
// newest key is on the bottom line: after 14 keys the lines show indexes 1 to 13, and index 13 is
// read from slot 0. Before the ring is full, the upper lines have negative indexes and stay blank.
void DrawKeys(const uint16_t* recent, int count, int total) {
  Put(kKeysColumn, kTableTop, "keys read: " + std::to_string(total) + "     ", 0x0A);
  for (int line = 0; line < kKeyLines; ++line) {
    // Starts as blanks up to the right edge, so a shorter entry wipes out what the line showed
    // before.
    std::string text(display::kColumns - kKeysColumn, ' ');
    int index = count - kKeyLines + line;
    if (index >= 0) {
      std::string entry = "key 0x" + Hex(recent[index % kKeyLines], 4) + " " + KeyName(recent[index % kKeyLines]);
      text.replace(0, entry.size(), entry);
    }
    Put(kKeysColumn, kTableTop + 1 + line, text, 0x07);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  int total = 0;
  // The option counts only with exactly one command after it; otherwise F12 is just shown like
  // other keys.
  const char* child = argc == 3 && std::strcmp(argv[1], "--child") == 0 ? argv[2] : nullptr;
  try {
    display::Init();
    display::Take();
    // With blinking on, the top attribute bit would make text blink instead of choosing one of the
    // eight bright backgrounds, and half of the table would look wrong.
    display::SetBlinking(false);
    display::SetCursorShape(0x2000);
    DrawStatic();
    uint16_t recent[kKeyLines] = {};
    DrawKeys(recent, 0, 0);
    while (true) {
      uint16_t k = display::WaitKey();
      // Stored before the count goes up, so that `total` is the index of this key here and the
      // number of keys when drawing.
      recent[total % kKeyLines] = k;
      ++total;
      DrawKeys(recent, total, total);
      // Tested after drawing, so the Escape that ends the run is itself shown and counted.
      if (k == display::kKeyEscape) break;
      if (k == display::kKeyF12 && child != nullptr) {
        display::SuspendForChild();
        int status = std::system(child);
        display::ResumeAfterChild();
        // Drawn only after the display has been resumed. The number is what std::system returned,
        // not a plain exit code: on Linux a command that exits with 1 shows 256.
        Put(kKeysColumn, display::kRows - 2, "child ended: " + std::to_string(status) + "   ", 0x0B);
      }
    }
  } catch (const tvx::base::ConfigError& e) {
    std::fprintf(stderr, "tarvenix-display-probe: %s\n", e.what());
    return 255;
  } catch (const tvx::base::ExitProgram& e) {
    // An exit request does not return here: it goes on to the common ending below, with its own
    // code as the result.
    code = e.code;
  }
  // The terminal is handed back first, so that the summary line is printed on the ordinary screen.
  display::GiveBack();
  std::printf("display probe: %d key%s read\n", total, total == 1 ? "" : "s");
  return code;
}
