// DOSCommand, OSCommand, Run and ExitToDOS end to end. The host shell is a
// recording script (SHELL) that logs its arguments and environment and then
// runs "-c" texts with /bin/sh; programs are small shell scripts on drive C.
// How each run ended is written out by a quiet DOSCommand that echoes
// DOSEXITCODE and DOSERRORCODE into a results file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "support/harness.h"

using namespace tvx::test;

namespace {

class ProgramsE2E : public ::testing::Test {
 protected:
  TempDir dir;
  // Scripts faulty on purpose (the installer's reports are tested) are built
  // past the tool's check.
  bool faultyOnPurpose = false;

  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }

  void SetUp() override {
    fs::create_directories(dir / "c");
    Executable(dir / "shell.sh",
               "{ printf '[%s]' \"$@\"; echo; echo \"PROMPT=$PROMPT\"; echo \"PWD=$(pwd)\"; } >> '" +
                   (dir / "shell.log").string() + "'\n[ \"$1\" = -c ] && exec /bin/sh -c \"$2\"\nexit 0\n");
  }

  static void Executable(const fs::path& p, const std::string& body) {
    WriteFile(p, "#!/bin/sh\n" + body);
    chmod(p.c_str(), 0755);
  }

  // The line that appends "DOSEXITCODE DOSERRORCODE" to the results file.
  std::string Report() const { return "DOSCommand echo DOSEXITCODE DOSERRORCODE >> " + (dir / "res.txt").string() + " quietly"; }

  std::vector<std::string> Results() const {
    std::vector<std::string> lines;
    std::string text = fs::exists(dir / "res.txt") ? ReadFile(dir / "res.txt") : "";
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      lines.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
  }

  // The "[arg][arg]" lines the shell logged, one per start.
  std::vector<std::string> ShellCalls() const {
    std::vector<std::string> calls;
    if (!fs::exists(dir / "shell.log")) return calls;
    std::string text = ReadFile(dir / "shell.log");
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      std::string line = text.substr(at, nl - at);
      if (line.rfind("PROMPT=", 0) != 0 && line.rfind("PWD=", 0) != 0) calls.push_back(line);
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return calls;
  }

  // `emptyComspec` sets TARVENIX_COMSPEC to the empty text (through env(1):
  // the harness drops variables whose value is empty).
  RunResult Run(const std::vector<std::string>& lines, const std::string& keys = "",
                std::map<std::string, std::string> env = {}, bool emptyComspec = false) {
    const RunResult b =
        BuildProduct(dir / "src", lines, ScriptManifest("Programs"), Program(), "\r\n", CheckOptions(faultyOnPurpose));
    EXPECT_EQ(b.status, 0) << b.out << b.err;
    fs::remove(dir / "screen.log");
    env.emplace("SHELL", (dir / "shell.sh").string());
    env.emplace("TARVENIX_DRIVES", "C=" + (dir / "c").string());
    env.emplace("TARVENIX_KEYS", keys);
    env.emplace("TARVENIX_SCREEN_LOG", (dir / "screen.log").string());
    if (emptyComspec) return RunProcess({"/usr/bin/env", "TARVENIX_COMSPEC=", Program().string()}, env);
    return RunProcess({Program().string()}, env);
  }

  std::vector<ScreenDump> Dumps() const {
    return ReadDumps(dir / "screen.log");
  }

  int ShownError() const { return ShownScriptError(Dumps()); }
};

TEST_F(ProgramsE2E, MalformedCommandsAreScriptErrors) {
  faultyOnPurpose = true;
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {"DOSCommand", 150},
      {"OSCommand", 150},
      {"Run", 166},
      {"DOSCommand echo hi @xy(1,1)", 12},
      {"DOSCommand echo hi @xy(1,1) quietly", 12},
      {"Run X.EXE @xy(3,4)", 12},
      {"DOSCommand echo hi @xy(1;1)", 13},
      {"Run X.EXE @xy(1,1) @xy(CENTER,2)", 13},
  };
  for (const auto& c : cases) {
    const RunResult r = Run({c.line, "EndScript"}, "Enter");
    EXPECT_EQ(r.status, 31) << c.line << "\n" << r.err;
    EXPECT_EQ(ShownError(), c.error) << c.line;
    EXPECT_TRUE(ShellCalls().empty()) << c.line;
  }
}

