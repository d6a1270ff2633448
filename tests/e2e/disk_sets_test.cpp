// Disk sets as tarvenix-pack lays them out, installed straight from DISK1/:
// the folder's siblings become the media of a diskette drive with no
// setting, every disk prompt finds the asked disk put in, and a wrong medium
// put in by the key script is refused and asked for again with the asked
// disk back in. Recognition by library file and by DISK.ID with volume
// labels; a file's data running across disk boundaries; and the bad inputs
// (a medium folder gone during the run, a bad VOLUME.LBL, a list of media on
// a fixed drive).
#include <gtest/gtest.h>

#include <sstream>

#include "support/harness.h"

using namespace tvx::test;

namespace {

class DiskSetE2E : public ::testing::Test {
 protected:
  TempDir dir;
  std::string one, two, three;

  fs::path Disk(int n) const { return dir / "disks" / ("DISK" + std::to_string(n)); }

  // Three disks of the real installer's size plus room: ONE.BIN runs from
  // disk 1 into disk 2, TWO.BIN from disk 2 into disk 3.
  void BuildSet(const std::string& recognition, const std::string& diskTables = "",
                const std::string& scriptHead = "") {
    const uint64_t capacity = fs::file_size(RuntimeBinary()) + 100000;
    one = RandomBytes(150000, 1);
    two = RandomBytes(size_t(capacity - 50000), 2);
    for (int i = 0; three.size() < 100000; ++i) three += "Line " + std::to_string(i) + " of the notes.\r\n";
    WriteFile(dir / "src/files/ONE.BIN", one);
    WriteFile(dir / "src/files/TWO.BIN", two);
    WriteFile(dir / "src/files/notes/THREE.TXT", three);
    WriteFile(dir / "src/install.inf", scriptHead +
              "[InstallationDirectory] := C:\\APP\r\nQueAllFiles\r\nGetQuedFiles\r\nEndScript Quietly\r\n");
    WriteFile(dir / "src/product.toml",
              "[product]\nname = \"Lumen Notes\"\nversion = \"2.0\"\nrecognition = \"" + recognition +
                  "\"\n[script]\nfile = \"install.inf\"\n[library]\nplacement = \"separate\"\nname = \"LUMEN\"\n"
                  "capacity = " + std::to_string(capacity) + "\nlabel_template = \"Program ?\"\n" + diskTables +
                  "[[file]]\nsource = \"files\"\ncrc = true\nmethod = \"stored\"\n");
    fs::create_directories(dir / "disks");
    const RunResult b = RunProcess({PackBinary(), "build", (dir / "src/product.toml").string(), "-o",
                                    (dir / "disks").string()});
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_TRUE(fs::exists(Disk(3) / "LUMEN.003")) << b.out;
    ASSERT_FALSE(fs::exists(dir / "disks/DISK4"));
    // ONE.BIN starts on disk 1 and runs on into disk 2, where TWO.BIN
    // starts; THREE.TXT starts on disk 3.
    const RunResult l = RunProcess({PackBinary(), "list", (Disk(1) / "LUMEN.001").string()});
    for (const char* row : {"ONE.BIN", "TWO.BIN", "THREE.TXT"}) {
      const size_t at = l.out.find(std::string("\n") + row + " ");
      ASSERT_NE(at, std::string::npos) << l.out;
      std::istringstream in(l.out.substr(at + 1, l.out.find('\n', at + 1) - at - 1));
      std::vector<std::string> cols;
      for (std::string w; in >> w;) cols.push_back(w);
      ASSERT_GT(cols.size(), 8u);
      EXPECT_EQ(cols[8], row[1] == 'N' ? "1" : row[1] == 'W' ? "2" : "3") << row;
    }
    EXPECT_GT(one.size(), fs::file_size(Disk(1) / "LUMEN.001"));  // which holds the map too
  }

  // Runs DISK1/INSTALL with only C: mapped.
  RunResult Install(const std::string& keys, const std::map<std::string, std::string>& more = {}) {
    fs::remove_all(dir / "c");
    fs::create_directories(dir / "c");
    fs::remove(dir / "screens.log");
    std::map<std::string, std::string> env = {{"TARVENIX_DRIVES", "C=" + (dir / "c").string()},
                                              {"TARVENIX_KEYS", keys},
                                              {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()}};
    for (const auto& [k, v] : more) env[k] = v;
    return RunProcess({(Disk(1) / "INSTALL").string()}, env);
  }

  std::vector<ScreenDump> Screens() const { return ReadDumps(dir / "screens.log"); }

  // How many key waits showed the prompt for disk n.
  int AskedFor(int n) const {
    int count = 0;
    for (const ScreenDump& d : Screens())
      if (d.kind == "key")
        for (const std::string& row : d.rows) count += row.find("Please insert the Program " + std::to_string(n)) != std::string::npos;
    return count;
  }

