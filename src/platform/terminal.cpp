#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "base/exit.h"
#include "platform/ansi_writer.h"
#include "platform/display.h"
#include "platform/key_decoder.h"
#include "platform/run_files.h"
#include "platform/terminfo.h"

namespace tvx::display::terminal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscapeDelayMs = 40;
constexpr int kFlushIntervalMs = 40;  // at most 25 repaints a second during long work
constexpr int kOverlayMs = 1500;      // how long an overlay shows

// What the signal handlers may touch: flags and prepared bytes only.
volatile sig_atomic_t g_modesChanged = 0;  // raw mode is in force
volatile sig_atomic_t g_screenTaken = 0;   // the alternate screen is up
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
termios g_savedModes;
char g_reset[256];
size_t g_resetLength = 0;
int g_wakeRead = -1, g_wakeWrite = -1;

struct TerminalState {
  bool initialised = false;
  bool wantScreen = false;   // between Take and GiveBack
  bool suspended = false;    // a child program has the terminal
  bool tooSmall = false;
  bool requestShown = false;
  int width = kColumns, height = kRows;
  int escapeDelayMs = kDefaultEscapeDelayMs;
  terminfo::Facts facts;
  AnsiWriter writer;
  KeyDecoder decoder;
  std::deque<uint16_t> keys;
  // How many keys at the front of `keys` arrived while the program waited
  // for one (a burst such as pasted text, or a key sequence read whole):
  // they count as pressed at the wait, like the plain keys of a key script,
  // and emptying the buffer keeps them. Keys that arrive while the program
  // is busy stand behind them and are type-ahead.
  size_t waitedKeys = 0;
  Clock::time_point lastByte{};
  Clock::time_point lastFlush{};
  Clock::time_point overlayUntil{};
  bool (*hostKey)(uint16_t) = nullptr;
  std::string out;
  int (*fatalCode)() = nullptr;
};

TerminalState& T() {
  static TerminalState t;
  return t;
}

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing more to show
    }
  }
}

void WriteAll(const std::string& s) { WriteAll(s.data(), s.size()); }

// The bytes that put the terminal back as the user had it.
std::string LeaveString() {
  const terminfo::Facts& f = T().facts;
  return f.attributesOff + f.cursorOn + f.keypadOff + f.wrapOn + f.leaveAlternate;
}

// Async-signal-safe: only write(2) and tcsetattr(3).
void RestoreFromSignal() {
  if (g_screenTaken) {
    ssize_t ignored = write(STDOUT_FILENO, g_reset, g_resetLength);
    (void)ignored;
  }
  if (g_modesChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
  g_screenTaken = 0;
  g_modesChanged = 0;
}

void Wake() {
  if (g_wakeWrite >= 0) {
    char b = 1;
    ssize_t ignored = write(g_wakeWrite, &b, 1);
    (void)ignored;
  }
}

void OnFatalSignal(int sig) {
  int savedErrno = errno;
  RestoreFromSignal();
  platform::RemoveRunFilesFromSignal();
  // The handler was installed with SA_RESETHAND: this ends the program as
  // the signal would have.
  raise(sig);
  errno = savedErrno;
}

void OnStop(int) {
  int savedErrno = errno;
  RestoreFromSignal();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
  g_continued = 1;
  Wake();
  errno = savedErrno;
}

void OnResize(int) {
  int savedErrno = errno;
  g_resized = 1;
  Wake();
  errno = savedErrno;
}

// Installs a handler unless the signal was ignored when the program started
// (nohup, a shell running it in the background).
void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void EnterRawMode() {
  termios raw = g_savedModes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_modesChanged = 1;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void LeaveRawMode() {
  if (!g_modesChanged) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedModes);
  g_modesChanged = 0;
}

void QuerySize() {
  TerminalState& t = T();
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    t.width = ws.ws_col;
    t.height = ws.ws_row;
  }
  bool small = t.width < kColumns || t.height < kRows;
  if (small != t.tooSmall || small) t.requestShown = false;
  t.tooSmall = small;
  t.writer.Invalidate();
}

// Brings the terminal back into the program's hands: raw mode, the
// alternate screen, a full repaint at the next flush.
void EnterScreen() {
  TerminalState& t = T();
  EnterRawMode();
  WriteAll(t.facts.enterAlternate + t.facts.keypadOn + t.facts.wrapOff + "\x1b[0m\x1b[2J");
  g_screenTaken = 1;
  QuerySize();
}

