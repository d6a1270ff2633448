// The library at run time: name matching, loading the map with its paging
// through the swap file, reading packed data across disks with the disk
// prompts, FILEISINLIBRARY, and the two media commands.
#include <cstring>

#include "install/library.h"
#include "install/media.h"
#include "platform/dos.h"
#include "system/machine_profile.h"
#include "ui_script_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::formats;
using namespace tvx::install;

TEST(NameMatch, PatternsAgainstNames) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"README.TXT", "*.*", true},   {"README", "*.*", true},        {"README", "*", true},
      {"README.TXT", "*", false},    {"A", "A?", true},              {"AB", "A?", true},
      {"ABC", "A?", false},          {"README", "READ*", true},      {"READY", "READ*", true},
      {"README.TXT", "READ*", false}, {"README.TXT", "read*.t?t", true}, {"README.TXT", "README.TX", false},
      {"README.TX", "README.TXT", false}, {"SETUP.EXE", "SETUP.EXE", true}, {"SETUP.EXE", "SETUP.COM", false},
      {"SETUPX.EXE", "SETUP.EXE", false}, {"ABCDEFGH.TXT", "ABCDEFGHIJ.TXT", true}, {"A.TXT", "?.TXT", true},
      {"AB.TXT", "?.TXT", false},    {"A.TXT", "A.*", true},         {"A", "A.*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NameMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

std::map<int, std::string> LibraryTexts() {
  std::map<int, std::string> t = UiTexts();
  t[49] = ".c Checking the disk of drive %1.";
  t[72] = "Please insert the %1\ndisk into drive %2.";
  t[122] = "Please insert the following disk\ninto drive %1.";
  t[171] = "reading a file %1";
  t[187] = "No library for queued files.";
  t[202] = "Disk name: %1";
  t[203] = "With file: %1";
  t[204] = "Volume Label: %1";
  t[205] = "To use another drive, enter the drive letter below.";
  t[206] = "To quit trying, press <Esc>.";
  t[214] = "Cannot read the volume label of drive %1";
  return t;
}

// A separate library over one or more disk folders: the data of all files
// one after another, cut at the given disk starts.
struct LibraryLayout {
  std::vector<LibraryRecord> records;
  std::string data;
  std::vector<DiskEntry> disks{DiskEntry{}};
  std::string product = "Lumen Notes", version = "1.0";
  uint8_t diskCheck = 0;
  bool storeZeroDisks = false;
};

LibraryRecord Record(const std::string& name, uint32_t offset = 0, uint32_t size = 0, uint8_t disk = 1) {
  LibraryRecord r;
  r.name = name;
  r.dataOffset = offset;
  r.packedSize = size;
  r.unpackedSize = size;
  r.flags = kFlagStored;
  r.disk = disk;
  r.targetDirectory = int16_t(name.size());
  r.queueMark = kReplaceMark;
  return r;
}

class LibraryTest : public ScreenScriptTest {
 protected:
  void TearDown() override {
    ScreenScriptTest::TearDown();
    ::unsetenv("TARVENIX_DRIVES");
    dos::InitDrives("");
  }

  // Maps the drives and builds the drive table: A and B removable, C and
  // D fixed (both with cOptions). The program lies in the root of `from`.
  void MapDrives(const std::string& aOptions = "removable", const std::string& cOptions = "") {
    fs::create_directories(tmp / "d");
    fs::create_directories(tmp / "a");
    fs::create_directories(tmp / "b");
    fs::create_directories(tmp / "c");
    auto entry = [&](char letter, const std::string& options) {
      const std::string folder(1, char(letter - 'A' + 'a'));
      return std::string(1, letter) + "=" + (tmp / folder).string() + (options.empty() ? "" : "," + options) + ";";
    };
    drives = entry('A', aOptions) + entry('B', "removable") + entry('C', cOptions) + entry('D', cOptions);
    ::setenv("TARVENIX_DRIVES", drives.c_str(), 1);
    dos::InitDrives("");
    system::GatherMachineProfile(false);
  }

  // The state the run starts with: the program's place.
  void Program() {
    program::g_start.programPath = std::string(1, from) + ":\\INSTALL";
    program::g_start.programDirectory = std::string(1, from) + ":\\";
    program::g_start.installFromDrive = from;
  }
  void MoreSetUp() override {
    InstallTestMessages(LibraryTexts());
    system::GatherMachineProfile(false);
    Program();
  }

  // Everything a direct call needs: screen, boxes, messages, keys.
  void Prepare(const std::string& keys = "") {
    Take(keys);
    InstallTestMessages(LibraryTexts());
    ::setenv("TARVENIX_DELAY_SCALE", "0", 1);
    ::setenv("TARVENIX_DRIVES", drives.c_str(), 1);
    dos::InitDrives("");
    system::GatherMachineProfile(false);
    Program();
  }

  // Writes the library: PROD.001 into folder a (the map behind disk 1's
  // data), PROD.00m into `folders[m-1]`.
  void WriteLibrary(const LibraryLayout& layout, const std::vector<std::string>& folders = {"a", "a", "a"}) {
    LibraryMap map;
    map.records = layout.records;
    map.tail.product.name = layout.product;
    map.tail.product.version = layout.version;
    map.tail.product.diskCheck = layout.diskCheck;
    map.tail.product.defaultDirectory = "LUMEN";
    map.tail.directories = {"BIN"};
    map.tail.disks = layout.disks;
    std::vector<uint8_t> block = SerializeLibraryMap(map);
    if (layout.storeZeroDisks) block[MapRecordsEnd(layout.records.size()) + 263 + 107 + 2 + 88] = 0;
    for (size_t m = 0; m < layout.disks.size(); ++m) {
      const uint32_t from = layout.disks[m].start;
      const uint32_t to = m + 1 < layout.disks.size() ? layout.disks[m + 1].start : uint32_t(layout.data.size());
      std::string bytes = layout.data.substr(from, to - from);
      if (m == 0) {
        LibraryFileTail tail;
        tail.mapOffset = uint32_t(bytes.size());
        tail.mapTailOffset = tail.mapOffset + uint32_t(MapRecordsEnd(layout.records.size()));
        bytes.append(block.begin(), block.end());
        const auto t = SerializeLibraryFileTail(tail);
        bytes.append(t.begin(), t.end());
      }
      const std::string name = "PROD.00" + std::to_string(m + 1);
      WriteFile(tmp / folders[m] / name, bytes);
    }
  }

  static std::vector<LibraryRecord> Numbered(int n) {
    std::vector<LibraryRecord> records;
    for (int i = 0; i < n; ++i) records.push_back(Record("F" + std::to_string(i) + ".DAT"));
    return records;
  }

  // The key waits logged so far whose screen shows the text.
  int ScreensShowing(const std::string& text) const {
    int n = 0;
    for (const ScreenDump& d : Dumps()) {
      if (d.kind != "key") continue;
      std::string all;
      for (int r = 0; r < 25; ++r) all += DumpText(d, 0, r, 80) + "\n";
      if (all.find(text) != std::string::npos) ++n;
    }
    return n;
  }

  TempDir tmp;
  std::string drives;
  char from = 'A';
};

TEST_F(LibraryTest, MapOf200RecordsStaysInMemory) {
  MapDrives();
  LibraryLayout layout;
  layout.records = Numbered(200);
  WriteLibrary(layout);
  Prepare();
  ASSERT_TRUE(FindLibrary());
  EXPECT_EQ(g_library.path, "A:\\PROD.001");
  LoadLibraryMap();
  EXPECT_EQ(RecordCount(), 200u);
  EXPECT_FALSE(g_library.swapInUse);
  EXPECT_FALSE(fs::exists(tmp / "c" / "ISFYZQVO.TWJ"));
  EXPECT_EQ(RecordName(199), "F199.DAT");
  SetRecordByte(7, record_field::kQueuedState, 2);
  EXPECT_EQ(RecordByte(7, record_field::kQueuedState), 2);
  EXPECT_EQ(g_library.product.defaultDirectory, "LUMEN");
  EXPECT_EQ(g_library.directories, std::vector<std::string>{"BIN"});
  EXPECT_EQ(g_library.diskPartEnd, g_library.mapOffset);
}

TEST_F(LibraryTest, LargerMapPagesThroughTheSwapFileAndKeepsWrites) {
  MapDrives();
  LibraryLayout layout;
  layout.records = Numbered(401);
  WriteLibrary(layout);
  Prepare();
  LoadLibraryMap();
  ASSERT_TRUE(g_library.swapInUse);
  const fs::path swap = tmp / "c" / "ISFYZQVO.TWJ" / "SWAPFILE.HDR";
  ASSERT_TRUE(fs::exists(swap));
  EXPECT_EQ(fs::file_size(swap), 401u * 47u);
  EXPECT_EQ(RecordName(200), "F200.DAT");
  EXPECT_EQ(RecordName(400), "F400.DAT");
  EXPECT_EQ(SavedTargetDirectory(250), int16_t(std::string("F250.DAT").size()));

  // A write in one page survives the paging of two others.
  SetRecordByte(5, record_field::kQueuedState, 0x81);
  SetRecordWord(399, record_field::kTargetDirectory, 0x8003);
  EXPECT_EQ(RecordName(250), "F250.DAT");
  EXPECT_EQ(RecordByte(5, record_field::kQueuedState), 0x81);
  EXPECT_EQ(RecordWord(399, record_field::kTargetDirectory), 0x8003);
  EXPECT_EQ(ReadRecord(399).name, "F399.DAT");

  RemoveMapSwapFile();
  EXPECT_FALSE(fs::exists(tmp / "c" / "ISFYZQVO.TWJ"));
}

TEST_F(LibraryTest, LoadFailuresEndTheRun) {
  MapDrives("removable", "free=0");
  {
    LibraryLayout layout;   // no records
    WriteLibrary(layout);
    Prepare("x");
    EXPECT_EQ(ExitCodeOf([] { LoadLibraryMap(); }), 31);
    EXPECT_EQ(ShownError(), 49);
    ResetLibraryState();
  }
  {
    LibraryLayout layout;   // a swap file is needed, and no drive has room
    layout.records = Numbered(201);
    WriteLibrary(layout);
    Prepare("x");
    EXPECT_EQ(ExitCodeOf([] { LoadLibraryMap(); }), 31);
    EXPECT_EQ(ShownError(), 104);
    ResetLibraryState();
  }
  {
    // No library: message 187 with the path, and going on still ends the
    // run with the script's exit code.
    fs::remove(tmp / "a" / "PROD.001");
    Prepare("Y");
    program::g_start.scriptExitCode = 7;
    EXPECT_EQ(ExitCodeOf([] { LoadLibraryMap(); }), 7);
    EXPECT_EQ(ScreensShowing("A:\\*.001: No library for queued files."), 1);
  }
}

TEST_F(LibraryTest, StoredDiskCountZeroIsOneDisk) {
  MapDrives();
  LibraryLayout layout;
  layout.records = {Record("A.TXT")};
  layout.storeZeroDisks = true;
  WriteLibrary(layout);
  Prepare();
  LoadLibraryMap();
  EXPECT_EQ(g_library.disks.size(), 1u);
  EXPECT_TRUE(SelectDisk(1));
  EXPECT_FALSE(SelectDisk(2));
  EXPECT_FALSE(SelectDisk(0));
}

// Data of two files, the second crossing from disk 1 into disk 2.
LibraryLayout TwoDisks(uint8_t diskCheck = 0) {
  LibraryLayout layout;
  layout.data = std::string(100, 'a') + std::string(60, 'b');
  layout.records = {Record("A.TXT", 0, 100), Record("B.TXT", 100, 60)};
  layout.disks = {DiskEntry{"Program disk 1", "", 0, 0}, DiskEntry{"Program  disk 2", "", 130, 0}};
  layout.diskCheck = diskCheck;
  return layout;
}

std::string ReadRecordData(uint32_t record) {
  const LibraryRecord r = ReadRecord(record);
  if (!SelectDisk(r.disk) || !SeekToRecordData(r.dataOffset)) return "<no disk>";
  std::string out(r.packedSize, '\0');
  const int32_t got = LibraryRead(out.data(), r.packedSize);
  out.resize(got < 0 ? 0 : size_t(got));
  return out;
}

// The data of small files is read ahead in one piece, but never taken from
// a medium that was taken out: the read is then the disk change it is.
TEST_F(LibraryTest, DataReadAheadIsNotTakenFromAMediumTakenOut) {
  MapDrives();
  LibraryLayout layout;
  layout.data = std::string(100, 'a') + std::string(60, 'b');
  layout.records = {Record("A.TXT", 0, 100), Record("B.TXT", 100, 60)};
  WriteLibrary(layout);
  fs::create_directories(tmp / "a2");
  drives = "A=" + (tmp / "a").string() + "|" + (tmp / "a2").string() + ",removable;" +
           drives.substr(drives.find(";B=") + 1);
  Prepare();
  dos::SetCriticalErrorHandler(nullptr);   // answers Fail
  LoadLibraryMap();
  EXPECT_EQ(ReadRecordData(0), std::string(100, 'a'));
  ASSERT_TRUE(dos::InsertMedium('A', 2));
  EXPECT_EQ(ReadRecordData(1), "");
  ASSERT_TRUE(dos::InsertMedium('A', 1));
  EXPECT_EQ(ReadRecordData(1), std::string(60, 'b'));
  EXPECT_EQ(ReadRecordData(0), std::string(100, 'a'));
}

TEST_F(LibraryTest, DataCrossingIntoTheNextDiskOnAFixedDriveNeedsNoPrompt) {
  MapDrives();
  from = 'D';
  WriteLibrary(TwoDisks(), {"d", "d"});
  Prepare();
  LoadLibraryMap();
  EXPECT_EQ(ReadRecordData(0), std::string(100, 'a'));
  EXPECT_EQ(ReadRecordData(1), std::string(60, 'b'));
  EXPECT_EQ(g_library.currentDisk, 2);
  EXPECT_EQ(g_library.path, "D:\\PROD.002");
  EXPECT_EQ(g_library.diskPartEnd, kUnlimitedPart);
  EXPECT_TRUE(Dumps().empty());
}

TEST_F(LibraryTest, RecognitionByLibraryFileAsksTwiceBeforeTheFirstSearch) {
  MapDrives();
  WriteLibrary(TwoDisks());
  Prepare("x x");
  LoadLibraryMap();
  EXPECT_EQ(ReadRecordData(1), std::string(60, 'b'));
  EXPECT_EQ(ScreensShowing("Please insert the Program disk 2"), 2);

  // Without the file every failed search asks once more.
  ResetLibraryState();
  fs::remove(tmp / "a" / "PROD.002");
  Prepare("x x x x");
  LoadLibraryMap();
  EXPECT_EQ(ExitCodeOf([] { ReadRecordData(1); }), 124);
  EXPECT_EQ(ScreensShowing("Please insert the Program disk 2"), 5);   // 4 answered, the 5th out of keys
}

TEST_F(LibraryTest, RecognitionByDiskIdFile) {
  LibraryLayout layout = TwoDisks(1);
  layout.disks[1].volumeLabel = "LUMENDISK02";
  // Extra blanks and lower case still match; the 11-character label is
  // compared with the drive's whole label.
  MapDrives("removable,label=lumendisk02");
  WriteLibrary(layout);
  WriteFile(tmp / "a" / "DISK.ID", "  lumen   notes \r\n1.0\r\nprogram disk 2\r\n");
  Prepare("x");
  LoadLibraryMap();
  EXPECT_EQ(ReadRecordData(1), std::string(60, 'b'));
  EXPECT_EQ(ScreensShowing("Please insert the Program disk 2"), 1);
  ResetLibraryState();

  // Another disk's DISK.ID, or another label, is refused and asked again.
  for (const auto& [label, third] : {std::pair{"LUMENDISK02", "Program disk 1"}, {"LUMENDISK01", "Program disk 2"}}) {
    MapDrives(std::string("removable,label=") + label);
    WriteFile(tmp / "a" / "DISK.ID", std::string("Lumen Notes\r\n1.0\r\n") + third + "\r\n");
    Prepare("x x");
    LoadLibraryMap();
    EXPECT_EQ(ExitCodeOf([] { ReadRecordData(1); }), 124) << label << third;
    EXPECT_EQ(ScreensShowing("Please insert the Program disk 2"), 3) << label << third;
    ResetLibraryState();
  }
}

TEST_F(LibraryTest, ProgramFileLibraryReadsBehindItsTagAndNeverPrompts) {
  MapDrives();
  // Program image, "[PVL]" and the data, the map block.
  std::string file = "MZ-program-image";
  const uint32_t libraryOffset = uint32_t(file.size());
  file += "\x05[PVL]";
  file += "hello, world";
  LibraryMap map;
  LibraryRecord r = Record("HELLO.TXT", 7, 5);
  map.records = {r};
  const uint32_t mapOffset = uint32_t(file.size());
  const std::vector<uint8_t> block = SerializeLibraryMap(map);
  file.append(block.begin(), block.end());
  WriteFile(tmp / "a" / "INSTALL", file);
  WriteLibrary(TwoDisks());   // a separate library beside it is not used
  Prepare();
  program::g_start.fileLibraryInProgram = true;
  program::g_start.libraryOffset = libraryOffset;
  program::g_start.mapOffset = mapOffset;
  program::g_start.mapTailOffset = mapOffset + uint32_t(MapRecordsEnd(1));
  LoadLibraryMap();
  EXPECT_TRUE(g_library.inProgram);
  EXPECT_EQ(ReadRecordData(0), "world");
  EXPECT_FALSE(FileIsInLibrary("HELLO.TXT"));
  EXPECT_TRUE(Dumps().empty());
}

TEST_F(LibraryTest, FileIsInLibraryAsTheConditionSeesIt) {
  MapDrives();
  LibraryLayout layout;
  layout.records = {Record("SETUP.EXE"), Record("README")};
  WriteLibrary(layout);
  EXPECT_EQ(RunScript({"If FILEISINLIBRARY setup.exe", "[TARVENIXExitCode] := 3", "EndIf",
                       "If FILEISINLIBRARY *.TXT", "[TARVENIXExitCode] := 9", "EndIf", "EndScript Quietly"}),
            3);
  EXPECT_TRUE(g_library.loaded);
}

TEST_F(LibraryTest, SetCurrentMediaTo) {
  MapDrives();
  struct Case {
    const char* argument;
    int error;   // 0: CurrentDisk set
  };
  for (const Case c : {Case{"3", 0}, Case{"0", 11}, Case{"x2", 11}, Case{"2x", 11}, Case{"", 11}, Case{"70000", 11}}) {
    const int code = RunScript({std::string("SetCurrentMediaTo ") + c.argument, "EndScript Quietly"}, "x");
    EXPECT_EQ(ShownError(), c.error) << c.argument;
    if (!c.error) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(g_library.currentDisk, 3);
    }
    ResetLibraryState();
  }
}

