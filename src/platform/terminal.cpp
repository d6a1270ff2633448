#include "platform/terminal.h"

#include <errno.h>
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

constexpr int kDefaultEscapeDelayMs = 40;
constexpr int kFlushIntervalMs = 40;  // at most 25 repaints a second during long work

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int inFd, int outFd);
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

 private:
  void WriteAll(const char* data, size_t size);
  void WriteAll(const std::string& s) { WriteAll(s.data(), s.size()); }
  std::string LeaveString() const;
  void EnterRawMode();
  void LeaveRawMode();
  void QuerySize();
  void EnterScreen();
  void LeaveScreen(bool clearScreen);
  void HandleSignals();
  bool ReadAvailable(int timeoutMs);
  int EscapeTimeout() const;
  bool KeysHeld() const { return tooSmall_ && sig::ScreenUp(); }

  int in_, out_;
  bool wantScreen_ = false;  // between Take and GiveBack
  bool suspended_ = false;   // a child program has the terminal
  bool tooSmall_ = false;
  bool requestShown_ = false;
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
  Clock::time_point lastByte_{};
  Clock::time_point lastFlush_{};
  std::string outBuffer_;
};

TerminalBackend::TerminalBackend(int inFd, int outFd) : in_(inFd), out_(outFd) {
  facts_ = terminfo::Load();
  writer_.SetDepth(facts_.colours >= 16 ? ColourDepth::k16
                   : facts_.colours >= 8 ? ColourDepth::k8
                                         : ColourDepth::kMono);
  for (const auto& [bytes, code] : facts_.keys) decoder_.AddSequence(bytes, code);
  if (const char* d = std::getenv("ESCDELAY"); d && *d) {
    char* end = nullptr;
    long v = std::strtol(d, &end, 10);
    if (*end == '\0' && v >= 0 && v <= 10000) escapeDelayMs_ = static_cast<int>(v);
  }
  sig::SetResetBytes(LeaveString());
  tcgetattr(in_, &sig::SavedModes());
  sig::Install(in_, out_);
}

// Puts the terminal back if the program ends without giving the screen back.
TerminalBackend::~TerminalBackend() {
  if (sig::ScreenUp()) LeaveScreen(false);
  LeaveRawMode();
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

// The bytes that put the terminal back as the user had it.
std::string TerminalBackend::LeaveString() const {
  const terminfo::Facts& f = facts_;
  return f.attributesOff + f.cursorOn + f.keypadOff + f.wrapOn + f.leaveAlternate;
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

void TerminalBackend::QuerySize() {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width_ = ws.ws_col;
    height_ = ws.ws_row;
  }
  bool small = width_ < kColumns || height_ < kRows;
  if (small != tooSmall_ || small) requestShown_ = false;
  tooSmall_ = small;
  writer_.Invalidate();
}

// Brings the terminal into the program's hands: raw mode, the alternate
// screen, a full repaint at the next flush.
void TerminalBackend::EnterScreen() {
  EnterRawMode();
  WriteAll(facts_.enterAlternate + facts_.keypadOn + facts_.wrapOff + "\x1b[0m\x1b[2J");
  sig::SetScreenUp(true);
  QuerySize();
}

void TerminalBackend::LeaveScreen(bool clearScreen) {
  std::string s = LeaveString();
  if (clearScreen) s += "\x1b[H\x1b[2J";
  sig::SetScreenUp(false);
  WriteAll(s);
  LeaveRawMode();
}

// Acts on what the signal handlers recorded.
void TerminalBackend::HandleSignals() {
  if (sig::TakeContinue() && wantScreen_ && !suspended_) EnterScreen();
  if (sig::TakeResize() && sig::ScreenUp()) QuerySize();
}

// Reads what the terminal holds, waiting at most timeoutMs (-1: until
// something comes); false when its input ended.
bool TerminalBackend::ReadAvailable(int timeoutMs) {
  pollfd fds[2] = {{in_, POLLIN, 0}, {sig::WakeFd(), POLLIN, 0}};
  int r = poll(fds, sig::WakeFd() >= 0 ? 2 : 1, timeoutMs);
  if (r < 0) return true;  // interrupted: the caller looks again
  if (r == 0) {
    if (decoder_.Pending()) decoder_.Expire(keys_);
    return true;
  }
  if (fds[1].revents & POLLIN) sig::DrainWake();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    uint8_t buf[256];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
      decoder_.Feed(buf, static_cast<size_t>(n), keys_);
      lastByte_ = Clock::now();
      // Keys typed while the request to enlarge shows reach nothing.
      if (KeysHeld()) {
        keys_.clear();
        waitedKeys_ = 0;
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
  }
  return true;
}

// Milliseconds until a pending escape sequence is given up, or -1.
int TerminalBackend::EscapeTimeout() const {
  if (!decoder_.Pending()) return -1;
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_).count();
  return waited >= escapeDelayMs_ ? 0 : static_cast<int>(escapeDelayMs_ - waited);
}

