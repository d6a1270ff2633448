// The command lines of both programs as a user types them: the long options
// read before the DOS switches, the tool's usage errors and subcommands,
// NO_COLOR, and the runtime started on its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/harness.h"

using namespace tvx::test;

namespace {

const std::string kVersion = TARVENIX_VERSION;
const std::string kBanner = "Omnilect Version 2.76c - SETUP";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CommandLine : public ::testing::Test {
 protected:
  TempDir dir;

  fs::path Program() const { return dir / "A/SETUP"; }

  void SetUp() override {
    const RunResult b = BuildProduct(dir / "src", {"PopUp Hello", "EndScript"}, ScriptManifest("Command line"),
                                     Program());
    ASSERT_EQ(b.status, 0) << b.err;
    fs::create_directories(dir / "C");
  }

  RunResult Run(const std::vector<std::string>& argv, std::map<std::string, std::string> env = {}) {
    env.emplace("TARVENIX_DRIVES", "C=" + (dir / "C").string());
    return RunProcess(argv, env);
  }
  RunResult RunSetup(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> argv{Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, env);
  }
};

TEST_F(CommandLine, RuntimeLongOptionsComeBeforeTheDosSwitches) {
  const std::string version = "tarvenix " + kVersion + "\n" + kBanner + "\n";
  const std::string usage = "Usage: SETUP [-m] [-v] [-h | -?] [-q] [ON DRIVE x] [SCRIPT.INF]";
  struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string outStart;  // what standard output begins with
    std::string errPart;   // what standard error holds (empty: nothing)
  } cases[] = {
      {{"--version"}, {}, 0, version, ""},
      {{"--help"}, {}, 0, usage, ""},
      {{"-v", "--help"}, {}, 0, usage, ""},
      {{"--help", "-v", "--version"}, {}, 0, usage, ""},
      {{"/Q", "--version"}, {}, 0, version, ""},
      // Answered before any setting is read.
      {{"--version"}, {{"TARVENIX_DRIVES", "no drive here"}}, 0, version, ""},
      {{"--help=all"}, {}, 255, "", "tarvenix: option '--help' takes no value"},
      // The DOS switches keep their meaning: -v and -h are not --version and --help.
      {{"-v"}, {}, 255, "\n\n" + kBanner + "\n\n", ""},
      {{"-h"}, {}, 255, "\nSETUP\n\n\n" + kBanner + "\n\nCommand Line Options:", ""},
      {{"-V", "/h"}, {}, 255, "\n\n" + kBanner + "\n\n", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const RunResult r = RunSetup(c.args, c.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << r.out;
    if (c.errPart.empty()) EXPECT_EQ(r.err, "");
    else EXPECT_TRUE(Has(r.err, c.errPart)) << r.err;
  }
  // The whole help: every switch, the long options, the settings, the exit status.
  const RunResult help = RunSetup({"--help"});
  for (const char* part : {"-m ", "-q ", "ON DRIVE x", "--version", "TARVENIX_DRIVES", "TARVENIX_KEYS", "NO_COLOR",
                           "124", "255", "tarvenix(1)"})
    EXPECT_TRUE(Has(help.out, part)) << part;
}

// A word that names no long option is a DOS argument like any other: the
// script sees it, and the installation runs.
TEST_F(CommandLine, OtherDoubleDashWordsReachTheScript) {
  const RunResult b = BuildProduct(dir / "src", {"PopUp [COMMANDLINE1] and [COMMANDLINE2]", "EndScript"},
                                   ScriptManifest("Command line"), Program());
  ASSERT_EQ(b.status, 0) << b.err;
  const fs::path log = dir / "screens.log";
  const RunResult r = RunSetup({"--helpme", "--"}, {{"TARVENIX_KEYS", "x"}, {"TARVENIX_SCREEN_LOG", log.string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ScreensShowing(ReadDumps(log), "--helpme and --"), 1);
}

TEST_F(CommandLine, PackCommandLine) {
  const std::string tool = "tarvenix-pack";
  const std::string usage = "Usage: tarvenix-pack [OPTIONS] SUBCOMMAND";
  struct {
    std::vector<std::string> args;
    int status;
    std::string outPart;  // in standard output (empty: nothing there)
    std::string errPart;  // in standard error (empty: nothing there)
  } cases[] = {
      {{"--version"}, 0, tool + " " + kVersion + "\n", ""},
      {{"--help"}, 0, usage, ""},
      {{"help"}, 0, usage, ""},
      {{"help", "build"}, 0, "Usage: tarvenix-pack build [OPTIONS] MANIFEST", ""},
      {{"build", "--help"}, 0, "Usage: tarvenix-pack build [OPTIONS] MANIFEST", ""},
      // Usage errors: 2, said on standard error.
      {{}, 2, "", usage},
      {{"foo"}, 2, "", "tarvenix-pack: unknown subcommand 'foo'"},
      {{"help", "foo"}, 2, "", "tarvenix-pack: unknown subcommand 'foo'"},
      {{"--frobnicate"}, 2, "", "tarvenix-pack: "},
      {{"build"}, 2, "", "tarvenix-pack: MANIFEST is required"},
      {{"list", "a", "b"}, 2, "", "tarvenix-pack: "},
      {{"build", "x.toml", "--jobs", "many"}, 2, "", "tarvenix-pack: "},
      // The subcommands' own failures keep their statuses.
      {{"build", (dir / "missing.toml").string()}, 1, "", "tarvenix-pack: "},
      {{"verify", (dir / "missing").string()}, 1, "missing: cannot open", "tarvenix-pack: 1 fault found"},
      {{"check", (dir / "missing.inf").string()}, 1, "", "missing.inf:0: error: unable to open script\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::vector<std::string> argv{PackBinary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = RunProcess(argv);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.outPart.empty()) EXPECT_EQ(r.out, "");
    else EXPECT_TRUE(Has(r.out, c.outPart)) << r.out;
    if (c.errPart.empty()) EXPECT_EQ(r.err, "");
    else EXPECT_TRUE(Has(r.err, c.errPart)) << r.err;
    // The tool names itself, never the path it was started by.
    EXPECT_FALSE(Has(r.out + r.err, PackBinary())) << r.out << r.err;
  }
}

// NO_COLOR set and not empty is -m: the headless dump shows the monochrome
// attributes (0x0F screen, 0x07 pop-up) instead of the colours.
TEST_F(CommandLine, NoColorIsMonochrome) {
  const fs::path log = dir / "screens.log";
  struct {
    std::vector<std::string> prefix;  // run through env(1) to set an empty value
    std::vector<std::string> args;
    int screen, window;
  } cases[] = {
      {{}, {}, 0x17, 0x4F},
      {{"/usr/bin/env", "NO_COLOR=1"}, {}, 0x0F, 0x07},
      {{"/usr/bin/env", "NO_COLOR=0"}, {}, 0x0F, 0x07},
      {{"/usr/bin/env", "NO_COLOR="}, {}, 0x17, 0x4F},
      {{}, {"-m"}, 0x0F, 0x07},
  };
  for (auto& c : cases) {
    SCOPED_TRACE((c.prefix.empty() ? "" : c.prefix[1]) + (c.args.empty() ? "" : " -m"));
    std::vector<std::string> argv = c.prefix;
    argv.push_back(Program().string());
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    fs::remove(log);
    const RunResult r = Run(argv, {{"TARVENIX_KEYS", "x"}, {"TARVENIX_SCREEN_LOG", log.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<ScreenDump> dumps = ReadDumps(log);
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps[0].Attr(0, 0), c.screen);
    EXPECT_EQ(dumps[0].Attr(40, 11), c.window);
  }
}

// The runtime run as it is built, with nothing appended: the start error and
// its exit status, and on standard error what it is and how a program file is
// made. A copy under another name says the same.
TEST_F(CommandLine, RuntimeOnItsOwn) {
  fs::create_directories(dir / "bare");
  fs::copy_file(RuntimeBinary(), dir / "bare/INSTALL");
  struct {
    std::string program, name;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {RuntimeBinary(), "TARVENIX", {}, "\nTARVENIX\n\nError Code 2229\n\n"},
      {(dir / "bare/INSTALL").string(), "INSTALL", {}, "\nINSTALL\n\nError Code 2229\n\n"},
      {(dir / "bare/INSTALL").string(), "INSTALL", {"-v"}, "\nError Code 2229\n\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(argv);
    EXPECT_EQ(r.status, 31);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(Has(r.err, "installer runtime")) << r.err;
    EXPECT_TRUE(Has(r.err, "tarvenix-pack build product.toml")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A program file with an installation says nothing of the kind.
  EXPECT_EQ(RunSetup({}, {{"TARVENIX_KEYS", "x"}}).err, "");
}

}  // namespace
