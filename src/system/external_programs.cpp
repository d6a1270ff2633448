#include "system/external_programs.h"

#include <csignal>

#include <vector>

#include "base/text_util.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "program/console.h"
#include "program/messages.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/keywords.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace tvx::system {

namespace {

using base::EqualsNoCase;
using base::IsWhite;
using base::StartsWithNoCase;

constexpr int kMsgOneMoment = 58;
constexpr int kMsgPressKeyToReturn = 135;
constexpr int kMsgShellPrompt = 207;
constexpr ui::AttributeWord kLightGrayOnBlack = 0x0700;

// An empty COMSPEC counts as unset. Otherwise IsCommandInterpreter would take an empty name for
// the interpreter.
std::optional<std::string> ComSpec() {
  std::optional<std::string> v = env::Get("COMSPEC");
  if (v && v->empty()) return std::nullopt;
  return v;
}

// A directory search for the name with read-only, hidden, system and
// archive files.
bool FileFound(const std::string& name) {
  dos::FindData found;
  return dos::FindFirst(name, 0x27, found) == dos::kOk;
}

// The name as it stands when it has an extension; otherwise with ".COM",
// then ".EXE", then bare when the host can execute it.
bool TestName(std::string& name, bool hasExtension) {
  if (hasExtension) return FileFound(name);
  // The name changes only on success: "ED" becomes "ED.COM" when that file exists, even if ED.EXE
  // lies beside it.
  for (const char* ext : {".COM", ".EXE"}) {
    std::string tried = name + ext;
    if (FileFound(tried)) {
      name = std::move(tried);
      return true;
    }
  }
  return FileFound(name) && process::IsExecutable(name);
}

bool IsPosition(std::string_view text) { return StartsWithNoCase(text, "@xy("); }

// Options behind the command text, word by word: colour pairs (the last one
// counts) and positions (first, then second; a third replaces the second);
// with allWords also Quietly, NoPrompt and NoSqueeze. Other words are passed
// over.
void ReadOptions(std::string_view text, RunRequest& r, bool allWords) {
  script::OptionScanner options(text);
  while (options.Next()) {
    script::Position p;
    if (options.TakeAttribute(r.attributeName)) {
    } else if (options.TakePosition(p)) {
      (r.first.present ? r.second : r.first) = p;
    } else if (allWords && StartsWithNoCase(options.Rest(), "quietly")) {
      r.quietly = true;
      r.prompt = false;
    } else if (allWords && StartsWithNoCase(options.Rest(), "noprompt")) {
      r.prompt = false;
    }
    // The rest of the word is passed over.
    options.TakeAnyWord();
  }
}

// Where the command text ends: in front of the first word that passes the
// test (the text's end when none does).
template <typename IsOption>
size_t CommandTextEnd(std::string_view text, IsOption isOption) {
  script::OptionScanner words(text);
  while (words.Next()) {
    if (isOption(words.Rest())) return text.size() - words.Rest().size();
    words.TakeAnyWord();
  }
  return text.size();
}

// The command text in front of an option word, less the one character
// before that word.
std::string_view TextBefore(std::string_view text, size_t end) {
  // For "dir /w @xy(1,1)" the end is 7 and the result "dir /w"; of two blanks before the option
  // one would stay. Without an option the end is the text's size and nothing is cut.
  return text.substr(0, end < text.size() && end > 0 ? end - 1 : end);
}

void RequireBothPositions(const RunRequest& r) {
  // ReadOptions never fills second before first, so testing in this one direction is enough. No
  // position at all is accepted.
  if (r.first.present && !r.second.present) script::ScriptErrorHere(12);
}

// What a DOSCommand or OSCommand line runs: the command text up to the
// first option word, expanded, and the options (script errors 150 without
// a command, 12 for one position only, 13 for a malformed one).
RunRequest DosCommandArguments() {
  const std::string_view arg = script::RequiredArgument(1, 150);
  const size_t end = CommandTextEnd(arg, [](std::string_view w) {
    return ui::RecogniseAttribute(w) > 0 || IsPosition(w) || StartsWithNoCase(w, "NoPrompt") ||
           StartsWithNoCase(w, "Quietly");
  });
  RunRequest r;
  r.text = script::ExpandText(TextBefore(arg, end));
  ReadOptions(arg.substr(end), r, true);
  RequireBothPositions(r);
  r.useSecond = true;
  return r;
}

void DosCommand() { RunCommandLine(DosCommandArguments()); }

// What a Run line runs (script errors 166 without a program, 12 and 13 as
// above).
RunRequest RunArguments() {
  std::string text = script::RequiredExpanded(1, 166);
  const RunWords words = RemoveRunWords(text);
  const std::string_view view(text);
  const size_t end =
      CommandTextEnd(view, [](std::string_view w) { return ui::RecogniseAttribute(w) > 0 || IsPosition(w); });
  RunRequest r;
  r.text = std::string(TextBefore(view, end));
  ReadOptions(view.substr(end), r, false);
  RequireBothPositions(r);
  r.quietly = words.quietly;
  r.prompt = !words.noPrompt;
  r.useSecond = words.useSecond;
  r.swapOut = words.swapOut;
  return r;
}

void RunCommand() { RunCommandLine(RunArguments()); }

// Message 135 below what the child left, then a key; Ctrl-X offers to quit.
void PromptAfterRun() {
  const std::string text = program::FormatMessage(kMsgPressKeyToReturn);
  ui::TeletypeWrite("\n");
  ui::TeletypeWrite(text);
  display::WriteOnChildScreen("\n" + text);
  // A button pressed meanwhile runs its procedure on the installer's screen
  // (ReadKey takes it back first).
  ui::KeyCode key = 0;
  while ((key = ui::ReadKey(false)) == 0) {
  }
  display::ResumeAfterChild();
  if (key == display::kKeyCtrlX) ui::QuitConfirmation();
}

void ExitToDos() {
  std::string_view arg = script::HasArgument(1) ? script::Argument(1) : std::string_view();
  while (!arg.empty() && IsWhite(arg.back())) arg.remove_suffix(1);
  const bool swapOut = EqualsNoCase(arg, "swapout");

  const ui::AttributeWord keptAttr = ui::g_settings.screenAttr;
  const uint8_t keptBackground = ui::g_settings.backgroundChar;
  ui::g_settings.screenAttr = kLightGrayOnBlack;
  ui::g_settings.backgroundChar = ' ';
  std::vector<display::Cell> cells(ui::kScreenCells);
  ui::SaveCells(0, ui::kScreenCells, cells.data());
  ui::FillRun(0, ui::kScreenCells, ' ', kLightGrayOnBlack);
  ui::SetCursor(1, 1);
  ui::ShowCursor();

  const process::ExtraEnvironment extra{{"PROMPT", program::FormatMessage(kMsgShellPrompt)}};
  display::SuspendForChild();
  if (swapOut) {
    program::Print("\n" + program::FormatMessage(kMsgOneMoment));
    program::FlushConsole();
  }
  if (const std::optional<std::string> shell = ComSpec()) RunProgram(*shell, "", extra);
  display::ResumeAfterChild();

  ui::HideCursor();
  ui::RestoreCells(0, ui::kScreenCells, cells.data());
  ui::g_settings.screenAttr = keptAttr;
  ui::g_settings.backgroundChar = keptBackground;
}

}  // namespace

