// Finished files handed to the disk in the background: a helper thread
// starts the writing of each one (sync_file_range), so that the work of
// putting its blocks on the disk overlaps with the next files instead of
// waiting in the flush at the end of an installation (which covers whatever
// the thread has not got to). The thread only ever sees descriptors of its
// own and no signal; nothing else of the program runs on it.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dos_internal.h"

namespace tvx::dos::detail {

namespace {

struct Writeback {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<int> files;   // descriptors the thread owns
  bool started = false;
};

// Never destroyed: the thread may still run while the program ends.
Writeback& W() {
  static Writeback* w = new Writeback;
  return *w;
}

void Run() {
  Writeback& w = W();
  std::unique_lock<std::mutex> hold(w.lock);
  for (;;) {
    w.wake.wait(hold, [&] { return !w.files.empty(); });
    const int fd = w.files.front();
    w.files.pop_front();
    hold.unlock();
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
    hold.lock();
  }
}

}  // namespace

void StartWriteback(int fd) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  Writeback& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  if (!w.started) {
    // Signals stay the main thread's: the thread starts with all blocked.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      std::thread(Run).detach();
      w.started = true;
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!w.started) {
      ::close(own);   // no thread: the flush at the end does it all
      return;
    }
  }
  w.files.push_back(own);
  w.wake.notify_one();
}

}  // namespace tvx::dos::detail
