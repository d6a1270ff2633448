// The machine the installer presents, seen from a script on the real
// binaries: malformed settings, the program's drive, drives and paths as
// conditions see them, machine facts and the DOS environment, key scripts
// and the out-of-keys stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/harness.h"

using namespace tvx::test;

namespace {

class PlatformE2E : public ::testing::Test {
 protected:
  TempDir dir;

  // Packs the script lines into PROGRAM (default: disk/INSTALL below the
  // temporary directory).
  fs::path Build(const std::vector<std::string>& lines, fs::path program = {}) {
    if (program.empty()) program = dir / "disk" / "INSTALL";
    const RunResult built = BuildProduct(dir / "src", lines, ScriptManifest("Platform test"), program, "\n");
    EXPECT_EQ(built.status, 0) << built.err;
    return program;
  }

  RunResult Run(const fs::path& program, std::map<std::string, std::string> env = {},
                const std::vector<std::string>& args = {}) {
    fs::create_directories(dir / "c");
    env.emplace("TARVENIX_DRIVES", "C=" + (dir / "c").string());
    env.emplace("TARVENIX_SCREEN_DUMP", (dir / "screen.dump").string());
    fs::remove(dir / "screen.dump");
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, env);
  }

  // The text between OPEN and CLOSE on a row of the last screen.
  std::string Shown(char open = '<', char close = '>') {
    if (!fs::exists(dir / "screen.dump")) return "(no dump)";
    for (const ScreenDump& d : ParseDumps(ReadFile(dir / "screen.dump")))
      for (const std::string& row : d.rows) {
        size_t from = row.find(open), to = row.rfind(close);
        if (from != std::string::npos && to != std::string::npos && to > from)
          return row.substr(from + 1, to - from - 1);
      }
    return "(nothing shown)";
  }

  // Script lines that show each text, expanded, as a line of a text box and
  // wait for a key.
  static std::vector<std::string> ShowLines(const std::vector<std::string>& texts) {
    std::vector<std::string> lines = {"TextBox"};
    for (const std::string& t : texts) lines.push_back(".L " + t);
    lines.insert(lines.end(), {"EndTextBox", "PressAnyKey"});
    return lines;
  }
  static std::vector<std::string> ShowLines(const std::string& text) {
    return ShowLines(std::vector<std::string>{"<" + text + ">"});
  }
};

// Every malformed setting stops the run (a bad delay scale at the first delay): status
// 255 and one line on standard error naming the bad entry.
TEST_F(PlatformE2E, MalformedSettingsEndWith255AndOneLineNamingTheEntry) {
  const fs::path program = Build({"Delay 1", "PopUp Waiting", "SoLong Quietly"});
  struct Case {
    std::string variable, value, named;
  };
  const std::string c = "C=" + (dir / "c").string();
  const Case cases[] = {
      {"TARVENIX_DRIVES", c + ";D", "\"D\""},
      {"TARVENIX_DRIVES", c + ";DD=/tmp", "\"DD=/tmp\""},
      {"TARVENIX_DRIVES", c + ";D=", "\"D=\""},
      {"TARVENIX_DRIVES", c + ";c=/tmp", "\"c=/tmp\""},
      {"TARVENIX_DRIVES", c + ",floppy", ",floppy\""},
      {"TARVENIX_DRIVES", c + ",removable,remote", ",removable,remote\""},
      {"TARVENIX_DRIVES", c + ",label=TWELVECHARSX", "TWELVECHARSX"},
      {"TARVENIX_DRIVES", c + ",free=12k", "free=12k"},
      {"TARVENIX_DRIVES", c + ",total=", "total="},
      {"TARVENIX_DRIVES", c + ",ram=1", "ram=1"},
      {"TARVENIX_MACHINE", "dos=10.0", "\"dos=10.0\""},
      {"TARVENIX_MACHINE", "cpu=8086", "\"cpu=8086\""},
      {"TARVENIX_MACHINE", "video=SVGA", "\"video=SVGA\""},
      {"TARVENIX_MACHINE", "keyboard=foo", "\"keyboard=foo\""},
      {"TARVENIX_MACHINE", "mainmem=1000", "\"mainmem=1000\""},
      {"TARVENIX_MACHINE", "fpu=2", "\"fpu=2\""},
      {"TARVENIX_MACHINE", "sound=1", "\"sound=1\""},
      {"TARVENIX_MACHINE", "dos", "\"dos\""},
      {"TARVENIX_KEYS", "Enter Bogus", "\"Bogus\""},
      {"TARVENIX_KEYS", "\"open", "\"open"},
      {"TARVENIX_KEYS", "a*0", "\"a*0\""},
      {"TARVENIX_KEYS_FILE", (dir / "no-such-keys").string(), "no-such-keys"},
      {"TARVENIX_DISPLAY", "vga", "\"vga\""},
      {"TARVENIX_DELAY_SCALE", "fast", "\"fast\""},
      {"TARVENIX_DELAY_SCALE", "-1", "\"-1\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.variable + "=" + k.value);
    std::map<std::string, std::string> env = {{k.variable, k.value}};
    if (k.variable != "TARVENIX_DISPLAY") env["TARVENIX_DISPLAY"] = "headless";
    if (k.variable != "TARVENIX_KEYS") env["TARVENIX_KEYS"] = "Enter";
    const RunResult r = Run(program, env);
    EXPECT_EQ(r.status, 255);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(k.named), std::string::npos) << r.err;
  }
}