bool IsCommandInterpreter(std::string_view name) {
  const std::optional<std::string> comspec = ComSpec();
  return comspec && EqualsNoCase(name, *comspec);
}

bool LocateProgram(std::string& name) {
  if (name.empty()) {
    const std::optional<std::string> comspec = ComSpec();
    if (!comspec) return false;
    name = *comspec;
  }
  // The interpreter is accepted by its name alone; no file is looked for, because the host shell
  // runs in its place.
  if (IsCommandInterpreter(name)) return true;

  // Drive and directory end at the last backslash, slash or colon; the
  // extension is the last dot's part of the file name.
  const size_t cut = name.find_last_of("\\/:");
  const size_t fileStart = cut == std::string::npos ? 0 : cut + 1;
  const std::string file = name.substr(fileStart);
  const bool hasExtension = file.find('.') != std::string::npos;
  if (TestName(name, hasExtension)) return true;
  if (fileStart > 0) return false;

  const std::optional<std::string> path = env::Get("PATH");
  if (!path) return false;
  size_t at = 0;
  // For "C:\DOS;D:\UTIL" (14 characters) the position goes 0, 7, 15 and the loop ends. Empty
  // entries must be passed over before the last character of the directory is looked at.
  while (at <= path->size()) {
    size_t semi = path->find(';', at);
    if (semi == std::string::npos) semi = path->size();
    std::string dir = path->substr(at, semi - at);
    at = semi + 1;
    if (dir.empty()) continue;
    if (dir.back() != '\\') dir += '\\';
    std::string tried = dir + file;
    if (TestName(tried, hasExtension)) {
      name = std::move(tried);
      return true;
    }
  }
  return false;
}

