// The terminal's view of the cells: turns the program's 80 x 25 cells into
// ANSI escape sequences, sending only what changed since the last write.
//
// Every run of changed cells starts with an absolute cursor move (glyphs of
// ambiguous width must not shift the cells after them), colours are BIOS
// attributes turned into SGR, glyphs are code page 437 in UTF-8. The writer
// only builds bytes; the terminal backend sends them. On a terminal larger
// than 80 x 25 the screen is centred: every move is offset by the origin.
#pragma once

#include <string>
#include <string_view>

#include "platform/display.h"

namespace tvx::display {

enum class ColourDepth {
  k16,    // SGR 30–37/90–97 and 40–47/100–107
  k8,     // bright foregrounds as bold, eight backgrounds
  kMono,  // no colours: bold and reverse video
};

class AnsiWriter {
 public:
  explicit AnsiWriter(ColourDepth depth = ColourDepth::k16) : depth_(depth) {}

  void SetDepth(ColourDepth depth) { depth_ = depth; Invalidate(); }
  ColourDepth Depth() const { return depth_; }

  // The terminal cell where screen position 0,0 is drawn (0-based).
  void SetOrigin(int column, int row);

  // Forgets what the terminal shows: the next WriteCells clears the
  // terminal and sends every cell (after a resize or a child program).
  void Invalidate();

  // Appends what brings the terminal from the cells last written to these.
  // With blinking on, attribute bit 7 blinks; off, it brightens the background.
  void WriteCells(const Cell* cells, bool blinking, std::string& out);

  // Appends the cursor's move and visibility change, if any. A cursor
  // outside the screen is hidden.
  void WriteCursor(int column, int row, bool visible, std::string& out);

  // Appends the hiding of the cursor unless it is known to be hidden.
  void HideCursor(std::string& out);

  // Appends host text (UTF-8, at most a row's width of characters) shown in
  // reverse video from the start of the row, over the cells, which stay as
  // they are. It stays until ClearOverlay or until a WriteCells finds the
  // row's cells changed; either repaints the whole row.
  void WriteOverlay(int row, std::string_view hostText, std::string& out);
  void ClearOverlay();
  bool HasOverlay() const { return overlayRow_ >= 0; }

  // The SGR sequence of an attribute.
  std::string Sgr(uint8_t attr, bool blinking) const;

 private:
  void AppendSgr(uint8_t attr, bool blinking, std::string& out) const;
  void AppendMove(int column, int row, std::string& out) const;

  ColourDepth depth_;
  int originColumn_ = 0, originRow_ = 0;
  bool valid_ = false;        // shown_ holds what the terminal shows
  bool blinking_ = false;     // the blinking in force when shown_ was written
  int sgr_ = -1;              // attribute of the terminal's current SGR, -1 unknown
  int cursorColumn_ = -1, cursorRow_ = -1;  // -1: unknown (moved by cell writes)
  int cursorVisible_ = -1;    // -1 unknown, 0 hidden, 1 visible
  int overlayRow_ = -1;       // the row an overlay covers, -1 none
  int staleRow_ = -1;         // a row to repaint whole, -1 none
  Cell shown_[kCellCount];
};

}  // namespace tvx::display