void LeaveScreen(bool clearScreen) {
  std::string s = LeaveString();
  if (clearScreen) s += "\x1b[H\x1b[2J";
  g_screenTaken = 0;
  WriteAll(s);
  LeaveRawMode();
}

void DrainWake() {
  char buf[64];
  while (g_wakeRead >= 0 && read(g_wakeRead, buf, sizeof buf) > 0) {
  }
}

// Acts on what the signal handlers recorded.
void HandleSignals() {
  TerminalState& t = T();
  if (g_continued) {
    g_continued = 0;
    if (t.wantScreen && !t.suspended) EnterScreen();
  }
  if (g_resized) {
    g_resized = 0;
    if (g_screenTaken) QuerySize();
  }
}

[[noreturn]] void TerminalLost() {
  TerminalState& t = T();
  throw base::ExitProgram{t.fatalCode ? t.fatalCode() : 255};
}

// Hands the keys from `from` on to the host key handler; the ones it takes
// leave the queue.
void TakeHostKeys(size_t from) {
  TerminalState& t = T();
  if (!t.hostKey) return;
  for (size_t i = from; i < t.keys.size();) {
    if (t.hostKey(t.keys[i])) t.keys.erase(t.keys.begin() + static_cast<std::ptrdiff_t>(i));
    else ++i;
  }
}

// Milliseconds until the overlay is due to go, or -1 without one.
int OverlayTimeout() {
  TerminalState& t = T();
  if (!t.writer.HasOverlay()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.overlayUntil - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// The sooner of two poll timeouts (-1 waits for ever).
int Sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Reads what standard input holds without waiting; false when it ended.
bool ReadAvailable(int timeoutMs) {
  TerminalState& t = T();
  const size_t before = t.keys.size();
  struct HostKeys {
    size_t from;
    ~HostKeys() { TakeHostKeys(from); }
  } hostKeys{before};
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
  int r = poll(fds, g_wakeRead >= 0 ? 2 : 1, timeoutMs);
  if (r < 0) return true;  // interrupted: the caller looks again
  if (r == 0) {
    if (t.decoder.Pending()) t.decoder.Expire(t.keys);
    return true;
  }
  if (fds[1].revents & POLLIN) DrainWake();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    uint8_t buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      t.decoder.Feed(buf, static_cast<size_t>(n), t.keys);
      t.lastByte = Clock::now();
      // Keys typed while the request to enlarge shows reach nothing.
      if (t.tooSmall && g_screenTaken) {
        t.keys.clear();
        t.waitedKeys = 0;
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
  }
  return true;
}

// Milliseconds until a pending escape sequence is given up, or -1.
int EscapeTimeout() {
  TerminalState& t = T();
  if (!t.decoder.Pending()) return -1;
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastByte).count();
  return waited >= t.escapeDelayMs ? 0 : static_cast<int>(t.escapeDelayMs - waited);
}

// Raw keys for a read while the screen is not taken; restored afterwards.
struct RawScope {
  bool entered = false;
  RawScope() {
    if (!g_modesChanged && tcgetattr(STDIN_FILENO, &g_savedModes) == 0) {
      EnterRawMode();
      entered = true;
    }
  }
  ~RawScope() {
    if (entered) LeaveRawMode();
  }
};

// Puts the terminal back if the program ends without giving the screen back.
struct RestoreAtExit {
  ~RestoreAtExit() {
    if (g_screenTaken) LeaveScreen(false);
    LeaveRawMode();
  }
};

}  // namespace

bool StandardStreamsAreTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

void Init() {
  TerminalState& t = T();
  if (!StandardStreamsAreTerminals())
    throw base::ConfigError("TARVENIX_DISPLAY=terminal needs a terminal on standard input and output");
  if (t.initialised) return;
  t.initialised = true;
  static RestoreAtExit restoreAtExit;
  t.facts = terminfo::Load();
  t.writer.SetDepth(t.facts.colours >= 16 ? ColourDepth::k16
                    : t.facts.colours >= 8 ? ColourDepth::k8
                                           : ColourDepth::kMono);
  for (const auto& [bytes, code] : t.facts.keys) t.decoder.AddSequence(bytes, code);
  if (const char* d = std::getenv("ESCDELAY"); d && *d) {
    char* end = nullptr;
    long v = std::strtol(d, &end, 10);
    if (*end == '\0' && v >= 0 && v <= 10000) t.escapeDelayMs = static_cast<int>(v);
  }
  std::string reset = LeaveString();
  g_resetLength = std::min(reset.size(), sizeof g_reset);
  std::memcpy(g_reset, reset.data(), g_resetLength);
  tcgetattr(STDIN_FILENO, &g_savedModes);

  int fds[2];
  if (pipe(fds) == 0) {
    for (int fd : fds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
  }
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT}) Install(sig, OnFatalSignal, SA_RESETHAND);
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
}

