// The drive table, the program's drive, current directories, space, labels
// and the critical error of a drive without disk.

#include <pwd.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>

#include "base/exit.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

using dos::DriveInfo;
using dos::Media;

// Sets a variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive a change of the environment. A null value removes the variable for the test
  // instead of setting it to an empty text.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  // This also runs when an ASSERT leaves the test early. A variable that was not set before is
  // removed again, not left behind as an empty one.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. The tests here pass string
  // literals, which do.
  const char* name_;
  // Empty means that the variable did not exist, which is different from holding "".
  std::optional<std::string> old_;
};

// HOME is fixed first, because the rows with '~' expect paths below /home/tester.
TEST(DriveTable, ParsesEveryOption) {
  ScopedEnv home("HOME", "/home/tester");
  struct Case {
    const char* text;
    char letter;
    const char* root;
    Media media;
    bool ram, bernoulli, hasLabel;
    const char* label;
    // An empty optional means that the option was not given. Zero is a real value: the row with
    // free=0 expects 0 and not an empty optional.
    std::optional<uint64_t> freeBytes, totalBytes;
  };
  // Besides the plain options, the rows fix how input is normalised. The letter and the label
  // become upper case, option words match in either case, blanks around the parts are dropped, and
  // "/srv/c/" loses its last slash. A label= without text counts as no label at all.
  const Case cases[] = {
      {"C=/srv/dos/c", 'C', "/srv/dos/c", Media::Fixed, false, false, false, "", {}, {}},
      {"c=/srv/c/", 'C', "/srv/c", Media::Fixed, false, false, false, "", {}, {}},
      {"A=/media/disk1,removable,label=Disk1", 'A', "/media/disk1", Media::Removable, false, false, true, "DISK1", {}, {}},
      {"N=/mnt/share,remote,free=4000000", 'N', "/mnt/share", Media::Remote, false, false, false, "", 4000000, {}},
      {"D=/x,fixed,ram,total=123,free=0", 'D', "/x", Media::Fixed, true, false, false, "", 0, 123},
      {"E=/x,BERNOULLI,Removable", 'E', "/x", Media::Removable, false, true, false, "", {}, {}},
      {"F=~/dos", 'F', "/home/tester/dos", Media::Fixed, false, false, false, "", {}, {}},
      {"G=~", 'G', "/home/tester", Media::Fixed, false, false, false, "", {}, {}},
      {" H = /x , label=my disk 01 ", 'H', "/x", Media::Fixed, false, false, true, "MY DISK 01", {}, {}},
      {"I=/x,label=", 'I', "/x", Media::Fixed, false, false, false, "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto table = dos::ParseDriveTable(c.text);
    // This must be an ASSERT: with an empty table the next line would index past the end.
    ASSERT_EQ(table.size(), 1u);
    const DriveInfo& d = table[0];
    EXPECT_EQ(d.letter, c.letter);
    EXPECT_EQ(d.hostRoot, c.root);
    EXPECT_EQ(d.media, c.media);
    EXPECT_EQ(d.ram, c.ram);
    EXPECT_EQ(d.bernoulli, c.bernoulli);
    EXPECT_EQ(d.hasLabel, c.hasLabel);
    EXPECT_EQ(d.label, c.label);
    EXPECT_EQ(d.freeBytes, c.freeBytes);
    EXPECT_EQ(d.totalBytes, c.totalBytes);
  }
  // Empty entries are skipped. The text has five pieces between its semicolons, two of them empty,
  // so three drives remain.
  auto several = dos::ParseDriveTable("C=/srv/dos/c;A=/media/disk1,removable,label=DISK1;;N=/mnt/share,remote;");
  ASSERT_EQ(several.size(), 3u);
  EXPECT_EQ(several[1].letter, 'A');
  EXPECT_EQ(several[2].media, Media::Remote);
  // A relative host path is taken from the working directory.
  auto rel = dos::ParseDriveTable("C=somewhere");
  EXPECT_EQ(rel[0].hostRoot, fs::current_path().string() + "/somewhere");
}

// Each text must make ParseDriveTable throw a ConfigError, and one bad entry is enough to refuse
// the whole table even when the entry before it is good.
TEST(DriveTable, RefusesMalformedEntriesNamingThem) {
  struct Case {
    const char* text;
    // This is the entry as the user typed it and without its neighbours. For "C=/a;c=/b" it is
    // "c=/b", still in lower case, because the second entry repeats the letter.
    const char* entry;  // the message names the bad entry
  };
  // Two of the refusals are about size: TWELVECHARSX has 12 characters where a DOS label holds 11,
  // and the long number after free= does not fit in 64 bits.
  const Case cases[] = {
      {"C:/srv/c", "C:/srv/c"},
      {"C=/a;1=/b", "1=/b"},
      {"CD=/a", "CD=/a"},
      {"=/a", "=/a"},
      {"C=", "C="},
      {"C=/a;c=/b", "c=/b"},
      {"C=/a,floppy", "C=/a,floppy"},
      {"C=/a,removable,remote", "C=/a,removable,remote"},
      {"C=/a,label=TWELVECHARSX", "C=/a,label=TWELVECHARSX"},
      {"C=/a,free=12k", "C=/a,free=12k"},
      {"C=/a,total=", "C=/a,total="},
      {"C=/a,free=99999999999999999999999", "C=/a,free=99999999999999999999999"},
      {"C=/a,ram=1", "C=/a,ram=1"},
      {"A=/a|/b", "A=/a|/b"},                                   // a list of media on a fixed drive
      {"A=/a|/b,remote", "A=/a|/b,remote"},
      {"A=/a||/b,removable", "A=/a||/b,removable"},            // a medium without folder
      {"A=/a|/b,removable,label=X1", "A=/a|/b,removable,label=X1"},  // one label per medium
      {"A=/a|/b,removable,label=X1|X2|X3", "A=/a|/b,removable,label=X1|X2|X3"},
      {"A=/a|/b,removable,label=X1|TWELVECHARSX", "A=/a|/b,removable,label=X1|TWELVECHARSX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      dos::ParseDriveTable(c.text);
      // This is reached only when nothing was thrown. It records the failure and lets the loop go
      // on to the next row.
      ADD_FAILURE() << "accepted";
    } catch (const base::ConfigError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("TARVENIX_DRIVES"), std::string::npos) << msg;
      // The quotes are part of the search, so a message that quotes the whole table does not pass.
      // In "C=/a;1=/b" there is a semicolon before 1=/b and not a quote.
      EXPECT_NE(msg.find(std::string("\"") + c.entry + "\""), std::string::npos) << msg;
    }
  }
  // InitDrives refuses it as well.
  setenv("TARVENIX_DRIVES", "C=/a,bogus", 1);
  // InitDrives reads the variable when it is called, so it must be set before this line. It is
  // removed afterwards so that the bad table does not reach later tests in the same process.
  EXPECT_THROW(dos::InitDrives(""), base::ConfigError);
  unsetenv("TARVENIX_DRIVES");
}

