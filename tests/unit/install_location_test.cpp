// The path rules, CreatePath, the directory tests and the option words of
// the drive and directory choice, on mapped drives in memory.
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "install/install_location.h"

namespace tvx::test {
namespace {

// A drive letter, colon and backslash must open the path, and each name has at most eight
// characters with an extension of at most three: MYPROGRAM fails with nine letters, .ABCD with
// four. One trailing backslash passes, a doubled one anywhere fails. A bare "C:" is refused here,
// although CreatePath below accepts "D:".
TEST(PathSyntax, FullPathsOf83Components) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"C:\\", true},           {"c:\\", true},            {"C:\\MYAPP", true},       {"C:\\MYAPP\\", true},
      {"C:\\MYAPP.ABC", true},  {"C:\\A\\B\\C.D\\E", true}, {"C:\\12345678.123", true}, {"C:\\A-B_C$", true},
      {"C:\\\\MYAPP", false},   {"C:\\A\\\\B", false},      {"C:\\MY APP", false},     {"C:\\MYPROGRAM", false},
      {"C:\\MYAPP.ABCD", false}, {"C:\\.HIDDEN", false},    {"C:\\A.B.C", false},      {"C:\\123456789.A", false},
      {"C:", false},            {"", false},               {"c:app", false},          {"\\APP", false},
      {"1:\\APP", false},       {"C:/APP", false},         {"C:\\A\\\\", false},
  };
  for (const auto& [path, valid] : cases) EXPECT_EQ(system::PathSyntaxValid(path), valid) << path;
  // Each character stands inside an otherwise valid name, as in C:\A*B, so it alone can cause the
  // refusal. The last one in the list is a blank.
  for (char c : std::string("*+=[]\":;?/,<>| "))
    EXPECT_FALSE(system::PathSyntaxValid(std::string("C:\\A") + c + "B")) << c;
}

TEST(DriveOptionWords, EachWordInAnyCaseGivesItsBit) {
  // Each option has a bit of its own, so several words can be combined in one mask. An unknown
  // word gives 0, and the whole word must match: "NoGrayed" and "Require" get nothing from
  // "NoGray" or "RequireFixed", and "1000" is not taken as a number.
  const std::vector<std::pair<std::string, uint16_t>> cases = {
      {"AllowNetwork", 0x0001},       {"allowram", 0x0002},        {"BERNOULLIASFIXED", 0x0004},
      {"ConfirmRAM", 0x0008},         {"DisallowNetwork", 0x0010}, {"NoGray", 0x0020},
      {"RequireFixed", 0x0040},       {"RequireNetwork", 0x0080},  {"RequireRAM", 0x0100},
      {"ShowAdequateDrives", 0x0200}, {"ShowDrivesWithSpace", 0x0400}, {"NoCreate", 0x0800},
      {"NoRightsCheck", 0x1000},      {"NoGrayed", 0},             {"Require", 0},
      {"", 0},                        {"1000", 0},
  };
  for (const auto& [word, bit] : cases) EXPECT_EQ(install::DriveOptionBit(word), bit) << word;
}

class CreatePathTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    fs::create_directories(tmp / "d");
    // Only C and D are mapped, each to its own host directory, so D:\NEW can be looked up as
    // d/NEW. Q stays without a mapping for the failure cases.
    Pose("", "C=" + (tmp / "c").string() + ";D=" + (tmp / "d").string());
  }
  // CreatePath as a handler calls it: its result, or the script error it
  // stopped with as a negative number.
  int Create(const std::string& path) {
    int result = 0;
    const Outcome o = Try([&] { result = system::CreatePath(path); });
    // The exit code decides, not the error number: Try reads the error from the screens shown so
    // far, so a report from an earlier call can still be there after a call that returned. A stop
    // with error 47 becomes -47.
    return o.exit >= 0 ? -o.error : result;
  }
};