// The program file's directory is reachable as a DOS path: on the drive
// whose root holds it (under the DOS names of its folders), else on the
// first free letter of A, B, D … Z, which is then the current drive.
TEST_F(PlatformE2E, TheProgramsDirectoryIsAlwaysOnADrive) {
  const std::string values = "[COMMANDLINE0]|[InstallFromDrive]|[InstallFromDirectory]|CURRENTDIRECTORY";
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const fs::path outside = Build(ShowLines(values), dir / "dist" / "INSTALL");
  Run(outside, {{"TARVENIX_DRIVES", "C=" + (dir / "c").string() + ";A=" + (dir / "a").string() + ";b=" +
                                        (dir / "b").string() + ",removable"}});
  EXPECT_EQ(Shown(), "D:\\INSTALL|D|D:\\|D:\\");

  const fs::path inside = Build(ShowLines(values), dir / "c" / "Setup Files" / "disk1" / "INSTALL");
  Run(inside);
  EXPECT_EQ(Shown(), "C:\\SETUPF~1\\DISK1\\INSTALL|C|C:\\SETUPF~1\\DISK1\\|C:\\");
}

// Drives and host entries as the conditions of a script see them.
TEST_F(PlatformE2E, DrivesAndPathsAsTheScriptSeesThem) {
  const fs::path c = dir / "c";
  for (const char* f : {"Long File Name.txt", "Long File Other.txt", "README.TXT", "readme.txt", "ok.TxT",
                        "Sub/keep.txt", "OnlyFifo/", "OnlyLink/", "Empty/"}) {
    if (std::string(f).back() == '/') fs::create_directories(c / f);
    else WriteFile(c / f, "x");
  }
  ASSERT_EQ(mkfifo((c / "fifo1").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((c / "OnlyFifo/f").c_str(), 0644), 0);
  fs::create_symlink("/etc/passwd", c / "outlink");
  fs::create_symlink("/etc/passwd", c / "OnlyLink/l");
  fs::create_symlink("/etc", c / "outdir");
  fs::create_symlink("ok.TxT", c / "inlink");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "n");

  struct Case {
    const char* condition;
    char holds;
  };
  const Case cases[] = {
      // Names: case-insensitive matching, aliases numbered in byte order of
      // the host names, the upper-case one of two names differing in case
      // keeping its name.
      {"FILEEXISTS C:\\OK.TXT", 'T'},
      {"FILEEXISTS C:\\LONGFI~1.TXT", 'T'},
      {"FILEEXISTS C:\\LONGFI~2.TXT", 'T'},
      {"FILEEXISTS C:\\LONGFI~3.TXT", 'F'},
      {"FILEEXISTS C:\\README.TXT", 'T'},
      {"FILEEXISTS C:\\README~1.TXT", 'T'},
      {"FILEEXISTS C:\\README~2.TXT", 'F'},
      // ".." never climbs above the root.
      {"DIRECTORYEXISTS C:\\..\\..\\SUB", 'T'},
      {"FILEEXISTS C:\\SUB\\..\\..\\OK.TXT", 'T'},
      {"DIRECTORYISEMPTY C:\\SUB", 'F'},
      {"DIRECTORYISEMPTY C:\\EMPTY", 'T'},
      // Links out of the root and FIFOs do not exist; a link inside does.
      {"FILEEXISTS C:\\OUTLINK", 'F'},
      {"DIRECTORYEXISTS C:\\OUTDIR", 'F'},
      {"FILEEXISTS C:\\INLINK", 'T'},
      {"FILEEXISTS C:\\FIFO1", 'F'},
      {"DIRECTORYISEMPTY C:\\ONLYFIFO", 'T'},
      {"DIRECTORYISEMPTY C:\\ONLYLINK", 'T'},
      // The drive table: kinds, disks, labels, space overrides and clamps.
      {"DRIVEISPRESENT D", 'T'},   // the program's own drive
      {"DRIVEISPRESENT E", 'F'},
      {"DRIVEISREMOVEABLE A", 'T'},
      {"DRIVEISREMOVEABLE C", 'F'},
      {"DRIVEISREADY A", 'F'},     // removable without its directory: no disk
      {"DRIVEISREADY B", 'T'},
      {"DRIVEISREMOTE N", 'T'},
      {"DRIVEISREMOTE C", 'F'},
      {"NETWORK", 'T'},
      {"DRIVEISRAM R", 'T'},
      {"DRIVEISRAM C", 'F'},
      {"DRIVEISBERNOULLI S", 'T'},
      {"VOLUMELABELOF B = VOL TWO", 'T'},
      {"VOLUMELABELOF C = BLANKSTRING", 'T'},
      {"FREESPACEONDRIVE N = 3000000", 'T'},   // free never above total
      {"TOTALSPACEONDRIVE N = 3000000", 'T'},
      {"FREESPACEONDRIVE S = 2147450880", 'T'},
      {"TOTALSPACEONDRIVE S = 2147450880", 'T'},
  };
  std::vector<std::string> lines = {"DefineVariables", "Text [R]", "EndDefineVariables"};
  std::string expected;
  for (const Case& k : cases) {
    lines.insert(lines.end(), {std::string("If ") + k.condition, "[R] := [R]T", "Else", "[R] := [R]F", "EndIf"});
    expected += k.holds;
  }
  for (const std::string& l : ShowLines("[R]")) lines.push_back(l);
  const fs::path program = Build(lines, dir / "dist" / "INSTALL");
  const std::string d = dir.path().string();
  const RunResult r =
      Run(program, {{"TARVENIX_DRIVES", "C=" + c.string() + ";A=" + d + "/nodisk,removable,label=disk1;B=" + d +
                                            "/b,removable,label=Vol Two;N=" + d + "/n,remote,free=4000000,total=3000000;R=" +
                                            d + "/b,ram;S=" + d + "/b,bernoulli,free=99999999999,total=99999999999"}});
  EXPECT_EQ(r.status, 124) << r.err;
  const std::string shown = Shown();
  ASSERT_EQ(shown.size(), expected.size()) << shown;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown[i], expected[i]) << cases[i].condition;
}

