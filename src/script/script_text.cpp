/*
 * Turns raw script bytes into records of the line list. ReadScriptText fetches the text piece by
 * piece and hands each piece to a splitter, which gathers bytes in a buffer until a terminator
 * arrives; EndLine then trims, appends and scans the finished line. Finish has to follow the last
 * Feed, or an unterminated last line would be lost.
 */
#include "script/script_text.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/text_util.h"
#include "formats/payload_format.h"
#include "program/console.h"
#include "program/start_state.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tvx::script {

namespace {
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCtrlZ = 26;
constexpr size_t kLineLimit = 512;
constexpr size_t kPieceSize = 4095;
constexpr uint64_t kProgressThreshold = 10000;
}  // namespace

std::string_view TrimScriptLine(std::string_view raw) {
  const size_t nul = raw.find('\0');
  if (nul != std::string_view::npos) raw = raw.substr(0, nul);
  raw = base::SkipWhite(raw);
  // "  Beep ;; twice" leaves "Beep"; a line holding only a comment ends up empty.
  const size_t comment = raw.find(";;");
  if (comment != std::string_view::npos) raw = raw.substr(0, comment);
  return base::TrimWhiteEnd(raw);
}

void ApplyLoadTimeSwitch(std::string_view text) {
  using base::EqualsNoCase;
  if (base::EqualsNoCase(text, "SetBetaTestMode On")) g_script.betaTestMode = true;
  else if (base::EqualsNoCase(text, "SetBetaTestMode Off")) g_script.betaTestMode = false;
  else if (base::EqualsNoCase(text, "SetDirectVideo On")) g_script.directVideo = true;
  else if (base::EqualsNoCase(text, "SetDirectVideo Off")) g_script.directVideo = false;
}

void ScriptTextSplitter::EndLine() {
  const std::string_view text = TrimScriptLine(std::string_view(buffer_, length_));
  // Empty lines are appended as well, so that line numbers keep matching the physical lines.
  ScriptLine& line = lines_.Append(text);
  if (!text.empty()) {
    ScanNumberedVariables(text, line.lineNumber + 1);
    ApplyLoadTimeSwitch(text);
  }
  length_ = 0;
  started_ = false;
}

void ScriptTextSplitter::Feed(const uint8_t* data, size_t count) {
  size_t i = 0;
  // When the last piece ended right at a carriage return or Ctrl-Z, its line feed may be the first
  // byte here. An empty piece leaves the flag standing for the next one.
  if (count && skipLineFeed_) {
    if (data[0] == kLineFeed) i = 1;
    skipLineFeed_ = false;
  }
  while (i < count) {
    // Copy up to the next terminator.
    size_t end = i;
    while (end < count && data[end] != kCarriageReturn && data[end] != kCtrlZ && data[end] != kLineFeed) ++end;
    const size_t run = end - i;
    if (run) {
      // Checked before the copy, so the buffer never holds more than 511 characters: 500 held plus
      // a run of 11 fits, a run of 12 stops the program.
      if (length_ + run >= kLineLimit) {
        g_script.reports.push_back({0, lines_.physicalCount + 1, {}});
        program::FatalStop();
      }
      std::memcpy(buffer_ + length_, data + i, run);
      length_ += run;
      started_ = true;
    }
    if (end == count) return;
    EndLine();
    i = end + 1;
    // A script written on the host may end its lines with a bare line feed;
    // it ends the line by itself. After a carriage return or Ctrl-Z a line
    // feed belongs to the same line end and is passed over.
    if (data[end] == kLineFeed) continue;
    if (i == count) {
      skipLineFeed_ = true;
      return;
    }
    if (data[i] == kLineFeed) ++i;
  }
}

void ScriptTextSplitter::Finish() {
  // After a final terminator started_ is false, so no extra empty line is added.
  if (started_) EndLine();
  skipLineFeed_ = false;
}

void ReadScriptText(formats::ProgramFile& source, uint64_t start, uint64_t length, bool scrambled) {
  if (length > kProgressThreshold) program::ProgressStart();
  static uint8_t piece[kPieceSize];
  ScriptTextSplitter splitter(g_script.lines);
  uint64_t done = 0;
  while (done < length) {
    const size_t want = size_t(std::min<uint64_t>(kPieceSize, length - done));
    const size_t got = source.ReadAt(start + done, piece, want);
    if (got == 0) break;
    done += got;
    // Scales to 0 … 20: 5000 of 20000 bytes show as 5. The loop is entered only for a length above
    // 0, so the division is defined.
    program::ProgressShow(int(done * 20 / length));
    if (scrambled) formats::UnscrambleScript(std::span<uint8_t>(piece, got));
    splitter.Feed(piece, got);
  }
  splitter.Finish();
  // Records the bytes really read, which are fewer than length when the source ends early.
  program::g_start.scriptTextLength = uint32_t(done);
}

}  // namespace tvx::script
