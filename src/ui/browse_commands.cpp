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
    if (dos::Read(handle, data.data(), size, got) == dos::kOk && got == size && got > 0) text = std::move(data);
  }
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
    start = i + 1;
    if (start < text.size() && text[start] == '\n') ++start;
    for (std::string& piece : WrapLikePopUp(line, wrap)) {
      if (lines.size() >= kMostLines) {
        more = true;
        return lines;
      }
      lines.push_back(std::move(piece));
    }
  }
  return lines;
}

void BrowseFile() {
  const std::string_view name = base::FirstWord(script::RequiredArgument(1, script::kErrUnusableArgument));

  std::string attrName = "none";
  int row = -1, column = -1;
  int wrap = BorderedWrapWidth(79);
  std::string header;
  script::OptionScanner options(script::Argument(1).substr(name.size()));
  while (options.Next()) {
    if (options.TakeWindowPlace(attrName, column, row)) continue;
    if (base::StartsWithNoCase(options.Rest(), "MaxXY(")) {
      const std::optional<MaxXY> m = options.TakeMaxXY();
      if (!m) ScriptErrorHere(script::kErrInvalidValue);
      wrap = ApplyMaxXY(*m);
    } else if (options.TakeWord("UseHeader")) {
      options.Next();
      if (options.TakeWord("BlankString")) header.clear();
      else header = script::ExpandText(options.TakeQuotedText()).substr(0, kHeaderCharacters);
    } else {
      ScriptErrorHere(script::kErrInvalidValue);
    }
  }

  const std::string file = script::ExpandText(name);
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

void RegisterBrowseCommands() { script::SetHandler(script::cmd::BrowseFile, BrowseFile); }

}  // namespace tvx::ui
