// Files replaced whole: the new file written beside the old one and renamed
// over it, the old one untouched by every failure, the scratch folder of one
// run, and what killed runs leave behind.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "faults/fault_seam.h"
#include "platform/dos_internal.h"
#include "platform/run_files.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

// Host names in the folder that are this program's own.
std::vector<std::string> RunFilesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (dos::detail::IsRunFileName(e.path().filename().string())) out.push_back(e.path().filename().string());
  return out;
}

// The DOS names a search of the folder returns.
std::vector<std::string> DosListing(const std::string& pattern) {
  std::vector<std::string> names;
  dos::FindData f;
  for (dos::Error e = dos::FindFirst(pattern, 0x06, f); e == dos::kOk; e = dos::FindNext(f)) names.push_back(f.name);
  return names;
}

mode_t Mode(const fs::path& p) {
  struct stat st;
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A process id that no process has: a child that has ended and been reaped.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class ReplaceTest : public DosTest {
 protected:
  void TearDown() override {
    faults::Disarm();
    DosTest::TearDown();
  }
  int Begin(const std::string& path, std::optional<uint8_t> attr = std::nullopt) {
    int h = -1;
    EXPECT_EQ(dos::CreateReplacement(path, attr, h), dos::kOk);
    return h;
  }
  void WriteAll(int h, const std::string& data) {
    uint32_t w = 0;
    EXPECT_EQ(dos::Write(h, data.data(), uint32_t(data.size()), w), dos::kOk);
    EXPECT_EQ(w, data.size());
  }
};

TEST_F(ReplaceTest, OldFileStandsUntilCommitThenKeepsAttributesAndMode) {
  WriteFile(C("AUTOEXEC.BAT"), "old");
  chmod(C("AUTOEXEC.BAT").c_str(), 0640);
  ASSERT_EQ(dos::SetAttributes("C:\\AUTOEXEC.BAT", 0x23), dos::kOk);   // read-only, hidden, archive
  const int h = Begin("C:\\AUTOEXEC.BAT");
  WriteAll(h, "new text");
  // Meanwhile: the old file as it was, the new one a host-only name.
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "old");
  EXPECT_EQ(RunFilesIn(C()).size(), 1u);
  EXPECT_EQ(DosListing("C:\\*.*"), std::vector<std::string>{"AUTOEXEC.BAT"});
  dos::SetFileDateTime(h, uint16_t((20 << 9) | (6 << 5) | 15), uint16_t(12 << 11));
  ASSERT_EQ(dos::Commit(h, true), dos::kOk);
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "new text");
  EXPECT_TRUE(RunFilesIn(C()).empty());
  uint8_t attr = 0;
  EXPECT_EQ(dos::GetAttributes("C:\\AUTOEXEC.BAT", attr), dos::kOk);
  EXPECT_EQ(attr, 0x23);
  EXPECT_EQ(Mode(C("AUTOEXEC.BAT")), 0440u);   // the old mode, read-only as the attribute says
  dos::FindData f;
  ASSERT_EQ(dos::FindFirst("C:\\AUTOEXEC.BAT", 0x16, f), dos::kOk);
  EXPECT_EQ(f.date, uint16_t((20 << 9) | (6 << 5) | 15));
  EXPECT_EQ(f.size, 8u);

  // Attributes given: those, whatever the old file had. A new file.
  const int n = Begin("C:\\NEW.TXT", uint8_t(0x01));
  WriteAll(n, "n");
  EXPECT_EQ(DosListing("C:\\*.*"), std::vector<std::string>{"AUTOEXEC.BAT"});
  ASSERT_EQ(dos::Commit(n, false), dos::kOk);
  EXPECT_EQ(dos::GetAttributes("C:\\NEW.TXT", attr), dos::kOk);
  EXPECT_EQ(attr, 0x01);
  EXPECT_EQ(DosListing("C:\\*.*"), (std::vector<std::string>{"AUTOEXEC.BAT", "NEW.TXT"}));
}

// A new file stores nothing for archive alone (what a file without a stored
// value reads as); every other value is stored, also over an old file that
// had one.
TEST_F(ReplaceTest, StoredAttributesOnlyWhereTheyDifferFromTheDefault) {
  struct Case { bool old; uint8_t give; bool stored; };
  const Case cases[] = {
      {false, 0x20, false}, {false, 0x21, false}, {false, 0x00, true}, {false, 0x22, true}, {false, 0x27, true},
      {true, 0x20, false},  {true, 0x24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "old " << c.old << " attributes " << int(c.give));
    fs::remove(C("F.DAT"));
    if (c.old) {
      WriteFile(C("F.DAT"), "old");
      ASSERT_EQ(dos::SetAttributes("C:\\F.DAT", 0x22), dos::kOk);
    }
    const int h = Begin("C:\\F.DAT", c.give);
    WriteAll(h, "new");
    ASSERT_EQ(dos::Commit(h, false), dos::kOk);
    uint8_t attr = 0xFF;
    EXPECT_EQ(dos::GetAttributes("C:\\F.DAT", attr), dos::kOk);
    EXPECT_EQ(attr, c.give);
    char buf[16];
    const bool has = getxattr(C("F.DAT").c_str(), "user.DOSATTRIB", buf, sizeof buf) > 0;
    if (has || errno != ENOTSUP) {
      EXPECT_EQ(has, c.stored);
    }
    chmod(C("F.DAT").c_str(), 0644);
  }
}

