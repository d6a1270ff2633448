// What the interpreter needs from the subsystems built on top of it, handed
// down by the program's wiring (start/wiring.cpp): the trace view, the library search at the start
// of the run, the examined text file, the file groups of the queue, and the
// standard boxes the error reports and the normal end show. A hook that is
// not installed answers neutrally: no trace, no library, no file examined,
// groups of size 0, no box (a report still ends the program with its exit
// code; a problem counts as answered Yes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "program/messages.h"

namespace tvx::script {

struct RunHooks {
  // The trace view: shows the line and the variables and waits while trace
  // mode is on. Called only while trace mode is on, for lines without ":=".
  void (*showTrace)(std::string_view lineText) = nullptr;

  // Start of the run: looks for the file library and reads its map; then
  // lets the one-moment notice show from now on.
  void (*findLibrary)() = nullptr;
  void (*allowNotices)() = nullptr;

  // The examined text file: whether one is examined, line n of it (empty
  // for 0 or above the count), its line count and the number of its last
  // PATH line.
  bool (*examining)() = nullptr;
  std::string (*examinedLine)(uint32_t n) = nullptr;
  uint32_t (*textLineCount)() = nullptr;
  uint32_t (*pathLineNumber)() = nullptr;
  // The line-search forms of an assignment text: false when the text is not
  // a search form, else true with the value.
  bool (*textSearch)(std::string_view text, std::string& value) = nullptr;
  bool (*numberSearch)(std::string_view text, int32_t& value) = nullptr;

  // SIZEOFGROUP: the bytes of the listed groups.
  uint32_t (*groupSize)(std::string_view groups) = nullptr;

  // The standard boxes. errorLines: the lines centred in the attention
  // attribute, waiting for a key. promptBox: PromptBox. attentionYesNo:
  // YesNoBox with the pop-up attribute replaced by the attention attribute
  // for the time of the question; true for Yes.
  void (*errorLines)(const program::LineList& lines) = nullptr;
  void (*promptBox)(std::string_view text) = nullptr;
  bool (*attentionYesNo)(const program::LineList& lines) = nullptr;
};

extern RunHooks g_runHooks;

}  // namespace tvx::script
