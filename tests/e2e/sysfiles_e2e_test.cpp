// System-file editing end to end: a program file built with tarvenix-pack
// runs headless with a key script on a mapped drive C holding AUTOEXEC.BAT
// and CONFIG.SYS; the files left on the drive, the exit status and the
// conditions the script tests afterwards tell the outcome.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

namespace {

class SysFilesE2E : public ::testing::Test {
 protected:
  TempDir dir;

  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }
  fs::path C(const std::string& name) const { return dir / "c" / name; }

  void Build(const std::vector<std::string>& lines) {
    const RunResult b = BuildProduct(dir / "src", lines, ScriptManifest("Sysfiles test"), Program());
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  RunResult Run(const std::string& keys) {
    return RunProcess({Program().string()}, {{"TARVENIX_DRIVES", "C=" + (dir / "c").string()},
                                             {"TARVENIX_KEYS", keys}});
  }

  // The exit code tells which of the change conditions hold afterwards.
  static std::vector<std::string> ReportChanges() {
    return {"[Number1] := 0",
            "If AUTOEXECBATMODIFIED", "[Number1] := [Number1] + 1", "EndIf",
            "If CONFIGSYSMODIFIED", "[Number1] := [Number1] + 2", "EndIf",
            "If MODIFYCONFIGSYSINPROGRESS", "[Number1] := [Number1] + 64", "EndIf",
            "[TARVENIXExitCode] := [Number1]", "SoLong"};
  }
};

TEST_F(SysFilesE2E, ModifyChangesBothFilesInPlaceWithBackups) {
  WriteFile(C("AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS;\r\n");
  WriteFile(C("CONFIG.SYS"), "device=c:\\dos\\himem.sys\r\nFILES=10 /X\r\nBUFFERS=20,0");
  fs::permissions(C("AUTOEXEC.BAT"), fs::perms::owner_write, fs::perm_options::remove);
  std::vector<std::string> lines = {
      "ModifyConfigSys",
      "  AddOrChangeLineWith (DEVICE,HIMEM.SYS) \"DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF\" At End",
      "  SetFilesToAtLeast 30",
      "  SetBuffersToAtLeast 30",
      "EndModifyConfigSys",
      "ModifyAutoexecBat Quietly",
      "  AddPathComponent C:\\APP At End",
      "EndModifyAutoexecBat"};
  const std::vector<std::string> report = ReportChanges();
  lines.insert(lines.end(), report.begin(), report.end());
  Build(lines);
  // Modify; the boot drive; both paths confirmed; the backup note of the
  // CONFIG.SYS block (the quiet block shows none); the reboot reminder.
  const RunResult r = Run("Enter Enter Enter Enter Space Space");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF\r\nFILES= 30\r\nBUFFERS= 30,0\r\n");
  EXPECT_EQ(ReadFile(C("CONFIG.01")), "device=c:\\dos\\himem.sys\r\nFILES=10 /X\r\nBUFFERS=20,0");
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "@ECHO OFF\r\nPATH C:\\DOS;C:\\APP\r\n");
  EXPECT_EQ(ReadFile(C("AUTOEXEC.01")), "@ECHO OFF\r\nPATH C:\\DOS;\r\n");
  // Still read-only after the write.
  EXPECT_EQ(fs::status(C("AUTOEXEC.BAT")).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(SysFilesE2E, ExampleModeWritesExampleFilesOnly) {
  WriteFile(C("AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  std::vector<std::string> lines = {"SetModifyModeTo example", "NoSysFileConfirmation",
                                    "ModifyAutoexecBat Quietly", "AddPathComponent C:\\APP At Beginning",
                                    "EndModifyAutoexecBat", "ModifyConfigSys Quietly", "SetFilesToAtLeast 40",
                                    "EndModifyConfigSys"};
  const std::vector<std::string> report = ReportChanges();
  lines.insert(lines.end(), report.begin(), report.end());
  Build(lines);
  const RunResult r = Run("");   // nothing is asked
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(C("AUTOEXEC.EXM")), "PATH = C:\\APP\r\n");
  EXPECT_EQ(ReadFile(C("CONFIG.EXM")), "FILES = 40\r\n");
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "PATH C:\\DOS\r\n");
  EXPECT_FALSE(fs::exists(C("CONFIG.SYS")));
}

}  // namespace
