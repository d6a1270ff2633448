/*
 * Gives each line its command and nesting data in one pass over the line list, and stops the
 * program if the script is malformed. CompileScript hands each line to ClassifyLine, which also
 * depends on state left by earlier lines: the open block, the InCase mode and the current choice.
 * Lines must therefore be classified once and in order. Line errors are collected so that several
 * can be shown; unclosed constructs are checked only after a pass without errors.
 */
#include "script/compiler.h"

#include <string>

#include "base/text_util.h"
#include "program/console.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tvx::script {

namespace {

constexpr size_t kMostWordCharacters = 40;
constexpr int kMostUnrecognized = 20;

CompileState& C() { return g_script.compile; }

// Reads decimal digits, stopping at the first non-digit or once the value
// reaches 256.
int ReadLabelNumber(std::string_view text, size_t& i) {
  int value = 0;
  while (i < text.size() && base::IsDigit(text[i]) && value < 256) value = value * 10 + (text[i++] - '0');
  // No digits and a written zero both give 0. The limit is tested before each step, so the value
  // cannot exceed 255 * 10 + 9 = 2559.
  return value;
}

}  // namespace

void ReportCompileError(int number, uint32_t lineNumber) {
  g_script.reports.push_back({number + 1000, lineNumber, {}});
  program::Print("\n" + program::FormatMessage(213, {std::to_string(number + 1000), std::to_string(lineNumber)}));
}

