#include "sysfiles/text_inquiries.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text_util.h"
#include "platform/dos.h"
#include "program/messages.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/static_check.h"
#include "sysfiles/line_buffer.h"

namespace tvx::sysfiles {

ExaminedFile g_examined;

namespace {

using base::IsDigit;
using base::IsWhite;
using script::ScriptErrorHere;
using base::StartsWithNoCase;

constexpr int kMsgReadingFile = 171;
constexpr int kErrLineTooLong = 123;
constexpr int kErrNotExamining = 133;

// One read of a line takes 500 bytes.
constexpr uint32_t kLineRead = 500;
// The reader fetches the file in larger pieces than one line read; what it
// delivers is the same as reading 500 bytes at every read position.
constexpr uint32_t kChunk = 16384;

// Reads the examined file's lines from the first one.
class LineReader {
 public:
  explicit LineReader(int handle) : handle_(handle), buffer_(kChunk, '\0') {}

  // The next line, without its carriage return; false at the end of the
  // file.
  bool Next(std::string_view& line) {
    Fill();
    const uint64_t bufferEnd = start_ + length_;
    const size_t got = position_ >= bufferEnd ? 0 : size_t(std::min<uint64_t>(kLineRead, bufferEnd - position_));
    if (got == 0) return false;
    // The carriage return may be the 500th byte: a line holds at most 499
    // characters, and only a longer one is an error.
    const char* at = buffer_.data() + (position_ - start_);
    const void* cr = std::memchr(at, '\r', got);
    size_t length;
    if (cr) length = size_t(static_cast<const char*>(cr) - at);
    else if (got == kLineRead) ScriptErrorHere(kErrLineTooLong);
    else length = got;
    line = std::string_view(at, length);
    position_ += length + 2;
    return true;
  }

 private:
  // Makes the buffer hold the 500 bytes at the read position, or all of
  // the file from it.
  void Fill() {
    if (position_ >= start_ && (position_ + kLineRead <= start_ + length_ || (atEnd_ && position_ >= start_)))
      return;
    start_ = position_;
    length_ = 0;
    atEnd_ = true;
    uint32_t at = 0;
    if (dos::Seek(handle_, int64_t(position_), dos::Whence::Begin, at) != dos::kOk) return;
    while (length_ < kChunk) {
      uint32_t got = 0;
      if (dos::Read(handle_, buffer_.data() + length_, kChunk - uint32_t(length_), got) != dos::kOk || got == 0)
        return;
      length_ += got;
    }
    atEnd_ = false;
  }