TEST_F(ReplaceTest, AbandonedOrClosedReplacementLeavesTheOldFile) {
  WriteFile(C("A.TXT"), "old");
  int h = Begin("C:\\A.TXT");
  WriteAll(h, "partial");
  EXPECT_EQ(dos::Abandon(h), dos::kOk);
  h = Begin("C:\\A.TXT");
  WriteAll(h, "partial");
  EXPECT_EQ(dos::Close(h), dos::kOk);   // closing never commits
  h = Begin("C:\\GONE.TXT");
  WriteAll(h, "x");
  dos::RemoveRunFiles();                 // the exit cleanup
  EXPECT_EQ(dos::Commit(h, false), dos::kInvalidHandle);
  EXPECT_EQ(ReadFile(C("A.TXT")), "old");
  EXPECT_FALSE(fs::exists(C("GONE.TXT")));
  EXPECT_TRUE(RunFilesIn(C()).empty());
  // A directory is never replaced.
  fs::create_directories(C("DIR"));
  EXPECT_EQ(dos::CreateReplacement("C:\\DIR", std::nullopt, h), dos::kAccessDenied);
}

TEST_F(ReplaceTest, HardLinkToAnOutsideFileIsNeverWritten) {
  WriteFile(tmp / "outside.txt", "outside");
  fs::create_hard_link(tmp / "outside.txt", C("CONFIG.SYS"));
  ASSERT_EQ(dos::WriteTextFile("C:\\CONFIG.SYS", "FILES=40\n", uint8_t(dos::kAttrArchive), true), dos::kOk);
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "FILES=40\r\n");
  EXPECT_EQ(ReadFile(tmp / "outside.txt"), "outside");
}

TEST_F(ReplaceTest, EveryFailingWriteLeavesTheOldFileWhole) {
  // The text write, the file's flush, the rename (or, for a new file made
  // without a name, the link) and the folder's flush.
  for (bool existing : {true, false}) {
    for (faults::Kind kind : {faults::Kind::kNoSpace, faults::Kind::kIoError}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << (existing ? "existing" : "new") << " file, write " << n
                                        << (kind == faults::Kind::kIoError ? " eio" : " enospc"));
        fs::remove(C("WIN.INI"));
        if (existing) WriteFile(C("WIN.INI"), "[old]\r\n");
        const std::string old = existing ? "[old]\r\n" : "<none>";
        faults::Arm(kind, n);
        const dos::Error e = dos::WriteTextFile("C:\\WIN.INI", "[new]\n", std::nullopt, true);
        const int seen = faults::WritesSeen();
        faults::Disarm();
        const std::string now = fs::exists(C("WIN.INI")) ? ReadFile(C("WIN.INI")) : "<none>";
        EXPECT_TRUE(RunFilesIn(C()).empty());
        if (seen < n) {   // no write left to fail
          EXPECT_EQ(e, dos::kOk);
          EXPECT_EQ(now, "[new]\r\n");
          EXPECT_EQ(n, 5);
          break;
        }
        // Up to the rename the old file stands and the write fails; the
        // folder's flush comes after the file is in place.
        if (n <= 3) {
          EXPECT_NE(e, dos::kOk);
          EXPECT_EQ(now, old);
        } else {
          EXPECT_EQ(e, dos::kOk);
          EXPECT_EQ(now, "[new]\r\n");
        }
        ASSERT_LT(n, 10);
      }
    }
  }
}

