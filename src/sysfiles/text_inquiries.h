// Looking into a text file before deciding what to change: ExamineTextFile
// keeps one file open for reading; while it is, the assignments and the
// expansion read its line count, the number of its PATH line, a line by
// number, the last line holding given words, that line's number and the
// value of a setting such as FILES. ForgetTextFile closes it.
//
// The file is read as bytes, line by line from its first line at every
// inquiry: a line is what stands before the next carriage return within 499
// bytes, and the read position moves past it and two more bytes (the CR LF).
// A line of 500 characters or more without a carriage return is script
// error 123.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::sysfiles {

struct ExaminedFile {
  bool examining = false;
  int handle = -1;               // DOS handle while examining
  uint32_t textLineCount = 0;    // lines counted when the file was opened
  uint32_t pathLineNumber = 0;   // result of the last PATHLINENUMBER inquiry
};

extern ExaminedFile g_examined;

// The commands. ExamineTextFile: the expanded file name (backslash runs
// folded) from the first argument word to the end of the line; an
// unreadable file is message 171 through ScriptProblem. No argument is
// script error 11.
void ExamineTextFile();
void ForgetTextFile();

// The file the current ExamineTextFile line names, as the command opens it
// (script error 11 without an argument).
std::string ExaminedFileName();

// Whether a file is examined.
bool Examining();
// Line n of the examined file; empty for 0, above the count, or while no
// file is examined.
std::string ExaminedLine(uint32_t n);
// TEXTLINECOUNT: the count taken when the file was opened (0 when none).
uint32_t TextLineCount();
// PATHLINENUMBER: the number of the last PATH line (0 when none, or while
// no file is examined); also kept in g_examined.pathLineNumber.
uint32_t PathLineNumber();

// The search forms of a text assignment: "LineWith (words) [IncludeDisabled]",
// "Line n" and "SettingFor name". False when the text is not one; a form
// needs an examined file (script error 133), a malformed one is script
// error 200 (so is a "Line" not followed by a blank).
bool TextSearch(std::string_view text, std::string& value);
// The search forms of a number assignment: "LineNumberWith (words)
// [IncludeDisabled]" and "SettingFor name"; 0 when nothing matches.
bool NumberSearch(std::string_view text, int32_t& value);

// Closes the examined file (start of a run and tests).
void ResetExaminedFile();

// Installs ExamineTextFile and ForgetTextFile.
void RegisterTextInquiryCommands();

}  // namespace tvx::sysfiles
