/*
 * Keeps a fixed table of directory entries that must vanish with the run, in static storage so
 * that a signal handler can walk it without a lock or an allocation. Registering takes a slot from
 * state 0 through 1 to 2, and forgetting takes it back the same way. The removal passes act on
 * state 2 alone, and ordinary code and the signal handler share them.
 */
#include "platform/run_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/journal.h"

namespace tvx::platform {

namespace {

// A slot is free (0), being filled (1) or holds an entry (2); a handler
// only reads slots that hold one.
struct Slot {
  std::atomic<int> state{0};
  int dirFd = -1;
  bool folder = false;
  char name[64] = {};
};

// Every open replacement has one slot, the scratch folder three.
constexpr int kSlots = 264;
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal path reads the slots");

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void RemovePass(bool folders) {
  for (Slot& s : g_slots)
    if (s.state.load(std::memory_order_acquire) == 2 && s.folder == folders)
      unlinkat(s.dirFd, s.name, folders ? AT_REMOVEDIR : 0);
}

// The raised signal stays blocked until this handler returns; only then does the default action
// end the process.
void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  journal::EndFromSignal(sig);
  RemoveRunFilesFromSignal();
  // Installed with SA_RESETHAND: this ends the program as the signal would have.
  raise(sig);
  errno = savedErrno;
}

}  // namespace

// Files go first because unlinkat refuses to remove a folder that still has entries.
void RemoveRunFilesFromSignal() {
  RemovePass(false);
  RemovePass(true);
}

void InstallRunFileSignalHandlers() {
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

// Puts back the earlier mask instead of unblocking, so a nested holder leaves the signals blocked
// for the outer one.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int RegisterRunFile(int dirFd, const char* name, bool folder) {
  const size_t length = std::strlen(name);
  if (length >= sizeof Slot::name) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    int expected = 0;
    // Claims the slot: a handler passes over state 1, so it never sees half-filled fields.
    if (!s.state.compare_exchange_strong(expected, 1)) continue;
    s.dirFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (s.dirFd < 0) {
      s.state.store(0);
      return -1;
    }
    s.folder = folder;
    std::memcpy(s.name, name, length + 1);
    // Pairs with the acquire load in RemovePass: whoever reads 2 also sees the descriptor and
    // name.
    s.state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetRunFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  Slot& s = g_slots[slot];
  int held = 2;
  // Leaving state 2 before the close keeps a handler off a closed descriptor; forgetting a slot
  // twice does nothing.
  if (!s.state.compare_exchange_strong(held, 1)) return;
  ::close(s.dirFd);
  s.dirFd = -1;
  s.state.store(0, std::memory_order_release);
}

void RemoveRunFilesNow() {
  RemoveRunFilesFromSignal();
  for (int i = 0; i < kSlots; ++i) ForgetRunFile(i);
}

}  // namespace tvx::platform
