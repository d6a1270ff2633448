#include "pack/screen_log.h"

#include <array>
#include <cstring>

#include "base/text_util.h"
#include "platform/cp437.h"

namespace tvx::pack {

namespace {

using display::kColumns;
using display::kRows;

constexpr std::string_view kHeaderText = "=== screen ";
constexpr std::string_view kAttributeMark = "--- attributes";
constexpr std::string_view kCursorText = "--- cursor ";
// The two forms are only quoted in fault messages; the matching itself is done by Header and
// Cursor and has to be kept in step by hand.
constexpr std::string_view kHeaderForm = "\"=== screen N (key|exit)\"";
constexpr std::string_view kCursorForm = "\"--- cursor COLUMN,ROW visible|hidden\"";

// A decimal number of at most 9 digits, optionally negative, at the start
// of text; moves past it.
bool Number(std::string_view& text, int& value, bool allowNegative) {
  // value is written only on success. A failure can leave text without its minus sign, so the
  // callers give up on the line rather than try another reading.
  bool negative = false;
  if (allowNegative && !text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  size_t n = 0;
  int v = 0;
  while (n < text.size() && n < 10 && text[n] >= '0' && text[n] <= '9') v = v * 10 + (text[n++] - '0');
  if (n == 0 || n > 9) return false;
  text.remove_prefix(n);
  value = negative ? -v : v;
  return true;
}

}  // namespace

// number and kind are left out, so a key screen and an exit screen can compare equal.
bool LoggedScreen::SameView(const LoggedScreen& other) const {
  return cursorColumn == other.cursorColumn && cursorRow == other.cursorRow &&
         cursorVisible == other.cursorVisible && std::memcmp(cells, other.cells, sizeof cells) == 0;
}

// Line and End return at once in kFailed, so the first fault and its line number are kept whatever
// is fed later.
ScreenLogReader::Step ScreenLogReader::Fail(size_t line, std::string message) {
  state_ = State::kFailed;
  faultLine_ = line;
  fault_ = std::move(message);
  return Step::kFault;
}

bool ScreenLogReader::Header(std::string_view line) {
  if (line.substr(0, kHeaderText.size()) != kHeaderText) return false;
  line.remove_prefix(kHeaderText.size());
  int number = 0;
  if (!Number(line, number, false) || number == 0) return false;
  if (line == " (key)") screen_.kind = display::DumpKind::kKey;
  else if (line == " (exit)") screen_.kind = display::DumpKind::kExit;
  else return false;
  // Stored only after the whole line has matched: when a header is refused, Line still names the
  // screen before it by this number.
  screen_.number = number;
  return true;
}

// Reports its own faults through Fail, unlike the other checks, because it alone can say which
// character was wrong.
bool ScreenLogReader::Characters(std::string_view line, int row) {
  display::Cell* cells = screen_.cells + row * kColumns;
  auto where = [&] { return "row " + std::to_string(row + 1) + " of screen " + std::to_string(screen_.number); };
  int column = 0;
  // i counts bytes and column counts characters, since a glyph outside ASCII takes several bytes
  // in UTF-8. The decoder has to move i on.
  for (size_t i = 0; i < line.size(); ++column) {
    const auto b = static_cast<uint8_t>(line[i]);
    int byte = b;
    if (b >= 0x20 && b < 0x7F) {
      ++i;
    } else {
      const int32_t cp = cp437::DecodeUtf8(line, i);
      byte = cp < 0 ? -1 : cp437::FromUnicode(static_cast<char32_t>(cp));
      if (byte < 0) {
        Fail(lines_, where() + ": character " + std::to_string(column + 1) + " is not a code page 437 glyph");
        return false;
      }
    }
    // Characters past the last column are counted but not stored, so an overlong row cannot write
    // into the next one and the message gives its true length, such as 83.
    if (column < kColumns) cells[column].ch = static_cast<uint8_t>(byte);
  }
  if (column == kColumns) return true;
  Fail(lines_, where() + " has " + std::to_string(column) + " characters, not 80");
  return false;
}

bool ScreenLogReader::Attributes(std::string_view line, int row) {
  if (line.size() != 2 * kColumns) return false;
  display::Cell* cells = screen_.cells + row * kColumns;
  for (int c = 0; c < kColumns; ++c) {
    const int hi = base::HexDigitValue(line[2 * c]), lo = base::HexDigitValue(line[2 * c + 1]);
    if (hi < 0 || lo < 0) return false;
    // The high digit is the background and the low one the foreground: "1F" becomes 0x1F.
    cells[c].attr = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// Position values are not checked against the screen size, and negative ones pass, so users of the
// position have to check it themselves.
bool ScreenLogReader::Cursor(std::string_view line) {
  if (line.substr(0, kCursorText.size()) != kCursorText) return false;
  line.remove_prefix(kCursorText.size());
  int column = 0, row = 0;
  if (!Number(line, column, true) || line.empty() || line[0] != ',') return false;
  line.remove_prefix(1);
  if (!Number(line, row, true)) return false;
  if (line == " visible") screen_.cursorVisible = true;
  else if (line == " hidden") screen_.cursorVisible = false;
  else return false;
  screen_.cursorColumn = column;
  screen_.cursorRow = row;
  return true;
}

ScreenLogReader::Step ScreenLogReader::Line(std::string_view line) {
  if (state_ == State::kFailed) return Step::kFault;
  // Counted before the line is checked, so lines_ is the 1-based number of the current line in
  // each fault.
  ++lines_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  switch (state_) {
    case State::kHeader:
      if (!Header(line))
        return Fail(lines_, screens_ == 0 ? "not a screen log: expected " + std::string(kHeaderForm)
                                          : "expected " + std::string(kHeaderForm) + " after screen " +
                                                std::to_string(screen_.number));
      state_ = State::kCharacters;
      row_ = 0;
      return Step::kMore;
    case State::kCharacters:
      if (!Characters(line, row_)) return Step::kFault;
      if (++row_ == kRows) state_ = State::kAttributeMark;
      return Step::kMore;
    case State::kAttributeMark:
      if (line != kAttributeMark)
        return Fail(lines_, "expected \"--- attributes\" after the 25 rows of screen " +
                                std::to_string(screen_.number));
      state_ = State::kAttributes;
      row_ = 0;
      return Step::kMore;
    case State::kAttributes:
      if (!Attributes(line, row_))
        return Fail(lines_, "attribute row " + std::to_string(row_ + 1) + " of screen " +
                                std::to_string(screen_.number) + " is not 160 hex digits");
      if (++row_ == kRows) state_ = State::kCursor;
      return Step::kMore;
    case State::kCursor:
      if (!Cursor(line)) return Fail(lines_, "expected " + std::string(kCursorForm) + " ending screen " +
                                                 std::to_string(screen_.number));
      state_ = State::kHeader;
      ++screens_;
      return Step::kScreen;
    case State::kFailed:
      break;
  }
  return Step::kFault;
}

ScreenLogReader::Step ScreenLogReader::End(bool partialLine) {
  if (state_ == State::kFailed) return Step::kFault;
  const size_t line = lines_ + 1;
  // Between dumps is the only place where a log may end. A last line without its newline counts as
  // cut short, even if its text looks whole.
  if (state_ == State::kHeader && !partialLine) {
    if (screens_ == 0) return Fail(1, "not a screen log: it holds no screen");
    return Step::kMore;
  }
  if (state_ == State::kHeader)
    return Fail(line, screens_ == 0 ? "not a screen log: expected " + std::string(kHeaderForm)
                                    : "the log is cut short after screen " + std::to_string(screen_.number));
  std::string missing;
  switch (state_) {
    case State::kCharacters: missing = "at row " + std::to_string(row_ + 1); break;
    case State::kAttributeMark: missing = "before its attributes"; break;
    case State::kAttributes: missing = "at attribute row " + std::to_string(row_ + 1); break;
    default: missing = "before its cursor line"; break;
  }
  return Fail(line, "the log is cut short: screen " + std::to_string(screen_.number) + " ends " + missing);
}

}  // namespace tvx::pack
