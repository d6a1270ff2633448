#include "platform/display.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/text_util.h"
#include "platform/clock.h"
#include "platform/display_backend.h"
#include "platform/dos.h"
#include "platform/headless_backend.h"
#include "platform/journal.h"
#include "platform/key_recorder.h"
#include "platform/key_script.h"
#include "platform/screen_dump.h"
#include "platform/terminal.h"

namespace tvx::display {

namespace {

constexpr uint16_t kInitialCursorShape = 0x0607;  // the colour adapters' two-line cursor

// The display's program-wide state.
struct DisplayState {
  Cell cells[kCellCount];
  int cursorColumn = 0, cursorRow = 0;
  uint16_t cursorShape = kInitialCursorShape;
  bool blinking = true;
  bool headless = true;
  bool taken = false;
  // Headless with no keys until Init chooses.
  std::unique_ptr<Backend> backend = std::make_unique<HeadlessBackend>();
  int (*fatalCode)() = nullptr;
  bool (*hostKey)(uint16_t key) = nullptr;  // offered each key by the terminal
  bool sayNoKeys = false;  // headless by default without keys: said at Take
  bool left = false;       // left from the request to enlarge: said at GiveBack

  // Where the user's attention is (HintFocus); width 0: nowhere.
  int focusColumn = 0, focusRow = 0, focusWidth = 0, focusHeight = 0;
  bool accessible = false;                // TARVENIX_ACCESSIBLE
  std::unique_ptr<KeyRecorder> recorder;  // TARVENIX_RECORD

