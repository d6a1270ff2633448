// The text-file inquiries and RejectActiveDevices in the real program:
// program files built with tarvenix-pack run headless against a CONFIG.SYS
// on drive C; the exit status tells how the run went on, the screen log
// what was asked.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

namespace {

class SysFileInquiriesE2E : public ::testing::Test {
 protected:
  TempDir dir;

  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }

  void Build(const std::vector<std::string>& lines) {
    const RunResult b = BuildProduct(dir / "src", lines, ScriptManifest("Inquiries"), Program());
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  RunResult Run(const std::string& keys) {
    fs::remove(dir / "screens.log");
    return RunProcess({Program().string()}, {{"TARVENIX_DRIVES", "C=" + (dir / "c").string()},
                                             {"TARVENIX_KEYS", keys},
                                             {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()}});
  }

  // The screens that waited for a key.
  std::vector<ScreenDump> Screens() {
    std::vector<ScreenDump> shown;
    if (!fs::exists(dir / "screens.log")) return shown;
    for (ScreenDump& d : ParseDumps(ReadFile(dir / "screens.log")))
      if (d.kind == "key") shown.push_back(std::move(d));
    return shown;
  }

  // The row of the screen holding the text, -1 when none does.
  static int RowWith(const ScreenDump& d, const std::string& text) {
    for (size_t r = 0; r < d.rows.size(); ++r)
      if (d.rows[r].find(text) != std::string::npos) return int(r);
    return -1;
  }

  // A block rejecting the names, then exit code 5.
  void BuildRejecting(const std::vector<std::string>& names) {
    std::vector<std::string> lines{"[String1] := emm386", "RejectActiveDevices"};
    lines.insert(lines.end(), names.begin(), names.end());
    lines.insert(lines.end(), {"EndRejectActiveDevices", "[TARVENIXExitCode] := 5", "SoLong Quietly"});
    Build(lines);
  }
};

TEST_F(SysFileInquiriesE2E, ExaminedConfigSysFeedsTheAssignments) {
  WriteFile(dir / "c/CONFIG.SYS", "FILES=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\nREM FILES=99\r\n");
  Build({"ExamineTextFile C:\\CONFIG.SYS", "[Number1] := SettingFor FILES", "[String1] := SettingFor FILES",
         "[Number2] := LineNumberWith (DEVICE,HIMEM.SYS)", "[Number3] := TEXTLINECOUNT",
         "[Number4] := [String1]", "ForgetTextFile",
         "[Number5] := [Number1] + [Number2] + [Number3] + [Number4]", "[TARVENIXExitCode] := [Number5]",
         "SoLong Quietly"});
  const RunResult r = Run("");
  // 99 (the number form counts the REM line) + 2 + 4 lines + 30.
  EXPECT_EQ(r.status, 135) << r.out << r.err;
}

TEST_F(SysFileInquiriesE2E, FoundDriverIsShownAndNoEndsTheRun) {
  WriteFile(dir / "c/CONFIG.SYS", "FILES=30\r\ndevice = c:\\dos\\emm386.exe noems\r\n");
  BuildRejecting({"SETVER", "[String1]"});
  // The boot drive is confirmed, then the question is answered No.
  RunResult r = Run("Enter N");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<ScreenDump> screens = Screens();
  ASSERT_EQ(screens.size(), 2u);
  const ScreenDump& q = screens[1];
  const int message = RowWith(q, "CONFIG.SYS file.  They could interfere");
  const int name = RowWith(q, "EMM386");
  ASSERT_GE(message, 0);
  ASSERT_GE(name, 0);
  // Message 119's four lines, then the first display line; SETVER, entry 0,
  // was not found, so EMM386 (entry 1) stands on the second.
  EXPECT_EQ(name, message + 4);
  EXPECT_EQ(RowWith(q, "SETVER"), -1);
  const size_t at = q.rows[size_t(name)].find("EMM386");
  EXPECT_NE(q.rows[size_t(name)].find("     EMM386"), std::string::npos);
  EXPECT_EQ(q.rows[size_t(name - 1)].substr(at - 5, 11), std::string(11, ' '));

  r = Run("Enter Y");
  EXPECT_EQ(r.status, 5) << r.out << r.err;
}

TEST_F(SysFileInquiriesE2E, NothingAskedWithoutADeviceLine) {
  for (const char* config : std::initializer_list<const char*>{"DEVICEHIGH=C:\\DOS\\EMM386.EXE\r\n", "REM DEVICE=EMM386.EXE\r\n", nullptr}) {
    fs::remove(dir / "c/CONFIG.SYS");
    if (config) WriteFile(dir / "c/CONFIG.SYS", config);
    BuildRejecting({"EMM386"});
    // Only the boot drive is asked: a further question would run out of keys.
    const RunResult r = Run("Enter");
    EXPECT_EQ(r.status, 5) << (config ? config : "no CONFIG.SYS") << r.out << r.err;
  }
}

// A block without body lines asks nothing; a blank body line is a body line
// (the boot drive is asked) but names no driver.
TEST_F(SysFileInquiriesE2E, EmptyAndBlankBodies) {
  WriteFile(dir / "c/CONFIG.SYS", "DEVICE=C:\\DOS\\EMM386.EXE\r\n");
  BuildRejecting({});
  RunResult r = Run("");
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  BuildRejecting({""});
  r = Run("Enter");
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  EXPECT_EQ(Screens().size(), 1u);
}

TEST_F(SysFileInquiriesE2E, SecondColumnAndLongNames) {
  std::string config;
  const std::vector<std::string> names{"DRVA", "DRVB", "DRVC", "DRVD", "DRVE", "DRVF", "DRVG",
                                       "DRVH", "DRVI", "DRVJ", "DRVK", "DRVLXXXXXXXXTAIL"};
  config = "DEVICE=C:\\DRVB.SYS\r\nDEVICE = C:\\DRVLXXXXXXXX.SYS\r\n";
  WriteFile(dir / "c/CONFIG.SYS", config);
  BuildRejecting(names);
  const RunResult r = Run("Enter Y");
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  const std::vector<ScreenDump> screens = Screens();
  ASSERT_EQ(screens.size(), 2u);
  const ScreenDump& q = screens[1];
  const int row = RowWith(q, "DRVB");
  ASSERT_GE(row, 0);
  const std::string& line = q.rows[size_t(row)];
  const size_t first = line.find("DRVB");
  // Entry 11, cut to 12 characters, in the second column of display line 1,
  // which is cut to 23 characters before it.
  EXPECT_EQ(line.substr(first - 5, 35), "     DRVB" + std::string(14, ' ') + "DRVLXXXXXXXX");
  EXPECT_EQ(line.find("TAIL"), std::string::npos);
  // Display lines 0 to 9 follow the message: 12 names fill all ten.
  const int message = RowWith(q, "CONFIG.SYS file.  They could interfere");
  EXPECT_EQ(row, message + 4);
}

TEST_F(SysFileInquiriesE2E, OversizedConfigSysIsAProblem) {
  WriteFile(dir / "c/CONFIG.SYS", "DEVICE=EMM386.EXE\r\n" + std::string(65536, 'x'));
  BuildRejecting({"EMM386"});
  const RunResult r = Run("Enter Y");
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  const std::vector<ScreenDump> screens = Screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_GE(RowWith(screens[1], "Too many lines in text file."), 0);
}

}  // namespace