// What reaches the interpreter, and whether a key is asked for afterwards
// (the key scripts hold none when no prompt may come: a wait ends with 124).
TEST_F(ProgramsE2E, CommandTextAndOptionWords) {
  const struct {
    const char* line;
    const char* call;
    bool prompt;
  } cases[] = {
      {"DOSCommand echo DIR nosqueeze", "[-c][echo DIR nosqueeze]", true},
      {"DOSCommand echo DIR quietly nosqueeze", "[-c][echo DIR]", false},
      {"OSCommand Quietly echo never", "[-c][]", false},
      {"DOSCommand echo a  NoPrompt", "[-c][echo a ]", false},
      {"DOSCommand echo [BootDrive] WhiteOnBlue @xy(1,1) @xy(2,2) NOPROMPT", "[-c][echo C]", false},
      {"DOSCommand echo a nosqueeze nopromptly", "[-c][echo a nosqueeze]", false},
      {"Run usesecond echo hi NoPrompt", "[-c][ echo hi ]", false},
      {"Run echo-usesecond hi quietly", "[-c][echo- hi ]", false},
      {"Run noprompt", "[]", false},
      {"Run C:\\COMMAND.COM /C echo x noprompt", "[-c][echo x ]", false},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "shell.log");
    const RunResult r = Run({c.line, "EndScript"}, c.prompt ? "Enter" : "");
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    const std::vector<std::string> calls = ShellCalls();
    ASSERT_EQ(calls.size(), 1u) << c.line;
    EXPECT_EQ(calls[0], c.call) << c.line;
  }
}

TEST_F(ProgramsE2E, OutcomeOfEachRun) {
  Executable(dir / "c/TOOLS/EXIT3.COM", "exit 3\n");
  Executable(dir / "c/TOOLS/ARGS.EXE", "printf '<%s>' \"$@\" >> '" + (dir / "args.txt").string() + "'\n");
  Executable(dir / "c/TOOLS/INT.COM", "kill -INT $$\n");
  Executable(dir / "c/TOOLS/TERM.COM", "kill -TERM $$\n");
  WriteFile(dir / "c/TOOLS/DATA.EXE", "not a program\n");
  const RunResult r = Run({
                              "Run C:\\TOOLS\\EXIT3 noprompt", Report(),
                              "Run C:\\APPS\\QUIETLY.EXE", Report(),
                              "Run C:\\TOOLS\\ARGS.EXE  one  two   three noprompt", Report(),
                              "Run C:\\TOOLS\\ARGS.EXE x WhiteOnBlue y @xy(1,1) z @xy(2,2) noprompt", Report(),
                              "Run C:\\TOOLS\\INT.COM noprompt", Report(),
                              "Run C:\\TOOLS\\TERM.COM noprompt", Report(),
                              "Run C:\\TOOLS\\DATA.EXE noprompt", Report(),
                              "DOSCommand exit 300 noprompt", Report(),
                              "DOSCommand exit 7 quietly", Report(),
                              "EndScript",
                          });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Results(), (std::vector<std::string>{"3 0", "0 129", "0 0", "0 0", "0 128", "0 15", "0 5", "44 0", "7 0"}));
  // The program text ends in front of the first colour pair or position.
  EXPECT_EQ(ReadFile(dir / "args.txt"), "<one><two><three><x>");
}

