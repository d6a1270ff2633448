// DOS paths on host directories: case, creation spelling, the root as a
// floor, links and special files, and the directory operations.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/dos_internal.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

// Resolves DOS paths against real host directories and checks which host entry each one reaches,
// creates, renames or removes. The tests prepare entries on the host, act through DOS calls, then
// look at the host again, since a DOS answer alone would not show a wrong spelling or a file
// placed outside the root. DosTest maps C: to a directory one level below the temporary one, which
// leaves room for neighbours that must stay out of reach. LinkTest adds links and runs its tests
// once for each way of walking a path. Error texts such as "<error 2>" come from Get and carry the
// DOS error number.
TEST_F(DosTest, ExistingNamesMatchWithoutRegardToCase) {
  WriteFile(C("Readme.txt"), "hello");
  WriteFile(C("Apps/Tools/Conf.Ini"), "x=1");
  // The last two spellings name no drive, and the very last no root either; they work because the
  // current directory is still the root of C:.
  for (const char* path : {"C:\\README.TXT", "c:\\readme.txt", "C:/ReadMe.Txt", "\\README.TXT", "README.TXT"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Get(path), "hello");
  }
  EXPECT_EQ(Get("C:\\APPS\\TOOLS\\CONF.INI"), "x=1");
  EXPECT_EQ(dos::ChangeDirectory("C:\\apps"), dos::kOk);
  EXPECT_EQ(Get("tools\\conf.ini"), "x=1");
  EXPECT_EQ(Get("..\\README.TXT"), "hello");
  // A missing last part gives error 2 and a missing directory before it error 3. A file in the
  // place of a directory also counts as a bad path, and an unmapped drive gives 15.
  EXPECT_EQ(Get("C:\\MISSING.TXT"), "<error 2>");
  EXPECT_EQ(Get("C:\\NODIR\\README.TXT"), "<error 3>");
  EXPECT_EQ(Get("C:\\README.TXT\\X"), "<error 3>");
  EXPECT_EQ(Get("Q:\\X"), "<error 15>");
  // Writing an existing file keeps its host name.
  EXPECT_EQ(Put("C:\\README.TXT", "new"), dos::kOk);
  EXPECT_EQ(ReadFile(C("Readme.txt")), "new");
  // The host tells case apart, so a careless write would have left a second file beside
  // Readme.txt.
  EXPECT_FALSE(fs::exists(C("README.TXT")));
}

// New entries are stored in upper case, as DOS stores them, whatever case the
// program wrote; existing host names keep theirs.
TEST_F(DosTest, NewNamesAreStoredInUpperCase) {
  EXPECT_EQ(dos::MakeDirectory("C:\\NEWDIR"), dos::kOk);
  EXPECT_EQ(Put("C:\\NEWDIR\\FILE.TXT", "a"), dos::kOk);
  EXPECT_EQ(Put("c:\\newdir\\lower.txt", "b"), dos::kOk);
  EXPECT_EQ(dos::MakeDirectory("C:\\NewDir\\Sub"), dos::kOk);
  // Made on the host in mixed case: the directory keeps its spelling, while the new file inside it
  // is stored in upper case.
  fs::create_directories(C("Host"));
  EXPECT_EQ(Put("C:\\HOST\\x.txt", "e"), dos::kOk);
  EXPECT_EQ(dos::MakeDirectory("C:\\LONGDIRECTORY"), dos::kOk);       // cut to 8.3 as DOS does
  // The extension is cut as well, from TEXT to TEX.
  EXPECT_EQ(Put("C:\\LONGDIRE\\FILENAME.TEXT", "c"), dos::kOk);
  EXPECT_TRUE(fs::is_directory(C("NEWDIR")));
  EXPECT_EQ(ReadFile(C("NEWDIR/FILE.TXT")), "a");
  EXPECT_EQ(ReadFile(C("NEWDIR/LOWER.TXT")), "b");
  EXPECT_TRUE(fs::is_directory(C("NEWDIR/SUB")));
  EXPECT_EQ(ReadFile(C("Host/X.TXT")), "e");
  EXPECT_EQ(ReadFile(C("LONGDIRE/FILENAME.TEX")), "c");
  // Code page 437 names are UTF-8 on the host.
  EXPECT_EQ(Put("C:\\CAF\x82.TXT", "d"), dos::kOk);
  // Byte 0x82 of code page 437 is the e with an acute accent, which is C3 A9 in UTF-8.
  EXPECT_EQ(ReadFile(C("CAF\xC3\xA9.TXT")), "d");
  // Names DOS cannot make.
  for (const char* bad : {"C:\\A+B.TXT", "C:\\*.TXT", "C:\\A.B.C", "C:\\.TXT", "C:\\MY FILE"}) {
    SCOPED_TRACE(bad);
    int h;
    // A name that cannot be created reports a bad path, not a missing file.
    EXPECT_EQ(dos::Create(bad, 0, h), dos::kPathNotFound);
  }
  // An existing directory, an existing file and the root all give the same refusal; only a missing
  // parent is a path error.
  EXPECT_EQ(dos::MakeDirectory("C:\\NEWDIR"), dos::kAccessDenied);
  EXPECT_EQ(dos::MakeDirectory("C:\\newdir\\FILE.TXT"), dos::kAccessDenied);
  EXPECT_EQ(dos::MakeDirectory("C:\\"), dos::kAccessDenied);
  EXPECT_EQ(dos::MakeDirectory("C:\\NO\\SUCH"), dos::kPathNotFound);
}

