/*
 * Runs programs for tests, prepares their input and reads back their screens. A child is either
 * run to its end with both outputs collected, or left in the background with its output in a file.
 * Both ways give it a built environment and a session of its own, so its process id also names the
 * session, and a deadline or destructor can kill the whole session before the leader is reaped.
 * Other helpers write scripts, manifests and source files and hand them to the pack binary. The
 * screen helpers parse a text log into dumps, which the searches then walk in order.
 */
#include "support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace tvx::test {

std::string RuntimeBinary() { return TARVENIX_BIN; }
std::string PackBinary() { return TARVENIX_PACK_BIN; }

namespace {

// The environment of a child: a few of ours, headless, then `env`.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env) {
  // A map holds one value per name, so a later assignment replaces an earlier one instead of
  // giving the child the variable twice.
  std::map<std::string, std::string> childEnv;
  for (const char* keep : {"PATH", "HOME", "LANG", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep)) childEnv[keep] = v;
  }
  // Set before the caller's entries are applied, so that a test can replace or remove it.
  childEnv["TARVENIX_DISPLAY"] = "headless";
  for (const auto& [k, v] : env) {
    // An empty value means "not set": {"HOME", ""} takes HOME out of the child's environment, even
    // though it was copied above.
    if (v.empty()) childEnv.erase(k); else childEnv[k] = v;
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : childEnv) envStrings.push_back(k + "=" + v);
  return envStrings;
}

