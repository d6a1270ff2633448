// Scripts of a given number of lines for the benchmarks that load, compile
// or check them: a head, then rounds of a body, then Beep lines, so that
// the script ends with EndScript on exactly its last line.
#pragma once

#include <span>
#include <string>

namespace tvx::bench {

// `headLines` counts the lines of `head` (each ended by CR LF).
inline std::string ScriptOfLines(const std::string& head, int headLines, std::span<const char* const> body,
                                 int lines) {
  std::string text = head;
  const int rounds = int(body.size());
  int n = headLines;
  for (; n + rounds < lines; n += rounds) {
    for (const char* line : body) {
      text += line;
      text += "\r\n";
    }
  }
  for (; n < lines - 1; ++n) text += "Beep\r\n";
  text += "EndScript\r\n";
  return text;
}

}  // namespace tvx::bench
