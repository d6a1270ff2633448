/*
 * Carries out the edits a Modify block asks for on the shared line buffer. Each operation expands
 * its argument, checks its form, and then walks the records from sectionStart. InSection sets that
 * start and the active section name, and both stay in force for the operations after it. While a
 * name is active, bracketed lines count as headers and bound the walks of the other operations
 * except Replace. Operations that look for an existing line change the lines they find and add a
 * new one only when there is none.
 */
#include "sysfiles/line_operations.h"

#include <string>

#include "base/text_util.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/script_state.h"

namespace tvx::sysfiles {

namespace {

using base::AsciiUpperText;
using base::EndsWithNoCase;
using base::IsDigit;
using base::IsWhite;
using script::ScriptErrorHere;
using base::SkipWhite;
using base::StartsWithNoCase;

constexpr int kOnHeader = 122;
constexpr int kBadNumber = 117;
constexpr int kNoBrackets = 102;

TextLineBuffer& Buffer() { return g_sysFiles.buffer; }

// One pair of surrounding double quotes removed.
std::string_view Unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// Runs of `c` made one.
std::string FoldRuns(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    if (ch != c || out.empty() || out.back() != c) out += ch;
  return out;
}

// A decimal number at the start of a word, as the C library reads it (0
// without digits), kept within int.
long DecimalValue(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Digits stop being added once the value reaches 100000000, so it never exceeds 999999999 and
  // cannot overflow; the remaining digits are still passed over.
  long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    if (value < 100000000) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// The record reached from sectionStart by advancing n - 1 times, stopping
// early at a header line or at the last record.
LineIter WalkTo(long n) {
  TextLineBuffer& b = Buffer();
  LineIter it = b.sectionStart;
  // The test comes before the step, so the walk never leaves the list: in a section of three lines
  // at the end of the file, 9 gives the third. The result may be a header, which callers have to
  // check for.
  for (long k = 1; k < n; ++k) {
    if (IsHeaderLine(*it) || b.IsLast(it)) break;
    ++it;
  }
  return it;
}

// The first header at or behind sectionStart, else the last record.
LineIter EndOfSection() {
  // Both results suit InsertBefore: a new line goes ahead of a header but behind the last record.
  TextLineBuffer& b = Buffer();
  LineIter it = b.sectionStart;
  while (!IsHeaderLine(*it) && !b.IsLast(it)) ++it;
  return it;
}

// Calls f for every record from sectionStart up to the end of the section
// (a header ends the walk and is not visited).
template <typename F>
void ForEachInSection(F&& f) {
  TextLineBuffer& b = Buffer();
  // The callback may rewrite a record but must not remove it, since the loop still steps on from
  // it. A section whose start is already a header gets no calls.
  for (LineIter it = b.sectionStart; it != b.lines.end(); ++it) {
    if (IsHeaderLine(*it)) break;
    f(*it);
  }
}

// Takes a trailing " At Beginning" or " At End" (any case) off the text;
// script error 200 when it has neither.
bool TakeAtBeginning(std::string& text) {
  if (EndsWithNoCase(text, " At Beginning")) {
    text.resize(text.size() - 13);
    return true;
  }
  if (EndsWithNoCase(text, " At End")) {
    text.resize(text.size() - 7);
    return false;
  }
  ScriptErrorHere(script::kErrMalformedForm);
}

// The position of the number behind the first "=" and its blanks, and the
// position behind its digits.
struct NumberField {
  size_t equals = std::string::npos;
  size_t begin = 0, end = 0;
  long value = 0;
};

// For "FILES = 30" the equals sign is at 6, the number runs from 8 up to 10 and the value is 30.
// The blanks skipped exclude the line feed, so a line without a number gives 0 and an end that
// still lies before its line feed.
NumberField NumberBehindEquals(const std::string& text) {
  NumberField f;
  f.equals = text.find('=');
  if (f.equals == std::string::npos) return f;
  size_t i = f.equals + 1;
  while (i < text.size() && IsWhite(text[i]) && text[i] != '\n') ++i;
  f.begin = i;
  while (i < text.size() && IsDigit(text[i])) {
    if (f.value < 100000000) f.value = f.value * 10 + (text[i] - '0');
    ++i;
  }
  f.end = i;
  return f;
}

// Whether a line, blanks folded and upper-cased, begins with NAME= or NAME =.
bool IsSettingLine(const LineRecord& r, std::string_view name) {
  const std::string folded = AsciiUpperText(base::FoldWhite(r.text));
  const std::string_view f(folded);
  // The equals sign must follow the name directly or after one blank, so a longer name such as
  // BUFFERSHIGH does not count as BUFFERS.
  return f.starts_with(name) && (f.substr(name.size()).starts_with("=") || f.substr(name.size()).starts_with(" ="));
}

}  // namespace

bool IsHeaderLine(const LineRecord& record) {
  // Without an active section a bracketed line is ordinary text, and the walks run through the
  // whole file.
  if (g_sysFiles.sectionName.empty()) return false;
  const std::string_view t = SkipWhite(record.text);
  return !t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos;
}

void AddOrChangeLineWith(std::string_view argument) {
  std::string text = script::ExpandText(argument);

  const size_t q1 = text.find('"');
  const size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
  if (q2 == std::string::npos) ScriptErrorHere(script::kErrMalformedForm);
  const std::string newLine = text.substr(q1 + 1, q2 - q1 - 1) + '\n';

  // This word comes last in the argument and has to go first, because the position words are
  // looked for at the end of what remains. The flag is set anew for each such line.
  g_sysFiles.includeDisabledFlag = EndsWithNoCase(text, " IncludeDisabled");
  if (g_sysFiles.includeDisabledFlag) text.resize(text.size() - 16);
  const bool atBeginning = TakeAtBeginning(text);

  const size_t open = text.find('('), close = text.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) ScriptErrorHere(script::kErrMalformedForm);
  const std::vector<std::string> words = SplitWordList(std::string_view(text).substr(open, close - open + 1));

