/*
 * Holds a text file as a list of lines and keeps the point where searches begin on a real record
 * while lines come and go. Text is split into records on the way in and joined again for writing.
 * The buffer's insert, append and remove adjust sectionStart together with the list. The helpers
 * at the end work on plain text and leave the buffer alone: they split word lists, match lines
 * against them and recognise PATH lines.
 */
#include "sysfiles/line_buffer.h"

#include "base/text_util.h"
#include "platform/dos.h"

namespace tvx::sysfiles {

SysFileState g_sysFiles;

void ResetSysFileState() { g_sysFiles = SysFileState{}; }

void SplitIntoRecords(std::string_view text, LineList& out) {
  out.clear();
  if (text.empty()) {
    // An existing empty file counts as having text, unlike one that could not be opened; both
    // write nothing.
    out.push_back(LineRecord{std::string(), true});
    return;
  }
  size_t i = 0;
  while (i < text.size()) {
    const size_t lf = text.find('\n', i);
    const size_t take = lf == std::string_view::npos ? text.size() - i : lf + 1 - i;
    std::string line(text.substr(i, take));
    if (line.back() != '\n') line += '\n';
    out.push_back(LineRecord{std::move(line), true});
    i += take;
  }
}

bool ReadTextLines(std::string_view dosPath, LineList& out) {
  std::string text;
  if (dos::ReadTextFile(dosPath, text) != dos::kOk) {
    out.clear();
    out.push_back(LineRecord{std::string(), false});
    return false;
  }
  SplitIntoRecords(text, out);
  return true;
}

std::string JoinRecords(const LineList& lines) {
  size_t total = 0;
  for (const LineRecord& r : lines) total += r.text.size();
  std::string text;
  text.reserve(total);
  for (const LineRecord& r : lines)
    if (r.hasText) text += r.text;
  return text;
}

// ---- TextLineBuffer --------------------------------------------------------

void TextLineBuffer::Reset(LineList&& newLines) {
  lines = std::move(newLines);
  if (lines.empty()) lines.push_back(LineRecord{std::string(), false});
  sectionStart = lines.begin();
  textChanged = false;
}

void TextLineBuffer::Release() {
  lines.clear();
  sectionStart = lines.end();
}

LineIter TextLineBuffer::InsertBefore(LineIter at, std::string text) {
  // Walks that meet no header stop on the last record, so a position at the end of the file
  // arrives here as that record and has to mean behind it.
  if (at == lines.end() || IsLast(at)) return Append(std::move(text));
  const LineIter added = lines.insert(at, LineRecord{std::move(text), true});
  if (at == sectionStart) sectionStart = added;
  return added;
}

LineIter TextLineBuffer::Append(std::string text) {
  lines.push_back(LineRecord{std::move(text), true});
  const LineIter added = std::prev(lines.end());
  if (sectionStart == lines.end()) sectionStart = added;
  return added;
}

void TextLineBuffer::Remove(LineIter at) {
  if (at == lines.end()) return;
  if (IsLast(at) && (at == sectionStart || lines.size() == 1)) {
    // The searches need a record to start from: the line goes, its record
    // stays without text and writes nothing.
    at->text.clear();
    at->hasText = false;
    return;
  }
  // Done before the erase, which invalidates the iterator. The case above has made sure that a
  // next record exists.
  if (at == sectionStart) sectionStart = std::next(at);
  lines.erase(at);
}

// ---- Text helpers ------------------------------------------------------------

std::vector<std::string> SplitWordList(std::string_view text) {
  constexpr size_t kMostWords = 100;
  std::vector<std::string> words;
  size_t i = 0;
  auto isDelimiter = [](char c) { return c == '(' || c == ',' || c == ')'; };
  while (i < text.size() && words.size() < kMostWords) {
    while (i < text.size() && isDelimiter(text[i])) ++i;
    if (i >= text.size()) break;
    size_t end = i;
    while (end < text.size() && !isDelimiter(text[end])) ++end;
    std::string word(text.substr(i, end - i));
    for (char& c : word) c = base::AsciiUpper(c);
    // Quotes come off only when they are the word's first and last characters. The text ("files",
    // himem) gives FILES and HIMEM, the second with its leading blank.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
    words.push_back(std::move(word));
    i = end;
  }
  return words;
}

bool LineHoldsWords(std::string_view upper, const std::vector<std::string>& words, bool includeDisabled) {
  // An empty list has no first word to compare, and with includeDisabled it would match every
  // line.
  if (words.empty()) return false;
  if (!includeDisabled && upper.substr(0, words.front().size()) != words.front()) return false;
  for (const std::string& w : words)
    if (upper.find(w) == std::string_view::npos) return false;
  return true;
}

bool IsPathLine(std::string_view text, bool allowSetPathBlank) {
  std::string line = base::AsciiUpperText(base::FoldWhite(text));
  if (!line.empty() && line.front() == '@') line = base::FoldWhite(std::string_view(line).substr(1));
  const std::string_view l(line);
  if (l.starts_with("PATH ") || l.starts_with("PATH=")) return true;   // "PATH =" begins with "PATH "
  // Nine is the length of "SET PATH=", so the search starts in the value: SET PATH=A=B is no PATH
  // line.
  if (l.starts_with("SET PATH=")) return l.find('=', 9) == std::string_view::npos;
  return allowSetPathBlank && l.starts_with("SET PATH =");
}

}  // namespace tvx::sysfiles