// Machine facts and the DOS environment: the defaults of a modern host and
// every override.
TEST_F(PlatformE2E, MachineFactsAndTheDosEnvironment) {
  const std::string facts =
      "<DOSVERSION|OSVERSION|EMSVERSION|EXPANDEDMEMORYPAGESACTIVE|EXTENDEDMEMORYAVAILABLE|EXTENDEDMEMORYPRESENT|"
      "XMSMEMORYAVAILABLE|FREEENVIRONMENTBYTES|FREERUNMEMORY|MAINMEMORY>";
  const std::string environment =
      "{[BootDrive]|ENVIRONMENTSTRINGFOR COMSPEC |ENVIRONMENTSTRINGFOR PATH |ENVIRONMENTSTRINGFOR TMP |"
      "ENVIRONMENTSTRINGFOR TEMP |[R]}";
  const char* flags[] = {"80286", "80386", "MATHCOPROCESSORPRESENT", "VGA", "HGC", "HGCPLUS", "ENHANCEDKEYBOARD",
                         "ANSILOADED", "MICROCHANNEL", "NOVELLLOADED"};
  std::vector<std::string> lines = {"DefineVariables", "Text [R]", "EndDefineVariables"};
  for (const char* f : flags)
    lines.insert(lines.end(), {std::string("If ") + f, "[R] := [R]T", "Else", "[R] := [R]F", "EndIf"});
  for (const std::string& l : ShowLines({facts, environment})) lines.push_back(l);
  const fs::path program = Build(lines);

  // The host's PATH, TMP and TEMP are host paths: absent from the DOS view.
  Run(program, {{"PATH", "/usr/bin:/bin"}, {"TMP", "/tmp"}, {"TEMP", "/tmp"}});
  EXPECT_EQ(Shown(), "6.22|6.20|0|0|65535|65535|65535|65535|589824|640");
  EXPECT_EQ(Shown('{', '}'), "C|C:\\COMMAND.COM | | | |FTTTFFTTFF");

  Run(program, {{"TARVENIX_MACHINE",
                 "dos=3.31;cpu=80286;fpu=0;video=HGCPLUS;keyboard=standard;mainmem=512;freerun=1000;extmem=1024;"
                 "cmosext=2048;xms=3072;ems=4.0;emspages=64;microchannel=1;netware=1;ansi=0"},
                {"TARVENIX_COMSPEC", "e:\\dos\\command.com"},
                {"TARVENIX_PATH", "C:\\DOS;C:\\WIN"},
                {"TARVENIX_TMP", "C:\\TMP"},
                {"TARVENIX_TEMP", "D:\\T"}});
  EXPECT_EQ(Shown(), "3.31|3.30|4.00|64|1024|2048|3072|65535|1000|512");
  EXPECT_EQ(Shown('{', '}'), "E|e:\\dos\\command.com |C:\\DOS;C:\\WIN |C:\\TMP |D:\\T |TFFFFTFFTT");
}

