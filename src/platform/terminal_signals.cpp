/*
 * Lets signal handlers put the terminal back, or leave word for the main loop, using only data
 * prepared beforehand. Ordinary code keeps the restore bytes, the saved modes and two state flags
 * current; fatal and stop signals act on them at once. Resize and continue set a flag and write a
 * byte to a pipe, whose read end wakes a poll, and the Take functions then collect the flag.
 */
#include "platform/terminal_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/journal.h"
#include "platform/run_files.h"

namespace tvx::display::terminal_signals {

namespace {

// Everything a handler touches: flags and prepared bytes only.
volatile sig_atomic_t g_rawMode = 0;    // raw mode is in force
volatile sig_atomic_t g_screenUp = 0;   // the program's screen is up
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
termios g_savedModes;
char g_reset[512];
volatile sig_atomic_t g_resetLength = 0;
int g_inFd = 0, g_outFd = 1;
int g_wakeRead = -1, g_wakeWrite = -1;
bool g_installed = false;

// The handlers' own work: write(2) and tcsetattr(3) only.
void RestoreFromSignal() {
  if (g_screenUp) {
    ssize_t ignored = write(g_outFd, g_reset, static_cast<size_t>(g_resetLength));
    (void)ignored;
  }
  if (g_rawMode) tcsetattr(g_inFd, TCSANOW, &g_savedModes);
  // With both flags cleared, a later restore finds nothing left to do.
  g_screenUp = 0;
  g_rawMode = 0;
}

// The write end does not block, so a full pipe drops the byte, which is harmless: unread bytes
// already wake the poll.
void Wake() {
  if (g_wakeWrite < 0) return;
  char b = 1;
  ssize_t ignored = write(g_wakeWrite, &b, 1);
  (void)ignored;
}

void OnFatalSignal(int sig) {
  int savedErrno = errno;
  RestoreFromSignal();
  // The journal says how the run ended; the files of this run go too
  // (write(2), fdatasync(2) and unlinkat(2) only).
  journal::EndFromSignal(sig);
  platform::RemoveRunFilesFromSignal();
  // Installed with SA_RESETHAND: this ends the program as the signal would have.
  raise(sig);
  errno = savedErrno;
}

// The default action must be back before the raise, or this handler would run again instead of
// stopping the process. The stop itself comes once the handler returns and SIGTSTP is unblocked.
void OnStop(int) {
  int savedErrno = errno;
  RestoreFromSignal();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  errno = savedErrno;
}

// OnStop left SIGTSTP at its default, so it is armed again here; otherwise the next stop would
// leave the terminal unrestored.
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

void InstallHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void Install(int inFd, int outFd) {
  g_inFd = inFd;
  g_outFd = outFd;
  // Later calls change only the descriptors; the pipe and handlers are set up once per process.
  if (g_installed) return;
  g_installed = true;
  int fds[2];
  // If this fails both ends stay -1, and Wake and DrainWake do nothing.
  if (pipe(fds) == 0) {
    for (int fd : fds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
  }
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT}) InstallHandler(sig, OnFatalSignal, SA_RESETHAND);
  InstallHandler(SIGWINCH, OnResize, SA_RESTART);
  InstallHandler(SIGTSTP, OnStop, SA_RESTART);
  InstallHandler(SIGCONT, OnContinue, SA_RESTART);
}

void SetResetBytes(std::string_view bytes) {
  g_resetLength = 0;  // a handler running meanwhile writes nothing half-made
  // Keeps the compiler from moving the copy ahead of the zero length.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t n = std::min(bytes.size(), sizeof g_reset);
  std::memcpy(g_reset, bytes.data(), n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_resetLength = static_cast<sig_atomic_t>(n);
}

termios& SavedModes() { return g_savedModes; }

void SetRawMode(bool inForce) { g_rawMode = inForce; }
bool RawMode() { return g_rawMode != 0; }
void SetScreenUp(bool up) { g_screenUp = up; }
bool ScreenUp() { return g_screenUp != 0; }

bool TakeResize() {
  if (!g_resized) return false;
  // Cleared before the caller acts, so a resize arriving during that work is seen next time.
  g_resized = 0;
  return true;
}

bool TakeContinue() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

bool ResizeOrContinuePending() { return g_resized || g_continued; }

int WakeFd() { return g_wakeRead; }

void DrainWake() {
  char buf[64];
  // Reads until the non-blocking pipe is empty; the bytes carry no meaning, the flags do.
  while (g_wakeRead >= 0 && read(g_wakeRead, buf, sizeof buf) > 0) {
  }
}

}  // namespace tvx::display::terminal_signals
