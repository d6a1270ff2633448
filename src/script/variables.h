// Script variables: four tables (Number, Directory, Text, Logical). The
// numbered variables ([Number1], [Dir2], [String3], [YesOrNo4] …) come
// first, in the order the load-time scan met them; the variables declared in
// the DefineVariables block at the start of the script follow in
// declaration order. Names are compared without regard to case, as
// prefixes: a name matches an entry when the entry's name begins with it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::script {

enum class VariableKind : uint8_t { None = 0, Number = 1, Directory = 2, Text = 3, Logical = 4 };

template <typename Value>
struct VariableEntry {
  std::string name;   // numbered names are padded with spaces to 11 characters
  Value value{};
};

template <typename Value>
using VariableTable = std::vector<VariableEntry<Value>>;

struct VariableState {
  VariableTable<int32_t> number;
  VariableTable<std::string> directory;
  VariableTable<std::string> text;
  VariableTable<uint8_t> logical;     // 1 true, 0 false; shown as "Y" / "N"

  bool syntaxCheck = true;            // off after "DefineVariables NoSyntaxCheck"
  int definitionErrorCount = 0;       // definition errors in the counted form

  // The numbered indexes the load-time scan met, in order, by kind (index
  // kind - 1), and which ones were met.
  std::vector<uint8_t> numberedIndexes[4];
  bool numberedSeen[4][51] = {};

  // Every name in the tables, upper-cased, for the prefix checks.
  std::set<std::string> upperNames;

  // "%04X:%04X" address of the last Text variable found by kind.
  std::string textAddress;
};

// True when the entry's name begins with `name` (without regard to case).
bool NameMatches(std::string_view entryName, std::string_view name);

// True when some variable's name begins with `name`.
bool AnyVariableNameBeginsWith(std::string_view name);

// Load time: scans a non-empty line (1-based line number) for numbered
// names and records the indexes; a bad index is fatal, one too many counted.
void ScanNumberedVariables(std::string_view line, uint32_t lineNumber);

// Compile time, before the lines are classified: builds the tables and
// consumes the DefineVariables block at the start of the script (moving the
// head of the line list behind it). Stops with exit code 31 after counted
// definition errors.
void ProcessDefineVariables();

// Label (":" name) and Procedure name checks while SyntaxCheck is on: a
// name that matches a variable stops the program (errors 96 and 97).
void CheckLabelName(std::string_view word, uint32_t lineNumber);
void CheckProcedureName(std::string_view word, uint32_t lineNumber);

// The path check of Directory values.
bool DirectoryPathCheck(std::string_view value);

// Definition errors, shown as number + 1000 on standard output.
// Counted: "\n(%s): %d on line %i"; the compile stops after the block.
void CountedDefinitionError(std::string_view name, int number, uint32_t lineNumber);
// Fatal: "\nError line %i: (%s): %d", then exit code 31.
[[noreturn]] void FatalDefinitionError(uint32_t lineNumber, std::string_view name, int number);

}  // namespace tvx::script
