// What the command handlers of every family share (beside the error numbers
// of script/errors.h): the checks of a required argument and of a word
// from a fixed list (on/off), the scanner of the window option words, and the
// report of an outside problem on the line being executed.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "script/errors.h"
#include "script/expand.h"
#include "ui/option_words.h"

namespace tvx::script {

// ---- Arguments ------------------------------------------------------------------

// Argument k of the current line; script error `error` when it is absent.
std::string_view RequiredArgument(int k = 1, int error = kErrMissingArgument);
// The same, expanded.
std::string RequiredExpanded(int k = 1, int error = kErrMissingArgument);

// The index of the word (any case) that the whole text is; script error
// `error` for any other text.
size_t OneOfWords(std::string_view text, std::initializer_list<std::string_view> words, int error);

// "on" or "off" (any case) as the whole text; script error `error` otherwise.
bool OnOffWord(std::string_view text, int error = kErrInvalidValue);

// A switch command: the whole of argument 1, not expanded, as "on" or "off";
// script error `missing` without the argument, `other` for any other text.
bool OnOffArgument(int missing = kErrMissingArgument, int other = kErrInvalidValue);

// ---- Window option words -------------------------------------------------------

// The options of a command that opens a window, scanned word by word over
// white space. Each family asks for the words it knows, in its own order;
// the shared ones are the attribute word (colour "On" colour), the position
// "@xy(" x "," y ")", "UseHeader" with its quoted text and "MaxXY(" w ","
// h ")". A Take… that recognises its option at the front consumes it.
class OptionScanner {
 public:
  explicit OptionScanner(std::string_view text) : rest_(text) {}

  // Passes white space; false at the end of the text.
  bool Next();
  // What is left, from the current word on.
  std::string_view Rest() const { return rest_; }

  // An attribute word: its text.
  bool TakeAttribute(std::string& name);
  // A position (script error 13 when malformed; the words CENTER and
  // WHERENOW while position words are allowed).
  bool TakePosition(Position& position);
  bool TakePosition(int& column, int& row);
  // The attribute word into `name` or the position into column and row.
  bool TakeWindowPlace(std::string& name, int& column, int& row);
  // The word (any case) followed by white space or the end; with
  // `blankAfter` it must be followed by white space.
  bool TakeWord(std::string_view word, bool blankAfter = false);
  // After "UseHeader": white space, then a text between double quotes (not
  // expanded); script error 220 when either quote is missing.
  std::string TakeQuotedText();
  // "MaxXY(" w "," h ")": nullopt, consuming nothing, when malformed.
  std::optional<ui::MaxXY> TakeMaxXY();
  // The current word, whatever it is (from the current position to white
  // space or the end).
  std::string_view TakeAnyWord();

 private:
  std::string_view rest_;
};

// ---- Problems -------------------------------------------------------------------

// ScriptProblem on the line being executed: returns when the user answers
// Yes (the command then goes on or gives up as it says), ends the run on No.
void ScriptProblemHere(std::string_view text);

// A problem the run cannot go past: shown as a problem, and the program ends
// with ScriptExitCode in its current value even when the user goes on.
[[noreturn]] void ProblemThenStop(std::string_view text);

// A problem that ends the run normally (with the closing notices) even when
// the user goes on.
[[noreturn]] void ProblemThenNormalEnd(std::string_view text);

}  // namespace tvx::script
