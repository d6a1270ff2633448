#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "base/exit.h"
#include "platform/ansi_writer.h"
#include "platform/key_decoder.h"
#include "platform/terminal_signals.h"
#include "platform/terminfo.h"

namespace tvx::display {

namespace {

namespace sig = terminal_signals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr int kDefaultEscapeDelayMs = 40;
constexpr int kFlushIntervalMs = 40;  // at most 25 repaints a second during long work
constexpr int kReplyWaitMs = 500;     // for the terminal's answer to a query
constexpr int kGrowWaitMs = 500;      // for the terminal's new size to reach its line
constexpr int kOverlayMs = 1500;      // how long an overlay shows

// The common forms: clear the whole screen, cursor to the top left.
constexpr const char* kClear = "\x1b[H\x1b[2J";

std::string SizeRequest(int rows, int columns) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int inFd, int outFd, bool ownsOut);
  ~TerminalBackend() override;

  void Take() override;
  void GiveBack(bool clearScreen) override;
  ScreenSize Size() const override { return {width_, height_}; }
  void Show(const Frame& frame) override;
  void ShowSoon(const Frame& frame) override;
  Input WaitKey(const Frame& frame, KeyPress& key) override;
  Input KeyWaiting(bool& waiting) override;
  Input DropTypeAhead(std::vector<uint16_t>* dropped) override;
  void Suspend() override;
  void Resume(const Frame& frame) override;
  void WriteWhileSuspended(std::string_view hostText) override;
  void Bell() override;
  void SetHostKeyHandler(bool (*take)(uint16_t key)) override { hostKey_ = take; }
  void ShowOverlay(const Frame& frame, std::string_view hostText) override;

 private:
  void WriteAll(const char* data, size_t size);
  void WriteAll(const std::string& s) { WriteAll(s.data(), s.size()); }
  std::string LeaveString(bool atEnd) const;
  void EnterRawMode();
  void LeaveRawMode();
  void EnterScreen();
  void LeaveScreen(bool clearAfter, bool atEnd);
  void HandleSignals();

  void QuerySize();
  void AskToGrow();
  bool ReportedSize(int& rows, int& columns);
  void ShowRequest();

  bool ReadAvailable(int timeoutMs);
  void ExpireIfDue();
  void DropHeldKeys();
  void DrainHeldInput();
  int EscapeTimeout() const;
  int OverlayTimeout() const;
  void TakeHostKeys(size_t from);
  bool KeysHeld() const { return tooSmall_ && sig::ScreenUp(); }
  Input State() const { return leave_ ? Input::kLeave : Input::kOpen; }

  int in_, out_;
  bool ownsOut_;
  bool wantScreen_ = false;  // between Take and GiveBack
  bool suspended_ = false;   // a child program has the terminal
  bool tooSmall_ = false;    // the request to enlarge shows instead of the cells
  bool requestShown_ = false;
  bool leave_ = false;       // Ctrl-C or Ctrl-X was pressed during the request
  bool grownAsked_ = false;  // the terminal was asked to grow once this run
  std::string sizeBack_;     // puts the terminal's old size back; empty when none was changed
  int width_ = kColumns, height_ = kRows;
  int escapeDelayMs_ = kDefaultEscapeDelayMs;
  terminfo::Facts facts_;
  AnsiWriter writer_;
  KeyDecoder decoder_;
  std::deque<uint16_t> keys_;
  // How many keys at the front of `keys_` arrived while the program waited
  // for one (a burst such as pasted text, or a key sequence read whole):
  // they count as pressed at the wait, like the plain keys of a key script,
  // and emptying the buffer keeps them. Keys that arrive while the program
  // is busy stand behind them and are type-ahead.
  size_t waitedKeys_ = 0;
  bool pendingWaited_ = false;  // the pending escape sequence came while the program waited
  Clock::time_point lastByte_{};
  Clock::time_point lastFlush_{};
  Clock::time_point overlayUntil_{};
  bool (*hostKey_)(uint16_t) = nullptr;
  std::string outBuffer_;
};

