#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/journal_hooks.h"

extern char** environ;

namespace tvx::process {

namespace {

Launcher gLauncher = nullptr;

dos::Error StartError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return dos::kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return dos::kAccessDenied;
    case ENOEXEC:
      return dos::kInvalidFormat;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return dos::kNotEnoughMemory;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    default:
      return dos::kGeneralFailure;
  }
}

ChildResult NotStarted(dos::Error e, std::string reason) {
  ChildResult r;
  r.startError = e;
  r.reason = std::move(reason);
  return r;
}

// ---- the child's process group ------------------------------------------
// A child runs in a process group of its own. When the installer has the
// terminal's foreground, the child's group gets it for the time of the run,
// as a shell hands it to a job: the child reads the terminal, and the keys
// that make signals (Ctrl-C, Ctrl-Z) reach the child. A child stopped from
// the keyboard stops the installer with it, and both go on together.
//
// SIGTERM or SIGHUP to the installer while the child runs ends the child's
// whole group: the handler sends it the same signal (SIGKILL to what is
// left after a grace period), reaps the child, gives the terminal back to
// the installer with the modes it had before the run, and then the
// installer ends as that signal would have ended it (through the handler
// in force before the run, which puts the display's terminal back). The
// handler uses only async-signal-safe calls and the values set up here.

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP};
constexpr int kGraceSteps = 40;              // of 50 ms: two seconds for the child
constexpr int kLeftSteps = 10;               // and half a second more for the rest of its group
volatile sig_atomic_t g_child = 0;           // pid and group of the running child, 0 when none
int g_terminal = -1;                         // the terminal handed to the child's group, -1 when none
pid_t g_ownGroup = 0;
termios g_terminalModes{};                   // the terminal as the child got it
bool g_haveModes = false;
struct sigaction g_before[2];                // SIGTERM, SIGHUP as they were before the run
bool g_caught[2] = {false, false};

// The terminal whose foreground the installer has: the child's if it
// reads one.
int ForegroundTerminal() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (isatty(fd) && tcgetpgrp(fd) == getpgrp()) return fd;
  return -1;
}