TEST_F(ProgramsE2E, ProgramSearchOrder) {
  Executable(dir / "c/SETUP.EXE", "exit 2\n");
  Executable(dir / "c/TOOLS/SETUP.COM", "exit 1\n");
  Executable(dir / "c/TOOLS/X.COM", "exit 11\n");
  Executable(dir / "c/TOOLS/X.EXE", "exit 12\n");
  Executable(dir / "c/TOOLS/INST.BAT", "exit 21\n");
  Executable(dir / "c/BIN/INST.EXE", "exit 22\n");
  Executable(dir / "c/BIN/HOSTTOOL", "exit 31\n");
  WriteFile(dir / "c/BIN/PLAIN", "exit 32\n");
  const RunResult r = Run(
      {
          "Run SETUP noprompt", Report(),            // the current directory before PATH
          "Run X noprompt", Report(),                // .COM before .EXE
          "Run INST noprompt", Report(),             // never a .BAT
          "Run C:\\NOPE\\SETUP noprompt", Report(),  // a directory part: no PATH search
          "Run hosttool noprompt", Report(),         // a bare host program with an execute bit
          "Run PLAIN noprompt", Report(),            // without one it is no program
          "Run NOWHERE noprompt", Report(),
          "EndScript",
      },
      "", {{"TARVENIX_PATH", "C:\\TOOLS;;C:\\BIN\\"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Results(), (std::vector<std::string>{"2 0", "11 0", "22 0", "0 129", "31 0", "0 129", "0 129"}));
}

TEST_F(ProgramsE2E, ChildRunsInTheDosCurrentDirectory) {
  const RunResult r = Run({"DOSCommand pwd quietly", "EndScript"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(dir / "shell.log").find("PWD=" + fs::canonical(dir / "c").string() + "\n"), std::string::npos);
}

TEST_F(ProgramsE2E, UnsetComspecMeansNoInterpreter) {
  const RunResult r =
      Run({"DOSCommand exit 5", "[TARVENIXExitCode] := DOSERRORCODE", "EndScript"}, "Enter", {}, true);
  EXPECT_EQ(r.status, 129) << r.err;
  EXPECT_TRUE(ShellCalls().empty());
  // The prompt follows a failed run as any other.
  ASSERT_FALSE(Dumps().empty());
  EXPECT_EQ(Dumps()[0].rows[1].rfind("Press a key to return to the installer.", 0), 0u);

  const RunResult q = Run({"Run quietly", "[TARVENIXExitCode] := DOSERRORCODE", "EndScript"}, "", {}, true);
  EXPECT_EQ(q.status, 129) << q.err;
  EXPECT_TRUE(ShellCalls().empty());
}

// The screen is blanked in the run's colours for the child, the prompt is
// written below, and the installer's screen comes back as it was.
TEST_F(ProgramsE2E, ScreenAroundARun) {
  const std::vector<std::string> head = {"SetScreenAttrTo YellowOnBlue", "ClearScreen", ".cBefore the run"};
  Run({head[0], head[1], head[2], "EndScript"});
  const std::vector<ScreenDump> baseline = Dumps();
  ASSERT_EQ(baseline.size(), 1u);

  const RunResult r = Run({head[0], head[1], head[2], "DOSCommand echo hi BlackOnCyan", "EndScript"}, "Enter");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].kind, "key");
  for (int row = 0; row < 25; ++row) {
    const std::string expected = row == 1 ? "Press a key to return to the installer." : "";
    std::string shown = d[0].rows[size_t(row)];
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, expected) << row;
    for (int col = 0; col < 80; ++col) ASSERT_EQ(d[0].Attr(col, row), 0x30) << col << "," << row;
  }
  EXPECT_TRUE(d[0].cursorVisible);
  EXPECT_EQ(d[1].rows, baseline[0].rows);
  EXPECT_EQ(d[1].attrs, baseline[0].attrs);
  EXPECT_FALSE(d[1].cursorVisible);

  // Quietly: nothing drawn, no key asked for.
  const RunResult q = Run({head[0], head[1], head[2], "DOSCommand echo hi BlackOnCyan quietly", "EndScript"});
  EXPECT_EQ(q.status, 0) << q.err;
  ASSERT_EQ(Dumps().size(), 1u);
  EXPECT_EQ(Dumps()[0].rows, baseline[0].rows);
  EXPECT_EQ(Dumps()[0].attrs, baseline[0].attrs);
}

TEST_F(ProgramsE2E, CtrlXAtThePromptOffersToQuitEvenWhenExitIsNotAllowed) {
  const RunResult r = Run({"SetAllowExit off", "DOSCommand true", Report(), "EndScript"}, "CtrlX Y");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<ScreenDump> d = Dumps();
  ASSERT_GE(d.size(), 2u);
  bool asked = false;
  for (const std::string& row : d[1].rows) asked |= row.find("Please confirm that you wish to quit") != std::string::npos;
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Results().empty());  // the quit ended the run before the report

  // Answered No, the run goes on.
  const RunResult n = Run({"SetAllowExit off", "DOSCommand true", Report(), "EndScript"}, "CtrlX N");
  EXPECT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(Results(), (std::vector<std::string>{"0 0"}));
}

// A run inside a button procedure restores the screen of the moment the
// button was pressed and empties the save: what the procedure draws after
// the run stays when it ends.
TEST_F(ProgramsE2E, RunInsideAButtonProcedure) {
  const std::vector<std::string> lines = {
      "Procedure Shell", "DOSCommand true", ".cInside the procedure", "EndProcedure", "LetButton <F2> Do Shell",
      ".cMain screen", "PopUp Waiting", "EndScript"};
  const RunResult r = Run(lines, "F2 Enter Enter");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 4u);  // the pop-up, the run's prompt, the pop-up again, the end
  auto shows = [](const ScreenDump& dump, const std::string& text) {
    for (const std::string& row : dump.rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  };
  // The prompt goes to the teletype position of the open pop-up.
  EXPECT_TRUE(shows(d[1], "Press a key to return to th"));
  EXPECT_FALSE(shows(d[1], "Waiting"));
  EXPECT_TRUE(shows(d[0], "Main screen"));
  EXPECT_TRUE(shows(d[2], "Inside the procedure"));
  for (size_t row = 1; row < 25; ++row) EXPECT_EQ(d[2].rows[row], d[0].rows[row]) << row;
}

