// Script variables at run time: finding a variable by name, reading its
// value as text and storing a value given as text. A name is the first word
// of the text given (leading white space skipped, cut at white space) and
// matches an entry whose name begins with it, without regard to case; the
// tables are searched in the order Number, Directory, Text, Logical.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/variables.h"

namespace tvx::script {

// The variable a name refers to (kind None when there is none). Finding a
// Text variable records where its value is, for TextAddress.
VariableRef FindVariable(std::string_view name);

// Kind of a name: 0 none, 1 Number, 2 Directory, 3 Text, 4 Logical.
VariableKind KindOf(std::string_view name);

// The value as text: Number in decimal, Directory and Text as stored,
// Logical "Y" or "N". Returns false for an unknown name (out unchanged).
bool GetVariable(std::string_view name, std::string& out);
void AppendValue(VariableRef ref, std::string& out);
// The value as GetVariable would give it, without a copy: a Number is
// written into `digits`, the other kinds are the stored text.
inline constexpr size_t kNumberDigits = 12;   // "-2147483648"
std::string_view ValueText(VariableRef ref, char (&digits)[kNumberDigits]);

// Stores a value given as text (leading white space passed over). Number:
// decimal digits only (script error 84); Directory: stored, then the path
// check (script error 87, the value stays stored); Text as is; Logical:
// T/Y/t/y true, F/N/f/n false (script error 88). Unknown names change
// nothing.
void SetVariable(std::string_view name, std::string_view value);
void StoreValue(VariableRef ref, std::string_view value);

// Direct stores without checks, for the assignments.
void StoreNumber(VariableRef ref, int32_t value);
void StoreText(VariableRef ref, std::string_view value);     // Directory or Text
void StoreLogical(VariableRef ref, bool value);

// A Number's value.
int32_t NumberValue(VariableRef ref);
const std::string& TextValue(VariableRef ref);               // Directory or Text

// "%04X:%04X": segment and offset of a Text variable's value buffer, as
// it was when the variable was last found by name.
const std::string& TextAddress();

}  // namespace tvx::script