// Gives the terminal's foreground to a group; SIGTTOU, which a background
// group's request would bring, is held meanwhile.
void SetForeground(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(g_terminal, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TakeTerminalBack() {
  if (g_terminal < 0) return;
  SetForeground(g_ownGroup);
  if (g_haveModes) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetattr(g_terminal, TCSANOW, &g_terminalModes);
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
}

void EndChildGroup(int sig) {
  const int savedErrno = errno;
  const pid_t child = g_child;
  if (child > 0) {
    g_child = 0;
    kill(-child, sig);
    kill(-child, SIGCONT);   // a stopped group acts on the signal only when it goes on
    const timespec pause{0, 50'000'000};
    int status = 0;
    bool reaped = false;
    for (int step = 0; step < kGraceSteps && !reaped; ++step) {
      reaped = waitpid(child, &status, WNOHANG) == child;
      if (!reaped) nanosleep(&pause, nullptr);
    }
    // Others of the group (a program the child's shell started) get a little
    // longer; then whatever is left, and whatever ignores the signal, is killed.
    for (int step = 0; reaped && step < kLeftSteps && kill(-child, 0) == 0; ++step) nanosleep(&pause, nullptr);
    kill(-child, SIGKILL);
    while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    TakeTerminalBack();
  }
  // The signal again, for the disposition from before the run, delivered
  // as this handler returns.
  const int index = sig == SIGTERM ? 0 : 1;
  sigaction(sig, &g_before[index], nullptr);
  raise(sig);
  errno = savedErrno;
}

// Catches the ending signals for the time of a run; a signal ignored before
// (as under nohup) stays ignored.
void CatchEndingSignals() {
  for (int i = 0; i < 2; ++i) {
    g_caught[i] = false;
    if (sigaction(kEndingSignals[i], nullptr, &g_before[i]) != 0 || g_before[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = EndChildGroup;
    sigemptyset(&sa.sa_mask);
    for (int other : kEndingSignals) sigaddset(&sa.sa_mask, other);
    sigaction(kEndingSignals[i], &sa, nullptr);
    g_caught[i] = true;
  }
}

void ReleaseEndingSignals() {
  for (int i = 0; i < 2; ++i)
    if (g_caught[i]) sigaction(kEndingSignals[i], &g_before[i], nullptr);
}

// Waits for the child; a stop from the keyboard stops the installer too,
// and when it goes on, the child goes on with the terminal.
int WaitForChild(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return status;
    }
    if (!WIFSTOPPED(status)) return status;
    // Stopped for reading the terminal before it was the child's: it is now.
    const int stop = WSTOPSIG(status);
    if (g_terminal >= 0 && (stop == SIGTTIN || stop == SIGTTOU) && tcgetpgrp(g_terminal) != pid) {
      SetForeground(pid);
      kill(-pid, SIGCONT);
      continue;
    }
    TakeTerminalBack();
    raise(SIGTSTP);
    if (g_terminal >= 0) {
      tcgetattr(g_terminal, &g_terminalModes);
      SetForeground(pid);
    }
    kill(-pid, SIGCONT);
  }
}

ChildResult Spawn(const std::string& program, const std::vector<std::string>& args, std::string_view dosDirectory,
                  const ExtraEnvironment& extra) {
  std::string dir;
  if (dosDirectory.empty()) {
    dos::GetCurrentDirectory(0, dir);
  } else {
    dir = std::string(dosDirectory);
  }
  std::optional<std::string> hostDir = dos::HostPath(dir);
  if (!hostDir) return NotStarted(dos::kPathNotFound, "the directory " + dos::HostText(dir) + " does not exist");

  // The host environment, with the extra variables put in. The journal is
  // this run's: a child records nothing in it.
  std::vector<std::string> envStrings;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = entry.substr(0, 17) == "TARVENIX_JOURNAL=";
    for (const auto& [name, value] : extra)
      if (entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0)
        replaced = true;
    if (!replaced) envStrings.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) envStrings.push_back(name + "=" + dos::HostText(value));
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  if (gLauncher) {
    ChildResult result = gLauncher(program, args);
    dos::ForgetDirectoryListings();
    return result;
  }
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  g_ownGroup = getpgrp();
  g_terminal = ForegroundTerminal();
  g_haveModes = g_terminal >= 0 && tcgetattr(g_terminal, &g_terminalModes) == 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, hostDir->c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 35)
  // The child takes the terminal before it runs, so it never reads it from
  // the background.
  if (g_terminal >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, g_terminal);
  const bool childTakesTerminal = true;
#else
  const bool childTakesTerminal = false;
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // While the child runs, keyboard signals are its business, not ours.
  struct sigaction ignore{}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  journal::BeforeProgram(program, args, *hostDir);
  // The ending signals wait until the child is known to their handler.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &before);
  CatchEndingSignals();
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) {
    g_child = pid;
    if (g_terminal >= 0 && !childTakesTerminal) SetForeground(pid);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);

  ChildResult result;
  if (rc != 0) {
    result = NotStarted(StartError(rc), dos::DosText(program) + ": " + std::strerror(rc));
  } else {
    const int status = WaitForChild(pid);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    g_child = 0;
    if (g_terminal >= 0) SetForeground(g_ownGroup);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    result.started = true;
    if (WIFSIGNALED(status)) {
      result.signaled = true;
      result.signal = WTERMSIG(status);
    } else {
      result.exitCode = WEXITSTATUS(status);
    }
  }
  ReleaseEndingSignals();
  g_terminal = -1;
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  // The child may have changed any directory.
  dos::ForgetDirectoryListings();
  return result;
}

}  // namespace

std::string ShellPath() {
  const char* s = std::getenv("SHELL");
  return s && *s ? std::string(s) : std::string("/bin/sh");
}

// Quotes have no meaning here: a "b c" becomes the three words a, "b and c". Trailing blanks add
// no empty word.
std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

ChildResult RunCommand(std::string_view commandText, std::string_view dosDirectory, const ExtraEnvironment& extra) {
  std::string shell = ShellPath();
  // The whole command text is one argument, so quoting, pipes and wildcards are left to the shell.
  return Spawn(shell, {shell, "-c", dos::HostText(commandText)}, dosDirectory, extra);
}

ChildResult RunProgram(std::string_view dosProgramPath, std::string_view argumentText, std::string_view dosDirectory,
                       const ExtraEnvironment& extra) {
  std::optional<std::string> program = dos::HostPath(dosProgramPath);
  if (!program) return NotStarted(dos::kFileNotFound, dos::HostText(dosProgramPath) + ": no such program");
  std::vector<std::string> args{*program};
  for (auto& w : SplitArguments(argumentText)) args.push_back(dos::HostText(w));
  return Spawn(*program, args, dosDirectory, extra);
}

ChildResult RunShell(std::string_view dosDirectory, const ExtraEnvironment& extra, std::string_view argumentText) {
  std::string shell = ShellPath();
  std::vector<std::string> args{shell};
  for (auto& w : SplitArguments(argumentText)) args.push_back(dos::HostText(w));
  return Spawn(shell, args, dosDirectory, extra);
}

void SetLauncherForTests(Launcher launcher) { gLauncher = launcher; }

bool IsExecutable(std::string_view dosPath) {
  std::optional<std::string> host = dos::HostPath(dosPath);
  struct stat st {};
  // Directories carry execute bits too, hence the test for a regular file. Any one of the three
  // bits is enough, so a true result does not promise that this user may run it; Spawn would then
  // report kAccessDenied.
  return host && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

}  // namespace tvx::process
