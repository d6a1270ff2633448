// Run-time error reporting and the normal end of a run.
//
// ScriptError: a malformed command; shows "Error Code <2000 + number>" and
// ends with exit code 31 (or the script's own). ScriptProblem: a problem of
// the outside world; the user decides whether to go on. NormalEnd: the end
// through EndScript, SoLong, a confirmed quit or a problem answered No. The
// boxes they show are the screen code's, handed down through g_runHooks.
#pragma once

#include <string_view>

namespace tvx::script {

// The script error numbers several command families raise. The first four
// mean the same for every command; the others are shared by the families
// named, with one meaning each.
inline constexpr int kErrInvalidPosition = 13;          // a malformed "@xy(" position
inline constexpr int kErrInvalidValue = 116;            // an argument with an invalid value
inline constexpr int kErrMissingArgument = 163;         // a command that needs an argument has none
inline constexpr int kErrMissingMessageArgument = 999;  // a message placeholder without its argument
inline constexpr int kErrUnusableArgument = 11;  // file, queue, media, browse and inquiry commands: missing or unusable
inline constexpr int kErrReservedWord = 134;     // a word the program reserves and does not carry out
inline constexpr int kErrTextTooLong = 199;      // a text longer than its buffer allows
inline constexpr int kErrMalformedForm = 200;    // a malformed form (line operations, text inquiries)
inline constexpr int kErrUnquotedHeader = 220;   // "UseHeader" without its pair of quotes

// Shows message 129 with the line, message 210 with number + 2000, waits for
// a key, reminds of queued files (message 47) and ends the program. Before
// the screen is taken the report goes to standard output instead, with no
// key awaited.
[[noreturn]] void ScriptError(int number, int line);

// ScriptError on the line being executed (CurrentLineNumber + 1).
[[noreturn]] void ScriptErrorHere(int number);

// The same report with a text of its own in place of the error code line:
// used for a command whose handler is not part of this program.
[[noreturn]] void ScriptErrorText(std::string_view text, int line);

// Asks messages 128, 129 (the line), the text and 113 in a yes/no box in the
// attention colours. Returns only on Yes; No ends the run (NormalEnd).
void ScriptProblem(std::string_view text, int line);

// Closing notices (unless quiet): 45 when unfinished, 47 with files still
// queued, 98 after system files changed; then exit code 0 or the script's.
[[noreturn]] void NormalEnd(bool quiet);

// A variable definition error at run time: "Error (<name>): <number + 1000>"
// asked through ScriptProblem; the program ends either way, with the
// script's exit code (0 when it never set one).
[[noreturn]] void RuntimeDefinitionError(std::string_view name, int number);

// The report of a message placeholder whose argument is missing: script
// error 999, on the current line (FormatMessage) or on line 0
// (MessageLines). A message of an error report itself that lacks its
// argument ends the program at once, the report unshown.
[[noreturn]] void ReportMissingMessageArgument(bool onCurrentLine);

}  // namespace tvx::script
