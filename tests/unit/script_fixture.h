// Shared set-up for the unit tests of loading and compiling: the program's
// wiring with every module's state back at its start, a message module built
// from plain texts, and a helper that runs the splitter and the compiler over
// a script text and captures what they print.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/exit.h"
#include "program/console.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/compiler.h"
#include "script/script_state.h"
#include "script/script_text.h"
#include "start/wiring.h"

namespace tvx::test {

// Installs a module of 222 messages; the given numbers get their texts
// ("\n" separates lines), the others are empty.
inline void InstallTestMessages(const std::map<int, std::string>& texts, int count = 222) {
  std::vector<formats::MessageIndexEntry> index;
  std::vector<uint8_t> text;
  for (int n = 0; n < count; ++n) {
    std::vector<std::string> lines;
    auto it = texts.find(n);
    if (it != texts.end()) {
      std::string s = it->second;
      size_t start = 0;
      while (true) {
        size_t nl = s.find('\n', start);
        lines.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
    }
    index.push_back({uint16_t(text.size()), uint16_t(lines.size())});
    for (const std::string& l : lines) {
      text.push_back(uint8_t(l.size()));
      text.insert(text.end(), l.begin(), l.end());
    }
  }
  program::InstallMessages(std::move(index), std::move(text));
}

inline const std::map<int, std::string>& StandardTexts() {
  static const std::map<int, std::string> texts = {
      {2, "Y"},
      {4, "N"},
      {15, "Drive %1 is invalid or not present.  Try again."},
      {56, "Is drive %1 a removeable disk type with a door handle?"},
      {165, "Unrecognized error"},
      {209, "Command Line Options:\n-m .............. forces monochrome mode and compatible screen "
            "writes\n-v .............. displays Installer version number\nON DRIVE D ...... forces "
            "installation to drive D"},
      {213, "Error Code %1 on line %2"},
  };
  return texts;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start::WireProgram();
    start::ResetProgramState();
    out.clear();
    program::g_console.capture = &out;
    InstallTestMessages(StandardTexts());
  }
  void TearDown() override { start::ResetProgramState(); }

  // Splits the text (in pieces of `piece` bytes) and, when asked, compiles
  // it. Returns the exit code of a stop, or -1 when it went through.
  int Load(const std::string& text, bool compile = true, size_t piece = 4095) {
    try {
      script::ScriptTextSplitter splitter(script::g_script.lines);
      for (size_t at = 0; at < text.size(); at += piece) {
        const size_t n = std::min(piece, text.size() - at);
        splitter.Feed(reinterpret_cast<const uint8_t*>(text.data() + at), n);
      }
      splitter.Finish();
      if (compile) script::CompileScript();
    } catch (const base::ExitProgram& e) {
      return e.code;
    }
    return -1;
  }

  // The lines of the list from the head, as (text, CommandId).
  std::vector<const script::ScriptLine*> Lines() const {
    std::vector<const script::ScriptLine*> v;
    for (const script::ScriptLine* l = script::g_script.lines.head; l; l = l->next) v.push_back(l);
    return v;
  }

  // The line with the 0-based physical number n.
  const script::ScriptLine* LineNo(uint32_t n) const {
    for (const script::ScriptLine* l = script::g_script.lines.head; l; l = l->next)
      if (l->lineNumber == n) return l;
    return nullptr;
  }

  std::string out;
};

// Joins lines with CR LF line ends.
inline std::string Dos(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace tvx::test
