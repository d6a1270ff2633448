// Screen logs read back: the dumps of TARVENIX_SCREEN_LOG (one per key wait
// and one at the end of a run, runs appended one after the other) and of
// TARVENIX_SCREEN_DUMP, in the layout platform/screen_dump.h draws.
//
// The reader is fed one line at a time and holds one screen, so a log of
// any length is read in bounded memory:
//
//   kHeader ── "=== screen N (key|exit)" ──▶ kCharacters ── 25 rows ──▶
//   kAttributeMark ── "--- attributes" ──▶ kAttributes ── 25 rows ──▶
//   kCursor ── "--- cursor C,R visible|hidden" ──▶ kHeader (a screen is done)
//
// The first line that breaks the layout is a fault naming its line number;
// the screens completed before it stay good.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/screen_dump.h"

namespace tvx::pack {

struct LoggedScreen {
  int number = 0;
  display::DumpKind kind = display::DumpKind::kKey;
  display::Cell cells[display::kCellCount];   // characters as code page 437 bytes
  int cursorColumn = 0, cursorRow = 0;
  bool cursorVisible = false;

  // Same cells and cursor.
  bool SameView(const LoggedScreen& other) const;
};

class ScreenLogReader {
 public:
  enum class Step { kMore, kScreen, kFault };

  // One line of the log without its "\n" (a "\r" before it is ignored).
  // kScreen: screen() holds the screen that line completed.
  Step Line(std::string_view line);
  // The end of the log; `partialLine` when its last line has no "\n" (it
  // was not fed). kFault when the log ends inside a dump or holds none.
  Step End(bool partialLine = false);

  const LoggedScreen& screen() const { return screen_; }
  int screensRead() const { return screens_; }
  // After kFault: the 1-based line it names and what is wrong there.
  size_t faultLine() const { return faultLine_; }
  const std::string& fault() const { return fault_; }

 private:
  enum class State { kHeader, kCharacters, kAttributeMark, kAttributes, kCursor, kFailed };

  Step Fail(size_t line, std::string message);
  bool Header(std::string_view line);
  bool Characters(std::string_view line, int row);
  bool Attributes(std::string_view line, int row);
  bool Cursor(std::string_view line);

  State state_ = State::kHeader;
  int row_ = 0;
  size_t lines_ = 0;
  int screens_ = 0;
  LoggedScreen screen_;
  size_t faultLine_ = 0;
  std::string fault_;
};

}  // namespace tvx::pack