void TerminalBackend::Take() {
  // What the program printed before must reach the ordinary screen first.
  std::fflush(stdout);
  std::fflush(stderr);
  tcgetattr(in_, &sig::SavedModes());
  wantScreen_ = true;
  suspended_ = false;
  EnterScreen();
}

void TerminalBackend::GiveBack(bool clearScreen) {
  wantScreen_ = false;
  suspended_ = false;
  if (sig::ScreenUp()) LeaveScreen(clearScreen);
  else if (clearScreen) WriteAll("\x1b[H\x1b[2J");
  keys_.clear();
  waitedKeys_ = 0;
  decoder_.Reset();
}

void TerminalBackend::Show(const Frame& frame) {
  HandleSignals();
  if (!sig::ScreenUp()) return;
  lastFlush_ = Clock::now();
  outBuffer_.clear();
  if (tooSmall_) {
    if (requestShown_) return;
    requestShown_ = true;
    outBuffer_ = "\x1b[0m\x1b[2J\x1b[H\x1b[?25lPlease enlarge this terminal to at least 80 x 25";
    outBuffer_ += "\x1b[2;1H(it is now " + std::to_string(width_) + " x " + std::to_string(height_) + ").";
    WriteAll(outBuffer_);
    writer_.Invalidate();
    return;
  }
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
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastFlush_).count();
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
  while (true) {
    if (!keys_.empty() && !KeysHeld()) {
      key.code = keys_.front();
      key.typedAhead = waitedKeys_ == 0;
      keys_.pop_front();
      if (waitedKeys_ > 0) --waitedKeys_;
      return Input::kOpen;
    }
    if (!ReadAvailable(EscapeTimeout())) return Input::kLost;
    // Whatever came now came while the program waited.
    waitedKeys_ = keys_.size();
    if (sig::ResizeOrContinuePending()) Show(frame);
  }
}

Input TerminalBackend::KeyWaiting(bool& waiting) {
  HandleSignals();
  waiting = false;
  if (!ReadAvailable(0)) return Input::kLost;
  if (decoder_.Pending() && EscapeTimeout() == 0) decoder_.Expire(keys_);
  waiting = !keys_.empty() && !KeysHeld();
  return Input::kOpen;
}

Input TerminalBackend::DropTypeAhead(std::vector<uint16_t>* dropped) {
  if (!ReadAvailable(0)) return Input::kLost;
  const size_t keep = std::min(waitedKeys_, keys_.size());
  if (dropped != nullptr) dropped->insert(dropped->end(), keys_.begin() + static_cast<long>(keep), keys_.end());
  keys_.resize(keep);
  return Input::kOpen;
}

void TerminalBackend::Suspend() {
  if (!wantScreen_ || suspended_) return;
  suspended_ = true;
  if (sig::ScreenUp()) LeaveScreen(false);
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

}  // namespace

bool StandardStreamsAreTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::unique_ptr<Backend> MakeTerminalBackend() {
  if (!StandardStreamsAreTerminals())
    throw base::ConfigError("TARVENIX_DISPLAY=terminal needs a terminal on standard input and output");
  return std::make_unique<TerminalBackend>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace tvx::display
