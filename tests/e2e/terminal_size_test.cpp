// The terminal display on a terminal that answers: the display probe runs on
// a pseudo-terminal this test plays the terminal of. Too small at the start,
// the terminal is asked for its size (CSI 18 t, with the device-attribute
// query CSI c behind it), asked to grow (CSI 8 ; 25 ; 80 t), and once it has
// grown the screen is drawn; at the end the old size is asked back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal with the probe on its other side, as its controlling
// terminal.
class PlayedTerminal {
 public:
  PlayedTerminal(int columns, int rows, bool grows) : grows_(grows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    Resize(columns, rows);
    const std::string slave = ptsname(master_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);  // the controlling terminal
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      close(master_);
      setenv("TARVENIX_DISPLAY", "terminal", 1);
      setenv("TERM", "xterm", 1);
      execl(TARVENIX_PROBE_BIN, TARVENIX_PROBE_BIN, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PlayedTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool Started() const { return pid_ > 0; }
  const std::string& Output() const { return out_; }

  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    columns_ = columns;
    rows_ = rows;
  }

  void Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

  // Reads and answers the probe's queries until `text` has been shown
  // after the first byte not yet looked at; false after 10 s.
  bool WaitFor(const std::string& text) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (out_.find(text, seen_) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return out_.find(text, seen_) != std::string::npos;
      out_.append(buf, size_t(n));
      Answer();
    }
    seen_ = out_.find(text, seen_) + text.size();
    return true;
  }

  int Status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // The queries and requests in what came since the last look.
  void Answer() {
    for (size_t p; (p = out_.find("\x1b[", answered_)) != std::string::npos;) {
      const size_t end = out_.find_first_of("tc", p + 2);
      if (end == std::string::npos) return;  // the rest comes with the next read
      const std::string sequence = out_.substr(p, end + 1 - p);
      answered_ = p + 2;
      if (sequence == "\x1b[18t") {
        Type("\x1b[8;" + std::to_string(rows_) + ";" + std::to_string(columns_) + "t");
      } else if (sequence == "\x1b[c") {
        Type("\x1b[?62;22c");
      } else if (sequence == "\x1b[8;25;80t") {
        ++growRequests_;
        if (grows_) Resize(80, 25);
      }
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool grows_;
  bool ended_ = false;
  int columns_ = 0, rows_ = 0;
  std::string out_;
  size_t seen_ = 0, answered_ = 0;
  int growRequests_ = 0;
};

}  // namespace

TEST(TerminalSize, AnAnsweringTerminalIsAskedToGrowAndShrunkBackAtTheEnd) {
  PlayedTerminal t(80, 24, true);
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(t.WaitFor("\x1b[18t\x1b[c")) << t.Output();
  ASSERT_TRUE(t.WaitFor("\x1b[8;25;80t")) << t.Output();
  ASSERT_TRUE(t.WaitFor("keys read: 0")) << t.Output();
  EXPECT_EQ(t.Output().find("Please enlarge"), std::string::npos);
  t.Type("\x1b");
  ASSERT_TRUE(t.WaitFor("\x1b[8;24;80t")) << t.Output();  // the old size, asked back
  ASSERT_TRUE(t.WaitFor("display probe: 1 key read"));
  EXPECT_EQ(t.Status(), 0);
}

// A terminal that answers but does not grow keeps the request, which
// Ctrl-X leaves.
TEST(TerminalSize, ATerminalThatStaysSmallShowsTheRequest) {
  PlayedTerminal t(100, 20, false);
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(t.WaitFor("\x1b[8;25;100t")) << t.Output();  // the larger width is kept
  ASSERT_TRUE(t.WaitFor("Please enlarge this terminal to at least 80 x 25")) << t.Output();
  ASSERT_TRUE(t.WaitFor("(it is now 100 x 20)."));
  t.Type("\x18");
  ASSERT_TRUE(t.WaitFor("\x1b[8;20;100t")) << t.Output();
  EXPECT_EQ(t.Status(), 255);
}