TEST(DriveTable, RemovableDrivesHoldListsOfMedia) {
  ScopedEnv home("HOME", "/home/tester");
  // The first entry tries three forms of folder in one list: an absolute path, one below HOME and
  // one relative to the working directory. The blanks around the first bar are not part of the
  // paths.
  auto table = dos::ParseDriveTable("A=/set/DISK1 | ~/DISK2|rel,removable,label=one||Three;B=/b,removable;C=/c");
  ASSERT_EQ(table.size(), 3u);
  const DriveInfo& a = table[0];
  ASSERT_EQ(a.mediaList.size(), 3u);
  EXPECT_EQ(a.mediaList[0].hostFolder, "/set/DISK1");
  EXPECT_EQ(a.mediaList[1].hostFolder, "/home/tester/DISK2");
  EXPECT_EQ(a.mediaList[2].hostFolder, fs::current_path().string() + "/rel");
  EXPECT_TRUE(a.mediaList[0].hasLabel);
  EXPECT_EQ(a.mediaList[0].label, "ONE");
  // The empty piece in "one||Three" still takes its place in the list. The second medium has no
  // label, and THREE stays with the third medium instead of moving up.
  EXPECT_FALSE(a.mediaList[1].hasLabel);
  EXPECT_EQ(a.mediaList[2].label, "THREE");
  // The first medium is in; its folder is the root and its label the drive's.
  EXPECT_EQ(a.mediumIn, 0u);
  EXPECT_EQ(a.hostRoot, "/set/DISK1");
  EXPECT_EQ(a.label, "ONE");
  // One folder on a removable drive is a list of one; a fixed drive has none.
  ASSERT_EQ(table[1].mediaList.size(), 1u);
  // The single folder of B is listed too, so code that changes media can use the list for any
  // removable drive. An empty list therefore marks a drive whose medium cannot be changed.
  EXPECT_EQ(table[1].mediaList[0].hostFolder, "/b");
  EXPECT_TRUE(table[2].mediaList.empty());
}

