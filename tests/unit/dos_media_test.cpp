// Removable drives holding several media: labels from VOLUME.LBL, the disk
// change, the changer and the media key, and the disk set found beside the
// program file.

#include "base/exit.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

class MediaTest : public DosTest {
 protected:
  fs::path Set(const std::string& rel = "") const { return rel.empty() ? tmp / "set" : tmp / "set" / rel; }

  // A: holds DISK1, DISK2 and DISK3 (which does not exist).
  void MapSet(const std::string& options = ",removable,label=L1|L2|L3") {
    Map("C=" + C().string() + ";A=" + Set("DISK1").string() + "|" + Set("DISK2").string() + "|" +
        Set("DISK3").string() + options);
  }

  std::vector<std::string> Listing(const std::string& pattern) {
    std::vector<std::string> names;
    dos::FindData fd;
    for (dos::Error e = dos::FindFirst(pattern, 0x3F, fd); e == dos::kOk; e = dos::FindNext(fd))
      names.push_back(fd.name);
    return names;
  }

  std::string Label(char drive) {
    std::string label;
    dos::Error e = dos::ReadVolumeLabel(drive, label);
    return e == dos::kOk ? label : "<error " + std::to_string(e) + ">";
  }
};

TEST_F(MediaTest, ChangingTheMediumIsADiskChange) {
  WriteFile(Set("DISK1/A.TXT"), "first disk");
  WriteFile(Set("DISK1/SUB/X.TXT"), "x");
  WriteFile(Set("DISK1/VOLUME.LBL"), "first\n");
  WriteFile(Set("DISK2/B.TXT"), "second disk");
  MapSet();
  EXPECT_EQ(dos::MediaCount('A'), 3u);
  EXPECT_EQ(dos::MediumInDrive('a'), 1u);
  EXPECT_EQ(dos::MediumName('A', 2), "DISK2");
  EXPECT_EQ(dos::MediaCount('C'), 0u);
  // VOLUME.LBL is the label, not a file; it comes before the setting's.
  EXPECT_EQ(Label('A'), "FIRST");
  EXPECT_EQ(Listing("A:\\*.*"), (std::vector<std::string>{"FIRST", "A.TXT", "SUB"}));
  EXPECT_EQ(Get("A:\\VOLUME.LBL"), "<error 2>");

  ASSERT_EQ(dos::ChangeDirectory("A:\\SUB"), dos::kOk);
  int h;
  ASSERT_EQ(dos::Open("A:\\A.TXT", dos::Access::Read, h), dos::kOk);
  dos::FindData search;
  ASSERT_EQ(dos::FindFirst("A:\\*.*", 0x10, search), dos::kOk);

  ASSERT_TRUE(dos::InsertMedium('A', 2));
  EXPECT_EQ(dos::MediumInDrive('A'), 2u);
  std::string cwd;
  dos::GetCurrentDirectory('A', cwd);
  EXPECT_EQ(cwd, "A:\\");  // a new disk starts at its root
  EXPECT_EQ(Label('A'), "L2");
  EXPECT_EQ(Get("A:\\B.TXT"), "second disk");
  EXPECT_EQ(Get("A:\\A.TXT"), "<error 2>");
  // The file and the search of the disk taken out reach nothing on this one.
  char buf[32];
  uint32_t got = 0;
  EXPECT_EQ(dos::Read(h, buf, sizeof buf, got), dos::kInvalidDiskChange);
  EXPECT_EQ(dos::FindNext(search), dos::kNoMoreFiles);
  // The first disk back: the file reads again.
  ASSERT_TRUE(dos::InsertMedium('A', 1));
  EXPECT_EQ(dos::Read(h, buf, sizeof buf, got), dos::kOk);
  EXPECT_EQ(std::string(buf, got), "first disk");
  dos::Close(h);

  // A medium whose folder is missing is a drive without disk.
  ASSERT_TRUE(dos::InsertMedium('A', 3));
  EXPECT_EQ(Label('A'), "<error 21>");
  EXPECT_EQ(dos::ProbeDisk('A'), dos::kNotReady);
  EXPECT_FALSE(dos::InsertMedium('A', 4));
  EXPECT_FALSE(dos::InsertMedium('A', 0));
  EXPECT_FALSE(dos::InsertMedium('C', 1));
  EXPECT_EQ(dos::MediumInDrive('A'), 3u);

  // A medium's folder that goes away while it is in is a drive without disk.
  ASSERT_TRUE(dos::InsertMedium('A', 2));
  fs::remove_all(Set("DISK2"));
  dos::FindData fd;
  EXPECT_EQ(dos::FindFirst("A:\\*.*", 0x37, fd), dos::kNotReady);
  EXPECT_EQ(dos::Open("A:\\B.TXT", dos::Access::Read, h), dos::kNotReady);
}

TEST_F(MediaTest, TheChangerAndTheMediaKey) {
  fs::create_directories(Set("DISK1"));
  fs::create_directories(Set("DISK2"));
  fs::create_directories(tmp / "b");
  MapSet(",removable");
  EXPECT_TRUE(dos::AnyMediaChanger());
  // The disk asked for goes in; one the drive does not hold changes nothing.
  dos::DiskWanted('A', 2);
  EXPECT_EQ(dos::MediumInDrive('A'), 2u);
  dos::DiskWanted('A', 7);
  EXPECT_EQ(dos::MediumInDrive('A'), 2u);
  // The media key: the next medium of the drive asked for, round again.
  char drive = 0;
  size_t n = 0;
  ASSERT_TRUE(dos::NextMedium(drive, n));
  EXPECT_EQ(drive, 'A');
  EXPECT_EQ(n, 3u);
  ASSERT_TRUE(dos::NextMedium(drive, n));
  EXPECT_EQ(n, 1u);
  // Asked about a drive holding one medium: the key keeps to the changer.
  Map("C=" + C().string() + ";B=" + (tmp / "b").string() + ",removable;A=" + Set("DISK1").string() + "|" +
      Set("DISK2").string() + ",removable");
  dos::MediaAsked('B');
  ASSERT_TRUE(dos::NextMedium(drive, n));
  EXPECT_EQ(drive, 'A');
  EXPECT_EQ(n, 2u);
  // No drive with several media: the key means nothing.
  Map("C=" + C().string() + ";B=" + (tmp / "b").string() + ",removable");
  EXPECT_FALSE(dos::AnyMediaChanger());
  EXPECT_FALSE(dos::NextMedium(drive, n));
  dos::DiskWanted('B', 2);
  EXPECT_EQ(dos::MediumInDrive('B'), 1u);
}