int ParseChoiceLabel(std::string_view text, std::string_view& rest) {
  // Starts behind the "=", which the caller has already checked.
  size_t i = 1;
  while (i < text.size() && base::IsWhite(text[i])) ++i;
  if (i >= text.size()) return 0;
  int code;
  if (base::IsDigit(text[i])) {
    const int value = ReadLabelNumber(text, i);
    if (value == 0 || value > 255) return 0;
    code = value;
  } else if (text[i] == 'F' || text[i] == 'f') {
    ++i;
    const int value = ReadLabelNumber(text, i);
    if (value < 2 || value > 10) return 0;
    // Wraps a negative number into a byte: F2 gives 2 - 11 = -9, which is 247, and F10 gives -1,
    // which is 255. ESC takes 246, just below, and a plain "=247:" means the same choice as
    // "=F2:".
    code = (value - 11) & 0xFF;
  } else if (base::StartsWithNoCase(text.substr(i), "ESC")) {
    i += 3;
    if (ReadLabelNumber(text, i) != 0) return 0;
    code = 246;
  } else {
    return 0;
  }
  while (i < text.size() && base::IsWhite(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return 0;
  rest = text.substr(i + 1);
  return code;
}

Classified ClassifyLine(ScriptLine& line, std::string_view text) {
  CompileState& c = C();
  const std::string_view whole = text;
  text = base::SkipWhite(text);
  // Tested before the InCase and block rules, so EndScript ends the script even inside an open
  // block.
  if (base::StartsWithNoCase(text, "EndScript")) return {cmd::EndScript, text.substr(9)};

  if (c.inCaseMode) {
    const bool label = !text.empty() && text.front() == '=';
    // Between InCase and its first label there is no choice to attach a line to.
    if (!label && c.choiceCode == 0) return {cmd::NotCompiled, {}};
    // A line without a label inherits the choice of the last label above it.
    line.choiceGate = c.choiceCode;
    if (label) {
      std::string_view rest;
      const int code = ParseChoiceLabel(text, rest);
      if (code == 0) return {cmd::NotCompiled, {}};
      line.choiceGate = c.choiceCode = uint8_t(code);
      text = base::SkipWhite(rest);
      if (text.empty()) return {cmd::BlankLine, {}};
    }
  }

  std::string_view word;
  size_t wordEnd;
  if (!text.empty() && text.front() == '.') {
    word = text.substr(0, 2);
    wordEnd = word.size();
  } else {
    word = base::FirstWord(text);
    wordEnd = word.size();
    // Only the lookup word is cut; wordEnd keeps the full length, so the rest still starts behind
    // the whole word.
    if (word.size() > kMostWordCharacters) word = word.substr(0, kMostWordCharacters);
  }
  // Lets a label name follow "[POINT" without a blank and still find the keyword.
  if (base::StartsWithNoCase(word, "[POINT")) word = word.substr(0, 6);

  const CommandId id = FindKeywordNoCase(word);
  const std::string_view rest = text.substr(wordEnd);
  // A blank class means no block is open. An upper-case class opens a block and the same letter in
  // lower case closes it, so 'B' waits for 'b'.
  if (c.openBlockClass == ' ') {
    if (id == kKeywordCount)
      return {whole.find(":=") != std::string_view::npos ? CommandId(cmd::AssignmentLine) : CommandId(cmd::NotCompiled), rest};
    const char cls = KeywordBlockClass(id);
    if (cls >= 'A' && cls <= 'Z') c.openBlockClass = cls;
    return {id, rest};
  }
  if (id != kKeywordCount && KeywordBlockClass(id) == char(c.openBlockClass + ('a' - 'A'))) {
    c.openBlockClass = ' ';
    return {id, rest};
  }
  // Inside a block even known commands are plain body text, so blocks do not nest.
  return {cmd::BlockBodyLine, rest};
}

void CompileScript() {
  CompileState& c = C();
  ProcessDefineVariables();

  const uint32_t physical = g_script.lines.physicalCount;
  uint32_t nonEmpty = 0;
  int cellsShown = 0;

  for (ScriptLine* line = g_script.lines.head; line; line = line->next) {
    if (!line->HasText()) continue;
    ++nonEmpty;
    if (!c.errorFound && physical) {
      const int cells = int(uint64_t(nonEmpty) * 20 / physical);
      if (cells > cellsShown) {
        cellsShown = cells;
        program::ProgressShow(cells);
      }
    }

    const uint32_t shownLine = line->lineNumber + 1;
    const std::string_view text = line->Text();
    CommandId result;
    if (text.front() == ':') {
      // A label: not classified (it keeps NotCompiled) but taken as a
      // "[POINT" line below.
      CheckLabelName(base::FirstWord(text.substr(1)), shownLine);
      result = cmd::Point;
    } else {
      const Classified found = ClassifyLine(*line, text);
      result = line->commandId = found.id;
      if (result == cmd::Procedure) CheckProcedureName(base::FirstWord(base::SkipWhite(found.rest)), shownLine);
    }

    if (result == cmd::EndModifyAutoexecBat) c.systemFileBlockMask |= 1;
    else if (result == cmd::EndModifyConfigSys) c.systemFileBlockMask |= 2;
    else if (result == cmd::EndModifyStartupCmd) c.systemFileBlockMask |= 4;

    if (result == cmd::NotCompiled) {
      ReportCompileError(25, shownLine);
      // The 21st unrecognized line ends the compilation at once.
      if (++c.unrecognizedCount > kMostUnrecognized) {
        ReportCompileError(208, 0);
        program::FatalStop(13);
      }
      c.errorFound = true;
    }

    // Leaves before lastResult changes, so a block body line just above EndScript still reveals
    // the unclosed block after the loop.
    if (result == cmd::EndScript) break;

    c.lastResult = result;
    if (result != cmd::BlockBodyLine) c.lastNonBodyLine = line->lineNumber;

    if (result == cmd::If) {
      if (c.ifDepth == 255) {
        ReportCompileError(206, shownLine);
        c.errorFound = true;
      } else {
        ++c.ifDepth;
      }
      // If takes its level after the increment and EndIf before the decrement, so an If, its Else
      // and its EndIf share one number. With one If inside another the levels run 1, 2, 2, 1.
      // Skipping a branch at run time relies on this match.
      line->ifLevel = c.ifDepth;
    } else if (result == cmd::EndIf) {
      line->ifLevel = c.ifDepth;
      if (c.ifDepth == 0) {
        ReportCompileError(204, shownLine);
        c.errorFound = true;
      } else {
        --c.ifDepth;
      }
    } else {
      line->ifLevel = c.ifDepth;
    }

    if (result == cmd::Procedure) {
      if (c.procedureDepth == 255) {
        ReportCompileError(207, shownLine);
        c.errorFound = true;
      } else {
        ++c.procedureDepth;
      }
    } else if (result == cmd::EndProcedure) {
      if (c.procedureDepth == 0) {
        ReportCompileError(205, shownLine);
        c.errorFound = true;
      } else {
        --c.procedureDepth;
      }
    } else if (result == cmd::Exit && c.procedureDepth == 0) {
      ReportCompileError(6, shownLine);
      c.errorFound = true;
    }

    if (result == cmd::InCase) {
      // Set after the InCase line itself was classified, so that line needs no label.
      c.inCaseMode = true;
      c.inCaseLine = line->lineNumber;
    } else if (result == cmd::EndInCase) {
      c.inCaseMode = false;
      c.choiceCode = 0;
    }
  }

  if (c.errorFound) {
    program::Print("\n");
    program::FatalStop(13);
  }
  // A last line that is still block body means the closer never came; the last non-body line is
  // then the one that opened the block.
  if (c.lastResult == cmd::BlockBodyLine) {
    ReportCompileError(219, c.lastNonBodyLine + 1);
    program::FatalStop(14);
  }
  if (c.inCaseMode) {
    ReportCompileError(155, c.inCaseLine + 1);
    program::FatalStop(15);
  }
  if (c.ifDepth > 0) {
    ReportCompileError(217, 0);
    program::FatalStop(16);
  }
  if (c.procedureDepth > 0) {
    ReportCompileError(218, 0);
    program::FatalStop(17);
  }
  program::ProgressClear();
  program::Print("\n");
}

}  // namespace tvx::script
