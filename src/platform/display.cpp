#include "platform/display.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/text_util.h"
#include "platform/clock.h"
#include "platform/dos.h"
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

  // Headless keys: the script and how far it has been pressed.
  std::vector<ScriptedKey> keys;
  size_t next = 0;         // entry of the next key
  uint32_t pressed = 0;    // presses of that entry already made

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

void Warn(const std::string& path) {
  DisplayState& s = S();
  if (s.warned) return;
  s.warned = true;
  std::fprintf(stderr, "tarvenix: cannot write screen dump %s: %s\n", path.c_str(), std::strerror(errno));
}

std::string Dump(DumpKind kind) {
  DisplayState& s = S();
  std::string text;
  AppendScreenDump(text, ++s.dumpsMade, kind, s.cells, s.cursorColumn, s.cursorRow, CursorVisible());
  return text;
}

void AppendToLog(const std::string& text) {
  DisplayState& s = S();
  if (s.logPath.empty()) return;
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
  s.finalWritten = true;
  std::string text = Dump(DumpKind::kExit);
  if (!s.dumpPath.empty()) {
    std::FILE* f = std::fopen(s.dumpPath.c_str(), "wbe");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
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

// The media key of the terminal: F12 puts the next medium into the drive
// the installer last asked for a disk in, and names it on the bottom row.
// Where no drive holds several media it is an ordinary key.
constexpr uint16_t kMediaKey = kKeyF12;

bool TakeMediaKey(uint16_t key) {
  if (key != kMediaKey || !dos::AnyMediaChanger()) return false;
  char letter = 0;
  size_t n = 0;
  if (dos::NextMedium(letter, n))
    terminal::ShowOverlay(" Drive " + std::string(1, letter) + ": " + dos::MediumName(letter, n) + " (medium " +
                          std::to_string(n) + " of " + std::to_string(dos::MediaCount(letter)) + ") ");
  return true;
}

uint16_t HeadlessWaitKey() {
  DisplayState& s = S();
  // Media the script puts in before the key it presses next.
  while (s.next < s.keys.size() && s.keys[s.next].mediaDrive) {
    dos::InsertMedium(s.keys[s.next].mediaDrive, s.keys[s.next].medium);
    ++s.next;
  }
  if (s.next >= s.keys.size()) {
    WriteFinalDumps();
    std::fputs("tarvenix: headless: out of keys\n", stderr);
    throw base::ExitProgram{124};
  }
  const ScriptedKey& k = s.keys[s.next];
  uint16_t code = k.code;
  if (++s.pressed == k.count) {
    ++s.next;
    s.pressed = 0;
  }
  return code;
}

}  // namespace

void Init() {
  DisplayState& s = S();
  if (s.log != nullptr) std::fclose(s.log);
  s = DisplayState{};

  std::string mode = Env("TARVENIX_DISPLAY");
  if (mode.empty()) mode = terminal::StandardStreamsAreTerminals() ? "terminal" : "headless";
  if (base::EqualsNoCase(mode, "headless")) {
    s.headless = true;
    s.keys = KeyScriptOfSettings().value_or(std::vector<ScriptedKey>{});
    CheckScriptedMedia(s.keys);
    clock::SetDefaultDelayScale(0);
  } else if (base::EqualsNoCase(mode, "terminal")) {
    s.headless = false;
    terminal::Init();
    terminal::SetHostKeyHandler(&TakeMediaKey);
  } else {
    throw base::ConfigError("TARVENIX_DISPLAY: unknown display \"" + mode + "\" (terminal or headless)");
  }
  s.dumpPath = Env("TARVENIX_SCREEN_DUMP");
  s.logPath = Env("TARVENIX_SCREEN_LOG");
  clock::SetDelayHook(&Flush);
}

bool Headless() { return S().headless; }

Cell* Cells() { return S().cells; }

void Take() {
  DisplayState& s = S();
  if (s.taken) return;
  s.taken = true;
  s.finalWritten = false;
  if (!s.headless) terminal::Take();
}

void GiveBack(bool clearScreen) {
  DisplayState& s = S();
  if (!s.taken) return;
  WriteFinalDumps();
  s.taken = false;
  if (!s.headless) terminal::GiveBack(clearScreen);
}

bool Taken() { return S().taken; }

void Flush() {
  if (!S().headless) terminal::Flush();
}

void FlushSoon() {
  if (!S().headless) terminal::FlushSoon();
}

void SetCursor(int column, int row) {
  S().cursorColumn = column;
  S().cursorRow = row;
}

int CursorColumn() { return S().cursorColumn; }
int CursorRow() { return S().cursorRow; }
void SetCursorShape(uint16_t shape) { S().cursorShape = shape; }
uint16_t CursorShape() { return S().cursorShape; }
bool CursorVisible() { return (S().cursorShape & 0x2000) == 0; }

void SetBlinking(bool on) { S().blinking = on; }
bool Blinking() { return S().blinking; }

uint16_t WaitKey() {
  DisplayState& s = S();
  if (!s.logPath.empty()) AppendToLog(Dump(DumpKind::kKey));
  else ++s.dumpsMade;
  if (s.headless) return HeadlessWaitKey();
  return terminal::WaitKey();
}

bool KeyWaiting() {
  DisplayState& s = S();
  if (s.headless) return s.next < s.keys.size() && s.keys[s.next].typedAhead;
  return terminal::KeyWaiting();
}

void DropTypeAhead() {
  DisplayState& s = S();
  if (!s.headless) {
    terminal::DropTypeAhead();
    return;
  }
  while (s.next < s.keys.size() && s.keys[s.next].typedAhead) {
    ++s.next;
    s.pressed = 0;
  }
}

void SetFatalExitCodeSource(int (*code)()) { terminal::SetFatalExitCodeSource(code); }

void SuspendForChild() {
  if (!S().headless) terminal::Suspend();
}

void ResumeAfterChild() {
  if (!S().headless) terminal::Resume();
}

void WriteOnChildScreen(std::string_view text) {
  if (!S().headless) terminal::WriteWhileSuspended(dos::HostText(text));
}

void Bell() {
  if (!S().headless) terminal::Bell();
}

}  // namespace tvx::display