TEST_F(CreatePathTest, MakesEveryMissingDirectory) {
  EXPECT_EQ(Create("D:\\NEW\\SUB\\DEEP"), dos::kOk);
  EXPECT_TRUE(fs::is_directory(tmp / "d/NEW/SUB/DEEP"));
  // Existing parts are passed over; a trailing backslash is dropped.
  EXPECT_EQ(Create("D:\\NEW\\OTHER\\"), dos::kOk);
  EXPECT_TRUE(fs::is_directory(tmp / "d/NEW/OTHER"));
  EXPECT_EQ(Create("D:\\NEW\\OTHER"), dos::kOk);
}

TEST_F(CreatePathTest, ExpandsThePath) {
  script::g_run.installationDirectory = "D:\\APP";
  EXPECT_EQ(Create("[InstallationDirectory]\\BIN"), dos::kOk);
  EXPECT_TRUE(fs::is_directory(tmp / "d/APP/BIN"));
}

TEST_F(CreatePathTest, ADriveOrItsRootNeedsNothing) {
  EXPECT_EQ(Create("D:"), dos::kOk);
  EXPECT_EQ(Create("D:\\"), dos::kOk);
  // Even an unmapped drive succeeds when only its root is named, since there is no directory to
  // make. Q:\APP fails further down.
  EXPECT_EQ(Create("Q:\\"), dos::kOk);
  EXPECT_TRUE(fs::is_empty(tmp / "d"));
}

TEST_F(CreatePathTest, AnEmptyOrTooLongPathIsScriptError47) {
  EXPECT_EQ(Create(""), -47);
  const std::string longest = "D:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                              std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" +
                              std::string(8, 'F') + "\\" + std::string(8, 'G');
  // 3 characters for the drive and root, 7 names of 8 and 6 backslashes between them: 3 + 56 + 6 =
  // 65, the longest length accepted.
  ASSERT_EQ(longest.size(), 65u);
  EXPECT_EQ(Create(longest), dos::kOk);
  EXPECT_EQ(Create(longest + "Z"), -47);
}

TEST_F(CreatePathTest, AFailedCreationIsTheResult) {
  PutC("FILE.TXT", "x");
  EXPECT_NE(Create("C:\\FILE.TXT\\SUB"), dos::kOk);
  EXPECT_NE(Create("Q:\\APP"), dos::kOk);
}

TEST_F(CreatePathTest, DirectoryAllowableTriesOnlyTheFirstMissingDirectory) {
  EXPECT_TRUE(system::DirectoryAllowable("D:\\NEW\\SUB"));
  EXPECT_TRUE(fs::is_empty(tmp / "d"));   // D:\NEW was made and removed again
  fs::create_directories(tmp / "d/NEW");
  // NEW exists now, so SUB is the first missing directory; it is tried and must be gone again
  // afterwards.
  EXPECT_TRUE(system::DirectoryAllowable("D:\\NEW\\SUB"));
  EXPECT_FALSE(fs::exists(tmp / "d/NEW/SUB"));
  EXPECT_TRUE(system::DirectoryAllowable("D:\\NEW\\"));
  EXPECT_TRUE(system::DirectoryAllowable("D:\\"));
  EXPECT_FALSE(system::DirectoryAllowable("D:\\BAD NAME"));
  EXPECT_FALSE(system::DirectoryAllowable("Q:\\APP"));
  PutC("FILE.TXT", "x");
  EXPECT_FALSE(system::DirectoryAllowable("C:\\FILE.TXT\\SUB"));
}

TEST_F(CreatePathTest, DirectoryExistsPutsTheCurrentDriveAndDirectoryBack) {
  fs::create_directories(tmp / "d/APP");
  ASSERT_EQ(dos::ChangeDirectory("C:\\"), dos::kOk);
  const char before = dos::CurrentDrive();
  EXPECT_TRUE(system::DirectoryExists("D:\\APP"));
  EXPECT_FALSE(system::DirectoryExists("D:\\NONE"));
  EXPECT_FALSE(system::DirectoryExists("Q:\\"));
  EXPECT_EQ(dos::CurrentDrive(), before);
  std::string current;
  // DOS keeps a current directory for each drive, so restoring the drive alone is not enough: the
  // look at D:\APP must also leave D at its root.
  ASSERT_EQ(dos::GetCurrentDirectory('D', current), dos::kOk);
  EXPECT_EQ(current, "D:\\");
}

}  // namespace
}  // namespace tvx::test