// Key scripts as the installer's own key reads take them: every token form,
// and keys typed ahead (~) dropped by the wait that empties the buffer.
TEST_F(PlatformE2E, KeyScriptTokensReachTheFieldEditor) {
  std::vector<std::string> lines = {"DefineVariables", "Text [Name]", "EndDefineVariables", "Dialog [Name]",
                                    "Your name?", "EndDialog"};
  for (const std::string& l : ShowLines("[Name]")) lines.push_back(l);
  const fs::path program = Build(lines);
  struct Case {
    std::string keys, typed;
  };
  const Case cases[] = {
      {"\"ab\" Enter", "ab"},
      {"x*3,y\tz\r\nw Enter", "xxxyzw"},
      {"\"ab\"*2 Enter", "abab"},
      {"\"a\\\"b\\\\c\" Enter", "a\"b\\c"},
      {"a b Backspace c Enter", "ac"},
      {"* **2 ~ Enter", "***~"},
      {"\xC3\xA9 \"\xC2\xBD\" Enter", "\xC3\xA9\xC2\xBD"},   // code page 437 characters typed as UTF-8
      {"~x a ~y ~z b Enter", "ab"},                           // typed ahead: dropped before each read
      {"~~ a Enter", "a"},
      {"enter", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    const RunResult r = Run(program, {{"TARVENIX_KEYS", k.keys}});
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(Shown(), k.typed);
  }
  // A key typed ahead of the last wait is dropped by it: out of keys there.
  const RunResult r = Run(program, {{"TARVENIX_KEYS", "a ~Enter"}});
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(Shown(), "(nothing shown)");
}

// Out of keys: the exit cleanup runs (the exit message is printed), then
// the line on standard error and status 124; the last screen is dumped with
// the number it has in the log.
TEST_F(PlatformE2E, OutOfKeysEndsAfterTheExitCleanup) {
  const fs::path program = Build({"SetExitMessageTo \"Goodbye now\"", "PopUp Waiting", "EndScript"});
  const RunResult r = Run(program, {{"TARVENIX_SCREEN_LOG", (dir / "screen.log").string()}});
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(r.err, "tarvenix: headless: out of keys\n");
  EXPECT_NE(r.out.find("Goodbye now"), std::string::npos) << r.out;
  const auto log = ParseDumps(ReadFile(dir / "screen.log"));
  const auto dump = ParseDumps(ReadFile(dir / "screen.dump"));
  ASSERT_EQ(log.size(), 2u);
  ASSERT_EQ(dump.size(), 1u);
  EXPECT_EQ(log[0].number, 1);
  EXPECT_EQ(log[0].kind, "key");
  EXPECT_EQ(log[1].number, 2);
  EXPECT_EQ(log[1].kind, "exit");
  EXPECT_EQ(dump[0].number, 2);
  EXPECT_EQ(dump[0].kind, "exit");
  EXPECT_EQ(dump[0].rows, log[1].rows);
}

}  // namespace