// Surplus ".." parts are absorbed at the root, in absolute and relative paths, in directory
// changes and in HostPath.
TEST_F(DosTest, ParentOfTheRootIsTheRoot) {
  fs::create_directories(C("A"));
  EXPECT_EQ(Put("C:\\..\\..\\X.TXT", "x"), dos::kOk);
  EXPECT_TRUE(fs::exists(C("X.TXT")));
  // One real step up from the root would have put the file here.
  EXPECT_FALSE(fs::exists(tmp / "X.TXT"));
  EXPECT_EQ(dos::ChangeDirectory("C:\\A"), dos::kOk);
  EXPECT_EQ(Get("..\\..\\..\\X.TXT"), "x");
  EXPECT_EQ(dos::ChangeDirectory(".."), dos::kOk);
  EXPECT_EQ(dos::ChangeDirectory(".."), dos::kOk);
  std::string cwd;
  dos::GetCurrentDirectory(0, cwd);
  EXPECT_EQ(cwd, "C:\\");
  EXPECT_EQ(dos::HostPath("C:\\..\\X.TXT"), C("X.TXT").string());
}

// Links are followed only while they stay below the root, by openat2 and by
// the step-by-step walk alike.
class LinkTest : public DosTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The way of walking is chosen before the base maps the drive, so the mapping already runs under
  // it.
  void SetUp() override {
    dos::detail::ForceStepByStepWalk(GetParam());
    DosTest::SetUp();
    WriteFile(tmp / "outside/secret.txt", "secret");
    WriteFile(C("real.txt"), "real");
    WriteFile(C("sub/inner.txt"), "inner");
    // A relative target starts from the directory that holds the link, so this one leads from c to
    // its neighbour outside.
    symlink("../outside", C("OUTDIR").c_str());
    symlink("../outside/secret.txt", C("ESC.TXT").c_str());
    symlink((tmp / "outside/secret.txt").c_str(), C("ABSOUT.TXT").c_str());
    symlink("real.txt", C("LINK.TXT").c_str());
    symlink("../real.txt", C("sub/UP.TXT").c_str());
    // An absolute target that still lies below the root; it must keep working, unlike ABSOUT.TXT.
    symlink(C("sub").c_str(), C("ABSIN").c_str());
    symlink("nowhere", C("DANGLE").c_str());
    // Goes down into sub and then up twice, so it leaves the root only midway; checking just the
    // start of the target would miss it.
    symlink("sub/../../outside/secret.txt", C("ZIGZAG.TXT").c_str());
  }
  // The choice of walk is not part of the fixture and would otherwise carry over into later tests.
  void TearDown() override {
    dos::detail::ForceStepByStepWalk(false);
    DosTest::TearDown();
  }
};