void Take() {
  TerminalState& t = T();
  // What the program printed before must reach the ordinary screen first.
  std::fflush(stdout);
  std::fflush(stderr);
  tcgetattr(STDIN_FILENO, &g_savedModes);
  t.wantScreen = true;
  t.suspended = false;
  EnterScreen();
}

void GiveBack(bool clearScreen) {
  TerminalState& t = T();
  t.wantScreen = false;
  t.suspended = false;
  if (g_screenTaken) LeaveScreen(clearScreen);
  else if (clearScreen) WriteAll("\x1b[H\x1b[2J");
  t.keys.clear();
  t.waitedKeys = 0;
  t.decoder.Reset();
}

void Flush() {
  TerminalState& t = T();
  HandleSignals();
  if (!g_screenTaken) return;
  if (OverlayTimeout() == 0) t.writer.ClearOverlay();
  t.lastFlush = Clock::now();
  t.out.clear();
  if (t.tooSmall) {
    if (t.requestShown) return;
    t.requestShown = true;
    t.out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25lPlease enlarge this terminal to at least 80 x 25";
    t.out += "\x1b[2;1H(it is now " + std::to_string(t.width) + " x " + std::to_string(t.height) + ").";
    WriteAll(t.out);
    t.writer.Invalidate();
    return;
  }
  std::string cells;
  t.writer.WriteCells(Cells(), Blinking(), cells);
  if (!cells.empty()) {
    t.writer.HideCursor(t.out);  // the cursor must not wander over the screen
    t.out += cells;
  }
  t.writer.WriteCursor(CursorColumn(), CursorRow(), CursorVisible(), t.out);
  if (!t.out.empty()) WriteAll(t.out);
}

void FlushSoon() {
  TerminalState& t = T();
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastFlush).count();
  if (since >= kFlushIntervalMs || g_resized || g_continued) Flush();
}

uint16_t WaitKey() {
  TerminalState& t = T();
  RawScope raw;
  Flush();
  while (true) {
    if (!t.keys.empty() && !(t.tooSmall && g_screenTaken)) {
      uint16_t k = t.keys.front();
      t.keys.pop_front();
      if (t.waitedKeys > 0) --t.waitedKeys;
      return k;
    }
    if (!ReadAvailable(Sooner(EscapeTimeout(), OverlayTimeout()))) TerminalLost();
    // Whatever came now came while the program waited.
    t.waitedKeys = t.keys.size();
    if (g_resized || g_continued || OverlayTimeout() == 0) Flush();
  }
}

bool KeyWaiting() {
  TerminalState& t = T();
  HandleSignals();
  if (!ReadAvailable(0)) TerminalLost();
  if (t.decoder.Pending() && EscapeTimeout() == 0) t.decoder.Expire(t.keys);
  return !t.keys.empty() && !(t.tooSmall && g_screenTaken);
}

void DropTypeAhead() {
  TerminalState& t = T();
  if (!ReadAvailable(0)) TerminalLost();
  t.keys.resize(std::min(t.waitedKeys, t.keys.size()));
}

void Suspend() {
  TerminalState& t = T();
  if (!t.wantScreen || t.suspended) return;
  t.suspended = true;
  if (g_screenTaken) LeaveScreen(false);
}

void Resume() {
  TerminalState& t = T();
  if (!t.wantScreen || !t.suspended) return;
  t.suspended = false;
  EnterScreen();
  Flush();
}

void WriteWhileSuspended(const std::string& hostText) {
  if (T().suspended) WriteAll(hostText);
}

void Bell() {
  if (isatty(STDOUT_FILENO)) WriteAll(T().facts.ring);
}

void SetFatalExitCodeSource(int (*code)()) { T().fatalCode = code; }

void SetHostKeyHandler(bool (*handler)(uint16_t key)) { T().hostKey = handler; }

void ShowOverlay(const std::string& hostText) {
  TerminalState& t = T();
  if (!g_screenTaken || t.tooSmall) return;
  std::string out;
  t.writer.WriteOverlay(kRows - 1, hostText, out);
  t.writer.WriteCursor(CursorColumn(), CursorRow(), CursorVisible(), out);
  WriteAll(out);
  t.overlayUntil = Clock::now() + std::chrono::milliseconds(kOverlayMs);
}

}  // namespace tvx::display::terminal
