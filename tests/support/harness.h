// Helpers shared by the end-to-end tests: run the real binaries with a
// controlled environment, build temporary trees, read screen dumps.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tvx::test {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;        // exit status, or 128 + signal number
  std::string out;        // standard output
  std::string err;        // standard error
};

// Runs argv[0] (RunProcess, not Run: gtest fixtures own Run) with the given arguments. The child's environment holds only
// PATH, HOME, LANG and TZ from this process plus `env` (an empty value unsets
// a variable); TARVENIX_DISPLAY defaults to headless. `cwd` empty keeps ours.
// The program leads a session of its own: when it and what it started with
// its outputs are not done after `timeoutSeconds`, all of them are killed
// and the test fails, naming the command. What it leaves running when it
// ends on time is left for the test to see.
RunResult RunProcess(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {},
              const std::string& cwd = "", const std::string& stdinData = "",
              int timeoutSeconds = 120);

// A program started like RunProcess that runs while the test goes on; its
// standard output and error go to `output`. Killed (SIGKILL) with whatever
// it started, and reaped, when it goes out of scope still running; what it
// leaves running after Wait is left for the test to see.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& output);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  void Signal(int sig) const;
  // The exit status, or 128 + signal number; a program still running after
  // the timeout is killed with what it started, and the test fails.
  int Wait(int timeoutSeconds = 120);
  pid_t pid() const { return pid_; }

 private:
  std::string command_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Polls the condition every few milliseconds; false when it still fails
// after the timeout.
bool WaitFor(const std::function<bool()>& condition, int timeoutSeconds = 30);

// Paths of the binaries under test.
std::string RuntimeBinary();
std::string PackBinary();

// A directory under the system temporary directory, removed with its tree.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& p, const std::string& content);  // creates parents
// n bytes of the same pseudo-random sequence for the same seed.
std::string RandomBytes(size_t n, unsigned seed);
std::string ReadFile(const fs::path& p);

// The text of a script file: each line followed by `lineEnd`.
std::string ScriptText(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");

// The manifest of a product called `name` whose script is install.inf:
// `productKeys` are further lines of [product], `sections` follow [script].
std::string ScriptManifest(const std::string& name, const std::string& productKeys = "",
                           const std::string& sections = "");

// A [[file]] table of the manifest for files/NAME, with further keys.
std::string FileSection(const std::string& name, const std::string& extra = "");

// 260 small files written to SOURCE/files and their [[file]] tables: a map
// larger than a page, so that a run keeps its swap file on the target drive
// from the start of the copy to its end.
std::string LargeMapFiles(const fs::path& source);

// A script line that runs a child program which makes DIR/waiting and then
// waits until DIR/go exists (or DIR is gone).
std::string WaitForGoLine(const fs::path& dir);

// Runs `tarvenix-pack build MANIFEST -o PROGRAM OPTIONS...`, making the
// directory PROGRAM goes into first.
RunResult PackProgram(const fs::path& manifest, const fs::path& program,
                      const std::vector<std::string>& options = {});

// The build options of a script that is faulty on purpose, to test how the
// installer reports it: built past the tool's check of the script.
inline const std::vector<std::string> kPastTheCheck = {"--no-check"};
inline std::vector<std::string> CheckOptions(bool faultyOnPurpose) {
  return faultyOnPurpose ? kPastTheCheck : std::vector<std::string>{};
}

// Writes the script lines (ended by `lineEnd`) to SOURCE/install.inf and the
// manifest text to SOURCE/product.toml, then packs them into PROGRAM.
RunResult BuildProduct(const fs::path& source, const std::vector<std::string>& lines, const std::string& manifest,
                       const fs::path& program, const std::string& lineEnd = "\r\n",
                       const std::vector<std::string>& options = {});

// One screen dump in the documented format.
struct ScreenDump {
  int number = 0;
  std::string kind;                  // "key" or "exit"
  std::vector<std::string> rows;     // 25 rows, UTF-8
  std::vector<std::string> attrs;    // 25 rows of 160 hex digits
  int cursorColumn = 0, cursorRow = 0;
  bool cursorVisible = false;

  // The row's characters as code points, so columns can be indexed.
  std::u32string Row(int row) const;
  // Attribute byte of a cell.
  int Attr(int column, int row) const;
};

// Parses a file of one or more dumps (a screen log or a screen dump).
std::vector<ScreenDump> ParseDumps(const std::string& text);
// The dumps of a screen log or dump file; none when the file does not exist.
std::vector<ScreenDump> ReadDumps(const fs::path& file);

// The script error the screens show ("Error Code 2NNN": NNN), 0 when none.
int ShownScriptError(const std::vector<ScreenDump>& dumps);
// How many of the screens show the text somewhere.
int ScreensShowing(const std::vector<ScreenDump>& dumps, const std::string& text);
// The first screen that shows the text, or nullptr.
const ScreenDump* ScreenWith(const std::vector<ScreenDump>& dumps, const std::string& text);
// Row r (1-based) of the last screen, trailing blanks removed.
std::string LastScreenRow(const std::vector<ScreenDump>& dumps, int r);
// Script lines that write each text on its own row (1, 2 …) of the main screen.
std::vector<std::string> ShowRows(const std::vector<std::string>& texts);

}  // namespace tvx::test
