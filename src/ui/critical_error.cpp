#include "ui/critical_error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/exit.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/script_state.h"
#include "ui/screen.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

CriticalErrorState g_criticalError;

namespace {

constexpr int kMsgCloseDoor = 41;
constexpr int kMsgQuitTrying = 206;
constexpr uint8_t kSilentRetries = 15;
constexpr int kBoxTop = 10;
constexpr int kBoxRows = 4;

constexpr const char* kNotDiskText = "             A DOS critical error has occured             ";
constexpr const char* kBetaTemplate = "     Code: __h   Class: __h  Action: __h  Locus: __h      ";
constexpr const char* kBetaLine = "     Diagnostic for beta testers only, Press any key      ";

// Top-left, top-right, bottom-left, bottom-right, horizontal, vertical,
// fill, by BorderStyle.
constexpr std::array<std::array<uint8_t, 7>, 4> kFrames = {{
    {' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, ' '},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, ' '},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, ' '},
}};

display::Cell* CellAt(int column, int row) {
  if (column < 0 || column >= kScreenColumns || row < 0 || row >= kScreenRows) return nullptr;
  return &display::Cells()[row * kScreenColumns + column];
}

// The box of one call: its cells and the shadow attributes, exchanged with
// the screen to show it and exchanged again to take it back.
class Box {
 public:
  Box() : s_(g_criticalError) {
    const uint8_t attention = uint8_t(g_settings.attentionAttr >> 8);
    const auto& f = kFrames[size_t(std::min<int>(g_settings.popupBorder, 3))];
    const int w = s_.width;
    cells_.assign(size_t(kBoxRows * w), display::Cell{' ', attention});
    for (int r = 0; r < kBoxRows; ++r) {
      for (int i = 0; i < w; ++i) {
        uint8_t ch;
        const bool edge = i == 0 || i == w - 1;
        if (r == 0) ch = i == 0 ? f[0] : i == w - 1 ? f[1] : f[4];
        else if (r == kBoxRows - 1) ch = i == 0 ? f[2] : i == w - 1 ? f[3] : f[4];
        else ch = edge ? f[5] : f[6];
        cells_[size_t(r * w + i)].ch = ch;
      }
    }
    shadows_ = g_settings.shadows;
    shadow_.assign(size_t(w + 4), uint8_t(g_settings.shadowAttr >> 8));
    // The rows the texts are written on, as they were before the box.
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < kScreenColumns; ++c) textRows_[size_t(r)][size_t(c)] = *CellAt(c, kBoxTop + 1 + r);
  }

  void Exchange() {
    const int w = s_.width, c = s_.column;
    for (int r = 0; r < kBoxRows; ++r)
      for (int i = 0; i < w; ++i)
        if (display::Cell* cell = CellAt(c + i, kBoxTop + r)) std::swap(*cell, cells_[size_t(r * w + i)]);
    if (!shadows_) return;
    size_t k = 0;
    for (int r = kBoxTop + 1; r < kBoxTop + kBoxRows; ++r, ++k)
      if (display::Cell* cell = CellAt(c + w, r)) std::swap(cell->attr, shadow_[k]);
    for (int i = 1; i <= w; ++i, ++k)
      if (display::Cell* cell = CellAt(c + i, kBoxTop + kBoxRows)) std::swap(cell->attr, shadow_[k]);
  }

  // Writes a text on a row from the first cell inside the box, in the
  // attention attribute.
  void Write(int row, std::string_view text) {
    const uint8_t attention = uint8_t(g_settings.attentionAttr >> 8);
    for (size_t i = 0; i < text.size(); ++i)
      if (display::Cell* cell = CellAt(s_.column + 1 + int(i), row)) *cell = {uint8_t(text[i]), attention};
  }

  // A text wider than the box runs past its right edge; those cells are
  // put back (with the shadow on them while the box is shown).
  void RepairOverflow(bool boxShown) {
    const int right = s_.column + s_.width;
    for (int r = 0; r < 2; ++r) {
      for (int c = std::max(right, 0); c < kScreenColumns; ++c) {
        display::Cell* cell = CellAt(c, kBoxTop + 1 + r);
        *cell = textRows_[size_t(r)][size_t(c)];
        if (boxShown && shadows_ && c == right) cell->attr = uint8_t(g_settings.shadowAttr >> 8);
      }
    }
  }

 private:
  CriticalErrorState& s_;
  std::vector<display::Cell> cells_;
  std::vector<uint8_t> shadow_;
  bool shadows_ = true;
  std::array<std::array<display::Cell, kScreenColumns>, 2> textRows_;
};

void WriteHex(std::string& text, size_t at, uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text[at] = kDigits[value >> 4];
  text[at + 1] = kDigits[value & 0xF];
}

std::string BetaTestLine(const dos::CriticalError& e) {
  const ExtendedError x = ExtendedErrorOf(e);
  std::string line = kBetaTemplate;
  WriteHex(line, line.find("Code: ") + 6, x.code);
  WriteHex(line, line.find("Class: ") + 7, x.errorClass);
  WriteHex(line, line.find("Action: ") + 8, x.action);
  WriteHex(line, line.find("Locus: ") + 7, x.locus);
  return line;
}

}  // namespace

