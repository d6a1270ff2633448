// Child programs: exit codes, signals, arguments, working directory and
// environment.

#include <signal.h>
#include <sys/stat.h>

#include "platform/process.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

// Runs real child programs on the scratch drive, and pins SHELL so that the login shell of whoever
// runs the tests cannot change a result.
class ProcessTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    // The final 1 overwrites a SHELL that is already set. It also undoes the change made by
    // ShellComesFromTheEnvironment when another test follows in the same process.
    setenv("SHELL", "/bin/sh", 1);
  }
};

TEST_F(ProcessTest, CommandsReportExitCodesAndSignals) {
  struct Case {
    const char* command;
    int exitCode;
    bool signaled;
    int signal;
  };
  // A normal exit leaves signal at 0, and a death by signal leaves exitCode at 0. The shell
  // expands $$ to its own process number, so the kill commands end the child itself.
  const Case cases[] = {
      {"exit 0", 0, false, 0},
      {"exit 3", 3, false, 0},
      {"exit 255", 255, false, 0},
      {"true && false", 1, false, 0},
      {"kill -TERM $$", 0, true, SIGTERM},
      {"kill -INT $$", 0, true, SIGINT},  // keyboard signals reach the child, not us
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    process::ChildResult r = process::RunCommand(c.command);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.signaled, c.signaled);
    EXPECT_EQ(r.signal, c.signal);
  }
}

// The launcher seam: everything up to the start, then the launcher's answer
// and no child at all.
TEST_F(ProcessTest, ALauncherSetForTestsAnswersInsteadOfAChild) {
  // Static, so the lambda can reach it without a capture. It outlives one run of the test, hence
  // the clear.
  static std::vector<std::vector<std::string>> seen;
  seen.clear();
  process::SetLauncherForTests([](const std::string& program, const std::vector<std::string>& args) {
    seen.push_back(args);
    // An entry is the program followed by its arguments. These already begin with the program's
    // name, which is why /bin/sh stands twice in the expected lists.
    seen.back().insert(seen.back().begin(), program);
    process::ChildResult r;
    r.started = true;
    r.exitCode = 7;
    return r;
  });
  const process::ChildResult r = process::RunCommand("touch made.txt");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(process::RunShell({}, {}, "-x y").exitCode, 7);
  // A working directory that does not resolve is still refused first.
  EXPECT_EQ(process::RunCommand("true", "C:\\NOWHERE").startError, dos::kPathNotFound);
  process::SetLauncherForTests(nullptr);
  // Three calls give two entries, because the refused directory did not get as far as the
  // launcher.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"/bin/sh", "/bin/sh", "-c", "touch made.txt"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"/bin/sh", "/bin/sh", "-x", "y"}));
  EXPECT_FALSE(fs::exists(C("made.txt")));
  EXPECT_EQ(process::RunCommand("exit 4").exitCode, 4);
}

TEST_F(ProcessTest, WorkingDirectoryAndEnvironment) {
  fs::create_directories(C("Work"));
  // The directory was made as Work and is asked for as WORK. Byte 0x82 is an e with acute accent
  // in code page 437 and reaches the child as UTF-8, C3 A9.
  process::ChildResult r =
      process::RunCommand("pwd > where.txt; echo \"$PROMPT|$TVX_EXTRA\" > env.txt", "C:\\WORK",
                          {{"PROMPT", "Type EXIT$_$P$G"}, {"TVX_EXTRA", "caf\x82"}});
  ASSERT_TRUE(r.started) << r.reason;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(C("Work/where.txt")), fs::canonical(C("Work")).string() + "\n");
  EXPECT_EQ(ReadFile(C("Work/env.txt")), "Type EXIT$_$P$G|caf\xC3\xA9\n");
  // The default is the current directory of the current drive, and the
  // directory listings see what the child made.
  ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), dos::kOk);
  uint8_t attr;
  EXPECT_EQ(dos::GetAttributes("C:\\WORK\\MADE.TXT", attr), dos::kFileNotFound);
  EXPECT_EQ(process::RunCommand("echo x > made.txt").exitCode, 0);
  EXPECT_EQ(dos::GetAttributes("C:\\WORK\\MADE.TXT", attr), dos::kOk);

  r = process::RunCommand("true", "C:\\NOWHERE");
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.startError, dos::kPathNotFound);
}

TEST_F(ProcessTest, ProgramsRunDirectlyWithWords) {
  // The kernel goes by the #! line, not by the name. Brackets show where one argument ends, and
  // the relative args.txt shows the working directory.
  WriteFile(C("Tools/Setup.exe"), "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > args.txt\nexit 7\n");
  chmod(C("Tools/Setup.exe").c_str(), 0755);
  process::ChildResult r = process::RunProgram("C:\\TOOLS\\SETUP.EXE", "  /q   a;b  $HOME *  ", "C:\\TOOLS");
  ASSERT_TRUE(r.started) << r.reason;
  EXPECT_EQ(r.exitCode, 7);
  // No shell: no expansion, words split at blanks only.
  EXPECT_EQ(ReadFile(C("Tools/args.txt")), "[/q]\n[a;b]\n[$HOME]\n[*]\n");
  EXPECT_EQ(process::SplitArguments("a\tb  c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(process::SplitArguments("   ").empty());

  struct Failure {
    const char* program;
    dos::Error error;
  };
  WriteFile(C("Tools/plain.exe"), "not a program");
  chmod(C("Tools/plain.exe").c_str(), 0644);
  // The literal is split because E is a hex digit and would otherwise be read as part of \x7f.
  WriteFile(C("Tools/not a program.com"), "\x7f" "ELF junk");
  chmod(C("Tools/not a program.com").c_str(), 0755);
  const Failure failures[] = {
      {"C:\\TOOLS\\NONE.EXE", dos::kFileNotFound},
      {"C:\\TOOLS\\PLAIN.EXE", dos::kAccessDenied},
      {"C:\\TOOLS\\NOTAPR~1.COM", dos::kInvalidFormat},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.program);
    process::ChildResult fr = process::RunProgram(f.program, "", "C:\\TOOLS");
    EXPECT_FALSE(fr.started);
    EXPECT_EQ(fr.startError, f.error);
    EXPECT_FALSE(fr.reason.empty());
  }
}

TEST_F(ProcessTest, ShellComesFromTheEnvironment) {
  setenv("SHELL", "/bin/false", 1);
  EXPECT_EQ(process::ShellPath(), "/bin/false");
  // /bin/false ignores its arguments and exits with 1, so a 1 here proves that SHELL was used.
  EXPECT_EQ(process::RunCommand("exit 0").exitCode, 1);
  unsetenv("SHELL");
  EXPECT_EQ(process::ShellPath(), "/bin/sh");
  EXPECT_EQ(process::RunCommand("exit 4").exitCode, 4);
}

}  // namespace
}  // namespace tvx::test