// The high byte tells how the child ended and the low byte gives the detail: exit code 3 is
// 0x0003, start error 8 is 0x0308, signal 15 is 0x020F. Exit codes are cut to 8 bits so that none
// can look like a failure.
uint16_t RunResultOf(const process::ChildResult& child, bool interpreter) {
  if (!child.started) {
    // A shell that is not there is an interpreter that was not found.
    if (interpreter && child.startError == dos::kFileNotFound) return kRunNotFound;
    return uint16_t(kRunLoadRefused | (child.startError & 0xFF));
  }
  // A signal is an abnormal end: SIGINT as a Ctrl-C, any other as a
  // critical error with the signal number in place of the exit code.
  if (child.signaled) return child.signal == SIGINT ? kRunCtrlC : uint16_t(kRunCriticalError | (child.signal & 0xFF));
  return uint16_t(child.exitCode & 0xFF);
}

// The name is taken by value because LocateProgram rewrites it. An empty name becomes COMSPEC, so
// with no argument text either, the interactive shell opens.
uint16_t RunProgram(std::string name, std::string_view argumentText, const process::ExtraEnvironment& extra) {
  if (!LocateProgram(name)) return kRunNotFound;
  if (!IsCommandInterpreter(name)) {
    const std::optional<std::string> full = dos::FullPath(name);
    return RunResultOf(process::RunProgram(full ? *full : name, argumentText, {}, extra), false);
  }
  // The interpreter: "/c" and a command line runs the line through the
  // shell's "-c"; no text is the interactive shell.
  process::ChildResult child;
  // "/c dir" runs "dir" and a bare "/c" runs an empty line, while "/cdir" lacks the blank and goes
  // to the shell as plain argument text.
  if (argumentText.empty()) {
    child = process::RunShell({}, extra);
  } else if (StartsWithNoCase(argumentText, "/c") && (argumentText.size() == 2 || IsWhite(argumentText[2]))) {
    child = process::RunCommand(argumentText.substr(argumentText.size() == 2 ? 2 : 3), {}, extra);
  } else {
    child = process::RunShell({}, extra, argumentText);
  }
  return RunResultOf(child, true);
}

// Matches are not tied to word starts as in ReadOptions, and only the letters go: "ED quietly
// A.TXT" keeps both blanks between the two names.
RunWords RemoveRunWords(std::string& text) {
  RunWords w;
  struct Word {
    std::string_view text;
    bool RunWords::*flag;
  };
  static constexpr Word kWords[] = {{"quietly", &RunWords::quietly},
                                    {"noprompt", &RunWords::noPrompt},
                                    {"usesecond", &RunWords::useSecond},
                                    {"swapout", &RunWords::swapOut},
                                    {"noframe", nullptr}};
  for (size_t at = 0; at < text.size(); ++at) {
    for (const Word& word : kWords) {
      // The view is made anew for each comparison because an erasure changes the text beneath it.
      if (!StartsWithNoCase(std::string_view(text).substr(at), word.text)) continue;
      text.erase(at, word.text.size());
      if (word.flag) w.*word.flag = true;
    }
  }
  return w;
}