ExtendedError ExtendedErrorOf(const dos::CriticalError& e) {
  // Classes: 05 hardware failure, 0B media, 0D unknown. Actions: 01 retry,
  // 04 abort after cleanup, 07 retry after user intervention. Locus: 01
  // unknown, 02 block device (every drive of this machine).
  constexpr uint8_t kHardware = 0x05, kMedia = 0x0B, kUnknownClass = 0x0D;
  constexpr uint8_t kRetry = 0x01, kAbort = 0x04, kUserRetry = 0x07;
  constexpr uint8_t kUnknownLocus = 0x01, kBlockDevice = 0x02;
  const uint8_t code = uint8_t(e.error);
  const uint8_t locus = e.notDiskError ? kUnknownLocus : kBlockDevice;
  switch (e.error) {
    case dos::kWriteProtected: return {code, kMedia, kUserRetry, locus};
    case dos::kNotReady: return {code, kMedia, kUserRetry, locus};   // no disk in the drive
    case dos::kInvalidDiskChange: return {code, kMedia, kUserRetry, locus};  // put the old disk back
    case dos::kCrcError: return {code, kMedia, kAbort, locus};
    case dos::kSeekError: return {code, kHardware, kRetry, locus};
    case dos::kSectorNotFound: return {code, kMedia, kAbort, locus};
    case dos::kWriteFault:
    case dos::kReadFault: return {code, kHardware, kAbort, locus};
    default: return {code, kUnknownClass, kAbort, locus};
  }
}

// Shows the box, waits for a key and takes the box back; true to retry.
bool AskWithBox(const dos::CriticalError& e) {
  const CriticalErrorState& s = g_criticalError;
  Box box;
  box.Exchange();
  const machine::MachineFacts& m = machine::Machine();
  if (script::g_script.betaTestMode && m.dosMajor >= 3) {
    box.Write(kBoxTop + 1, BetaTestLine(e));
    box.Write(kBoxTop + 2, kBetaLine);
    display::WaitKey();
    box.RepairOverflow(true);
  }
  std::string message = kNotDiskText;
  if (!e.notDiskError) {
    message = s.driveText;
    if (s.letterAt < message.size()) message[s.letterAt] = e.drive;
  }
  box.Write(kBoxTop + 1, message);
  box.Write(kBoxTop + 2, s.quitText);
  display::DropTypeAhead();
  const uint16_t key = display::WaitKey();
  box.Exchange();
  box.RepairOverflow(false);
  display::Flush();

  if (key != display::kKeyEscape) return true;
  // DOS before 3.1 knows no fail: the program is aborted.
  if (m.dosMajor < 3 || (m.dosMajor == 3 && m.dosMinor < 10)) program::FatalStop();
  return false;
}

dos::CriticalAnswer CriticalErrorHandler(const dos::CriticalError& e) {
  CriticalErrorState& s = g_criticalError;
  ++s.silentRetries;
  s.seen = true;
  if (s.silentRetries < kSilentRetries) return dos::CriticalAnswer::Retry;
  s.silentRetries = 0;
  // Without the prompt, or before the screen is taken (no box can be
  // drawn), the operation fails at once.
  if (!s.prompt) return dos::CriticalAnswer::Fail;
  const bool retry = s.askUser ? s.askUser(e) : s.prepared && AskWithBox(e);
  if (!retry) return dos::CriticalAnswer::Fail;
  s.seen = false;
  return dos::CriticalAnswer::Retry;
}

void PrepareCriticalErrorBox() {
  CriticalErrorState& s = g_criticalError;
  s.driveText = program::FormatMessage(kMsgCloseDoor, {"%"});
  s.letterAt = s.driveText.find('%');
  s.width = int(s.driveText.size()) + (g_settings.popupBorder != kBorderNone ? 2 : 0);
  s.column = 40 - s.width / 2;
  const std::string quit = program::FormatMessage(kMsgQuitTrying);
  const size_t indent = s.driveText.size() > quit.size() ? (s.driveText.size() - quit.size()) / 2 : 0;
  s.quitText = std::string(indent, ' ') + quit;
  s.prepared = true;
}

void SetCriticalErrorPrompt(bool on) { g_criticalError.prompt = on; }

void InstallCriticalErrorHandler() { dos::SetCriticalErrorHandler(&CriticalErrorHandler); }

void ResetCriticalErrorState() { g_criticalError = CriticalErrorState{}; }

}  // namespace tvx::ui