// The argument and environment arrays of posix_spawn, over their own strings.
struct SpawnArrays {
  // The pointer arrays below point into these strings. The object must stay alive and unchanged
  // until posix_spawn returns, and a copy would still point into the original.
  std::vector<std::string> argvStrings, envStrings;
  std::vector<char*> args, envp;
  SpawnArrays(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
      : argvStrings(argv), envStrings(ChildEnvironment(env)) {
    for (auto& s : argvStrings) args.push_back(s.data());
    // posix_spawn finds the end of each array by its null pointer.
    args.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

// Follows the shell's convention: exit code 3 gives 3, and death by SIGKILL, signal 9, gives 128 +
// 9 = 137.
int StatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

// Joined with single spaces and without quoting: for failure messages, not for running again.
std::string CommandText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
  return text;
}

// A program under test leads a session of its own, so that whatever it
// starts, in any process group, can be found and ended with it.
struct SessionAttributes {
  posix_spawnattr_t attr;
  SessionAttributes() {
    posix_spawnattr_init(&attr);
    // The child calls setsid before the program starts, which makes its session id equal to its
    // process id. KillSession relies on this when it is handed a pid.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  }
  ~SessionAttributes() { posix_spawnattr_destroy(&attr); }
};

// The live processes of a session (zombies are their parents' to reap).
std::vector<pid_t> SessionMembers(pid_t session) {
  std::vector<pid_t> members;
  DIR* proc = opendir("/proc");
  if (!proc) return members;
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Keeps only entries that are numbers throughout: for "self" the conversion stops at the first
    // letter, so *end is not zero.
    if (*end || pid <= 0) continue;
    // Read with plain calls: a process that ends meanwhile fails the read.
    char buf[512];
    const int fd = open((std::string("/proc/") + e->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // One short read is enough, as the session is only the sixth field of the line.
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) continue;
    const std::string text(buf, static_cast<size_t>(n));
    // "pid (name) state ppid pgrp session ...": the name may hold anything.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    // Searching from the last parenthesis copes with one inside the name: "42 (a) b) S 1 42 42"
    // leaves "S 1 42 42", which is state, parent, group and session.
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    long ppid = 0, group = 0, sid = 0;
    // A killed leader stays a zombie until this process reaps it. Counting it as a member would
    // keep KillSession looping through all its passes.
    if (rest >> state >> ppid >> group >> sid && sid == session && state != 'Z' && state != 'X')
      members.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return members;
}

// Kills every process of the session, again while any is left: one may be
// starting another meanwhile.
void KillSession(pid_t session) {
  // The limit ends the loop when a process cannot be killed; the pauses alone then add up to at
  // least one second.
  for (int pass = 0; pass < 1000; ++pass) {
    const std::vector<pid_t> members = SessionMembers(session);
    if (members.empty()) return;
    for (pid_t p : members) kill(p, SIGKILL);
    usleep(1000);
  }
}

// Reaps the process, killing its session when it has not ended by the
// deadline; true when it had to be killed.
bool ReapBy(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
  // Polls, because waitpid has no timeout of its own; it returns 0 while the child still runs.
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return false;
    // Tested after waitpid, so a deadline already past still allows one attempt to reap a child
    // that has ended.
    if (std::chrono::steady_clock::now() >= deadline) break;
    usleep(2000);
  }
  KillSession(pid);
  // The leader has been sent SIGKILL, so this blocking wait collects its status; a wait
  // interrupted by a signal is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

// Returns as soon as the child is started. The output file is emptied first and receives standard
// output and standard error together.
Background::Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const fs::path& output)
    : command_(CommandText(argv)) {
  SpawnArrays a(argv, env);
  SessionAttributes session;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added. Descriptor 1 must be the output file already,
  // or standard error would go to the test's own standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Does not search PATH, so argv[0] must be the path of the program.
  const int rc = posix_spawn(&pid_, a.args[0], &actions, &session.attr, a.args.data(), a.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, hence rc and not errno. The destructor does not
  // run after this throw, and there is no child to reap.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

// Does nothing after Wait, which has set pid_ to -1; otherwise the child and all it started end
// here without a test failure.
Background::~Background() {
  if (pid_ <= 0) return;
  // Killed before it is reaped: until then no other session can take its id.
  KillSession(pid_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

void Background::Signal(int sig) const {
  // Reaches the program alone, not the rest of its session. The test matters after Wait: kill with
  // -1 would signal every process the user may signal.
  if (pid_ > 0) kill(pid_, sig);
}

// A second call returns the saved status at once. Running out of time is recorded as a test
// failure, and the status is then normally 137.
int Background::Wait(int timeoutSeconds) {
  if (pid_ <= 0) return status_;
  int status = 0;
  if (ReapBy(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds), status))
    ADD_FAILURE() << "still running after " << timeoutSeconds << " s, killed with what it started: " << command_;
  // Once reaped, the id may be given to another process, so it must not be signalled or killed
  // again.
  pid_ = -1;
  status_ = StatusOf(status);
  return status_;
}

// The condition is called at least once, even with a timeout of 0, and then about every 2 ms; it
// should be cheap to repeat.
bool WaitFor(const std::function<bool()>& condition, int timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
  return true;
}

// Blocks until the child has ended or was killed. A program that cannot be started throws, while a
// timeout adds a test failure and still returns the output gathered so far.
RunResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& cwd, const std::string& stdinData, int timeoutSeconds) {
  SpawnArrays a(argv, env);

  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // Closed in the child after the copies to 0, 1 and 2 are made. If it kept the write end of its
  // own input pipe, it would never see the end of its input.
  for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  SessionAttributes session;
  pid_t pid;
  int rc = posix_spawn(&pid, a.args[0], &actions, &session.attr, a.args.data(), a.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends: while it held a write end of an output pipe, reading
  // that pipe would never report the end.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  // Feed standard input, then collect both outputs until they close.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  // With nothing to send, the child sees the end of its input at once. From here on -1 marks the
  // pipe as closed.
  if (stdinData.empty()) { close(inPipe[1]); inPipe[1] = -1; }
  // A read with nothing to fetch then returns EAGAIN instead of blocking past the deadline.
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  RunResult result;
  // The outputs close when the program and whatever it started with them
  // have ended. At the deadline all of them are killed (the outputs of one
  // stuck in the kernel are given up a little later).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Provisional: set anew when the session is really killed.
  auto giveUp = deadline + std::chrono::seconds(10);
  bool outOpen = true, errOpen = true, killed = false;
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < giveUp) {
    // Rebuilt on each round from the pipes still open, so a closed descriptor is never polled.
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
    if (inPipe[1] >= 0) fds[n++] = {inPipe[1], POLLOUT, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now()).count());
    // The session is killed once. Later rounds wait at most 100 ms each, to collect what is still
    // in the pipes until they close or giveUp is reached.
    if (left <= 0) {
      if (!killed) {
        KillSession(pid);
        killed = true;
        giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      }
      left = 100;
    }
    // An interrupted poll only starts another round, which works out the time left again.
    if (poll(fds, n, left) < 0) continue;
    for (int i = 0; i < n; ++i) {
      // Any event counts, not just those asked for: a closed pipe may report only POLLHUP, and the
      // read below then finds its end.
      if (!fds[i].revents) continue;
      if (fds[i].fd == inPipe[1]) {
        ssize_t w = write(inPipe[1], stdinData.data() + written, stdinData.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A child may close its input without reading it all. With SIGPIPE ignored, the write then
        // fails with an error, which ends the feeding but not the run.
        if (w < 0 || written == stdinData.size()) { close(inPipe[1]); inPipe[1] = -1; }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == outPipe[0] ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Zero bytes means that every holder of the write end has closed it; EAGAIN and EINTR
        // leave the pipe open for the next round.
        if (fds[i].fd == outPipe[0]) outOpen = false; else errOpen = false;
      }
    }
  }
  // The outputs can close before all input was taken. Closing the pipe lets a child still reading
  // reach the end and finish before it is reaped.
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  // Closed outputs do not prove that the child has ended, so it gets the rest of its time; after a
  // kill there is none left to give.
  if (ReapBy(pid, killed ? std::chrono::steady_clock::now() : deadline, status)) killed = true;
  if (killed)
    ADD_FAILURE() << "not done after " << timeoutSeconds << " s, killed with what it started: " << CommandText(argv);
  result.status = StatusOf(status);
  return result;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("tarvenix-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false for a name that already exists, so a directory belonging to
    // another run is never adopted and the next random number is tried.
    if (fs::create_directory(p, ec)) { path_ = p; return; }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  // The error_code overloads are used throughout, as a destructor must not throw; a tree that
  // cannot be removed stays behind silently.
  std::error_code ec;
  // Read-only files and directories must not keep the tree alive.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& p, const std::string& content) {
  // A bare file name has an empty parent path, for which there is nothing to create.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Also catches a failed open, since writing to a stream that is not open sets its error state.
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  // An empty file inserts nothing and sets the fail state of ss, but str() still returns the empty
  // string wanted.
  ss << f.rdbuf();
  return ss.str();
}

// The last line gets its ending too: "a" and "b" with "\r\n" give "a\r\nb\r\n".
std::string ScriptText(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string text;
  for (const std::string& l : lines) text += l + lineEnd;
  return text;
}

// productKeys stands before the [script] heading so that its keys belong to [product]. It must end
// with a newline of its own, as none is added here.
std::string ScriptManifest(const std::string& name, const std::string& productKeys, const std::string& sections) {
  return "[product]\nname = \"" + name + "\"\n" + productKeys + "[script]\nfile = \"install.inf\"\n" + sections;
}

std::string FileSection(const std::string& name, const std::string& extra) {
  return "[[file]]\nsource = \"files/" + name + "\"\n" + extra + "\n";
}

// Writes F000.TXT to F259.TXT below source/files, each holding its own name, and returns the
// matching manifest sections. Both halves must use the same names.
std::string LargeMapFiles(const fs::path& source) {
  std::string files;
  for (int i = 0; i < 260; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    WriteFile(source / "files" / name, name);
    files += FileSection(name);
  }
  return files;
}

// Lets a test act while the script is held up: it waits for the file "waiting", does its work and
// creates "go". The loop also ends when the directory is gone, so an abandoned test leaves no
// endless loop. The path is not quoted and must not contain spaces.
std::string WaitForGoLine(const fs::path& dir) {
  return "DOSCommand touch " + (dir / "waiting").string() + "; until [ -e " + (dir / "go").string() + " ] || [ ! -d " +
         dir.string() + " ]; do sleep 0.01; done quietly";
}

// The same seed gives the same bytes on each run, as the standard fixes the generator's sequence;
// each byte is the low part of one number.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

RunResult PackProgram(const fs::path& manifest, const fs::path& program, const std::vector<std::string>& options) {
  if (program.has_parent_path()) fs::create_directories(program.parent_path());
  std::vector<std::string> argv{PackBinary(), "build", manifest.string(), "-o", program.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunProcess(argv);
}

RunResult BuildProduct(const fs::path& source, const std::vector<std::string>& lines, const std::string& manifest,
                       const fs::path& program, const std::string& lineEnd, const std::vector<std::string>& options) {
  // The name must agree with the script file that ScriptManifest enters in the manifest.
  WriteFile(source / "install.inf", ScriptText(lines, lineEnd));
  WriteFile(source / "product.toml", manifest);
  return PackProgram(source / "product.toml", program, options);
}

// The first byte gives the length and the top bits, and each further byte adds six bits: E2 94 80
// becomes 2, then 0x94, then 0x2500. The input is taken to be UTF-8.
static std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else { cp = c & 0x07; len = 4; }
    // The second condition stops a sequence cut off by the end of the string from being read past
    // it.
    for (int k = 1; k < len && i + static_cast<size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

// Rows count from 0, and one that was not logged throws std::out_of_range. Decoding makes an index
// into the result a character position instead of a byte position.
std::u32string ScreenDump::Row(int row) const { return DecodeUtf8(rows.at(static_cast<size_t>(row))); }

int ScreenDump::Attr(int column, int row) const {
  // Each cell takes two hexadecimal digits: column 3 is read from positions 6 and 7, and "1F"
  // gives 31.
  return std::stoi(attrs.at(static_cast<size_t>(row)).substr(static_cast<size_t>(column) * 2, 2), nullptr, 16);
}

std::vector<ScreenDump> ParseDumps(const std::string& text) {
  std::vector<ScreenDump> dumps;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== screen ", 0) != 0) continue;
    ScreenDump d;
    std::istringstream head(line.substr(11));
    std::string kind;
    head >> d.number >> kind;
    // Cuts the first and last character, the marks around the word.
    if (kind.size() >= 2) d.kind = kind.substr(1, kind.size() - 2);
    // The count is tested before getline, so the line after the 25th row is not swallowed. A text
    // that ends early leaves fewer rows.
    for (int r = 0; r < 25 && std::getline(in, line); ++r) d.rows.push_back(line);
    std::getline(in, line);  // --- attributes
    for (int r = 0; r < 25 && std::getline(in, line); ++r) d.attrs.push_back(line);
    // For "--- cursor 12,5 visible" the comma is at 2 and the space at 4 of the rest, giving
    // column 12, row 5 and a visible cursor.
    if (std::getline(in, line) && line.rfind("--- cursor ", 0) == 0) {
      std::string rest = line.substr(11);
      auto comma = rest.find(',');
      auto space = rest.find(' ');
      d.cursorColumn = std::stoi(rest.substr(0, comma));
      d.cursorRow = std::stoi(rest.substr(comma + 1, space - comma - 1));
      d.cursorVisible = rest.substr(space + 1) == "visible";
    }
    dumps.push_back(std::move(d));
  }
  return dumps;
}

std::vector<ScreenDump> ReadDumps(const fs::path& file) {
  // A missing file counts as no screens, so callers see an empty vector instead of an exception.
  return fs::exists(file) ? ParseDumps(ReadFile(file)) : std::vector<ScreenDump>{};
}

// Returns the three digits after the 2 from the first match: "Error Code 2123" gives 123. Without
// a match the result is 0.
int ShownScriptError(const std::vector<ScreenDump>& dumps) {
  static const std::regex code("Error Code 2([0-9]{3})");
  std::smatch m;
  for (const ScreenDump& d : dumps)
    for (const std::string& row : d.rows)
      if (std::regex_search(row, m, code)) return std::stoi(m[1]);
  return 0;
}

// The pointer leads into the caller's vector, so that vector must outlive it and stay unchanged.
// The text has to lie within one row.
const ScreenDump* ScreenWith(const std::vector<ScreenDump>& dumps, const std::string& text) {
  for (const ScreenDump& d : dumps)
    for (const std::string& row : d.rows)
      if (row.find(text) != std::string::npos) return &d;
  return nullptr;
}

int ScreensShowing(const std::vector<ScreenDump>& dumps, const std::string& text) {
  int n = 0;
  for (const ScreenDump& d : dumps)
    for (const std::string& row : d.rows)
      if (row.find(text) != std::string::npos) {
        ++n;
        // Leaves only the loop over rows, so a screen showing the text twice counts once.
        break;
      }
  return n;
}

// Here r counts from 1, unlike in Row, and must name a row that was logged. Trailing blanks are
// cut so that tests can compare the bare text.
std::string LastScreenRow(const std::vector<ScreenDump>& dumps, int r) {
  if (dumps.empty()) return "<no screen>";
  std::string row = dumps.back().rows[size_t(r - 1)];
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::vector<std::string> ShowRows(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < texts.size(); ++i) {
    lines.push_back("GoToXY @xy(1," + std::to_string(i + 1) + ")");
    lines.push_back(".L " + texts[i]);
  }
  return lines;
}

}  // namespace tvx::test
