// Script variables: four tables (Number, Directory, Text, Logical). The
// numbered variables ([Number1], [Dir2], [String3], [YesOrNo4] …) come
// first, in the order the load-time scan met them; the variables declared in
// the DefineVariables block at the start of the script follow in
// declaration order. Names are compared without regard to case, as
// prefixes: a name matches an entry when the entry's name begins with it.
#pragma once

#include <cstdint>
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

// An entry of one of the four tables.
struct VariableRef {
  VariableKind kind = VariableKind::None;
  uint32_t index = 0;   // entry in the table of that kind

  explicit operator bool() const { return kind != VariableKind::None; }
  bool operator==(const VariableRef&) const = default;
};

// Every prefix of every name (up to the name's padding), upper-cased and
// hashed, with the entry that comes first in the search order among those
// whose names begin with it: a lookup by name costs one hash of the name and
// one comparison, whatever the number of variables. Only the hashes and one
// upper-cased copy of each name are kept, so the index grows with the total
// length of the names. Where two prefixes share a hash the slot keeps the
// earlier entry, and a lookup whose entry does not begin with the name asked
// is left to a search of the tables.
class VariableIndex {
 public:
  // Adds an entry whose name is `name`.
  void Add(VariableRef ref, std::string_view name);
  // The first entry in search order whose name begins with the first word
  // of `text` (any case). `certain` is false when the index cannot tell.
  VariableRef Find(std::string_view text, bool& certain) const;

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t rank = kEmpty;   // search order: kind in the top bits, then the index
    uint32_t name = 0;        // where that entry's name is in names_
  };
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  void Put(const Slot& slot);
  void Grow();

  std::vector<Slot> slots_;
  std::string names_;       // each entry's name up to its padding, upper-cased, behind its length (2 bytes)
  size_t longest_ = 0;      // the longest name indexed
  size_t used_ = 0;         // slots in use
};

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

  VariableIndex index;              // every entry of the four tables by name (entries are added to both at once)

  // The value buffer of the Text variable last found by name, and the
  // "%04X:%04X" text of an address, made when it is asked for.
  const char* textBuffer = nullptr;
  std::string textAddress;
};

// The first entry, in the order Number, Directory, Text, Logical and then
// by position in the table, whose name begins with the first word of `text`
// (up to white space) without regard to case; none for an empty word.
VariableRef FindEntry(std::string_view text);

// True when some variable's name begins with `name`.
bool AnyVariableNameBeginsWith(std::string_view name);

// The entry's name as stored (empty for none).
const std::string& VariableName(VariableRef ref);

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
