// Reading script text into ScriptLines, from the program file's script block
// or from a script file. The text arrives in pieces; a line runs up to a
// carriage return or a Ctrl-Z (the line feed behind the terminator is passed
// over), a bare line feed, or the end of the text, and may continue from one
// piece into the next. Each line is trimmed, loses its ";;" comment, is
// scanned for numbered variables and appended to the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/program_file.h"
#include "script/script_line.h"

namespace tvx::script {

class ScriptTextSplitter {
 public:
  explicit ScriptTextSplitter(ScriptLines& lines) : lines_(lines) {}

  // One piece of plain text. A line of 512 characters or more stops the
  // program with FatalExitCode, without a message.
  void Feed(const uint8_t* data, size_t count);
  // The end of the text: a last line without terminator is a line too.
  void Finish();

 private:
  void EndLine();

  ScriptLines& lines_;
  char buffer_[512];
  size_t length_ = 0;
  bool started_ = false;        // bytes of the current line have arrived
  bool skipLineFeed_ = false;   // the byte behind a terminator, if a line feed, is passed over
};

// Trims a raw line: the text stops at a NUL byte, loses leading white space,
// everything from the first ";;" and trailing white space.
std::string_view TrimScriptLine(std::string_view raw);

// The whole-line switches that already act while the script is read.
void ApplyLoadTimeSwitch(std::string_view text);

// Reads `length` bytes of script text from `start` in pieces of 4095 bytes
// (unscrambling them when `scrambled`), splits them into lines and appends
// them to g_script.lines; shows the progress bar for a text over 10000
// bytes. A source that ends early ends the text there.
void ReadScriptText(formats::ProgramFile& source, uint64_t start, uint64_t length, bool scrambled);

}  // namespace tvx::script
