// Finished files handed to the disk in the background: a helper thread
// starts the writing of each large one (sync_file_range) and, every tenth
// of a second while files are being finished, flushes the drive's file
// system (syncfs), so that the work of putting blocks on the disk overlaps
// with the next files instead of waiting in the flush at the end of an
// installation (which covers whatever the thread has not got to). The
// thread only ever sees descriptors of its own and no signal; nothing else
// of the program runs on it.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/dos_internal.h"

namespace tvx::dos::detail {

namespace {

struct Job {
  int fd;            // the thread's own descriptor
  bool wholeDrive;   // syncfs of its file system, else the file's own range
};

struct Writeback {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool started = false;
  bool flushing = false;            // a whole-drive flush is queued or running
  uint64_t lastFlushStart = 0;      // monotonic milliseconds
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
    w.wake.wait(hold, [&] { return !w.jobs.empty(); });
    const Job job = w.jobs.front();
    w.jobs.pop_front();
    hold.unlock();
    if (job.wholeDrive) syncfs(job.fd);
    else sync_file_range(job.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(job.fd);
    hold.lock();
    if (job.wholeDrive) w.flushing = false;
  }
}

// Hands a descriptor to the thread, starting it first; false (the
// descriptor closed) when there is no thread.
bool Hand(Writeback& w, Job job) {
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
      ::close(job.fd);   // no thread: the flush at the end does it all
      return false;
    }
  }
  w.jobs.push_back(job);
  w.wake.notify_one();
  return true;
}

}  // namespace

void StartWriteback(int fd) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  Writeback& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  Hand(w, {own, false});
}

void StartDriveFlush(int dirFd) {
  constexpr uint64_t kSpacing = 100;   // milliseconds between the starts of two flushes
  Writeback& w = W();
  const uint64_t now = clock::MonotonicMilliseconds();
  std::lock_guard<std::mutex> hold(w.lock);
  if (w.flushing || now - w.lastFlushStart < kSpacing) return;
  // A descriptor of its own: the errors of the disk stay for the final
  // flush of the drive to report.
  const int own = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return;
  w.lastFlushStart = now;
  w.flushing = Hand(w, {own, true});
}

}  // namespace tvx::dos::detail
