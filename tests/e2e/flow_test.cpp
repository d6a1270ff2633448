// Machine facts, conditions and control flow end to end: program files
// built with tarvenix-pack run headless on machines and drive tables posed
// through TARVENIX_MACHINE and TARVENIX_DRIVES; the exit status tells the
// outcome, the screen dump the script error, standard output the -q report.
#include <gtest/gtest.h>


#include "support/harness.h"

using namespace tvx::test;

namespace {

// Checks conditions, drive facts and jumps from the outside: a test packs script lines into a
// program file, starts it on a posed machine and drive table, and reads the exit status the script
// chose. Build has to come before a run, since the run starts whatever file Build last left at the
// one program path. Cond joins both steps for a single condition. Tests that expect a script error
// then read its number from the screen dump of the latest run.
class FlowE2E : public ::testing::Test {
 protected:
  TempDir dir;

  // The program file lives in C:\INSTALL, so C is the current drive.
  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }

  void Build(const std::vector<std::string>& lines, const std::vector<std::string>& options = {}) {
    const RunResult b = BuildProduct(dir / "src", lines, ScriptManifest("Flow test"), Program(), "\r\n", options);
    // An ASSERT needs a void function and leaves just that function, which is why Build returns
    // nothing.
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  // The drives of a test: C, plus entries "LETTER=NAME,options" whose host
  // directories are made below the test directory (a name "nodisk" is not).
  std::string Drives(const std::vector<std::string>& more = {}) {
    std::string text = "C=" + (dir / "c").string();
    for (const std::string& e : more) {
      // "N=share,remote" gives letter N, name "share" (the 5 characters between "=" and the comma)
      // and the rest ",remote", comma included, so the table gains ";N=<dir>/share,remote".
      const std::string letter = e.substr(0, 1);
      const size_t comma = e.find(',');
      const std::string name = e.substr(2, comma == std::string::npos ? std::string::npos : comma - 2);
      // A "nodisk" entry still goes into the table, but its host directory does not exist; that is
      // how a test poses a drive without a disk.
      if (name != "nodisk") fs::create_directories(dir / name);
      text += ";" + letter + "=" + (dir / name).string() + (comma == std::string::npos ? "" : e.substr(comma));
    }
    return text;
  }

  RunResult Run(const std::string& machine, const std::string& drives, const std::vector<std::string>& args = {},
                const std::string& keys = "Enter*5") {
    std::vector<std::string> argv{Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Tests run the program several times in one directory. Without the removal, a run that writes
    // no dump would be judged by the previous run's screen.
    fs::remove(dir / "screen.dump");
    return RunProcess(argv, {{"TARVENIX_MACHINE", machine},
                             {"TARVENIX_DRIVES", drives},
                             {"TARVENIX_KEYS", keys},
                             {"TARVENIX_SCREEN_DUMP", (dir / "screen.dump").string()}});
  }

  // The script error shown on the last screen, 0 when none.
  int ShownError() { return ShownScriptError(ReadDumps(dir / "screen.dump")); }

  // 1 true, 0 false, minus the script error.
  // A malformed condition is built past the tool's check: the installer's
  // reaction is tested; a well-formed one must pass the check.
  int Cond(const std::string& condition, const std::string& machine, const std::string& drives, bool wellFormed) {
    // True ends the script with status 1, false falls through to status 2. Neither is 0, so a
    // program that ends without reaching an assignment cannot pass for an answer.
    Build({"If " + condition, "[TARVENIXExitCode] := 1", "SoLong Quietly", "EndIf", "[TARVENIXExitCode] := 2",
           "EndScript"},
          CheckOptions(!wellFormed));
    const RunResult r = Run(machine, drives);
    if (r.status == 1) return 1;
    if (r.status == 2) return 0;
    // Any status but 31, the one for a script error, is reported here together with the program's
    // output, as the negated number alone would not tell what happened.
    EXPECT_EQ(r.status, 31) << condition << "\n" << r.out << r.err;
    return -ShownError();
  }
};

TEST_F(FlowE2E, ConditionsOnPosedMachines) {
  const struct {
    const char* condition;
    const char* machine;
    std::vector<std::string> drives;
    // The sign carries two facts: -56 means script error 56 and also that the condition must be
    // built past the tool's check.
    int expected;
  } cases[] = {
      {"HGCPLUS", "video=HGC", {}, 1},
      {"HGC", "video=HGCPLUS", {}, 0},
      {"80486", "cpu=80386", {}, 0},
      {"8088", "cpu=808X", {}, 0},
      {"808X", "cpu=808X", {}, 1},
      {"OS2", "", {}, 0},
      {"MATHCOPROCESSORPRESENT", "fpu=0", {}, 0},
      {"ENHANCEDKEYBOARD", "keyboard=standard", {}, 0},
      {"ANSILOADED", "ansi=0", {}, 0},
      {"ANSILOADED", "", {}, 1},
      {"NOVELLLOADED", "netware=1", {}, 1},
      {"MICROCHANNEL", "microchannel=1", {}, 1},
      {"NETWORK", "", {"N=share,remote"}, 1},
      {"NETWORK", "", {"A=disk,removable"}, 0},
      {"DOSVERSION = 3.31", "dos=3.30", {}, 1},
      {"DOSVERSION >= 10.10", "", {}, 0},
      {"EMSVERSION >= 4.0", "ems=4.0", {}, 1},
      {"EXTENDEDMEMORYAVAILABLE > 65529", "extmem=65535", {}, 1},
      {"EXTENDEDMEMORYAVAILABLE > 65530", "", {}, -56},
      {"MAINMEMORY >= 641", "", {}, -128},
      {"MAINMEMORY < 640", "mainmem=512", {}, 1},
      {"XMSMORYAVAILABLE >= 1000", "xms=999", {}, 0},
      {"QUESIZE > 99999999999", "", {}, 0},
      {"DOSERRORCODE = 00", "", {}, -38},
      {"FREESPACEONDRIVE C: > 1000", "", {}, -72},
      {"FREESPACEONDRIVE D > 1000", "", {"D=d,free=1001"}, 1},
      {"TOTALSPACEONDRIVE D = 1213952", "", {"D=d,total=1213952"}, 1},
      {"MEDIACLASSOF A = FLOPPY144", "", {"A=a,removable,total=1457664"}, 1},
      {"MEDIACLASSOF A = FLOPPY144", "", {}, 0},
      {"MEDIACLASSOF A = UNKNOWN", "", {}, 1},
      {"MEDIAISEMPTY A", "", {}, -134},
      {"DRIVEISPRESENT B", "", {"A=a,removable"}, 0},
      {"DRIVEISREMOVEABLE A", "", {"A=a,removable"}, 1},
      // The one diskette drive last used as B: present as B, A absent but removable.
      {"DRIVEISPRESENT A", "", {"B=b,removable"}, 0},
      {"DRIVEISREMOVEABLE B", "", {"B=b,removable"}, 1},
      {"DRIVEISREMOVEABLE A", "", {"B=b,removable"}, 1},
      {"DRIVEISREMOTE N", "", {"N=share,remote"}, 1},
      {"DRIVEISRAM R", "", {"R=r,ram"}, 1},
      {"DRIVEISBERNOULLI R", "", {"R=r,bernoulli"}, 1},
      {"DRIVEISREADY B", "", {"A=a,removable", "B=nodisk,removable"}, 0},
      {"DRIVEISREADY A", "", {"A=a,removable", "B=nodisk,removable"}, 1},
      {"VOLUMELABELOF A = \"disk1\"", "", {"A=a,removable,label=DISK1"}, 1},
      {"[COMMANDLINE1] = BLANKSTRING", "", {}, 1},
      {"COMPLETIONSTATUS <> FINISHED", "", {}, -35},
      {"FILEEXISTS C:\\INSTALL\\SETUP", "", {}, 1},
      {"DIRECTORYEXISTS C:\\INSTALL", "", {}, 1},
      {"DIRECTORYISEMPTY C:\\INSTALL", "", {}, 0},
  };
  // Host directories of earlier cases stay on disk. They do not disturb later ones, because a
  // drive is present by its entry in the table, which is put together anew for each case.
  for (const auto& c : cases) {
    EXPECT_EQ(Cond(c.condition, c.machine, Drives(c.drives), c.expected >= 0), c.expected)
        << c.condition << " on " << c.machine;
  }
}

TEST_F(FlowE2E, WindowsDirectoryFromThePath) {
  // WIN.INI exists in both runs, so the search path alone makes the difference: with C:\WINDOWS on
  // it the script ends with 1, without it the comparison fails and the status is 2.
  WriteFile(dir / "c/WINDOWS/WIN.INI", "[windows]\r\n");
  Build({"[String1] := [WindowsDirectory]", "If [String1] = C:\\WINDOWS\\", "[TARVENIXExitCode] := 1", "SoLong Quietly", "EndIf",
         "[TARVENIXExitCode] := 2", "EndScript"});
  std::vector<std::string> argv{Program().string()};
  RunResult r = RunProcess(argv, {{"TARVENIX_DRIVES", Drives()}, {"TARVENIX_PATH", "C:\\DOS;C:\\WINDOWS"}});
  EXPECT_EQ(r.status, 1) << r.out;
  r = RunProcess(argv, {{"TARVENIX_DRIVES", Drives()}, {"TARVENIX_PATH", "C:\\DOS"}});
  EXPECT_EQ(r.status, 2) << r.out;
}

TEST_F(FlowE2E, DriveReport) {
  Build({"Beep", "EndScript"});
  std::string expected =
      "\nFloppy drives present? INT: 11 ax = 23"
      "\nFirst Physical Drive? INT: 21 Service: 19 ax = 1902";
  // All 26 letters are expected, absent drives too: those show carry = 1 and ax = f. Remote drive
  // N differs from local ones in dx (1000 against 4000) and gets no question about being
  // removeable.
  for (char d = 'A'; d <= 'Z'; ++d) {
    expected += std::string("\n* Drive ") + d + ":";
    if (d == 'A')
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = 4409 dx = 4000 carry = 0"
                  "\nRemoveable or fixed? ax = 0 carry = 0";
    else if (d == 'C' || d == 'D')
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = 4409 dx = 4000 carry = 0"
                  "\nRemoveable or fixed? ax = 1 carry = 0";
    else if (d == 'N')
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = 4409 dx = 1000 carry = 0";
    else
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = f dx = 0 carry = 1";
  }
  const std::string drives = Drives({"A=a,removable", "D=d", "N=share,remote"});
  // The switch must work as -q and as /Q, and at a place other than the first. The words around it
  // must not change the report, not even "on drive 3".
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-q"}, {"/Q", "-v"}, {"x", "-q", "on", "drive", "3"}}) {
    const RunResult r = Run("", drives, args);
    EXPECT_EQ(r.status, 255) << args[0];
    EXPECT_EQ(r.out, expected) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
  }
  // Under an older DOS the drives are found by selecting them.
  const RunResult old = Run("dos=3.0", drives, {"-q"});
  // The older report has no line per letter, and its "Current drive?" entries follow one another
  // without a line break, so the text searched for has none either.
  EXPECT_EQ(old.status, 255);
  EXPECT_EQ(old.out.find("\n* Drive"), std::string::npos);
  EXPECT_NE(old.out.find("ax = 1902Current drive? INT: 21 Service = 19 ax = 1902 dx = 0Current drive?"),
            std::string::npos)
      << old.out;
}

TEST_F(FlowE2E, OnDriveAnswerRecordedInTheDriveTable) {
  // Removeable is tested first, so status 2 means present but not removeable. The drive table
  // never names D: the answer to the ON DRIVE question alone makes it known, and without the
  // arguments the script reaches 3.
  Build({"If DRIVEISREMOVEABLE D", "[TARVENIXExitCode] := 1", "SoLong Quietly", "EndIf", "If DRIVEISPRESENT D",
         "[TARVENIXExitCode] := 2", "SoLong Quietly", "EndIf", "[TARVENIXExitCode] := 3", "EndScript"});
  EXPECT_EQ(Run("", Drives(), {"ON", "DRIVE", "d"}, "Y").status, 1);
  EXPECT_EQ(Run("", Drives(), {"on", "drive", "D"}, "n").status, 2);
  EXPECT_EQ(Run("", Drives()).status, 3);
}

TEST_F(FlowE2E, ControlFlowThroughTheWholeProgram) {
  // Exit must leave the procedure and not the program, or the count would stop at the third
  // increment. The jump to "again" also shows that label case does not matter, and both jumps
  // leave an open If block. In round five [N] is 5, so the Else branch jumps over the assignment
  // of 99.
  Build({"DefineVariables", "Number [N]", "Number [Calls]", "EndDefineVariables", "Procedure Count",
         "IncrementNumber [Calls]", "If [Calls] > 2", "Exit", "EndIf", "IncrementNumber [Calls]", "EndProcedure",
         ":Again", "IncrementNumber [N]", "Do Count", "If [N] < 5", "GoTo again", "Else", "GoTo [Point9]", "EndIf",
         "[N] := 99", "[Point9]", "[TARVENIXExitCode] := [Calls]", "EndScript"});
  // Calls: 2, 3, 4, 5, 6 after the five rounds (one increment once above 2).
  const RunResult r = Run("", Drives());
  EXPECT_EQ(r.status, 6) << r.out;
}

TEST_F(FlowE2E, FiftyOneNestedCallsAndAMissingLabel) {
  // Deeper calls itself without a condition, so nothing but the installer's limit on nested calls
  // can end the run; it must report error 45 and not crash or hang.
  Build({"Procedure Deeper", "Do Deeper", "EndProcedure", "Do Deeper", "EndScript"});
  RunResult r = Run("", Drives());
  EXPECT_EQ(r.status, 31);
  EXPECT_EQ(ShownError(), 45);
  // The tool's check would refuse a jump to a label that does not exist, so the script is built
  // past it to see the installer's own error 158.
  Build({"GoTo Nowhere", "EndScript"}, kPastTheCheck);
  r = Run("", Drives());
  EXPECT_EQ(r.status, 31);
  EXPECT_EQ(ShownError(), 158);
}

}  // namespace