TEST_P(LinkTest, LinksOutOfTheRootDoNotExist) {
  uint8_t attr;
  for (const char* gone : {"C:\\OUTDIR", "C:\\ESC.TXT", "C:\\ABSOUT.TXT", "C:\\DANGLE", "C:\\ZIGZAG.TXT"}) {
    SCOPED_TRACE(gone);
    // Such links look like missing files, not forbidden ones, so a program learns nothing about
    // what lies outside.
    EXPECT_EQ(dos::GetAttributes(gone, attr), dos::kFileNotFound);
    EXPECT_EQ(Get(gone), "<error 2>");
  }
  // With the link in the middle of the path it is the directory that is missing, hence error 3.
  EXPECT_EQ(Get("C:\\OUTDIR\\SECRET.TXT"), "<error 3>");
  EXPECT_EQ(dos::ChangeDirectory("C:\\OUTDIR"), dos::kPathNotFound);
  // Writing through such a name never reaches outside.
  int h;
  // Which error comes back is left open; what counts is that the call fails and the checks below
  // find nothing changed or made.
  EXPECT_NE(dos::Create("C:\\ESC.TXT", 0, h), dos::kOk);
  EXPECT_NE(dos::Create("C:\\DANGLE", 0, h), dos::kOk);
  EXPECT_EQ(ReadFile(tmp / "outside/secret.txt"), "secret");
  // Creating through the dangling link would have made its target here, inside the root.
  EXPECT_FALSE(fs::exists(C("nowhere")));
  EXPECT_EQ(dos::HostPath("C:\\ESC.TXT"), std::nullopt);
  // Inside links work, relative or absolute.
  EXPECT_EQ(Get("C:\\LINK.TXT"), "real");
  EXPECT_EQ(Get("C:\\SUB\\UP.TXT"), "real");
  EXPECT_EQ(Get("C:\\ABSIN\\INNER.TXT"), "inner");
  EXPECT_EQ(dos::GetAttributes("C:\\ABSIN", attr), dos::kOk);
  EXPECT_EQ(attr, dos::kAttrDirectory);
  // Deleting a link removes the link, not its target.
  EXPECT_EQ(dos::Delete("C:\\LINK.TXT"), dos::kOk);
  EXPECT_EQ(ReadFile(C("real.txt")), "real");
}