TEST_F(ReplaceTest, LeftoversOfDeadRunsGoWhenTheirFolderIsRead) {
  fs::create_directories(C("APP"));
  const std::string dead = ".tvx-" + std::to_string(DeadPid()) + "-3";
  const std::string live = ".tvx-" + std::to_string(getpid()) + "-900";
  WriteFile(C("APP") / dead, "half a file");
  WriteFile(C("APP") / live, "being written");
  WriteFile(C("APP") / ".tvx-lock", "");
  WriteFile(C("APP/README.TXT"), "r");
  // A live writer holds its file's lock.
  dos::detail::Fd held(open((C("APP") / live).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(flock(held.get(), LOCK_EX), 0);
  // An unlocked file of a live process is being made: it stays too.
  const std::string starting = ".tvx-" + std::to_string(getpid()) + "-901";
  WriteFile(C("APP") / starting, "");
  Map("C=" + C().string());
  EXPECT_EQ(DosListing("C:\\APP\\*.*"), std::vector<std::string>{"README.TXT"});
  EXPECT_FALSE(fs::exists(C("APP") / dead));
  EXPECT_TRUE(fs::exists(C("APP") / live));
  EXPECT_TRUE(fs::exists(C("APP") / starting));
  EXPECT_TRUE(fs::exists(C("APP") / ".tvx-lock"));
  // Nothing of ours counts as a file: without README.TXT the folder reads as empty.
  fs::remove(C("APP/README.TXT"));
  dos::FindData f;
  EXPECT_EQ(dos::FindFirst("C:\\APP\\*.*", 0x06, f), dos::kFileNotFound);
}

TEST_F(ReplaceTest, ScratchFolderBelongsToOneRun) {
  int h = -1;
  ASSERT_EQ(dos::CreateScratchFile("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR", h), dos::kOk);
  uint32_t w = 0;
  EXPECT_EQ(dos::Write(h, "map", 3, w), dos::kOk);
  EXPECT_TRUE(fs::exists(C("ISFYZQVO.TWJ/SWAPFILE.HDR")));
  EXPECT_EQ(DosListing("C:\\ISFYZQVO.TWJ\\*.*"), std::vector<std::string>{"SWAPFILE.HDR"});
  // Held: another claim fails, and a start's clean-up leaves it.
  int other = -1;
  EXPECT_EQ(dos::CreateScratchFile("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR", other), dos::kAccessDenied);
  dos::RemoveDeadScratchFolder("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR");
  EXPECT_TRUE(fs::exists(C("ISFYZQVO.TWJ/SWAPFILE.HDR")));
  EXPECT_EQ(ReadFile(C("ISFYZQVO.TWJ/SWAPFILE.HDR")), "map");
  EXPECT_EQ(dos::RemoveScratchFile(h), dos::kOk);
  EXPECT_FALSE(fs::exists(C("ISFYZQVO.TWJ")));

  // One a dead run left: removed at a start, or taken over.
  for (bool start : {true, false}) {
    fs::create_directories(C("ISFYZQVO.TWJ"));
    WriteFile(C("ISFYZQVO.TWJ/SWAPFILE.HDR"), "stale");
    WriteFile(C("ISFYZQVO.TWJ/.tvx-lock"), "");
    Map("C=" + C().string());
    if (start) {
      dos::RemoveDeadScratchFolder("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR");
      EXPECT_FALSE(fs::exists(C("ISFYZQVO.TWJ")));
    } else {
      ASSERT_EQ(dos::CreateScratchFile("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR", h), dos::kOk);
      EXPECT_EQ(fs::file_size(C("ISFYZQVO.TWJ/SWAPFILE.HDR")), 0u);
      dos::RemoveRunFiles();
      EXPECT_FALSE(fs::exists(C("ISFYZQVO.TWJ")));
    }
  }
  // A folder of that name without a lock is not known to be ours.
  fs::create_directories(C("ISFYZQVO.TWJ"));
  WriteFile(C("ISFYZQVO.TWJ/SWAPFILE.HDR"), "?");
  dos::RemoveDeadScratchFolder("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR");
  EXPECT_TRUE(fs::exists(C("ISFYZQVO.TWJ/SWAPFILE.HDR")));
  // A file of that name is no folder.
  fs::remove_all(C("ISFYZQVO.TWJ"));
  WriteFile(C("ISFYZQVO.TWJ"), "file");
  EXPECT_EQ(dos::CreateScratchFile("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR", h), dos::kAccessDenied);
}

TEST_F(ReplaceTest, SignalPathRemovesWhatThisRunRegistered) {
  WriteFile(C("KEEP.TXT"), "keep");
  const int h = Begin("C:\\KEEP.TXT");
  WriteAll(h, "half");
  int s = -1;
  ASSERT_EQ(dos::CreateScratchFile("C:\\ISFYZQVO.TWJ", "SWAPFILE.HDR", s), dos::kOk);
  platform::RemoveRunFilesFromSignal();
  EXPECT_TRUE(RunFilesIn(C()).empty());
  EXPECT_FALSE(fs::exists(C("ISFYZQVO.TWJ")));
  EXPECT_EQ(ReadFile(C("KEEP.TXT")), "keep");
  dos::RemoveRunFiles();
}

TEST_F(ReplaceTest, SpaceCountsTheOldFileAsFreed) {
  WriteFile(C("OLD.DAT"), std::string(100000, 'x'));
  // A drive's own free figure stands whatever is deleted.
  Map("C=" + C().string() + ",free=50000");
  dos::ReplacementSpace s = dos::SpaceToReplace("C:\\OLD.DAT", 40000);
  EXPECT_EQ(s.freeAfterDelete, 50000u);
  EXPECT_TRUE(s.roomForBoth);
  EXPECT_FALSE(dos::SpaceToReplace("C:\\OLD.DAT", 50001).roomForBoth);
  s = dos::SpaceToReplace("C:\\NONE.DAT", 40000000);
  EXPECT_EQ(s.freeAfterDelete, 50000u);
  EXPECT_TRUE(s.roomForBoth);    // nothing to keep
  // The host's figures: the old file's blocks count as free.
  Map("C=" + C().string());
  const uint32_t now = dos::FreeSpace('C');
  s = dos::SpaceToReplace("C:\\OLD.DAT", 1000);
  EXPECT_GE(s.freeAfterDelete, std::min<uint64_t>(now + 100000ull, 2147450880ull) - 65536);
  EXPECT_TRUE(s.roomForBoth);
}

}  // namespace
}  // namespace tvx::test