void RunCommandLine(const RunRequest& r) {
  const std::string text = script::ExpandText(r.text);
  std::string program, arguments;
  if (!r.useSecond) {
    // "UNPACK -d A.ZIP" gives the program "UNPACK" and the arguments "-d A.ZIP". Only a space
    // separates, not a tab.
    const size_t blank = text.find(' ');
    program = text.substr(0, blank);
    if (blank != std::string::npos) arguments = text.substr(blank + 1);
  }
  const ui::AttributeWord attr =
      EqualsNoCase(r.attributeName, "NONE") ? kLightGrayOnBlack : ui::ParseAttribute(r.attributeName);

  ui::AttributeWord keptAttr = 0;
  uint8_t keptBackground = 0;
  // A quiet run touches neither the screen nor its settings, so the closing block has to test the
  // same flag before it restores them.
  if (!r.quietly) {
    keptAttr = ui::g_settings.screenAttr;
    keptBackground = ui::g_settings.backgroundChar;
    ui::g_settings.screenAttr = attr;
    ui::g_settings.backgroundChar = ' ';
    ui::SaveScreenState();
    ui::FillRun(0, ui::kScreenCells, ' ', attr);
    ui::SetCursor(1, 1);
    ui::ShowCursor();
  }

  display::SuspendForChild();
  uint16_t result;
  if (r.useSecond) {
    const std::optional<std::string> comspec = ComSpec();
    result = comspec ? RunProgram(*comspec, "/c " + text) : kRunNotFound;
  } else {
    result = RunProgram(program, arguments);
  }

  script::RunState& run = script::g_run;
  // At most one of the two codes ends up non-zero. A missing program (0x0200) gives error 129,
  // while signal 9 (0x0209) falls to the default and gives 9. kRunCtrlC has the value of
  // kRunImageNotWritten, so a child ended by SIGINT gives 128.
  if (result <= 0xFF) {
    run.dosExitCode = result;
    run.dosErrorCode = 0;
  } else {
    run.dosExitCode = 0;
    switch (result) {
      case kRunImageNotWritten: run.dosErrorCode = 128; break;
      case kRunNotFound: run.dosErrorCode = 129; break;
      case kRunNoEnvironment: run.dosErrorCode = 130; break;
      case kRunSwapImpossible: run.dosErrorCode = 131; break;
      default: run.dosErrorCode = result & 0xFF; break;
    }
  }

  // The codes are set by now, so a procedure entered from the key wait sees this run's outcome.
  // The prompt resumes the display itself; runs without it depend on the call that follows.
  if (r.prompt && !r.quietly) PromptAfterRun();
  display::ResumeAfterChild();

  if (!r.quietly) {
    ui::HideCursor();
    ui::RestoreScreenState();
    ui::g_settings.screenAttr = keptAttr;
    ui::g_settings.backgroundChar = keptBackground;
  }
}

void RegisterExternalProgramCommands() {
  script::SetHandler(script::cmd::DOSCommand, DosCommand);
  script::SetHandler(script::cmd::OSCommand, DosCommand);
  script::SetHandler(script::cmd::Run, RunCommand);
  script::SetHandler(script::cmd::ExitToDOS, ExitToDos);
  script::SetArgumentCheck(script::cmd::DOSCommand, script::Checked<DosCommandArguments>);
  script::SetArgumentCheck(script::cmd::OSCommand, script::Checked<DosCommandArguments>);
  script::SetArgumentCheck(script::cmd::Run, script::Checked<RunArguments>);
}

}  // namespace tvx::system