  void ExpectInstalled() const {
    EXPECT_TRUE(ReadFile(dir / "c/APP/ONE.BIN") == one);
    EXPECT_TRUE(ReadFile(dir / "c/APP/TWO.BIN") == two);
    EXPECT_TRUE(ReadFile(dir / "c/APP/NOTES/THREE.TXT") == three);
  }
};

TEST_F(DiskSetE2E, RecognisedByLibraryFileWithEnterAtEachPrompt) {
  BuildSet("library");
  // The prompt shows twice before the first look for the disk's library file;
  // the disk is in both times.
  RunResult r = Install("Enter*4");
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectInstalled();
  EXPECT_EQ(AskedFor(2), 2);
  EXPECT_EQ(AskedFor(3), 2);
  const std::vector<ScreenDump> screens = Screens();
  const ScreenDump* prompt = ScreenWith(screens, "Please insert the Program 2");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(ScreensShowing({*prompt}, "disk into drive A."), 1);

  // Disk 3 put in instead of disk 2 before the look: refused and asked
  // again, with disk 2 put back before the prompt, so Enter alone goes on.
  r = Install("Enter Media:A=3 Enter Enter Enter Enter");
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectInstalled();
  EXPECT_EQ(AskedFor(2), 3);
}

TEST_F(DiskSetE2E, RecognisedByDiskIdAndVolumeLabels) {
  BuildSet("diskid", "volume_template = \"LUMEN?\"\n[[disk]]\nlabel = \"Setup\"\n");
  EXPECT_EQ(ReadFile(Disk(2) / "VOLUME.LBL"), "LUMEN2\n");
  // The disk asked for is in: one prompt each.
  RunResult r = Install("Enter Enter");
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectInstalled();
  EXPECT_EQ(AskedFor(2), 1);
  EXPECT_EQ(AskedFor(3), 1);

  // Disk 1 put in at the prompt for disk 2: its DISK.ID names another disk,
  // and the prompt that follows has disk 2 back in.
  r = Install("Media:A=1 Enter Enter Enter");
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectInstalled();
  EXPECT_EQ(AskedFor(2), 2);

  // Disk 2 with the wrong volume label is never taken for disk 2.
  WriteFile(Disk(2) / "VOLUME.LBL", "LUMEN9\n");
  r = Install("Enter*3");
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(AskedFor(2), 4);
}

TEST_F(DiskSetE2E, AMediumFolderGoneDuringTheRunIsADriveWithoutDisk) {
  // The script removes disk 3's folder before the copy; asked for disk 3,
  // the drive has no disk: the critical-error box, Escape fails the look,
  // and the disk is asked for again.
  BuildSet("library", "", "DOSCommand rm -rf '" + Disk(3).string() + "' Quietly\r\n");
  const RunResult r = Install("Enter*4 Esc");
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_FALSE(fs::exists(Disk(3)));
  const auto screens = Screens();
  EXPECT_GT(ScreensShowing(screens, "Please close drive A's door or check the disk."), 0);
  EXPECT_EQ(AskedFor(3), 3);
  EXPECT_TRUE(ReadFile(dir / "c/APP/ONE.BIN") == one);
}

TEST_F(DiskSetE2E, BadSettingsAndLabelsStopTheStart) {
  BuildSet("library");
  struct Case {
    std::string what;
    std::function<void()> prepare;
    std::map<std::string, std::string> env;
    std::string message;
  };
  const Case cases[] = {
      {"a VOLUME.LBL over 11 characters", [&] { WriteFile(Disk(2) / "VOLUME.LBL", "LUMEN NOTES 2\n"); }, {},
       (Disk(2) / "VOLUME.LBL").string() + ": the label \"LUMEN NOTES 2\" is longer than 11 characters"},
      {"a VOLUME.LBL not in code page 437", [&] { WriteFile(Disk(2) / "VOLUME.LBL", "DISK \xE2\x98\x83\n"); }, {},
       "has characters code page 437 lacks"},
      {"a list of media on a fixed drive", [] {},
       {{"TARVENIX_DRIVES", "C=" + (dir / "c").string() + ";B=" + Disk(2).string() + "|" + Disk(3).string()}},
       "a list of media needs a removable drive"},
      {"a key script putting in a medium the drive lacks", [] {}, {{"TARVENIX_KEYS", "Media:A=4"}},
       "key script: Media:A=4: drive A: holds no medium 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Disk(2) / "VOLUME.LBL");
    c.prepare();
    const RunResult r = Install("Enter*4", c.env);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("tarvenix: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "screens.log"));
  }
}

}  // namespace