TerminalBackend::TerminalBackend(int inFd, int outFd, bool ownsOut) : in_(inFd), out_(outFd), ownsOut_(ownsOut) {
  facts_ = terminfo::Load(out_);
  writer_.SetDepth(facts_.colours >= 16 ? ColourDepth::k16
                   : facts_.colours >= 8 ? ColourDepth::k8
                                         : ColourDepth::kMono);
  for (const auto& [bytes, code] : facts_.keys) decoder_.AddSequence(bytes, code);
  if (const char* d = std::getenv("ESCDELAY"); d && *d) {
    char* end = nullptr;
    long v = std::strtol(d, &end, 10);
    if (*end == '\0' && v >= 0 && v <= 10000) escapeDelayMs_ = static_cast<int>(v);
  }
  sig::SetResetBytes(LeaveString(true));
  tcgetattr(in_, &sig::SavedModes());
  sig::Install(in_, out_);
}

// Puts the terminal back if the program ends without giving the screen back.
TerminalBackend::~TerminalBackend() {
  if (sig::ScreenUp()) LeaveScreen(false, true);
  LeaveRawMode();
  if (ownsOut_) close(out_);
}

void TerminalBackend::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(out_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{out_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing more to show
    }
  }
}

// The bytes that put the terminal back as the user had it. The screen is
// cleared and the cursor homed first: a terminal without an alternate screen
// (the Linux console, TERM unset or dumb) is then left clean, and on one with
// it the clearing meets only the program's screen, which gives way to the
// user's. At the end of the run the terminal's old size comes back too.
std::string TerminalBackend::LeaveString(bool atEnd) const {
  const terminfo::Facts& f = facts_;
  std::string s = f.attributesOff + kClear + f.cursorOn + f.keypadOff + f.wrapOn;
  if (atEnd) s += sizeBack_;
  return s + f.leaveAlternate;
}

void TerminalBackend::EnterRawMode() {
  termios raw = sig::SavedModes();
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  sig::SetRawMode(true);
  tcsetattr(in_, TCSADRAIN, &raw);
}

void TerminalBackend::LeaveRawMode() {
  if (!sig::RawMode()) return;
  tcsetattr(in_, TCSADRAIN, &sig::SavedModes());
  sig::SetRawMode(false);
}

// Brings the terminal into the program's hands: raw mode, the alternate
// screen, a full repaint at the next flush.
void TerminalBackend::EnterScreen() {
  EnterRawMode();
  WriteAll(facts_.enterAlternate + facts_.keypadOn + facts_.wrapOff + "\x1b[0m\x1b[2J");
  sig::SetScreenUp(true);
  QuerySize();
}

void TerminalBackend::LeaveScreen(bool clearAfter, bool atEnd) {
  std::string s = LeaveString(atEnd);
  if (clearAfter) s += kClear;
  sig::SetScreenUp(false);
  WriteAll(s);
  LeaveRawMode();
}

// Acts on what the signal handlers recorded.
void TerminalBackend::HandleSignals() {
  if (sig::TakeContinue() && wantScreen_ && !suspended_) EnterScreen();
  if (sig::TakeResize() && sig::ScreenUp()) QuerySize();
}

// Reads the terminal's size; a larger one centres the screen. Leaving the
// request to enlarge, whatever was typed meanwhile is dropped first.
void TerminalBackend::QuerySize() {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width_ = ws.ws_col;
    height_ = ws.ws_row;
  }
  const bool small = width_ < kColumns || height_ < kRows;
  if (tooSmall_ && !small && sig::ScreenUp()) DrainHeldInput();
  if (small != tooSmall_ || small) requestShown_ = false;
  tooSmall_ = small;
  writer_.SetOrigin(small ? 0 : (width_ - kColumns) / 2, small ? 0 : (height_ - kRows) / 2);
  writer_.Invalidate();
}