// Tests OpenBeneath directly with host paths, without the DOS name matching in front of it, so the
// limit has to hold in the opening itself.
TEST_P(LinkTest, OpeningBelowTheRootNeverLeavesIt) {
  dos::detail::Fd root(open(C().c_str(), O_PATH | O_DIRECTORY));
  ASSERT_TRUE(root.valid());
  // The root is passed both as a descriptor and as its path with links resolved.
  std::string canon = fs::canonical(C()).string();
  struct Case {
    const char* rel;
    const char* content;  // nullptr: must fail
  };
  // Going up is allowed while it stays inside, so sub/../real.txt opens but sub/../../outside does
  // not. An absolute path is refused even though the host file normally exists.
  const Case cases[] = {
      {"real.txt", "real"},
      {"LINK.TXT", "real"},
      {"sub/UP.TXT", "real"},
      {"ABSIN/inner.txt", "inner"},
      {"sub/../real.txt", "real"},
      {"OUTDIR/secret.txt", nullptr},
      {"ESC.TXT", nullptr},
      {"ABSOUT.TXT", nullptr},
      {"ZIGZAG.TXT", nullptr},
      {"../outside/secret.txt", nullptr},
      {"sub/../../outside/secret.txt", nullptr},
      {"/etc/passwd", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    dos::detail::Fd fd(dos::detail::OpenBeneath(root.get(), canon, c.rel, O_RDONLY));
    if (!c.content) {
      EXPECT_FALSE(fd.valid());
      continue;
    }
    ASSERT_TRUE(fd.valid()) << strerror(errno);
    char buf[16] = {};
    // Reading one byte less than the zeroed buffer holds keeps the text terminated for the
    // comparison.
    ASSERT_GT(read(fd.get(), buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, c.content);
  }
  // Creating through a link to the outside fails too.
  dos::detail::Fd made(dos::detail::OpenBeneath(root.get(), canon, "OUTDIR/new.txt", O_WRONLY | O_CREAT, 0644));
  EXPECT_FALSE(made.valid());
  EXPECT_FALSE(fs::exists(tmp / "outside/new.txt"));
}

// Runs each LinkTest twice, with false for openat2 and true for the step-by-step walk, and puts
// the walk into the test name.
INSTANTIATE_TEST_SUITE_P(Walks, LinkTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StepByStep" : "Openat2"; });

// To most calls a fifo looks like no file at all, but its name is still taken, so Create is
// refused.
TEST_F(DosTest, FifosAreNeitherListedNorOpened) {
  ASSERT_EQ(mkfifo(C("PIPE").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(C("sub_pipe").c_str(), 0666), 0);
  uint8_t attr;
  EXPECT_EQ(dos::GetAttributes("C:\\PIPE", attr), dos::kFileNotFound);
  EXPECT_EQ(Get("C:\\PIPE"), "<error 2>");  // would block if it were opened
  int h;
  EXPECT_EQ(dos::Create("C:\\PIPE", 0, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Delete("C:\\PIPE"), dos::kFileNotFound);
  dos::FindData f;
  // The root holds nothing but the two fifos, so even this wide mask finds no entry.
  EXPECT_EQ(dos::FindFirst("C:\\*.*", 0x37, f), dos::kFileNotFound);
  EXPECT_TRUE(fs::is_fifo(C("PIPE")));
}

// Unlike rename on the host, which replaces an existing target file, the DOS call refuses and
// leaves both files alone.
TEST_F(DosTest, RenameNeverReplaces) {
  WriteFile(C("A.TXT"), "a");
  WriteFile(C("B.TXT"), "b");
  fs::create_directories(C("DIR1"));
  fs::create_directories(C("DIR2"));
  EXPECT_EQ(dos::Rename("C:\\A.TXT", "C:\\B.TXT"), dos::kAccessDenied);
  // The target is found without regard to case, so another spelling does not get round the
  // refusal.
  EXPECT_EQ(dos::Rename("C:\\A.TXT", "c:\\b.txt"), dos::kAccessDenied);
  EXPECT_EQ(ReadFile(C("B.TXT")), "b");
  EXPECT_EQ(dos::Rename("C:\\A.TXT", "C:\\DIR1\\MOVED.TXT"), dos::kOk);
  EXPECT_EQ(Get("C:\\DIR1\\MOVED.TXT"), "a");
  EXPECT_EQ(Get("C:\\A.TXT"), "<error 2>");
  EXPECT_EQ(dos::Rename("C:\\DIR1", "C:\\DIR3"), dos::kOk);
  EXPECT_EQ(Get("C:\\DIR3\\MOVED.TXT"), "a");
  // Files may move to another directory, as A.TXT did above; a directory may only change its name.
  EXPECT_EQ(dos::Rename("C:\\DIR3", "C:\\DIR2\\DIR3"), dos::kAccessDenied);  // directories stay in their parent
  EXPECT_EQ(dos::Rename("C:\\NONE.TXT", "C:\\X.TXT"), dos::kFileNotFound);
  fs::create_directories(tmp / "d");
  Map("C=" + C().string() + ";D=" + (tmp / "d").string());
  // Both drives lie in the same temporary directory, so the refusal rests on the drives and not on
  // the host file system.
  EXPECT_EQ(dos::Rename("C:\\B.TXT", "D:\\B.TXT"), dos::kNotSameDevice);
}

TEST_F(DosTest, DeleteAndRemoveFollowDosRules) {
  WriteFile(C("RO.TXT"), "r");
  chmod(C("RO.TXT").c_str(), 0444);
  WriteFile(C("FULL/X"), "x");
  fs::create_directories(C("EMPTY/IN"));
  EXPECT_EQ(dos::Delete("C:\\RO.TXT"), dos::kAccessDenied);
  EXPECT_EQ(dos::Delete("C:\\FULL"), dos::kAccessDenied);
  EXPECT_EQ(dos::Delete("C:\\NONE"), dos::kFileNotFound);
  // Delete does not expand wildcards: RO.TXT would match, yet the pattern is treated as a name
  // that does not exist.
  EXPECT_EQ(dos::Delete("C:\\*.TXT"), dos::kFileNotFound);
  EXPECT_EQ(dos::RemoveDirectory("C:\\FULL"), dos::kAccessDenied);
  // A file is not a directory to remove, so the path is called wrong rather than access denied.
  EXPECT_EQ(dos::RemoveDirectory("C:\\RO.TXT"), dos::kPathNotFound);
  EXPECT_EQ(dos::ChangeDirectory("C:\\EMPTY\\IN"), dos::kOk);
  // The directory is empty, so being the current one is the only obstacle; after moving to the
  // root the same call succeeds.
  EXPECT_EQ(dos::RemoveDirectory("C:\\EMPTY\\IN"), dos::kCurrentDirectory);
  EXPECT_EQ(dos::ChangeDirectory("C:\\"), dos::kOk);
  EXPECT_EQ(dos::RemoveDirectory("C:\\EMPTY\\IN"), dos::kOk);
  // By now EMPTY has nothing in it, so the refusal that follows comes from the read-only attribute
  // alone. Clearing it makes the removal possible.
  EXPECT_EQ(dos::SetAttributes("C:\\EMPTY", dos::kAttrReadOnly), dos::kOk);
  EXPECT_EQ(dos::RemoveDirectory("C:\\EMPTY"), dos::kAccessDenied);
  EXPECT_EQ(dos::SetAttributes("C:\\EMPTY", 0), dos::kOk);
  EXPECT_EQ(dos::RemoveDirectory("C:\\EMPTY"), dos::kOk);
  EXPECT_FALSE(fs::exists(C("EMPTY")));
  EXPECT_EQ(dos::Delete("C:\\FULL\\X"), dos::kOk);
  EXPECT_EQ(dos::RemoveDirectory("C:\\FULL"), dos::kOk);
  // The root stays even though FULL and EMPTY are gone and only RO.TXT is left in it.
  EXPECT_EQ(dos::RemoveDirectory("C:\\"), dos::kAccessDenied);
}

TEST_F(DosTest, HostChangesAreSeenAtTheNextLook) {
  WriteFile(C("ONE.TXT"), "1");
  uint8_t attr;
  // Looks for the name before it exists, so a remembered listing without it would make the next
  // read fail.
  EXPECT_EQ(dos::GetAttributes("C:\\TWO.TXT", attr), dos::kFileNotFound);
  WriteFile(C("two.txt"), "2");
  EXPECT_EQ(Get("C:\\TWO.TXT"), "2");
  fs::remove(C("ONE.TXT"));
  EXPECT_EQ(dos::GetAttributes("C:\\ONE.TXT", attr), dos::kFileNotFound);
  // Also after the directory settled (a cached listing, then a change).
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  // Two looks after the pause give the listing a chance to be cached; a file added afterwards must
  // still be found at once.
  EXPECT_EQ(dos::GetAttributes("C:\\TWO.TXT", attr), dos::kOk);
  EXPECT_EQ(dos::GetAttributes("C:\\TWO.TXT", attr), dos::kOk);
  WriteFile(C("three.txt"), "3");
  EXPECT_EQ(Get("C:\\THREE.TXT"), "3");
}

// HostPath answers in the host's own spelling, whatever case was asked for, and gives the root
// without a trailing slash. A missing entry or an unmapped drive gives no value.
TEST_F(DosTest, HostPathsForChildren) {
  WriteFile(C("Apps/Setup.exe"), "x");
  EXPECT_EQ(dos::HostPath("C:\\APPS\\SETUP.EXE"), C("Apps/Setup.exe").string());
  EXPECT_EQ(dos::HostPath("C:\\APPS"), C("Apps").string());
  EXPECT_EQ(dos::HostPath("C:\\"), C().string());
  EXPECT_EQ(dos::HostPath("C:\\NONE"), std::nullopt);
  EXPECT_EQ(dos::HostPath("Q:\\"), std::nullopt);
}

}  // namespace
}  // namespace tvx::test
