#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/journal_hooks.h"

extern char** environ;

namespace tvx::process {

namespace {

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
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, hostDir->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // While the child runs, keyboard signals are its business, not ours.
  struct sigaction ignore{}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  journal::BeforeProgram(program, args, *hostDir);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  ChildResult result;
  if (rc != 0) {
    result = NotStarted(StartError(rc), dos::DosText(program) + ": " + std::strerror(rc));
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.started = true;
    if (WIFSIGNALED(status)) {
      result.signaled = true;
      result.signal = WTERMSIG(status);
    } else {
      result.exitCode = WEXITSTATUS(status);
    }
  }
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

bool IsExecutable(std::string_view dosPath) {
  std::optional<std::string> host = dos::HostPath(dosPath);
  struct stat st {};
  return host && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

}  // namespace tvx::process
