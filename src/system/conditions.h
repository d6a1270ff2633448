// The condition of an If: exactly one test, named by a keyword (a machine
// fact, an installer state, a system variable) or by a user variable,
// followed by what the test needs. The tests are tried in a fixed order; a
// test that applies and yields false lets the search go on, so a later
// test whose keyword the text also begins with is tried too. A keyword that
// is not recognised makes the condition false without a message; a
// malformed test is a script error.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::system {

// The condition of the current line (its arguments from argument 1 on).
// Upper-cases that part of the stored line in place first.
bool EvaluateCondition();

// What other subsystems answer: whether the separate library file's map
// lists a file matching the name (false when there is no separate library).
struct ConditionHooks {
  bool (*fileInSeparateLibrary)(std::string_view name) = nullptr;
};

extern ConditionHooks g_conditionHooks;

// The tests the file and media commands share.
// A file (wildcards allowed, hidden and system files too) exists.
bool FileExistsTest(std::string_view path);
// The directory holds no entry but "." ones; script error 108 when it does
// not exist.
bool DirectoryIsEmptyTest(std::string_view path);

// The value forms. VersionNumber: "3.3", "3.30" and "3.31" give 330, "10.10"
// gives 1010, "" gives 0; malformed: script error 221.
int32_t VersionNumber(std::string_view text);
// "=", "<>" or "contains" (any case) followed by a blank at the start of the
// operator text; blanks trimmed and folded, upper-cased, a leading quote
// taking the text up to the next one, BLANKSTRING the empty text. Script
// error 185 for another operator, 199 for a text of 255 characters or more.
bool CompareText(std::string_view left, std::string_view operatorText, std::string_view right);

}  // namespace tvx::system
