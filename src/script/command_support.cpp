/*
 * Turns the argument and option checks of the command handlers into script errors on the current
 * line. OptionScanner holds one view of the option text: a handler calls Next to pass white space,
 * then tries Take calls, which shorten the view from the front when they match. The view owns
 * nothing, so the scanned text must outlive the scanner. The last functions report a problem and
 * then end the run.
 */
#include "script/command_support.h"

#include <algorithm>

#include "base/exit.h"
#include "base/text_util.h"
#include "program/start_state.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "ui/attributes.h"

namespace tvx::script {

std::string_view RequiredArgument(int k, int error) {
  if (!HasArgument(k)) ScriptErrorHere(error);
  return Argument(k);
}

std::string RequiredExpanded(int k, int error) { return ExpandText(RequiredArgument(k, error)); }

size_t OneOfWords(std::string_view text, std::initializer_list<std::string_view> words, int error) {
  size_t index = 0;
  for (std::string_view word : words) {
    if (base::EqualsNoCase(text, word)) return index;
    ++index;
  }
  ScriptErrorHere(error);
}

// "on" must stay first in the list: its index 0 is what makes the result true.
bool OnOffWord(std::string_view text, int error) { return OneOfWords(text, {"on", "off"}, error) == 0; }

bool OnOffArgument(int missing, int other) { return OnOffWord(RequiredArgument(1, missing), other); }

// ---- OptionScanner ---------------------------------------------------------------

bool OptionScanner::Next() {
  rest_ = base::SkipWhite(rest_);
  return !rest_.empty();
}

bool OptionScanner::TakeAttribute(std::string& name) {
  const size_t n = ui::RecogniseAttribute(rest_);
  if (n == 0) return false;
  name = std::string(rest_.substr(0, n));
  rest_.remove_prefix(n);
  return true;
}

bool OptionScanner::TakePosition(Position& position) {
  if (!base::StartsWithNoCase(rest_, "@xy(")) return false;
  position = PositionArgument(rest_);
  // The length is capped because removing more than the view holds is undefined behaviour.
  rest_.remove_prefix(std::min(position.length, rest_.size()));
  return true;
}

bool OptionScanner::TakePosition(int& column, int& row) {
  Position p;
  if (!TakePosition(p)) return false;
  column = p.column;
  row = p.row;
  return true;
}

bool OptionScanner::TakeWindowPlace(std::string& name, int& column, int& row) {
  return TakeAttribute(name) || TakePosition(column, row);
}

bool OptionScanner::TakeWord(std::string_view word, bool blankAfter) {
  // With blankAfter, a word that ends the text is refused and stays unconsumed, so a caller can
  // count on something following it.
  if (!ui::IsOptionWord(rest_, word) || (blankAfter && rest_.size() == word.size())) return false;
  rest_.remove_prefix(word.size());
  return true;
}

std::string OptionScanner::TakeQuotedText() {
  std::optional<std::string> text = ui::QuotedText(rest_);
  if (!text) ScriptErrorHere(kErrUnquotedHeader);
  return std::move(*text);
}

std::optional<ui::MaxXY> OptionScanner::TakeMaxXY() { return ui::ParseMaxXY(rest_); }

std::string_view OptionScanner::TakeAnyWord() {
  const std::string_view word = base::FirstWord(rest_);
  rest_.remove_prefix(word.size());
  return word;
}

// ---- Problems -----------------------------------------------------------------------

void ScriptProblemHere(std::string_view text) { ScriptProblem(text, int(CurrentLineNumber) + 1); }

void ProblemThenStop(std::string_view text) {
  ScriptProblemHere(text);
  // Reached only when the user chose to go on; the exit code is read after the answer, and the
  // throw unwinds the running handler.
  throw base::ExitProgram{program::g_start.scriptExitCode};
}

void ProblemThenNormalEnd(std::string_view text) {
  ScriptProblemHere(text);
  NormalEnd(false);
}

}  // namespace tvx::script