  TextLineBuffer& b = Buffer();
  bool matched = false;
  // Every matching line of the section is replaced, not just the first. The words are already
  // upper case, so the line is upper-cased for the comparison only.
  ForEachInSection([&](LineRecord& r) {
    if (!LineHoldsWords(AsciiUpperText(SkipWhite(r.text)), words, g_sysFiles.includeDisabledFlag)) return;
    r.text = newLine;
    r.hasText = true;
    matched = true;
  });
  b.textChanged = true;
  if (matched) return;

  if (atBeginning) {
    b.InsertBefore(b.sectionStart, newLine);
    return;
  }
  // Behind the last non-empty line of the section, ahead of the empty lines
  // that close it.
  const LineIter end = EndOfSection();
  // The first record has no predecessor for the backward walk below, so the line is placed
  // directly behind it. The extra record holds empty text and writes nothing.
  if (end == b.lines.begin()) {
    const LineIter added = b.lines.insert(std::next(end), LineRecord{newLine, true});
    b.lines.insert(std::next(added), LineRecord{std::string(), true});
    return;
  }
  // For the records [x], a, an empty line and [y], with a as the section start, end is [y]. The
  // walk goes back over the empty line to a, and the new line lands between the two. In a section
  // of empty lines only, its own header stops the walk.
  LineIter t = std::prev(end);
  while (t != b.lines.begin() && t->hasText && !t->text.empty() && t->text.front() == '\n') --t;
  b.InsertBefore(std::next(t), newLine);
}

void AddPathComponent(std::string_view argument) {
  const std::string text = script::ExpandText(argument);
  const std::string upper = AsciiUpperText(text);
  // The first " AT" has to begin the position words, so a directory that contains a blank followed
  // by AT is refused as malformed.
  const size_t at = upper.find(" AT");
  if (at == std::string::npos) ScriptErrorHere(script::kErrMalformedForm);
  const std::string_view rest = std::string_view(text).substr(at);
  bool atBeginning;
  if (base::EqualsNoCase(rest, " At Beginning")) atBeginning = true;
  else if (base::EqualsNoCase(rest, " At End")) atBeginning = false;
  else ScriptErrorHere(script::kErrMalformedForm);

  std::string dir = FoldRuns(FoldRuns(std::string_view(text).substr(0, at), '\\'), ';');
  size_t lead = 0;
  while (lead < dir.size() && (dir[lead] == ';' || IsWhite(dir[lead]))) ++lead;
  dir.erase(0, lead);

  // Bit 1 of the mask is set while a CONFIG.SYS block runs; only there does "SET PATH =" count as
  // a PATH line.
  const bool configSys = (script::g_script.compile.systemFileBlockMask & 2) != 0;
  TextLineBuffer& b = Buffer();
  bool found = false;
  ForEachInSection([&](LineRecord& r) {
    if (!r.hasText || !IsPathLine(r.text, configSys)) return;
    // Set before the test for the directory, so a PATH line that already holds it also prevents a
    // second one from being added.
    found = true;
    if (r.text.find(dir) != std::string::npos) return;
    std::string line = r.text;
    if (atBeginning) {
      // The directory goes behind the equals sign and one blank: "PATH = C:\DOS" becomes "PATH =
      // C:\UTIL;C:\DOS". Without an equals sign it goes behind the first word and its blanks, but
      // ahead of the line feed.
      size_t p = line.find('=');
      if (p != std::string::npos) {
        ++p;
        if (p < line.size() && line[p] == ' ') ++p;
      } else {
        p = 0;
        while (p < line.size() && IsWhite(line[p])) ++p;
        while (p < line.size() && !IsWhite(line[p])) ++p;
        while (p < line.size() && IsWhite(line[p]) && line[p] != '\n') ++p;
      }
      line.insert(p, dir + ';');
    } else {
      if (!line.empty() && line.back() == '\n') line.pop_back();
      line = line + ';' + dir + '\n';
    }
    // A path that already ended in a semicolon has two in a row after the joining; this makes them
    // one.
    r.text = FoldRuns(line, ';');
    b.textChanged = true;
  });
  if (!found) b.InsertBefore(EndOfSection(), "PATH = " + dir + '\n');
}

void InsertAtLine(std::string_view argument) {
  const std::string expanded = script::ExpandText(argument);
  const std::string_view text = SkipWhite(expanded);
  TextLineBuffer& b = Buffer();
  LineIter position;
  std::string_view newLine;
  if (StartsWithNoCase(text, "at end")) {
    // The end of the section is where "at end" inserts, a header that
    // closes the section included: the new line goes ahead of it.
    position = EndOfSection();
    newLine = text.substr(6);
  } else {
    if (StartsWithNoCase(text, "at beginning")) {
      position = WalkTo(1);
      newLine = text.substr(12);
    } else {
      if (text.empty()) ScriptErrorHere(script::kErrMalformedForm);
      const std::string_view word = base::FirstWord(text);
      long n = DecimalValue(word);
      if (n == 0) n = 1;
      position = WalkTo(n);
      newLine = text.substr(word.size());
    }
    if (IsHeaderLine(*position)) ScriptErrorHere(kOnHeader);
  }
  // The new line takes the place of the one at that position and pushes it down, except at the
  // last record, where it goes behind.
  b.InsertBefore(position, std::string(Unquoted(SkipWhite(newLine))) + '\n');
  b.textChanged = true;
}

void DeleteLine(std::string_view argument) {
  const std::string expanded = script::ExpandText(argument);
  const std::string_view text = SkipWhite(expanded);
  if (text.empty()) ScriptErrorHere(script::kErrMalformedForm);
  const long n = DecimalValue(base::FirstWord(text));
  if (n <= 0) return;
  // A number past the end of the section at the end of the file removes its last line.
  const LineIter position = WalkTo(n);
  if (IsHeaderLine(*position)) ScriptErrorHere(kOnHeader);
  Buffer().Remove(position);
  Buffer().textChanged = true;
}

void SetBuffersToAtLeast(std::string_view argument) {
  const std::string expanded = script::ExpandText(argument);
  const std::string_view text = SkipWhite(expanded);
  if (text.empty() || !IsDigit(text[0]) || (text.size() > 1 && !IsDigit(text[1]))) ScriptErrorHere(kBadNumber);
  long least = text[0] - '0';
  if (text.size() > 1) least = least * 10 + (text[1] - '0');
  // A third digit means the number is above the two-digit range, so 120 becomes 99; with the next
  // line the minimum lies between 1 and 99.
  if (text.size() > 2 && IsDigit(text[2])) least = 99;
  if (least < 1) least = 1;

  TextLineBuffer& b = Buffer();
  bool found = false;
  ForEachInSection([&](LineRecord& r) {
    if (!r.hasText || !IsSettingLine(r, "BUFFERS")) return;
    found = true;
    const NumberField f = NumberBehindEquals(r.text);
    if (f.equals == std::string::npos || f.value >= least) return;
    // What follows the old number is kept, line feed included: with a minimum of 30,
    // "BUFFERS=10,8" becomes "BUFFERS= 30,8".
    std::string line = r.text.substr(0, f.equals + 1) + ' ' + std::to_string(least) + r.text.substr(f.end);
    if (line.back() != '\n') line += '\n';
    r.text = std::move(line);
    b.textChanged = true;
  });
  if (!found) {
    b.InsertBefore(EndOfSection(), "BUFFERS = " + std::to_string(least) + '\n');
    b.textChanged = true;
  }
}

void SetFilesToAtLeast(std::string_view argument) {
  const std::string expanded = script::ExpandText(argument);
  const std::string_view text = SkipWhite(expanded);
  if (text.empty() || !IsDigit(text[0])) ScriptErrorHere(kBadNumber);
  long least = 0;
  size_t i = 0;
  for (; i < 3 && i < text.size(); ++i) {
    if (!IsDigit(text[i])) ScriptErrorHere(kBadNumber);
    least = least * 10 + (text[i] - '0');
  }
  // A fourth digit stands for more than the limit: 1000 was read as 100 so far and becomes 255.
  if (i < text.size() && IsDigit(text[i])) least = 255;
  if (least < 8) least = 8;
  if (least > 255) least = 255;

  TextLineBuffer& b = Buffer();
  bool found = false;
  ForEachInSection([&](LineRecord& r) {
    if (!r.hasText || !IsSettingLine(r, "FILES")) return;
    found = true;
    const NumberField f = NumberBehindEquals(r.text);
    if (f.equals == std::string::npos || f.value >= least) return;
    // Unlike for BUFFERS, nothing behind the old number is kept.
    r.text = r.text.substr(0, f.equals + 1) + ' ' + std::to_string(least) + '\n';
    b.textChanged = true;
  });
  if (!found) {
    b.InsertBefore(EndOfSection(), "FILES = " + std::to_string(least) + '\n');
    b.textChanged = true;
  }
}

void InSection(std::string_view argument) {
  const std::string text = script::ExpandText(argument);
  const size_t open = text.find('[');
  const size_t close = open == std::string::npos ? open : text.find(']', open);
  if (close == std::string::npos) ScriptErrorHere(kNoBrackets);

  TextLineBuffer& b = Buffer();
  // Empty brackets end the section: later operations see the whole file again.
  if (close == open + 1) {
    g_sysFiles.sectionName.clear();
    b.sectionStart = b.lines.begin();
    return;
  }
  g_sysFiles.sectionName = text.substr(open, close - open + 1);
  for (LineIter it = b.lines.begin(); it != b.lines.end(); ++it) {
    if (!StartsWithNoCase(SkipWhite(it->text), g_sysFiles.sectionName)) continue;
    // A header on the last line has no record behind it, so an empty line is added for
    // sectionStart to stand on.
    b.sectionStart = b.IsLast(it) ? b.Append("\n") : std::next(it);
    return;
  }
  // The section was not found, but its name stays active, so later walks cover the lines ahead of
  // the first header.
  b.sectionStart = b.lines.begin();
}

void Replace(std::string_view argument) {
  // WITH is looked for before the expansion, so one that comes out of a variable's value does not
  // split the argument. Only the old text is taken from this upper-cased copy; the new text keeps
  // its case.
  const std::string upperArgument = AsciiUpperText(argument);
  const size_t with = upperArgument.find("WITH");
  if (with == std::string::npos) ScriptErrorHere(script::kErrMalformedForm);

  size_t first = 0;
  while (first < with && IsWhite(argument[first])) ++first;
  size_t last = with;
  while (last > first && IsWhite(argument[last - 1])) --last;
  // The expansion may bring lower case into the old text; the lines are
  // searched upper-cased, so it is upper-cased again.
  const std::string oldText =
      AsciiUpperText(script::ExpandText(Unquoted(std::string_view(upperArgument).substr(first, last - first))));
  const std::string newText = script::ExpandText(Unquoted(SkipWhite(argument.substr(with + 4))));
  if (oldText.empty()) return;   // an empty old text would insert into every line

  TextLineBuffer& b = Buffer();
  for (LineIter it = b.sectionStart; it != b.lines.end(); ++it) {
    // Upper-casing ASCII letters keeps the length, so the position also fits the original line.
    // Only the first occurrence in each line is replaced.
    const size_t p = AsciiUpperText(it->text).find(oldText);
    if (p != std::string::npos) it->text.replace(p, oldText.size(), newText);
  }
}

}  // namespace tvx::sysfiles