TEST_F(LibraryTest, VerifyCorrectMediaWaitsForTheMarks) {
  MapDrives("removable,label=LUMEN1");
  WriteFile(tmp / "a" / "DISK.ID", "Lumen Notes\r\n1.0\r\nProgram Disk 1\r\n");
  WriteFile(tmp / "b" / "SETUP.EXE", "x");
  // Drive A holds everything asked for: no question.
  EXPECT_EQ(RunScript({"VerifyCorrectMedia A VolumeLabel = lum FileName=DISK.ID program disk", "EndScript Quietly"}), 0);
  EXPECT_EQ(ShownError(), 0);
  // A lacks the file; B, typed into the entry, has it.
  EXPECT_EQ(RunScript({"VerifyCorrectMedia A FILENAME = SETUP.EXE", "EndScript Quietly"}, "b Enter"), 0);
  EXPECT_EQ(ScreensShowing("With file: SETUP.EXE"), 2);   // a key wait for "b", one for Enter
  EXPECT_EQ(ScreensShowing("Please insert the following disk"), 2);
  // A fixed drive never passes until a removable one is named.
  EXPECT_EQ(RunScript({"VerifyCorrectMedia C", "EndScript Quietly"}, "Enter Enter a Enter"), 0);
  EXPECT_EQ(ScreensShowing("into drive C."), 4);
  // A third line that names another disk is refused.
  EXPECT_EQ(RunScript({"VerifyCorrectMedia A Setup Disk", "EndScript Quietly"}, "Enter"), 124);
  EXPECT_EQ(ScreensShowing("Disk name: SETUP DISK"), 2);
  // The keywords need their "=".
  EXPECT_EQ(RunScript({"VerifyCorrectMedia A VOLUMELABEL LUMEN", "EndScript Quietly"}, "x"), 31);
  EXPECT_EQ(ShownError(), 116);
  EXPECT_EQ(RunScript({"VerifyCorrectMedia A FileName", "EndScript Quietly"}, "x"), 31);
  EXPECT_EQ(ShownError(), 116);
}

}  // namespace
}  // namespace tvx::test