// The test goes through the places for the default C drive in their order of precedence:
// XDG_DATA_HOME, then HOME, then the password file. Each step removes the source before it and
// calls InitDrives again.
TEST(DriveTable, DefaultDriveCIsCreatedOnFirstUse) {
  TempDir tmp;
  unsetenv("TARVENIX_DRIVES");
  // This object and the next one remember the values from before the test. The direct setenv and
  // unsetenv calls further down are therefore undone as well when the test ends.
  ScopedEnv home("HOME", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().c_str());
  // The empty program path means that no drive is added for a program, so C is the only drive and
  // also the current one.
  dos::InitDrives("");
  const DriveInfo* c = dos::Drive('C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->hostRoot, (tmp / "tarvenix/C").string());
  EXPECT_EQ(dos::Drive('D'), nullptr);
  EXPECT_EQ(dos::CurrentDrive(), 'C');
  // The temporary directory was new, so this can succeed only if the root folder tarvenix/C has
  // been made by now.
  EXPECT_EQ(dos::MakeDirectory("C:\\APPS"), dos::kOk);
  EXPECT_TRUE(fs::is_directory(tmp / "tarvenix/C/APPS"));

  // Without XDG_DATA_HOME: below the home directory.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", tmp.path().c_str(), 1);
  dos::InitDrives("");
  EXPECT_EQ(dos::Drive('C')->hostRoot, (tmp / ".local/share/tarvenix/C").string());

  // Without HOME either: the home folder of the user's entry in the password file.
  unsetenv("HOME");
  dos::InitDrives("");
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  // This root lies in the real home folder of the user who runs the tests and not below the
  // temporary directory. The test therefore only compares the path and makes nothing through the
  // drive.
  EXPECT_EQ(dos::Drive('C')->hostRoot, std::string(user->pw_dir) + "/.local/share/tarvenix/C");
}

// It adds nothing to DosTest. It only gives these tests a suite name of their own.
class ProgramDrive : public DosTest {};

// A program that lies below no mapped root gets a drive of its own, whose root is the folder that
// holds the program. The drive is fixed and becomes the current one.
TEST_F(ProgramDrive, OutsideEveryDriveGetsTheFirstFreeLetter) {
  WriteFile(tmp / "dist/Disk One/install.exe", "x");
  Map("C=" + C().string(), (tmp / "dist/Disk One/install.exe").string());
  const DriveInfo* a = dos::Drive('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->hostRoot, (tmp / "dist/Disk One").string());
  EXPECT_EQ(a->media, Media::Fixed);
  // The folder "Disk One" is the root of the new drive, so it does not show in the DOS path and
  // needs no alias. The file name fits 8.3 and is only turned to upper case.
  EXPECT_EQ(dos::ProgramPath(), "A:\\INSTALL.EXE");
  EXPECT_EQ(dos::CurrentDrive(), 'A');
  EXPECT_EQ(dos::HostProgramPath(), (tmp / "dist/Disk One/install.exe").string());

  // A and B taken: C is skipped, D is next.
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "b");
  // C has to be in the table here, otherwise the test could not tell a skipped C from a free one.
  Map("A=" + (tmp / "a").string() + ";B=" + (tmp / "b").string() + ";C=" + C().string(),
      (tmp / "dist/Disk One/install.exe").string());
  EXPECT_EQ(dos::ProgramPath(), "D:\\INSTALL.EXE");
  EXPECT_EQ(dos::CurrentDrive(), 'D');
}

TEST_F(ProgramDrive, InsideADriveUsesItsDosNames) {
  WriteFile(C("Setup Files/bin/My Installer"), "x");
  Map("C=" + C().string(), C("Setup Files/bin/My Installer").string());
  // Names that do not fit 8.3 appear under their aliases. "Setup Files" loses its blank and is cut
  // to six characters before the number, which gives SETUPF~1, while bin fits and becomes BIN.
  EXPECT_EQ(dos::ProgramPath(), "C:\\SETUPF~1\\BIN\\MYINST~1");
  EXPECT_EQ(dos::Drive('A'), nullptr);
  EXPECT_EQ(dos::CurrentDrive(), 'C');
  // The deepest root that holds it wins.
  Map("C=" + C().string() + ";E=" + C("Setup Files").string(), C("Setup Files/bin/My Installer").string());
  // Both C and E hold the file. The root of E is one folder deeper, so the path starts at BIN and
  // E becomes the current drive.
  EXPECT_EQ(dos::ProgramPath(), "E:\\BIN\\MYINST~1");
  EXPECT_EQ(dos::CurrentDrive(), 'E');
}

// Every drive keeps a current directory of its own, and the current drive is a separate setting.
// The steps build on each other: the table of full paths below needs the directories and the drive
// that are set before it.
TEST_F(DosTest, CurrentDrivesAndDirectories) {
  fs::create_directories(tmp / "d/Work/Sub");
  fs::create_directories(C("APPS/TOOLS"));
  Map("C=" + C().string() + ";D=" + (tmp / "d").string());
  std::string cwd;
  // Drive 0 stands for the current drive, which is C at this point.
  EXPECT_EQ(dos::GetCurrentDirectory(0, cwd), dos::kOk);
  EXPECT_EQ(cwd, "C:\\");
  EXPECT_EQ(dos::ChangeDirectory("apps\\tools"), dos::kOk);
  EXPECT_EQ(dos::ChangeDirectory("D:\\work\\SUB"), dos::kOk);
  EXPECT_EQ(dos::CurrentDrive(), 'C');  // changing D's directory keeps the current drive
  dos::GetCurrentDirectory('C', cwd);
  EXPECT_EQ(cwd, "C:\\APPS\\TOOLS");
  dos::GetCurrentDirectory('d', cwd);
  EXPECT_EQ(cwd, "D:\\WORK\\SUB");
  // The failed change must leave the directory of C alone. The row "C:file" below shows it, as it
  // still resolves to C:\APPS\TOOLS\FILE.
  EXPECT_EQ(dos::ChangeDirectory("C:\\NOWHERE"), dos::kPathNotFound);
  EXPECT_EQ(dos::GetCurrentDirectory('Q', cwd), dos::kInvalidDrive);
  EXPECT_EQ(dos::SetCurrentDrive('Q'), dos::kInvalidDrive);
  // From here on D is current with \WORK\SUB as its directory, which is what the rows without a
  // drive letter start from.
  EXPECT_EQ(dos::SetCurrentDrive('d'), dos::kOk);
  EXPECT_EQ(dos::CurrentDrive(), 'D');

  struct Case {
    const char* path;
    // Empty means that the path is refused, as for an unknown drive, a digit as the letter or an
    // empty text.
    std::optional<std::string> full;
  };
  // Paths are resolved as text, so the files named here need not exist. Going up stops at the
  // root: \WORK\SUB is two levels deep, and four times ".." still gives D:\X. Forward slashes
  // separate as well, doubled separators count once and a closing one is dropped.
  const Case cases[] = {
      {"x.txt", "D:\\WORK\\SUB\\X.TXT"},
      {"..\\..\\..\\..\\x", "D:\\X"},
      {"C:file", "C:\\APPS\\TOOLS\\FILE"},
      {"C:\\..\\X", "C:\\X"},
      {"c:/a/./b/../c", "C:\\A\\C"},
      {"C:\\A\\\\B\\", "C:\\A\\B"},
      {"C:", "C:\\APPS\\TOOLS"},
      {"Q:\\X", std::nullopt},
      {"1:\\X", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos::FullPath(c.path), c.full);
  }
  // Re-initialising starts every drive at its root.
  Map("C=" + C().string() + ";D=" + (tmp / "d").string());
  // D stood in \WORK\SUB before, so the root can only come from the new start.
  dos::GetCurrentDirectory('D', cwd);
  EXPECT_EQ(cwd, "D:\\");
}

TEST_F(DosTest, SpaceIsClampedAndOverridable) {
  // This is 2 GiB less 32 KiB, the most that a drive reports as free or total. Larger host disks
  // and larger options are cut down to it.
  constexpr uint32_t kLimit = 2147450880u;
  struct statvfs sv;
  ASSERT_EQ(statvfs(C().c_str(), &sv), 0);
  // The cast comes before the multiplication so that the product is computed in 64 bits even where
  // the block count is a narrower type.
  uint64_t hostTotal = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
  // f_bavail counts the blocks that an ordinary user may still fill. f_bfree would also count
  // those reserved for the superuser.
  uint64_t hostFree = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
  struct Case {
    std::string options;
    uint64_t free, total;
  };
  // Each option replaces the host's figure, and the limits apply after that. With total=1000 and
  // no free option, the free space of the host is cut to 1000. With free=0 the drive is full,
  // which differs from leaving the option out.
  const Case cases[] = {
      {"", std::min<uint64_t>(std::min<uint64_t>(hostFree, kLimit), std::min<uint64_t>(hostTotal, kLimit)),
       std::min<uint64_t>(hostTotal, kLimit)},
      {",free=4000000,total=9000000", 4000000, 9000000},
      {",free=9000000,total=4000000", 4000000, 4000000},  // free never above total
      {",free=5000000000,total=6000000000", kLimit, kLimit},
      {",free=0", 0, std::min<uint64_t>(hostTotal, kLimit)},
      {",total=1000", std::min<uint64_t>(hostFree, 1000), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Map("C=" + C().string() + c.options);
    EXPECT_EQ(dos::FreeSpace('C'), c.free);
    EXPECT_EQ(dos::TotalSpace('c'), c.total);
  }
  // These calls return a plain byte count and have no error code, so an unknown drive reads as 0.
  EXPECT_EQ(dos::FreeSpace('Q'), 0u);
  EXPECT_EQ(dos::TotalSpace('Q'), 0u);
}

TEST_F(DosTest, VolumeLabels) {
  fs::create_directories(tmp / "a");
  Map("C=" + C().string() + ";A=" + (tmp / "a").string() + ",removable,label=disk1");
  std::string label = "junk";
  EXPECT_EQ(dos::ReadVolumeLabel('A', label), dos::kOk);
  EXPECT_EQ(label, "DISK1");
  // The variable still holds DISK1 here. A drive without a label must clear it and still report
  // success.
  EXPECT_EQ(dos::ReadVolumeLabel('C', label), dos::kOk);
  EXPECT_EQ(label, "");
  EXPECT_EQ(dos::ReadVolumeLabel('Q', label), dos::kInvalidDrive);
}

// The critical-error handler sees a drive without disk; Retry repeats the
// operation (here after the "disk" was put in), Fail returns the error.
struct Recorder {
  // The state is static because Handle is installed without an object. It lives on from one test
  // to the next, so each test has to clear or set it before it counts calls.
  static inline std::vector<dos::CriticalError> calls;
  // The answers are used in order, one per call. A call beyond the end of the list gets Fail.
  static inline std::vector<dos::CriticalAnswer> answers;
  static inline std::function<void()> onRetry;
  static dos::CriticalAnswer Handle(const dos::CriticalError& e) {
    // The call is stored before the answer is chosen, so the size is the number of this call
    // counted from one. With a single answer, the first call takes answers[0]; the second finds
    // size 2 and gets Fail, which ends the retries.
    calls.push_back(e);
    dos::CriticalAnswer a = calls.size() <= answers.size() ? answers[calls.size() - 1] : dos::CriticalAnswer::Fail;
    // The hook runs before Retry is returned, so what it changes on the host is already there when
    // the operation is repeated.
    if (a == dos::CriticalAnswer::Retry && onRetry) onRetry();
    return a;
  }
};

TEST_F(DosTest, DriveWithoutDiskRaisesCriticalErrors) {
  // The folder is not created yet. On a removable drive a missing host folder stands for an empty
  // drive.
  fs::path disk = tmp / "floppy";
  Map("C=" + C().string() + ";A=" + disk.string() + ",removable,label=DISK2");
  Recorder::calls.clear();

  // No handler: the answer is Fail.
  EXPECT_EQ(dos::MakeDirectory("A:\\DIR"), dos::kNotReady);

  dos::SetCriticalErrorHandler(&Recorder::Handle);
  // Retry twice; the second retry finds the disk inserted.
  Recorder::answers = {dos::CriticalAnswer::Retry, dos::CriticalAnswer::Retry};
  int retries = 0;
  // The hook refers to local variables of this test, so it must not be called after the test has
  // ended. It is taken out again below.
  Recorder::onRetry = [&] {
    // After the first Retry the folder is still missing, so the handler is asked again. The second
    // Retry finds it, which makes two calls in all and then success.
    if (++retries == 2) fs::create_directories(disk);
  };
  EXPECT_EQ(dos::MakeDirectory("A:\\DIR"), dos::kOk);
  ASSERT_EQ(Recorder::calls.size(), 2u);
  EXPECT_EQ(Recorder::calls[0].drive, 'A');
  EXPECT_EQ(Recorder::calls[0].error, dos::kNotReady);
  EXPECT_TRUE(Recorder::calls[0].writing);
  EXPECT_FALSE(Recorder::calls[0].notDiskError);
  EXPECT_TRUE(fs::is_directory(disk / "DIR"));

  // The disk taken out again: every kind of operation asks, then fails.
  fs::remove_all(disk);
  Recorder::onRetry = nullptr;
  // The operations return different types, so each one is wrapped to give an int and all fit into
  // one table. Free space has no error code and expects 0 bytes.
  struct Op {
    const char* what;
    std::function<int()> run;
    int expect;
    bool writing;
  };
  std::string s;
  uint8_t attr;
  int h;
  dos::FindData fd;
  const Op ops[] = {
      {"find", [&] { return static_cast<int>(dos::FindFirst("A:\\*.*", 0x37, fd)); }, dos::kNotReady, false},
      {"open", [&] { return static_cast<int>(dos::Open("A:\\X", dos::Access::Read, h)); }, dos::kNotReady, false},
      {"create", [&] { return static_cast<int>(dos::Create("A:\\X", 0, h)); }, dos::kNotReady, true},
      {"attributes", [&] { return static_cast<int>(dos::GetAttributes("A:\\X", attr)); }, dos::kNotReady, false},
      {"chdir", [&] { return static_cast<int>(dos::ChangeDirectory("A:\\DIR")); }, dos::kNotReady, false},
      {"label", [&] { return static_cast<int>(dos::ReadVolumeLabel('A', s)); }, dos::kNotReady, false},
      {"free space", [&] { return static_cast<int>(dos::FreeSpace('A')); }, 0, false},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    Recorder::calls.clear();
    // The folder stays missing, so the one Retry leads to the same failure, and the second
    // question is answered with Fail because the list is used up.
    Recorder::answers = {dos::CriticalAnswer::Retry};
    EXPECT_EQ(op.run(), op.expect);
    ASSERT_EQ(Recorder::calls.size(), 2u);  // asked, retried, asked again, failed
    // The second call is checked, so the repeated attempt must still report correctly whether it
    // was writing.
    EXPECT_EQ(Recorder::calls[1].writing, op.writing);
  }
  // A fixed drive whose directory is missing is no critical error.
  Map("C=" + (tmp / "missing").string());
  Recorder::calls.clear();
  // The handler is still installed here, so the empty list shows that it was not asked. Only the
  // error code reaches the caller.
  EXPECT_EQ(dos::MakeDirectory("C:\\X"), dos::kPathNotFound);
  EXPECT_TRUE(Recorder::calls.empty());
}

// A host I/O error on any drive goes to the handler as well. Reading the
// process's own memory file at address 0 is such an error.
TEST_F(DosTest, HostIoErrorsRaiseCriticalErrors) {
  // P has no options and is therefore a fixed drive, which shows that I/O errors are not tied to
  // removable media.
  Map("C=" + C().string() + ";P=/proc/self");
  int h;
  ASSERT_EQ(dos::Open("P:\\MEM", dos::Access::Read, h), dos::kOk);
  char buf[16];
  uint32_t got;
  EXPECT_EQ(dos::Read(h, buf, sizeof buf, got), dos::kReadFault);  // no handler: Fail
  dos::SetCriticalErrorHandler(&Recorder::Handle);
  Recorder::calls.clear();
  // Nothing changes between the attempts, so both retries fail again. Two times Retry and then
  // Fail make three calls.
  Recorder::answers = {dos::CriticalAnswer::Retry, dos::CriticalAnswer::Retry};
  Recorder::onRetry = nullptr;
  EXPECT_EQ(dos::Read(h, buf, sizeof buf, got), dos::kReadFault);
  ASSERT_EQ(Recorder::calls.size(), 3u);
  // Read gets only a handle, so the drive letter has to come from what was remembered when the
  // file was opened.
  EXPECT_EQ(Recorder::calls[2].drive, 'P');
  EXPECT_EQ(Recorder::calls[2].error, dos::kReadFault);
  EXPECT_FALSE(Recorder::calls[2].writing);
  dos::Close(h);
}

}  // namespace
}  // namespace tvx::test
