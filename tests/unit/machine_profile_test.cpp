// The machine profile on posed machines: the drive table as DOS would
// detect it from the mapping and the diskette count, the -q report lines,
// the other facts, the Windows directory, and the inquiries that ask again
// at each call.
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "system/inquiries.h"
#include "ui/screen.h"

using namespace tvx;
using namespace tvx::system;
using namespace tvx::program;
using tvx::test::FlowTest;
namespace fs = std::filesystem;

namespace {

class MachineProfileTest : public FlowTest {
 protected:
  // "C=<tmp>/c;..." with a host directory made for each mapped letter
  // (unless its name says nodisk).
  std::string Map(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) {
      const std::string letter = e.substr(0, 1);
      const std::string options = e.size() > 1 ? e.substr(1) : "";
      const fs::path dir = tmp / ("drive" + letter + (options.find("nodisk") != std::string::npos ? "x" : ""));
      if (options.find("nodisk") == std::string::npos) fs::create_directories(dir);
      std::string opts = options;
      if (auto at = opts.find(",nodisk"); at != std::string::npos) opts.erase(at, 7);
      if (!text.empty()) text += ';';
      text += letter + "=" + dir.string() + opts;
    }
    return text;
  }

  // The table as "letter:kind removability" for each present entry.
  static std::string Table() {
    std::string s;
    for (int i = 0; i < 26; ++i) {
      const DriveEntry& e = g_machine.drives.entry[size_t(i)];
      if (e.kind == kAbsent && e.removability == kUnknown) continue;
      if (!s.empty()) s += ' ';
      s += char('A' + i);
      s += ':' + std::to_string(int(e.kind)) + std::to_string(int(e.removability));
    }
    return s;
  }

  std::string Report(const std::string& machineFacts, const std::vector<std::string>& drives) {
    setenv("TARVENIX_MACHINE", machineFacts.c_str(), 1);
    SetDrives(Map(drives));
    machine::InitMachine();
    out.clear();
    GatherMachineProfile(true);
    return out;
  }
};

TEST_F(MachineProfileTest, DriveTableFromTheMappingAndTheDisketteCount) {
  const struct {
    const char* facts;
    std::vector<std::string> drives;
    const char* table;   // kind 1 local, 2 local without attributes, 3 remote; removability 1, 2
    int present, remote;
  } cases[] = {
      // One diskette, no network: B is absent, the answered drives keep their answers.
      {"", {"C", "A,removable", "D,removable"}, "A:11 C:12 D:11", 3, 0},
      // A mapped B that the single diskette count names the phantom of A is
      // dropped; only its kind changes.
      {"floppies=1", {"C", "A,removable", "B,removable"}, "A:11 B:01 C:12", 2, 0},
      // A single diskette drive last used as B: B has A's values, A is absent
      // and still marked removable.
      {"", {"C", "B,removable"}, "A:01 B:11 C:12", 2, 0},
      {"", {"C", "A,removable", "B,removable", "N,remote", "M,remote"}, "A:11 B:11 C:12 M:30 N:30", 5, 2},
      // With a remote drive nothing is guessed from the diskette count: B stays.
      {"floppies=1", {"C", "A,removable", "B,removable", "N,remote"}, "A:11 B:11 C:12 N:30", 4, 1},
      // A is marked removable in every case.
      {"", {"C", "A"}, "A:11 C:12", 2, 0},
      {"", {"C,removable"}, "A:01 C:11", 1, 0},
      // Older DOS: drives found by selecting them; removability guessed.
      {"dos=3.0;floppies=2", {"C", "A,removable", "B,removable", "D"}, "A:21 B:21 C:12 D:22", 4, 0},
      {"dos=3.0", {"C", "A,removable", "D"}, "A:21 C:12 D:22", 3, 0},
      {"dos=3.0;floppies=2", {"C", "A,removable", "B,removable"}, "A:21 B:21 C:12", 3, 0},
      {"dos=3.0;floppies=0", {"C", "D"}, "A:01 C:12 D:22", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.facts + std::string(" ") + c.table);
    setenv("TARVENIX_MACHINE", c.facts, 1);
    SetDrives(Map(c.drives));
    machine::InitMachine();
    GatherMachineProfile(false);
    EXPECT_EQ(Table(), c.table);
    EXPECT_EQ(g_machine.drives.presentCount, c.present);
    EXPECT_EQ(g_machine.drives.remoteCount, c.remote);
    EXPECT_EQ(TestNetwork(), c.remote > 0);
  }
}

