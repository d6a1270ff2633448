// Child programs on the host: a command text through the host shell, a
// located program started directly, or the shell on its own. The caller
// hands the screen back to the terminal around a run; this file does not
// touch the display.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace tvx::process {

struct ChildResult {
  bool started = false;
  // Why it did not start: kFileNotFound (no such program), kPathNotFound (the
  // working directory does not resolve), kAccessDenied (not executable),
  // kInvalidFormat (not a program the host can run), kNotEnoughMemory, ...
  dos::Error startError = dos::kOk;
  std::string reason;      // the host's words for it
  int exitCode = 0;        // 0 ... 255 after a normal end
  bool signaled = false;   // ended by a signal instead
  int signal = 0;
};

// Variables added to (or replacing in) the host environment for the child.
using ExtraEnvironment = std::vector<std::pair<std::string, std::string>>;

// The host shell: $SHELL, else /bin/sh.
std::string ShellPath();

// Words of an argument text, split at blanks (spaces and tabs).
std::vector<std::string> SplitArguments(std::string_view text);

// All three run in the host directory of dosDirectory (empty: the current
// directory of the current drive), with the host environment plus extra, and
// wait for the child. Texts are code page 437 and reach the host as UTF-8.

// The shell with "-c" and the command text.
ChildResult RunCommand(std::string_view commandText, std::string_view dosDirectory = {},
                       const ExtraEnvironment& extra = {});

// A located program (a DOS path) executed directly, no shell, with the
// argument text split into words.
ChildResult RunProgram(std::string_view dosProgramPath, std::string_view argumentText,
                       std::string_view dosDirectory = {}, const ExtraEnvironment& extra = {});

// The shell on its own: interactive without an argument text, otherwise
// with the words of the text as its arguments.
ChildResult RunShell(std::string_view dosDirectory = {}, const ExtraEnvironment& extra = {},
                     std::string_view argumentText = {});

// True when the DOS path names a host file with an execute bit (a program
// the host can start under its bare name).
bool IsExecutable(std::string_view dosPath);

// Test seam: with a launcher set, RunCommand, RunProgram and RunShell get as
// far as a real start (the working directory resolved, the host program and
// its arguments made) and then ask the launcher instead of starting a child;
// its answer is the result. nullptr starts children again. For fuzzing,
// where no host program may run.
using Launcher = ChildResult (*)(const std::string& hostProgram, const std::vector<std::string>& arguments);
void SetLauncherForTests(Launcher launcher);

}  // namespace tvx::process