// Asks the terminal for its size in cells. False when it does not say: the
// answer to the device-attribute query sent behind it came first, or
// nothing came in time.
bool TerminalBackend::ReportedSize(int& rows, int& columns) {
  decoder_.ForgetReplies();
  WriteAll("\x1b[18t\x1b[c");
  const Clock::time_point deadline = Clock::now() + Milliseconds(kReplyWaitMs);
  while (decoder_.TerminalReplies().attributes == 0) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !ReadAvailable(static_cast<int>(left))) break;
  }
  rows = decoder_.TerminalReplies().rows;
  columns = decoder_.TerminalReplies().columns;
  return rows > 0 && columns > 0;
}

// A terminal too small at the start that answers the size query is asked to
// grow to 80 x 25 (a larger width or height is kept), once a run; its old
// size is put back at the end. When it refuses, the request to enlarge stays.
void TerminalBackend::AskToGrow() {
  grownAsked_ = true;
  int rows = 0, columns = 0;
  if (!ReportedSize(rows, columns)) return;
  sizeBack_ = SizeRequest(rows, columns);
  sig::SetResetBytes(LeaveString(true));
  WriteAll(SizeRequest(std::max(rows, kRows), std::max(columns, kColumns)));
  if (!ReportedSize(rows, columns) || rows < kRows || columns < kColumns) return;
  // It grew; the line's size follows shortly.
  const Clock::time_point deadline = Clock::now() + Milliseconds(kGrowWaitMs);
  for (QuerySize(); tooSmall_ && Clock::now() < deadline; QuerySize())
    if (!ReadAvailable(20)) return;
}

// While the terminal is too small: what it needs and how to leave instead.
void TerminalBackend::ShowRequest() {
  if (requestShown_) return;
  requestShown_ = true;
  outBuffer_ = "\x1b[0m\x1b[2J\x1b[H\x1b[?25lPlease enlarge this terminal to at least 80 x 25";
  outBuffer_ += "\x1b[2;1H(it is now " + std::to_string(width_) + " x " + std::to_string(height_) + ").";
  outBuffer_ += "\x1b[3;1HOr press Ctrl-C or Ctrl-X to leave.";
  WriteAll(outBuffer_);
  writer_.Invalidate();
}

// Keys typed while the request to enlarge shows reach nothing; Ctrl-C and
// Ctrl-X among them ask to leave.
void TerminalBackend::DropHeldKeys() {
  if (!KeysHeld()) return;
  for (uint16_t k : keys_)
    if (k == kKeyCtrlC || k == kKeyCtrlX) leave_ = true;
  keys_.clear();
  waitedKeys_ = 0;
}

// Reads and drops what the terminal holds as the request goes: it was typed
// while the request showed, a lone Escape among it.
void TerminalBackend::DrainHeldInput() {
  for (int reads = 0; reads < 64; ++reads) {
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    uint8_t buf[256];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n <= 0) break;
    decoder_.Feed(buf, static_cast<size_t>(n), keys_);
    DropHeldKeys();
  }
  decoder_.Reset();
  pendingWaited_ = false;
  DropHeldKeys();
}

// Hands the keys from `from` on to the host key handler; the ones it takes
// leave the buffer.
void TerminalBackend::TakeHostKeys(size_t from) {
  if (!hostKey_) return;
  for (size_t i = from; i < keys_.size();) {
    if (hostKey_(keys_[i])) keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
    else ++i;
  }
}