// The drive the program runs from is present even when it is A, which the
// older DOS search passes over; the diskette guesses then see it too.
TEST_F(MachineProfileTest, CurrentDriveAIsPresentUnderAnOlderDos) {
  for (const char* facts : {"dos=3.0;floppies=2", "floppies=2"}) {
    SCOPED_TRACE(facts);
    setenv("TARVENIX_MACHINE", facts, 1);
    SetDrives(Map({"C", "A,removable", "B,removable"}));
    ASSERT_EQ(dos::SetCurrentDrive('A'), dos::kOk);
    machine::InitMachine();
    GatherMachineProfile(false);
    EXPECT_NE(g_machine.drives.entry[0].kind, kAbsent);
    EXPECT_EQ(g_machine.drives.presentCount, 3);
    EXPECT_EQ(g_machine.drives.entry[1].removability, kRemovable);
    EXPECT_EQ(g_machine.drives.entry[2].removability, kFixed);
  }
}

TEST_F(MachineProfileTest, DriveReportLines) {
  const std::string report = Report("", {"C", "A,removable", "N,remote"});
  std::string expected =
      "\nFloppy drives present? INT: 11 ax = 23"
      "\nFirst Physical Drive? INT: 21 Service: 19 ax = 1902";
  for (char d = 'A'; d <= 'Z'; ++d) {
    expected += std::string("\n* Drive ") + d + ":";
    if (d == 'A')
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = 4409 dx = 4000 carry = 0"
                  "\nRemoveable or fixed? ax = 0 carry = 0";
    else if (d == 'C')
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = 4409 dx = 4000 carry = 0"
                  "\nRemoveable or fixed? ax = 1 carry = 0";
    else if (d == 'N')
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = 4409 dx = 1000 carry = 0";
    else
      expected += "\nRemote drive? INT: 21 Service: 4409 ax = f dx = 0 carry = 1";
  }
  EXPECT_EQ(report, expected);

  // Two diskettes, no coprocessor, a monochrome display, the program on A.
  const std::string floppies = "\nFloppy drives present? INT: 11 ax = 71\n";
  EXPECT_EQ(Report("fpu=0;video=MDA;floppies=2", {"A,removable"}).substr(0, floppies.size()), floppies);
  // Older DOS: the current-drive lines, without a leading line feed.
  const std::string old = Report("dos=3.0", {"C", "A,removable"});
  EXPECT_EQ(old.find("\n* Drive"), std::string::npos);
  EXPECT_NE(old.find("ax = 1902Current drive? INT: 21 Service = 19 ax = 1902 dx = 0"
                     "Current drive? INT: 21 Service = 19 ax = 1900 dx = 0"
                     "Current drive? INT: 21 Service = 19 ax = 1900 dx = 1Current"),
            std::string::npos)
      << old;
  // Without -q nothing is printed.
  out.clear();
  GatherMachineProfile(false);
  EXPECT_EQ(out, "");
}

TEST_F(MachineProfileTest, FactsFromTheMachine) {
  Pose("cpu=8018X;fpu=0;video=HERCULESINCOLOR;keyboard=standard;dos=5.0", "C=" + (tmp / "c").string());
  EXPECT_EQ(g_machine.processor, ProcessorClass::k8018X);
  EXPECT_FALSE(g_machine.coprocessor);
  EXPECT_EQ(g_machine.video, VideoAdapter::HERCULESINCOLOR);
  EXPECT_FALSE(ui::g_screen.colourDisplay);
  EXPECT_FALSE(g_machine.enhancedKeyboard);
  EXPECT_EQ(g_machine.dosMajor, 5u);
  EXPECT_EQ(g_machine.dosMinor, 0u);
  Pose("dos=3.31", "C=" + (tmp / "c").string());
  EXPECT_EQ(InquireDosVersion(), 330u);
  EXPECT_EQ(g_machine.dosMinor, 30u);
  EXPECT_TRUE(ui::g_screen.colourDisplay);
  Pose("", "C=" + (tmp / "c").string());
  EXPECT_EQ(InquireDosVersion(), 620u);
  EXPECT_EQ(g_machine.processor, ProcessorClass::k80386);
}

