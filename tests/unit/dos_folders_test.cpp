// The folders held open that paths resolve through: a folder this program
// removes or renames, one the host changes, what a child program did and a
// disk change are all seen at the next look, inside a FolderScope (the
// copy engine's, one per file) as outside one.

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

class FoldersTest : public DosTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    if (GetParam()) scope_.emplace();
  }
  void TearDown() override {
    scope_.reset();
    DosTest::TearDown();
  }
  // In a scope the host is looked at again once the user had time to act
  // (a key waited for): the tests' host changes stand for what the user did.
  void UserActed() {
    if (scope_) dos::CheckFoldersAgain();
  }
  // A change on the host a moment after one of this program's own lands in
  // a later tick of the folders' timestamps.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

  std::optional<dos::FolderScope> scope_;
};

TEST_P(FoldersTest, FoldersThisProgramRemovesOrRenamesAreOpenedAfresh) {
  ASSERT_EQ(dos::MakeDirectory("C:\\A"), dos::kOk);
  ASSERT_EQ(dos::MakeDirectory("C:\\A\\B"), dos::kOk);
  ASSERT_EQ(Put("C:\\A\\B\\ONE.TXT", "1"), dos::kOk);
  ASSERT_EQ(dos::Delete("C:\\A\\B\\ONE.TXT"), dos::kOk);
  ASSERT_EQ(dos::RemoveDirectory("C:\\A\\B"), dos::kOk);
  EXPECT_EQ(Put("C:\\A\\B\\LOST.TXT", "x"), dos::kPathNotFound);
  ASSERT_EQ(dos::MakeDirectory("C:\\A\\B"), dos::kOk);
  ASSERT_EQ(dos::WriteTextFile("C:\\A\\B\\TWO.TXT", "2"), dos::kOk);
  EXPECT_EQ(ReadFile(C("A/B/TWO.TXT")), "2");

  ASSERT_EQ(dos::Rename("C:\\A\\B", "C:\\A\\D"), dos::kOk);
  EXPECT_EQ(Put("C:\\A\\B\\LOST.TXT", "x"), dos::kPathNotFound);
  EXPECT_EQ(Get("C:\\A\\D\\TWO.TXT"), "2");
  ASSERT_EQ(dos::WriteTextFile("C:\\A\\D\\THREE.TXT", "3"), dos::kOk);
  EXPECT_EQ(ReadFile(C("A/D/THREE.TXT")), "3");
  EXPECT_FALSE(fs::exists(C("A/B")));
}

TEST_P(FoldersTest, FoldersChangedOnTheHostAreSeenAtTheNextLook) {
  WriteFile(C("A/B/ONE.TXT"), "1");
  EXPECT_EQ(Get("C:\\A\\B\\ONE.TXT"), "1");   // A and B are held open
  Settle();
  fs::rename(C("A"), C("Z"));
  UserActed();
  EXPECT_EQ(Get("C:\\A\\B\\ONE.TXT"), "<error 3>");
  EXPECT_EQ(Put("C:\\A\\B\\NEW.TXT", "n"), dos::kPathNotFound);
  EXPECT_EQ(Get("C:\\Z\\B\\ONE.TXT"), "1");

  // Another folder under the old name, and the held B replaced by a new one.
  Settle();
  WriteFile(C("A/B/TWO.TXT"), "2");
  fs::remove_all(C("Z/B"));
  fs::create_directories(C("Z/B"));
  UserActed();
  EXPECT_EQ(Get("C:\\A\\B\\TWO.TXT"), "2");
  ASSERT_EQ(dos::WriteTextFile("C:\\Z\\B\\NEW.TXT", "n"), dos::kOk);
  EXPECT_EQ(ReadFile(C("Z/B/NEW.TXT")), "n");
  EXPECT_EQ(Get("C:\\Z\\B\\ONE.TXT"), "<error 2>");
}

// A child program may change anything, at once after this program's own
// change: everything is looked at afresh after it.
TEST_P(FoldersTest, WhatAChildProgramDidIsSeenAtOnce) {
  ASSERT_EQ(dos::MakeDirectory("C:\\A"), dos::kOk);
  ASSERT_EQ(dos::MakeDirectory("C:\\A\\B"), dos::kOk);
  ASSERT_EQ(dos::WriteTextFile("C:\\A\\B\\ONE.TXT", "1"), dos::kOk);
  const process::ChildResult r =
      process::RunCommand("mv '" + C("A/B").string() + "' '" + C("MOVED").string() + "' && mkdir '" +
                          C("A/B").string() + "'");
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(Get("C:\\A\\B\\ONE.TXT"), "<error 2>");
  ASSERT_EQ(dos::WriteTextFile("C:\\A\\B\\TWO.TXT", "2"), dos::kOk);
  EXPECT_EQ(ReadFile(C("A/B/TWO.TXT")), "2");
  EXPECT_FALSE(fs::exists(C("MOVED/TWO.TXT")));
  EXPECT_EQ(Get("C:\\MOVED\\ONE.TXT"), "1");
}

TEST_P(FoldersTest, ADiskChangeLetsGoOfTheFoldersOfTheMediumTakenOut) {
  WriteFile(tmp / "set/DISK1/SUB/ONE.TXT", "1");
  WriteFile(tmp / "set/DISK2/SUB/TWO.TXT", "2");
  Map("C=" + C().string() + ";A=" + (tmp / "set/DISK1").string() + "|" + (tmp / "set/DISK2").string() +
      ",removable");
  EXPECT_EQ(Get("A:\\SUB\\ONE.TXT"), "1");
  ASSERT_TRUE(dos::InsertMedium('A', 2));
  EXPECT_EQ(Get("A:\\SUB\\ONE.TXT"), "<error 2>");
  EXPECT_EQ(Get("A:\\SUB\\TWO.TXT"), "2");
  ASSERT_EQ(dos::WriteTextFile("A:\\SUB\\NEW.TXT", "n"), dos::kOk);
  EXPECT_TRUE(fs::exists(tmp / "set/DISK2/SUB/NEW.TXT"));
  EXPECT_FALSE(fs::exists(tmp / "set/DISK1/SUB/NEW.TXT"));
  // The medium's folder gone is a drive without disk, held open or not.
  fs::rename(tmp / "set/DISK2", tmp / "set/OUT");
  UserActed();
  EXPECT_EQ(Get("A:\\SUB\\TWO.TXT"), "<error 21>");
  EXPECT_EQ(dos::FreeSpace('A'), 0u);
}

INSTANTIATE_TEST_SUITE_P(Looks, FoldersTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InAFolderScope" : "OneByOne"; });

}  // namespace
}  // namespace tvx::test
