/*
 * Turns an array of screen cells into terminal escape sequences by comparing it with shown_, the
 * copy of the cells last written. WriteCells updates that copy, and the remembered attribute and
 * cursor state let later calls omit sequences the terminal does not need. An overlay is drawn
 * without touching shown_, so its row is marked stale and repainted whole once the overlay goes.
 * Bytes are only appended to the caller's string, which must reach the terminal complete and in
 * order for this state to stay true.
 */
#include "platform/ansi_writer.h"

#include <cstring>

#include "platform/cp437.h"

namespace tvx::display {

static_assert(sizeof(Cell) == 2, "rows are compared as bytes");

namespace {

// BIOS colour order (black, blue, green, cyan, red, magenta, brown, gray)
// to ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Backgrounds dark text stays readable on (green, cyan, brown, gray).
constexpr bool kLightBackground[8] = {false, false, true, true, false, false, true, true};

// Digits come out lowest first and are copied back in reverse; n must not be negative. The do loop
// makes zero give one digit.
void AppendNumber(std::string& out, int n) {
  char digits[12];
  int used = 0;
  do {
    digits[used++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (used > 0) out += digits[--used];
}

}  // namespace

// No attribute byte equals -1, so the next cell written must send its colours again.
void AnsiWriter::Invalidate() {
  valid_ = false;
  overlayRow_ = staleRow_ = -1;
  sgr_ = -1;
  cursorColumn_ = cursorRow_ = -1;
  cursorVisible_ = -1;
}

void AnsiWriter::SetOrigin(int column, int row) {
  if (column == originColumn_ && row == originRow_) return;
  originColumn_ = column;
  originRow_ = row;
  Invalidate();
}

// Terminal positions count from 1 and name the row first: with origin column 20, row 5, cell 0,0
// gives ESC[6;21H.
void AnsiWriter::AppendMove(int column, int row, std::string& out) const {
  out += "\x1b[";
  AppendNumber(out, originRow_ + row + 1);
  out += ';';
  AppendNumber(out, originColumn_ + column + 1);
  out += 'H';
}

void AnsiWriter::AppendSgr(uint8_t attr, bool blinking, std::string& out) const {
  int fg = attr & 0x0F;
  int bg = attr >> 4;
  bool blink = false;
  if (blinking) {
    blink = (bg & 8) != 0;
    bg &= 7;
  }
  // The leading 0 resets bold, blink and reverse left by the previous attribute. In 16 colours,
  // 0x1E without blinking becomes ESC[0;93;44m.
  out += "\x1b[0";
  switch (depth_) {
    case ColourDepth::k16:
      out += ';';
      AppendNumber(out, (fg & 8 ? 90 : 30) + kAnsiOf[fg & 7]);
      out += ';';
      AppendNumber(out, (bg & 8 ? 100 : 40) + kAnsiOf[bg & 7]);
      break;
    case ColourDepth::k8: {
      // Dark gray on black (0x08) would become black on black, so it is shown as 7 with bold:
      // ESC[0;1;37;40m.
      int shownFg = fg & 7;
      // Two different colours must not fall together once intensity is
      // gone; identical ones (hidden text) stay identical.
      if (shownFg == (bg & 7) && fg != bg) shownFg = kLightBackground[bg & 7] ? 0 : 7;
      if (fg & 8) out += ";1";
      out += ';';
      AppendNumber(out, 30 + kAnsiOf[shownFg]);
      out += ';';
      AppendNumber(out, 40 + kAnsiOf[bg & 7]);
      break;
    }
    case ColourDepth::kMono:
      if (fg & 8) out += ";1";
      if ((bg & 7) != 0) out += ";7";
      break;
  }
  if (blink) out += ";5";
  out += 'm';
}

std::string AnsiWriter::Sgr(uint8_t attr, bool blinking) const {
  std::string s;
  AppendSgr(attr, blinking, s);
  return s;
}

void AnsiWriter::WriteCells(const Cell* cells, bool blinking, std::string& out) {
  // A blinking change alters what bit 7 means even in cells whose bytes are equal, so everything
  // is sent again.
  bool full = !valid_ || blinking != blinking_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    sgr_ = -1;
  }
  for (int row = 0; row < kRows; ++row) {
    const Cell* now = cells + row * kColumns;
    Cell* was = shown_ + row * kColumns;
    const bool same = std::memcmp(now, was, sizeof(Cell) * kColumns) == 0;
    if (row == overlayRow_ && !same) {  // the program draws on the row: the overlay goes
      overlayRow_ = -1;
      staleRow_ = row;
    }
    // Must follow the overlay check, which may just have made this row stale.
    const bool whole = full || row == staleRow_;
    if (!whole && same) continue;
    int column = 0;
    while (column < kColumns) {
      if (!whole && now[column].ch == was[column].ch && now[column].attr == was[column].attr) {
        ++column;
        continue;
      }
      AppendMove(column, row, out);
      while (column < kColumns &&
             (whole || now[column].ch != was[column].ch || now[column].attr != was[column].attr)) {
        if (now[column].attr != sgr_) {
          AppendSgr(now[column].attr, blinking, out);
          sgr_ = now[column].attr;
        }
        const cp437::Utf8Glyph& g = cp437::Utf8Of(now[column].ch);
        out.append(g.bytes, g.length);
        was[column] = now[column];
        ++column;
      }
      // Writing glyphs moved the cursor, so the next visible WriteCursor must position it again.
      cursorColumn_ = cursorRow_ = -1;
    }
  }
  valid_ = true;
  blinking_ = blinking;
  staleRow_ = -1;
  if (full) overlayRow_ = -1;
}

void AnsiWriter::WriteOverlay(int row, std::string_view hostText, std::string& out) {
  // Without a valid shown_ there would be nothing to repaint the row from later.
  if (row < 0 || row >= kRows || !valid_) return;
  AppendMove(0, row, out);
  out += "\x1b[0;7m";
  int shown = 0;
  for (size_t i = 0; i < hostText.size() && shown < kColumns;) {
    size_t next = i;
    const int32_t cp = cp437::DecodeUtf8(hostText, next);
    if (cp >= 0x20 && cp != 0x7F) out.append(hostText.substr(i, next - i));
    else out += '?';  // control codes and broken bytes never reach the terminal
    i = next;
    ++shown;
  }
  // Reverse video matches no cell attribute, so the next cell written must set its own.
  sgr_ = -1;
  cursorColumn_ = cursorRow_ = -1;
  overlayRow_ = row;
}

// Sends nothing itself; the next WriteCells repaints the row.
void AnsiWriter::ClearOverlay() {
  if (overlayRow_ >= 0) staleRow_ = overlayRow_;
  overlayRow_ = -1;
}

void AnsiWriter::HideCursor(std::string& out) {
  // An unknown state (-1) also sends the sequence.
  if (cursorVisible_ != 0) out += "\x1b[?25l";
  cursorVisible_ = 0;
}

void AnsiWriter::WriteCursor(int column, int row, bool visible, std::string& out) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) visible = false;
  if (!visible) {
    if (cursorVisible_ != 0) out += "\x1b[?25l";
    cursorVisible_ = 0;
    return;
  }
  if (column != cursorColumn_ || row != cursorRow_) {
    AppendMove(column, row, out);
    cursorColumn_ = column;
    cursorRow_ = row;
  }
  if (cursorVisible_ != 1) out += "\x1b[?25h";
  cursorVisible_ = 1;
}

}  // namespace tvx::display
