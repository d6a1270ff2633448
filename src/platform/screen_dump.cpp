/*
 * Appends one screen as text in a single pass over the glyphs and a second over the attributes,
 * leaving what out already holds in place.
 */
#include "platform/screen_dump.h"

#include "platform/cp437.h"

namespace tvx::display {

void AppendScreenDump(std::string& out, int number, DumpKind kind, const Cell* cells,
                      int cursorColumn, int cursorRow, bool cursorVisible) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Room per cell is up to three UTF-8 bytes for the glyph and two hex digits; the rest is for
  // headings and line ends.
  out.reserve(out.size() + kCellCount * 5 + 128);
  out += "=== screen ";
  out += std::to_string(number);
  out += kind == DumpKind::kKey ? " (key)\n" : " (exit)\n";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const cp437::Utf8Glyph& g = cp437::Utf8Of(cells[r * kColumns + c].ch);
      out.append(g.bytes, g.length);
    }
    out += '\n';
  }
  out += "--- attributes\n";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      uint8_t a = cells[r * kColumns + c].attr;
      // High half first: 0x1F is written as "1F".
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  out += "--- cursor ";
  out += std::to_string(cursorColumn);
  out += ',';
  out += std::to_string(cursorRow);
  out += cursorVisible ? " visible\n" : " hidden\n";
}

}  // namespace tvx::display