  int handle_;
  std::string buffer_;
  uint64_t position_ = 0;   // where the next line is read
  uint64_t start_ = 0;      // file offset of buffer_[0]
  size_t length_ = 0;       // bytes held
  bool atEnd_ = false;      // the buffer reaches the end of the file
};

// Calls visit(line, number) for every line from the first (number 1 on)
// until it returns false.
template <typename Visit>
void ForEachLine(Visit visit) {
  LineReader reader(g_examined.handle);
  std::string_view line;
  for (uint32_t number = 1; reader.Next(line); ++number)
    if (!visit(line, number)) return;
}

// Line n (from 1), read afresh; empty when the file has fewer lines.
std::string NthLine(uint32_t n) {
  std::string value;
  ForEachLine([&](std::string_view line, uint32_t number) {
    if (number < n) return true;
    value.assign(line);
    return false;
  });
  return value;
}

std::string FoldedUpper(std::string_view line) { return base::AsciiUpperText(base::FoldWhite(line)); }

// Before the run no file is examined yet: a search form needs the run.
void RequireExamining() {
  script::NeedsTheRun();
  if (!g_examined.examining) ScriptErrorHere(kErrNotExamining);
}

// True when the text begins with `word` (any case) and a blank; `rest` is
// the text behind that blank.
bool FormFollowedByBlank(std::string_view text, std::string_view word, std::string_view& rest) {
  if (!StartsWithNoCase(text, word) || text.size() <= word.size() || !IsWhite(text[word.size()])) return false;
  rest = text.substr(word.size() + 1);
  return true;
}

// The number of the last line holding the words of "(words)
// [IncludeDisabled]" (0 when none); `found` receives that line as read.
uint32_t LastLineWithWords(std::string_view text, std::string* found) {
  const std::string list = ParseBlockOptions(base::SkipWhite(text));
  const std::vector<std::string> words = SplitWordList(list);
  if (words.empty()) ScriptErrorHere(script::kErrMalformedForm);
  const bool includeDisabled = g_sysFiles.includeDisabledFlag;
  uint32_t last = 0;
  ForEachLine([&](std::string_view line, uint32_t number) {
    if (LineHoldsWords(FoldedUpper(line), words, includeDisabled)) {
      last = number;
      if (found) found->assign(line);
    }
    return true;
  });
  return last;
}

// The setting name of "SettingFor name": eleven characters in, upper case;
// empty or holding "=" is malformed.
std::string SettingName(std::string_view text) {
  const std::string name = base::AsciiUpperText(text.substr(std::min<size_t>(11, text.size())));
  if (name.empty() || name.find('=') != std::string::npos) ScriptErrorHere(script::kErrMalformedForm);
  return name;
}

// Whether a line names the setting: the name, and an "=" behind it, in the
// folded, upper-cased line; REM lines are skipped when asked.
bool NamesSetting(std::string_view line, const std::string& name, bool skipRem) {
  const std::string folded = FoldedUpper(line);
  if (skipRem && folded.starts_with("REM")) return false;
  const size_t at = folded.find(name);
  return at != std::string::npos && folded.find('=', at + name.size()) != std::string::npos;
}

// The line as read behind its first "=", the spaces right behind it passed.
std::string_view BehindEquals(std::string_view line) {
  size_t at = line.find('=');
  if (at == std::string_view::npos) return {};
  ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  return line.substr(at);
}

std::string SettingText(std::string_view text) {
  const std::string name = SettingName(text);
  std::string value;
  ForEachLine([&](std::string_view line, uint32_t) {
    if (NamesSetting(line, name, true)) value.assign(BehindEquals(line));
    return true;
  });
  return value;
}

int32_t SettingNumber(std::string_view text) {
  const std::string name = SettingName(text);
  int32_t value = 0;
  ForEachLine([&](std::string_view line, uint32_t) {
    if (!NamesSetting(line, name, false)) return true;
    const std::string_view digits = BehindEquals(line);
    if (digits.empty() || !IsDigit(digits.front())) return true;
    int64_t n = 0;
    for (char c : digits) {
      if (!IsDigit(c) || n * 10 + (c - '0') > INT32_MAX) break;
      n = n * 10 + (c - '0');
    }
    value = int32_t(n);
    return true;
  });
  return value;
}

// "Line n" among the search forms: n from the digits behind "Line ".
std::string LineForm(std::string_view rest) {
  rest = base::SkipWhite(rest);
  if (rest.empty() || !IsDigit(rest.front())) ScriptErrorHere(script::kErrMalformedForm);
  uint64_t n = 0;
  for (size_t i = 0; i < rest.size() && IsDigit(rest[i]); ++i) n = std::min<uint64_t>(n * 10 + (rest[i] - '0'), UINT32_MAX);
  if (n == 0) ScriptErrorHere(script::kErrMalformedForm);
  return NthLine(uint32_t(n));
}

void CloseExamined() {
  if (g_examined.handle >= 0) dos::Close(g_examined.handle);
  g_examined.handle = -1;
  g_examined.examining = false;
  g_examined.textLineCount = 0;
}

}  // namespace

bool Examining() { return g_examined.examining; }

std::string ExaminedFileName() {
  return script::FoldBackslashes(script::RequiredExpanded(1, script::kErrUnusableArgument));
}

void ExamineTextFile() {
  ForgetTextFile();
  const std::string name = ExaminedFileName();
  int handle = -1;
  if (dos::Open(name, dos::Access::Read, handle) != dos::kOk) {
    script::ScriptProblemHere(program::FormatMessage(kMsgReadingFile, {name}));
    return;
  }
  g_examined.handle = handle;
  g_examined.examining = true;
  uint32_t count = 0;
  ForEachLine([&](std::string_view, uint32_t number) {
    count = number;
    return true;
  });
  g_examined.textLineCount = count;
}

void ForgetTextFile() {
  if (g_examined.examining) CloseExamined();
}

std::string ExaminedLine(uint32_t n) {
  if (!g_examined.examining || n == 0 || n > g_examined.textLineCount) return {};
  return NthLine(n);
}

uint32_t TextLineCount() { return g_examined.examining ? g_examined.textLineCount : 0; }

uint32_t PathLineNumber() {
  uint32_t last = 0;
  if (g_examined.examining) {
    ForEachLine([&](std::string_view line, uint32_t number) {
      if (IsPathLine(line, false)) last = number;
      return true;
    });
  }
  g_examined.pathLineNumber = last;
  return last;
}

bool TextSearch(std::string_view text, std::string& value) {
  std::string_view rest;
  if (FormFollowedByBlank(text, "LineWith", rest)) {
    RequireExamining();
    value.clear();
    LastLineWithWords(rest, &value);
    return true;
  }
  if (StartsWithNoCase(text, "Line")) {
    if (!FormFollowedByBlank(text, "Line", rest)) ScriptErrorHere(script::kErrMalformedForm);
    RequireExamining();
    value = LineForm(rest);
    return true;
  }
  if (FormFollowedByBlank(text, "SettingFor", rest)) {
    RequireExamining();
    value = SettingText(text);
    return true;
  }
  return false;
}

bool NumberSearch(std::string_view text, int32_t& value) {
  std::string_view rest;
  if (FormFollowedByBlank(text, "LineNumberWith", rest)) {
    RequireExamining();
    value = int32_t(LastLineWithWords(rest, nullptr));
    return true;
  }
  if (FormFollowedByBlank(text, "SettingFor", rest)) {
    RequireExamining();
    value = SettingNumber(text);
    return true;
  }
  return false;
}

void ResetExaminedFile() {
  CloseExamined();
  g_examined = ExaminedFile{};
}

void RegisterTextInquiryCommands() {
  script::SetHandler(script::cmd::ExamineTextFile, &ExamineTextFile);
  script::SetHandler(script::cmd::ForgetTextFile, &ForgetTextFile);
  script::SetArgumentCheck(script::cmd::ExamineTextFile, [] { ExaminedFileName(); });
}

}  // namespace tvx::sysfiles