// Milliseconds until the overlay is due to go, or -1 without one.
int TerminalBackend::OverlayTimeout() const {
  if (!writer_.HasOverlay()) return -1;
  auto left = std::chrono::duration_cast<Milliseconds>(overlayUntil_ - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// The sooner of two poll timeouts (-1 waits for ever).
int Sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Reads what the terminal holds, waiting at most timeoutMs (-1: until
// something comes); false when its input ended. The keys that came go past
// the host key handler.
bool TerminalBackend::ReadAvailable(int timeoutMs) {
  struct HostKeys {
    TerminalBackend* terminal;
    size_t from;
    ~HostKeys() { terminal->TakeHostKeys(from); }
  } hostKeys{this, keys_.size()};
  pollfd fds[2] = {{in_, POLLIN, 0}, {sig::WakeFd(), POLLIN, 0}};
  int r = poll(fds, sig::WakeFd() >= 0 ? 2 : 1, timeoutMs);
  if (r < 0) return true;  // interrupted: the caller looks again
  if (r == 0) {
    ExpireIfDue();
    return true;
  }
  if (fds[1].revents & POLLIN) sig::DrainWake();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    uint8_t buf[256];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
      decoder_.Feed(buf, static_cast<size_t>(n), keys_);
      lastByte_ = Clock::now();
      DropHeldKeys();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
  }
  return true;
}

// A pending escape sequence whose delay has passed becomes its key (a lone
// Escape) or nothing. When its bytes came while the program waited, so did
// the key: everything before it in the buffer came with it.
void TerminalBackend::ExpireIfDue() {
  if (!decoder_.Pending() || EscapeTimeout() != 0) return;
  decoder_.Expire(keys_);
  if (pendingWaited_) waitedKeys_ = keys_.size();
  pendingWaited_ = false;
  DropHeldKeys();
}

// Milliseconds until a pending escape sequence is given up, or -1.
int TerminalBackend::EscapeTimeout() const {
  if (!decoder_.Pending()) return -1;
  auto waited = std::chrono::duration_cast<Milliseconds>(Clock::now() - lastByte_).count();
  return waited >= escapeDelayMs_ ? 0 : static_cast<int>(escapeDelayMs_ - waited);
}

void TerminalBackend::Take() {
  // What the program printed before must reach the ordinary screen first.
  std::fflush(stdout);
  std::fflush(stderr);
  tcgetattr(in_, &sig::SavedModes());
  wantScreen_ = true;
  suspended_ = false;
  leave_ = false;
  EnterScreen();
  if (tooSmall_ && !grownAsked_) AskToGrow();
}

void TerminalBackend::GiveBack(bool clearScreen) {
  wantScreen_ = false;
  suspended_ = false;
  if (sig::ScreenUp()) {
    LeaveScreen(clearScreen, true);
  } else {
    WriteAll(sizeBack_ + (clearScreen ? kClear : ""));
  }
  sizeBack_.clear();
  sig::SetResetBytes(LeaveString(true));
  keys_.clear();
  waitedKeys_ = 0;
  decoder_.Reset();
  pendingWaited_ = false;
}

void TerminalBackend::Show(const Frame& frame) {
  HandleSignals();
  if (!sig::ScreenUp()) return;
  lastFlush_ = Clock::now();
  if (tooSmall_) {
    ShowRequest();
    return;
  }
  if (OverlayTimeout() == 0) writer_.ClearOverlay();
  outBuffer_.clear();
  std::string cells;
  writer_.WriteCells(frame.cells, frame.blinking, cells);
  if (!cells.empty()) {
    writer_.HideCursor(outBuffer_);  // the cursor must not wander over the screen
    outBuffer_ += cells;
  }
  writer_.WriteCursor(frame.cursorColumn, frame.cursorRow, frame.cursorVisible, outBuffer_);
  if (!outBuffer_.empty()) WriteAll(outBuffer_);
}

void TerminalBackend::ShowSoon(const Frame& frame) {
  auto since = std::chrono::duration_cast<Milliseconds>(Clock::now() - lastFlush_).count();
  if (since >= kFlushIntervalMs || sig::ResizeOrContinuePending()) Show(frame);
}

Input TerminalBackend::WaitKey(const Frame& frame, KeyPress& key) {
  // Raw keys for a read while the screen is not taken; restored afterwards.
  struct RawScope {
    TerminalBackend* terminal;
    bool entered;
    ~RawScope() {
      if (entered) terminal->LeaveRawMode();
    }
  } raw{this, !sig::RawMode() && tcgetattr(in_, &sig::SavedModes()) == 0};
  if (raw.entered) EnterRawMode();
  Show(frame);
  while (!leave_) {
    if (!keys_.empty()) {
      key.code = keys_.front();
      key.typedAhead = waitedKeys_ == 0;
      keys_.pop_front();
      if (waitedKeys_ > 0) --waitedKeys_;
      return Input::kOpen;
    }
    if (!ReadAvailable(Sooner(EscapeTimeout(), OverlayTimeout()))) return Input::kLost;
    // Whatever came now came while the program waited.
    waitedKeys_ = keys_.size();
    pendingWaited_ = decoder_.Pending();
    if (sig::ResizeOrContinuePending() || OverlayTimeout() == 0) Show(frame);
  }
  return Input::kLeave;
}

Input TerminalBackend::KeyWaiting(bool& waiting) {
  HandleSignals();
  waiting = false;
  if (!ReadAvailable(0)) return Input::kLost;
  ExpireIfDue();
  waiting = !keys_.empty();
  return State();
}

Input TerminalBackend::DropTypeAhead(std::vector<uint16_t>* dropped) {
  if (!ReadAvailable(0)) return Input::kLost;
  const size_t keep = std::min(waitedKeys_, keys_.size());
  if (dropped != nullptr) dropped->insert(dropped->end(), keys_.begin() + static_cast<long>(keep), keys_.end());
  keys_.resize(keep);
  return State();
}

void TerminalBackend::Suspend() {
  if (!wantScreen_ || suspended_) return;
  suspended_ = true;
  if (sig::ScreenUp()) LeaveScreen(false, false);
}

void TerminalBackend::Resume(const Frame& frame) {
  if (!wantScreen_ || !suspended_) return;
  suspended_ = false;
  EnterScreen();
  Show(frame);
}

void TerminalBackend::WriteWhileSuspended(std::string_view hostText) {
  if (suspended_) WriteAll(hostText.data(), hostText.size());
}

void TerminalBackend::Bell() {
  if (isatty(out_)) WriteAll(facts_.ring);
}

void TerminalBackend::ShowOverlay(const Frame& frame, std::string_view hostText) {
  if (!sig::ScreenUp() || tooSmall_) return;
  std::string out;
  writer_.WriteOverlay(kRows - 1, hostText, out);
  writer_.WriteCursor(frame.cursorColumn, frame.cursorRow, frame.cursorVisible, out);
  WriteAll(out);
  overlayUntil_ = Clock::now() + Milliseconds(kOverlayMs);
}

// The terminal to draw on: standard output, or the controlling terminal
// when standard output goes elsewhere. -1 when there is none.
int OpenOutput(bool& owned) {
  owned = false;
  if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!isatty(fd)) {
    close(fd);
    return -1;
  }
  owned = true;
  return fd;
}

}  // namespace

bool TerminalAtHand() {
  // With standard output redirected the user is at the terminal when
  // standard error still goes to it (INSTALL > out, INSTALL | tee log); a
  // caller that captures both, as a test harness does, gets the headless
  // display.
  if (!isatty(STDIN_FILENO) || (!isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO))) return false;
  bool owned = false;
  const int fd = OpenOutput(owned);
  if (owned) close(fd);
  return fd >= 0;
}

std::unique_ptr<Backend> MakeTerminalBackend() {
  bool owned = false;
  const int out = isatty(STDIN_FILENO) ? OpenOutput(owned) : -1;
  if (out < 0)
    throw base::ConfigError(
        "TARVENIX_DISPLAY=terminal needs a terminal on standard input and one to draw on"
        " (standard output or /dev/tty)");
  return std::make_unique<TerminalBackend>(STDIN_FILENO, out, owned);
}

}  // namespace tvx::display