TEST_F(MachineProfileTest, WindowsDirectoryFromThePath) {
  PutC("WINDOWS/WIN.INI", "[windows]\n");
  PutC("DOS/README", "x");
  setenv("TARVENIX_PATH", "C:\\DOS;C:\\WINDOWS", 1);
  Pose("", "C=" + (tmp / "c").string());
  EXPECT_EQ(script::g_run.windowsDirectory, "C:\\WINDOWS\\");
  setenv("TARVENIX_PATH", "C:\\DOS", 1);
  Pose("", "C=" + (tmp / "c").string());
  EXPECT_EQ(script::g_run.windowsDirectory, "");
  // Not looked for in the current directory.
  PutC("WIN.INI", "x");
  Pose("", "C=" + (tmp / "c").string());
  EXPECT_EQ(script::g_run.windowsDirectory, "");
}

TEST_F(MachineProfileTest, ForcedDriveEntry) {
  Pose("", "C=" + (tmp / "c").string());
  SetForcedDriveEntry('e', true);
  EXPECT_EQ(Table(), "A:01 C:12 E:11");
  EXPECT_EQ(g_machine.drives.presentCount, 2);
  SetForcedDriveEntry('E', false);
  EXPECT_EQ(Table(), "A:01 C:12 E:12");
}

TEST_F(MachineProfileTest, InquiriesAskAtEachCall) {
  fs::create_directories(tmp / "a");
  Pose("extmem=3072;cmosext=2048;xms=1000;mainmem=512;freerun=100000;ems=3.2;emspages=64",
       "C=" + (tmp / "c").string() + ",free=1234,total=5678;A=" + (tmp / "a").string() +
           ",removable,label=DISK1;B=" + (tmp / "none").string() + ",removable");
  EXPECT_EQ(InquireExtendedMemory(), 3072u);
  EXPECT_EQ(InquireCmosExtendedMemory(), 2048u);
  EXPECT_EQ(InquireXmsFree(), 1000u);
  EXPECT_EQ(InquireMainMemory(), 512u);
  EXPECT_EQ(InquireFreeRunMemory(), 100000u);
  EXPECT_EQ(InquireEmsVersion(), 320u);
  EXPECT_EQ(InquireEmsTotalPages(), 64u);
  EXPECT_EQ(InquireFreeEnvironmentBytes(), 65535u);
  EXPECT_EQ(InquireFreeSpace('C'), 1234u);
  EXPECT_EQ(InquireTotalSpace('c'), 5678u);
  EXPECT_EQ(InquireFreeSpace('Q'), 0u);
  EXPECT_EQ(CurrentDriveLetter(), 'C');
  EXPECT_EQ(LookupEnvironment("COMSPEC="), "C:\\COMMAND.COM");
  EXPECT_EQ(LookupEnvironment("comspec="), "");

  std::string label = "junk";
  EXPECT_TRUE(ReadVolumeLabel('A', label));
  EXPECT_EQ(label, "DISK1");
  EXPECT_TRUE(ReadVolumeLabel('C', label));
  EXPECT_EQ(label, "");
  label = "junk";
  EXPECT_FALSE(ReadVolumeLabel('B', label));
  EXPECT_EQ(label, "");
  EXPECT_FALSE(ReadVolumeLabel('Q', label));

  // The disk goes in: the next question sees it.
  EXPECT_FALSE(TestDriveReady('B'));
  fs::create_directories(tmp / "none");
  EXPECT_TRUE(TestDriveReady('B'));
  EXPECT_TRUE(ReadVolumeLabel('B', label));

  PutC("F1.TXT", "1");
  PutC("F2.TXT", "2");
  dos::FindData entry;
  int found = 0;
  for (int e = SearchFirst("C:\\*.TXT", 0, entry); e == 0; e = SearchNext(entry)) ++found;
  EXPECT_EQ(found, 2);
  EXPECT_NE(SearchFirst("C:\\*.NOT", 0, entry), 0);
}

TEST_F(MachineProfileTest, SpaceInquiriesKeepTheCriticalErrorPrompt) {
  Pose("", "C=" + (tmp / "c").string() + ";B=" + (tmp / "none").string() + ",removable");
  static int asked;
  asked = 0;
  ui::g_criticalError.askUser = [](const dos::CriticalError& e) {
    EXPECT_EQ(e.drive, 'B');
    ++asked;
    return false;
  };
  EXPECT_EQ(InquireFreeSpace('B'), 0u);
  EXPECT_EQ(asked, 1);   // after the silent retries, the box once
  EXPECT_TRUE(ui::g_criticalError.seen);
  EXPECT_FALSE(TestDriveReady('B'));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(ui::g_criticalError.seen);
}

}  // namespace
