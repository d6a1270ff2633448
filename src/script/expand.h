// String expansion and the value forms of arguments and assignments.
//
// ExpandText replaces, in this order: the whole text "BlankString" by
// nothing; variable names in brackets by their values (names inside values
// too); the system variables ([BootDrive], [COMMANDLINE3] …) by their
// settings; the value names (MAINMEMORY, FREESPACEONDRIVE C …) by what they
// measure now; and, in a Number assignment with a sign, the sum. Texts stay
// within 499 characters (script error 199).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/fixed_text.h"

namespace tvx::script {

// In place, on a NUL-terminated text in a buffer of at least 500 bytes.
void ExpandText(char* buffer);
// With `arithmetic` (a Number assignment whose value holds "+" or "-") the
// result is evaluated as a sum: digits and signs only (script error 113).
void ExpandText(FixedText& text, bool arithmetic = false);
// The expansion of a text (cut to 499 characters first).
std::string ExpandText(std::string_view text);
inline std::string ExpandText(const char* text) { return ExpandText(std::string_view(text)); }
inline std::string ExpandText(const std::string& text) { return ExpandText(std::string_view(text)); }

// The value of an assignment to a Text, Directory or Logical variable: the
// text behind ":=" and its white space (SubStringOf, FullPathTo, AddressOf,
// Line, CurrentDirectory, a line search, or an expanded text with one pair
// of surrounding quotes removed).
std::string TextAssignmentValue(std::string_view text);

// The value of an assignment to a Number variable, as text (PositionOf,
// LengthOf, or the expanded text with arithmetic when it holds a sign).
std::string NumberAssignmentValue(std::string_view text);

// source "from" start "to" end; `text` is what follows "SubStringOf" and
// its white space. Malformed: script error 116.
std::string SubStringOf(std::string_view text);

// name ["PATHONLY"]: the full name of the file found in the current
// directory, [InstallFromDirectory] (both skipped with PATHONLY) or the
// directories of PATH; empty when none has it.
std::string FullPathTo(std::string_view text);

// "@xy(" column "," row ")" at the start of an argument. present is false
// when the text does not begin with "@xy("; a malformed position is script
// error 13. CENTER gives -1, WHERENOW (row only) -2, while the word forms
// are allowed (g_run.positionWordsAllowed).
struct Position {
  bool present = false;
  int column = 0;
  int row = 0;
  size_t length = 0;   // characters up to and including ")"
};
Position PositionArgument(std::string_view text);

// The first word, expanded: digits up to white space or the end with a
// value of at most 32759; anything else gives 0.
int CountArgument(std::string_view text);

// Helpers shared by the assignments.
// Every run of backslashes folded to one.
std::string FoldBackslashes(std::string_view text);
void FoldBackslashesInPlace(std::string& text);
// True when the text begins with `word` (any case) and white space; `rest`
// is then the text behind that white space.
bool FormWord(std::string_view text, std::string_view word, std::string_view& rest);
// A decimal number at the start of the text: white space, an optional sign,
// digits (32-bit, wrapping); 0 when there are none.
int32_t LeadingNumber(std::string_view text);

}  // namespace tvx::script