  // Screen dumps. Every dump gets the next number, whether or not it goes to
  // a file, so the final dump's number is the same in both files.
  std::string dumpPath, logPath;
  std::FILE* log = nullptr;
  int dumpsMade = 0;
  bool finalWritten = false;
  bool warned = false;
};

DisplayState& S() {
  static DisplayState s;
  return s;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Reports the first failure only, until Init resets the state; otherwise a bad log path would
// print a line at every key.
void Warn(const std::string& path) {
  DisplayState& s = S();
  if (s.warned) return;
  s.warned = true;
  std::fprintf(stderr, "tarvenix: cannot write screen dump %s: %s\n", path.c_str(), std::strerror(errno));
}

// Uses up a dump number at each call, so a text meant for two files is made once and shared.
std::string Dump(DumpKind kind) {
  DisplayState& s = S();
  std::string text;
  AppendScreenDump(text, ++s.dumpsMade, kind, s.cells, s.cursorColumn, s.cursorRow, CursorVisible());
  return text;
}

void AppendToLog(const std::string& text) {
  DisplayState& s = S();
  if (s.logPath.empty()) return;
  // Opened at the first entry and kept open; the flush after each entry puts it in the file even
  // if the program later ends abruptly.
  if (s.log == nullptr) s.log = std::fopen(s.logPath.c_str(), "abe");  // e: not inherited by child programs
  if (s.log == nullptr || std::fwrite(text.data(), 1, text.size(), s.log) != text.size() ||
      std::fflush(s.log) != 0)
    Warn(s.logPath);
}

// The screen as the program leaves it: TARVENIX_SCREEN_DUMP and the closing
// entry of TARVENIX_SCREEN_LOG.
void WriteFinalDumps() {
  DisplayState& s = S();
  if (s.finalWritten) return;
  // Set before writing, so a failed dump is not tried again, and a dump made when the keys ran out
  // is not overwritten by GiveBack.
  s.finalWritten = true;
  std::string text = Dump(DumpKind::kExit);
  if (!s.dumpPath.empty()) {
    std::FILE* f = std::fopen(s.dumpPath.c_str(), "wbe");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered text may reach the disk only at fclose, so a full disk can show up here after
    // fwrite has succeeded.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) Warn(s.dumpPath);
  }
  AppendToLog(text);
  if (s.log != nullptr) {
    std::fclose(s.log);
    s.log = nullptr;
  }
}

// The media a key script puts in must be there: Media:A=3 on a drive that
// holds fewer is a mistake in the script.
void CheckScriptedMedia(const std::vector<ScriptedKey>& keys) {
  for (const ScriptedKey& k : keys)
    if (k.mediaDrive && dos::MediaCount(k.mediaDrive) < k.medium)
      throw base::ConfigError("key script: Media:" + std::string(1, k.mediaDrive) + "=" + std::to_string(k.medium) +
                              ": drive " + k.mediaDrive + ": holds no medium " + std::to_string(k.medium));
}

Frame CurrentFrame();

constexpr uint16_t kMediaKey = kKeyF12;

}  // namespace

bool TakeMediaKey(uint16_t key) {
  if (key != kMediaKey || !dos::AnyMediaChanger()) return false;
  DisplayState& s = S();
  char letter = 0;
  size_t n = 0;
  if (dos::NextMedium(letter, n)) {
    s.backend->ShowOverlay(CurrentFrame(), " Drive " + std::string(1, letter) + ": " + dos::MediumName(letter, n) +
                                               " (medium " + std::to_string(n) + " of " +
                                               std::to_string(dos::MediaCount(letter)) + ") ");
    if (s.recorder) s.recorder->Note("Media:" + std::string(1, letter) + "=" + std::to_string(n));
  }
  return true;
}

namespace {

// What the backend sees at a flush. Made accessible, the terminal's cursor
// is always visible: where the program shows one (a field), else on the
// focus.
Frame CurrentFrame() {
  const DisplayState& s = S();
  Frame f{s.cells, s.cursorColumn, s.cursorRow, CursorVisible(), s.blinking};
  if (s.accessible) {
    if (!f.cursorVisible && s.focusWidth > 0) {
      f.cursorColumn = s.focusColumn;
      f.cursorRow = s.focusRow;
    }
    f.cursorVisible = true;
  }
  return f;
}

// The first words of the focus, or of the screen without one.
std::string FocusWords() {
  const DisplayState& s = S();
  if (s.focusWidth > 0) return FirstWords(s.cells, s.focusColumn, s.focusRow, s.focusWidth, s.focusHeight);
  return FirstWords(s.cells, 0, 0, kColumns, kRows);
}

// The keys have ended: the program ends as the way they ended asks.
[[noreturn]] void KeysEnded(Input how) {
  DisplayState& s = S();
  if (how == Input::kOutOfKeys) {
    journal::SetEnd(journal::EndHow::kOutOfKeys);
    WriteFinalDumps();
    std::fputs("tarvenix: headless: out of keys\n", stderr);
    throw base::ExitProgram{124};
  }
  if (how == Input::kLeave) {
    journal::SetEnd(journal::EndHow::kQuit);
    s.left = true;
    throw base::ExitProgram{kLeftExitCode};
  }
  throw base::ExitProgram{s.fatalCode ? s.fatalCode() : 255};
}

void Check(Input in) {
  if (in != Input::kOpen) KeysEnded(in);
}

// Starts afresh on `backend`, reading the dump settings and, for a display
// the user sits at, the recording and accessibility ones.
void Start(std::unique_ptr<Backend> backend, bool headless) {
  DisplayState& s = S();
  if (s.log != nullptr) std::fclose(s.log);
  // The hooks the wiring installed stay for the next backend.
  int (*fatalCode)() = s.fatalCode;
  bool (*hostKey)(uint16_t) = s.hostKey;
  s.backend.reset();  // a terminal gives itself back before the next one starts
  s = DisplayState{};
  s.fatalCode = fatalCode;
  s.hostKey = hostKey;
  s.backend = std::move(backend);
  s.backend->SetHostKeyHandler(hostKey);
  s.headless = headless;
  s.dumpPath = Env("TARVENIX_SCREEN_DUMP");
  s.logPath = Env("TARVENIX_SCREEN_LOG");
  if (headless) return;
  const std::string accessible = Env("TARVENIX_ACCESSIBLE");
  s.accessible = !accessible.empty() && accessible != "0";
  if (const std::string record = Env("TARVENIX_RECORD"); !record.empty()) {
    s.recorder = std::make_unique<KeyRecorder>();
    if (!s.recorder->Open(record))
      throw base::ConfigError("TARVENIX_RECORD: cannot write " + record + ": " + std::strerror(errno));
  }
}

}  // namespace

void Init() {
  std::string mode = Env("TARVENIX_DISPLAY");
  const bool chosen = !mode.empty();
  if (!chosen) mode = TerminalAtHand() ? "terminal" : "headless";
  if (base::EqualsNoCase(mode, "headless")) {
    std::optional<std::vector<ScriptedKey>> keys = KeyScriptOfSettings();
    if (keys) CheckScriptedMedia(*keys);
    Start(std::make_unique<HeadlessBackend>(keys.value_or(std::vector<ScriptedKey>{})), true);
    S().sayNoKeys = !chosen && !keys;
    clock::SetDefaultDelayScale(0);
  } else if (base::EqualsNoCase(mode, "terminal")) {
    Start(MakeTerminalBackend(), false);
  } else {
    throw base::ConfigError("TARVENIX_DISPLAY: unknown display \"" + mode + "\" (terminal or headless)");
  }
}

void InitWithBackend(std::unique_ptr<Backend> backend, bool headless) { Start(std::move(backend), headless); }

bool Headless() { return S().headless; }

Cell* Cells() { return S().cells; }

void Take() {
  DisplayState& s = S();
  if (s.taken) return;
  s.taken = true;
  s.finalWritten = false;
  if (s.sayNoKeys) {
    s.sayNoKeys = false;
    std::fputs("tarvenix: not run at a terminal: running headless without keys"
               " (give them in TARVENIX_KEYS or TARVENIX_KEYS_FILE)\n",
               stderr);
  }
  s.backend->Take();
}

void GiveBack(bool clearScreen) {
  DisplayState& s = S();
  if (!s.taken) return;
  WriteFinalDumps();
  s.taken = false;
  if (s.recorder) s.recorder->FlushDropped();
  s.backend->GiveBack(clearScreen);
  if (s.left) {
    s.left = false;
    std::fputs("tarvenix: left at the request to enlarge the terminal to 80 x 25\n", stderr);
  }
}

bool Taken() { return S().taken; }

void Flush() { S().backend->Show(CurrentFrame()); }

void FlushSoon() { S().backend->ShowSoon(CurrentFrame()); }

void SetCursor(int column, int row) {
  S().cursorColumn = column;
  S().cursorRow = row;
}

int CursorColumn() { return S().cursorColumn; }
int CursorRow() { return S().cursorRow; }
void SetCursorShape(uint16_t shape) { S().cursorShape = shape; }
uint16_t CursorShape() { return S().cursorShape; }
// The start line is the high byte, so its bit 5 is 0x2000: 0x0607 is visible, 0x2607 hidden.
bool CursorVisible() { return (S().cursorShape & 0x2000) == 0; }

void SetBlinking(bool on) { S().blinking = on; }
bool Blinking() { return S().blinking; }

uint16_t WaitKey() {
  DisplayState& s = S();
  if (!s.logPath.empty()) AppendToLog(Dump(DumpKind::kKey));
  else ++s.dumpsMade;
  KeyPress key;
  Check(s.backend->WaitKey(CurrentFrame(), key));
  if (s.recorder) s.recorder->Waited(key, FocusWords());
  // The user had time to change the host's files meanwhile.
  dos::CheckFoldersAgain();
  return key.code;
}

bool KeyWaiting() {
  bool waiting = false;
  Check(S().backend->KeyWaiting(waiting));
  return waiting;
}

void DropTypeAhead() {
  DisplayState& s = S();
  if (!s.recorder) {
    Check(s.backend->DropTypeAhead(nullptr));
    return;
  }
  std::vector<uint16_t> dropped;
  Check(s.backend->DropTypeAhead(&dropped));
  for (uint16_t code : dropped) s.recorder->Dropped(code);
}

void HintFocus(int column, int row, int width, int height) {
  DisplayState& s = S();
  s.focusColumn = column;
  s.focusRow = row;
  s.focusWidth = std::max(width, 0);
  s.focusHeight = std::max(height, 0);
}

void SetFatalExitCodeSource(int (*code)()) { S().fatalCode = code; }

void SetHostKeyHandler(bool (*take)(uint16_t key)) {
  S().hostKey = take;
  S().backend->SetHostKeyHandler(take);
}

void SuspendForChild() { S().backend->Suspend(); }

void ResumeAfterChild() { S().backend->Resume(CurrentFrame()); }

void WriteOnChildScreen(std::string_view text) { S().backend->WriteWhileSuspended(dos::HostText(text)); }

void Bell() { S().backend->Bell(); }

}  // namespace tvx::display
