#include "ui/browse_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "platform/dos.h"
#include "program/messages.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "ui/attributes.h"
#include "ui/option_words.h"
#include "ui/scroll_view.h"
#include "ui/windows.h"

namespace tvx::ui {

namespace {

using script::ScriptErrorHere;

constexpr int kMsgTooManyLines = 34;
constexpr int kMsgReadingFile = 171;
constexpr uint32_t kLargestFile = 65512;
constexpr size_t kMostLines = 2000;
constexpr size_t kHeaderCharacters = 80;
constexpr const char* kDefaultHeader = ".L \x18 \x19 PgUp PgDn Home End Esc";

// The whole file, or nullopt when it cannot be opened, holds 65513 bytes
// or more, or does not read in full.
std::optional<std::string> ReadWholeFile(const std::string& name) {
  int handle = -1;
  if (dos::Open(name, dos::Access::Read, handle) != dos::kOk) return std::nullopt;
  std::optional<std::string> text;
  uint32_t size = 0;
  if (dos::FileSize(handle, size) == dos::kOk && size <= kLargestFile) {
    std::string data(size, '\0');
    uint32_t got = 0;
    // An empty file counts as unreadable because of got > 0, and a short read is refused rather
    // than shown in part.
    if (dos::Read(handle, data.data(), size, got) == dos::kOk && got == size && got > 0) text = std::move(data);
  }
  // Reached on every path once the file is open, so the handle is not leaked when the size or the
  // read fails.
  dos::Close(handle);
  return text;
}

// Every carriage return ends a line (a line feed right behind it is passed
// over); text behind the last one is not shown. Lines wider than `wrap`
// are cut as PopUp cuts. At most 2000 lines; `more` tells of the rest.
LineList SplitLines(std::string_view text, int wrap, bool& more) {
  LineList lines;
  more = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    const std::string_view line = text.substr(start, i - start);
    // In "one\r\ntwo\r" the first return stands at 3, so start becomes 4 and then 5 past the line
    // feed, and the next line is "two".
    start = i + 1;
    if (start < text.size() && text[start] == '\n') ++start;
    for (std::string& piece : WrapLikePopUp(line, wrap)) {
      // Tested before the push, so exactly 2000 pieces leave `more` false and the 2001st sets it.
      if (lines.size() >= kMostLines) {
        more = true;
        return lines;
      }
      lines.push_back(std::move(piece));
    }
  }
  return lines;
}

// What a BrowseFile line asks for, read in the order the options stand.
struct BrowseRequest {
  std::string_view name;
  std::string attrName = "none";
  int row = -1, column = -1;
  std::optional<MaxXY> maxXY;   // the last "MaxXY(" given
  std::string header;
};

// The options behind the file name: script errors 116 (an unknown word or
// a malformed "MaxXY("), 220 (a header without its quotes) and 13 (a
// malformed position).
BrowseRequest BrowseArguments() {
  BrowseRequest r;
  r.name = BrowseFileArgument();
  script::OptionScanner options(script::Argument(1).substr(r.name.size()));
  while (options.Next()) {
    if (options.TakeWindowPlace(r.attrName, r.column, r.row)) continue;
    if (base::StartsWithNoCase(options.Rest(), "MaxXY(")) {
      r.maxXY = options.TakeMaxXY();
      if (!r.maxXY) ScriptErrorHere(script::kErrInvalidValue);
    } else if (options.TakeWord("UseHeader")) {
      options.Next();
      if (options.TakeWord("BlankString")) r.header.clear();
      else r.header = script::ExpandText(options.TakeQuotedText()).substr(0, kHeaderCharacters);
    } else {
      ScriptErrorHere(script::kErrInvalidValue);
    }
  }
  return r;
}

void CheckBrowseFile() { BrowseArguments(); }

void BrowseFile() {
  const BrowseRequest request = BrowseArguments();
  const int wrap = request.maxXY ? ApplyMaxXY(*request.maxXY) : BorderedWrapWidth(79);
  const std::string& header = request.header;
  const std::string& attrName = request.attrName;
  const int row = request.row, column = request.column;

  const std::string file = script::ExpandText(request.name);
  const std::string problem = program::FormatMessage(kMsgReadingFile, {file});
  const std::optional<std::string> text = ReadWholeFile(file);
  if (!text) {
    script::ScriptProblemHere(problem);
    return;
  }
  bool more = false;
  const LineList lines = SplitLines(*text, wrap, more);
  if (more) script::ScriptProblemHere(program::FormatMessage(kMsgTooManyLines));

  g_windows.headerText = header.empty() ? std::string(kDefaultHeader) : header;
  ScrollView(row, column, attrName, lines, wrap);
  g_windows.headerText.clear();
}

}  // namespace

std::string_view BrowseFileArgument() {
  return base::FirstWord(script::RequiredArgument(1, script::kErrUnusableArgument));
}

void RegisterBrowseCommands() {
  script::SetHandler(script::cmd::BrowseFile, BrowseFile);
  script::SetArgumentCheck(script::cmd::BrowseFile, CheckBrowseFile);
}

}  // namespace tvx::ui
