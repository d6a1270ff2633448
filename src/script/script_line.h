// The compiled script: one record per physical line, in a singly linked list
// in file order. The loader creates the records, the compiler fills in their
// CommandId, IfLevel and ChoiceGate, the interpreter walks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "script/keywords.h"

namespace tvx::script {

// Argument words recorded per line.
inline constexpr int kArgumentSlots = 10;

struct ScriptLine {
  const char* text = nullptr;   // trimmed text, NUL-terminated; nullptr for an empty line
  uint16_t length = 0;          // characters of text (at most 511)
  uint8_t ifLevel = 0;          // If nesting depth in force at this line
  CommandId commandId = cmd::NotCompiled;
  uint8_t choiceGate = 0;       // 0: always runs; else the InCase choice code of its branch
  uint32_t lineNumber = 0;      // physical line number from 0; messages show it plus 1
  ScriptLine* next = nullptr;
  // The argument offsets of the text as the interpreter's split found them
  // the first time (the text's white space never changes), kept so that a
  // line that runs again is not split again.
  mutable bool argumentsSplit = false;
  mutable uint16_t argumentOffsets[kArgumentSlots] = {};

  bool HasText() const { return text != nullptr; }
  std::string_view Text() const { return text ? std::string_view(text, length) : std::string_view(); }
  // The text lives in the list's own writable storage: the condition of an
  // If is upper-cased there in place.
  char* WritableText() const { return const_cast<char*>(text); }
};

// The line list with the storage of its records and texts. Records and texts
// never move once appended, so pointers to them stay valid for the run.
class ScriptLines {
 public:
  ScriptLines() = default;
  ScriptLines(const ScriptLines&) = delete;
  ScriptLines& operator=(const ScriptLines&) = delete;
  ScriptLines(ScriptLines&&) = default;
  ScriptLines& operator=(ScriptLines&&) = default;

  // Appends a line (empty text: a line without text) with the next line number.
  ScriptLine& Append(std::string_view text);

  ScriptLine* head = nullptr;   // first line of the script (moved behind a DefineVariables block)
  ScriptLine* tail = nullptr;
  uint32_t physicalCount = 0;   // physical lines read

 private:
  char* StoreText(std::string_view text);

  std::deque<ScriptLine> records_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t chunkUsed_ = 0, chunkSize_ = 0;
};

}  // namespace tvx::script