TEST_F(MediaTest, ADiskSetBesideTheProgramNeedsNoSetting) {
  for (const char* d : {"DISK1", "DISK2", "DISK3", "DISK5"}) WriteFile(Set(d) / "FILE", d);
  WriteFile(Set("DISK1/INSTALL"), "program");
  WriteFile(Set("DISK2/VOLUME.LBL"), "Set 2\r\n");
  Map("C=" + C().string(), Set("DISK1/INSTALL").string());
  EXPECT_EQ(dos::Drive('A')->media, dos::Media::Removable);
  EXPECT_EQ(dos::MediaCount('A'), 3u);  // DISK5 is not the fourth
  EXPECT_EQ(dos::MediumInDrive('A'), 1u);
  EXPECT_EQ(dos::ProgramPath(), "A:\\INSTALL");
  dos::DiskWanted('A', 2);
  EXPECT_EQ(Get("A:\\FILE"), "DISK2");
  EXPECT_EQ(Label('A'), "SET 2");

  // Started from disk 2, with A taken: B holds the set, disk 2 in.
  WriteFile(Set("DISK2/INSTALL"), "program");
  fs::create_directories(tmp / "a");
  Map("C=" + C().string() + ";A=" + (tmp / "a").string(), Set("DISK2/INSTALL").string());
  EXPECT_EQ(dos::ProgramPath(), "B:\\INSTALL");
  EXPECT_EQ(dos::MediumInDrive('B'), 2u);
  EXPECT_EQ(dos::MediaCount('B'), 3u);

  // A drive of the setting holding the folder as a medium: that medium is in.
  Map("C=" + C().string() + ";A=" + Set("DISK1").string() + "|" + Set("DISK2").string() + ",removable",
      Set("DISK2/INSTALL").string());
  EXPECT_EQ(dos::ProgramPath(), "A:\\INSTALL");
  EXPECT_EQ(dos::MediumInDrive('A'), 2u);
  EXPECT_EQ(dos::Drive('B'), nullptr);

  // A drive of the setting that holds the folder already: no set.
  Map("C=" + C().string() + ";D=" + Set().string(), Set("DISK1/INSTALL").string());
  EXPECT_EQ(dos::ProgramPath(), "D:\\DISK1\\INSTALL");
  EXPECT_EQ(dos::Drive('A'), nullptr);
  // A folder DISK5 without DISK4 beside it, or a folder of another name, is a fixed drive.
  for (const std::string folder : {"DISK5", "other"}) {
    WriteFile(Set(folder) / "INSTALL", "program");
    Map("C=" + C().string(), (Set(folder) / "INSTALL").string());
    EXPECT_EQ(dos::Drive('A')->media, dos::Media::Fixed) << folder;
    EXPECT_EQ(dos::MediaCount('A'), 0u) << folder;
  }
}

TEST_F(MediaTest, ABadVolumeLabelFileStopsTheStart) {
  fs::create_directories(Set("DISK1"));
  struct Case {
    std::string text;
    std::string problem;  // empty: a good one, giving `label`
    std::string label;
  } cases[] = {
      {"", "", ""},
      {"\n", "", ""},
      {"  Eleven Char  \r\n", "", "ELEVEN CHAR"},
      {"Ünïcödé\n", "", "ÜNICÖDE"},
      {"TWELVE CHARS\n", "is longer than 11 characters", ""},
      {"ONE\nTWO\n", "one line", ""},
      {"BAD\x01", "control characters", ""},
      {"\xff\xfe", "code page 437 lacks", ""},
      {"日本", "code page 437 lacks", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(Set("DISK2/VOLUME.LBL"), c.text);
    try {
      MapSet(",removable,label=ONE|TWO|THREE");
      EXPECT_TRUE(c.problem.empty());
      dos::InsertMedium('A', 2);
      EXPECT_EQ(Label('A'), dos::DosText(c.label));
    } catch (const base::ConfigError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(Set("DISK2/VOLUME.LBL").string()), std::string::npos) << msg;
      EXPECT_FALSE(c.problem.empty()) << msg;
      EXPECT_NE(msg.find(c.problem), std::string::npos) << msg;
    }
  }
  // A link is not followed, and a fixed drive's VOLUME.LBL is a file.
  fs::remove(Set("DISK2/VOLUME.LBL"));
  WriteFile(tmp / "outside", "OUTSIDE");
  fs::create_symlink(tmp / "outside", Set("DISK2/VOLUME.LBL"));
  MapSet(",removable,label=ONE|TWO|THREE");
  dos::InsertMedium('A', 2);
  EXPECT_EQ(Label('A'), "TWO");
  WriteFile(C("VOLUME.LBL"), "C LABEL\n");
  Map("C=" + C().string());
  EXPECT_EQ(Label('C'), "");
  EXPECT_EQ(Get("C:\\VOLUME.LBL"), "C LABEL\n");
}

}  // namespace
}  // namespace tvx::test