TEST_F(ProgramsE2E, ExitToDosShell) {
  Run({".cBefore", "EndScript"});
  const std::vector<ScreenDump> baseline = Dumps();
  ASSERT_EQ(baseline.size(), 1u);
  const struct {
    const char* form;
    bool swapOut;
  } cases[] = {{"ExitToDOS swapout", true}, {"ExitToDOS", false}, {"ExitToDOS SWAPOUT  ", true},
               {"ExitToDOS swapout now", false}};
  for (const auto& [form, swapOut] : cases) {
    fs::remove(dir / "shell.log");
    const RunResult r = Run({".cBefore", form, "EndScript"});
    EXPECT_EQ(r.status, 0) << form << "\n" << r.err;
    EXPECT_EQ(r.out.find("\nOne moment, please...") != std::string::npos, swapOut) << form << "\n" << r.out;
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"[]"})) << form;
    EXPECT_NE(ReadFile(dir / "shell.log").find("PROMPT=Type EXIT to return to the installer...$_$P$G"),
              std::string::npos);
    ASSERT_EQ(Dumps().size(), 1u) << form;
    EXPECT_EQ(Dumps()[0].rows, baseline[0].rows) << form;
    EXPECT_EQ(Dumps()[0].attrs, baseline[0].attrs) << form;
  }
  // Only the shell sees PROMPT.
  fs::remove(dir / "shell.log");
  Run({"DOSCommand true quietly", "EndScript"}, "", {{"PROMPT", "outer"}});
  EXPECT_NE(ReadFile(dir / "shell.log").find("PROMPT=outer"), std::string::npos);
}

// Whether a process still runs (a zombie waiting for its parent does not).
bool Alive(const std::string& pidText) {
  const std::string stat = "/proc/" + std::to_string(std::stoi(pidText)) + "/stat";
  for (int i = 0; i < 40; ++i) {
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z') return false;
    usleep(50'000);
  }
  return true;
}

// SIGTERM or SIGHUP to the installer while a child runs ends the child's
// whole process group (what ignores the signal gets SIGKILL after a grace
// period), and the installer ends by that signal. The child sends the signal
// itself, from a helper in its own group.
TEST_F(ProgramsE2E, AnEndingSignalEndsTheChildsGroupToo) {
  // The children let go of the installer's output, so that one left behind
  // shows as alive and does not hold the run open.
  Executable(dir / "c/SLEEPER", "exec >/dev/null 2>&1\necho $$ > '" + (dir / "child.pid").string() +
                                    "'\n(sleep 0.3; kill -TERM $PPID) &\nexec sleep 1000\n");
  const std::string pids = "exec >/dev/null 2>&1; echo $$ > " + (dir / "child.pid").string() + "; ";
  struct Case {
    std::string line;
    int status;
    bool grandchild;
  };
  const Case cases[] = {
      {"DOSCommand " + pids + "(sleep 0.3; kill -TERM $PPID) & exec sleep 1000", 128 + SIGTERM, false},
      {"DOSCommand " + pids + "(sleep 0.3; kill -HUP $PPID) & exec sleep 1000", 128 + SIGHUP, false},
      {"DOSCommand " + pids + "sleep 1000 & echo $! > " + (dir / "grandchild.pid").string() +
           "; (sleep 0.3; kill -TERM $PPID) & wait",
       128 + SIGTERM, true},
      {"DOSCommand trap '' TERM; " + pids + "(sleep 0.3; kill -TERM $PPID) & exec sleep 1000", 128 + SIGTERM, false},
      {"Run C:\\SLEEPER", 128 + SIGTERM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(dir / "child.pid");
    fs::remove(dir / "grandchild.pid");
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = Run({c.line, "PopUp never", "EndScript"}, "Enter Enter");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    for (const char* file : {"child.pid", "grandchild.pid"}) {
      if (!c.grandchild && std::string(file) == "grandchild.pid") continue;
      ASSERT_TRUE(fs::exists(dir / file)) << file;
      const std::string pid = ReadFile(dir / file);
      EXPECT_FALSE(Alive(pid)) << file;
      if (Alive(pid)) kill(std::stoi(pid), SIGKILL);
    }
  }
}

}  // namespace
