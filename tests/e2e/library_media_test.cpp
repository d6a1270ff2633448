// The library and the media commands on the real binaries: the map of a
// separate library loaded when the run starts, FILEISINLIBRARY, the map swap
// file of a large map and its removal at exit, an empty map, and
// VerifyCorrectMedia on mapped drives.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

namespace {

class LibraryE2E : public ::testing::Test {
 protected:
  TempDir dir;

  // Packs the script with `files` small files into a separate library over
  // disk folders below out/.
  void BuildSeparate(const std::vector<std::string>& script, int files) {
    std::string manifest = ScriptManifest(
        "Lumen Notes", "version = \"1.0\"\n",
        "[library]\nplacement = \"separate\"\nname = \"LUMEN\"\ncapacity = 100000000\nprogram = \"INSTALL\"\n");
    for (int i = 0; i < files; ++i) {
      const std::string name = "F" + std::to_string(i) + ".TXT";
      WriteFile(dir / "src/files" / name, "file " + std::to_string(i) + "\n");
      manifest += "[[file]]\nsource = \"files/" + name + "\"\n";
    }
    const RunResult b = BuildProduct(dir / "src", script, manifest, dir / "out", "\n");
    ASSERT_EQ(b.status, 0) << b.err;
  }

  RunResult Run(const fs::path& program, const std::string& drives, const std::string& keys = "") {
    fs::create_directories(dir / "c");
    fs::remove(dir / "screen.dump");
    return RunProcess({program.string()}, {{"TARVENIX_DRIVES", drives},
                                           {"TARVENIX_KEYS", keys},
                                           {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()},
                                           {"TARVENIX_SCREEN_DUMP", (dir / "screen.dump").string()}});
  }

  std::string Drives() const { return "A=" + (dir / "out/DISK1").string() + ",removable;C=" + (dir / "c").string(); }

  std::string LastScreen() {
    std::string all;
    for (const ScreenDump& d : ParseDumps(ReadFile(dir / "screen.dump")))
      for (const std::string& row : d.rows) all += row + "\n";
    return all;
  }
};

TEST_F(LibraryE2E, SeparateLibraryAnswersFileIsInLibrary) {
  BuildSeparate({"If FILEISINLIBRARY f1.txt", "[TARVENIXExitCode] := 5", "EndIf", "If FILEISINLIBRARY *.EXE",
                 "[TARVENIXExitCode] := 9", "EndIf", "EndScript Quietly"},
                3);
  const RunResult r = Run(dir / "out/DISK1/INSTALL", Drives());
  EXPECT_EQ(r.status, 5) << r.err << LastScreen();
}

TEST_F(LibraryE2E, LargeMapSwapsToTheHardDiskUntilTheProgramEnds) {
  BuildSeparate({"If FILEEXISTS C:\\ISFYZQVO.TWJ\\SWAPFILE.HDR", "If FILEISINLIBRARY F200.TXT",
                 "[TARVENIXExitCode] := 8", "EndIf", "EndIf", "EndScript Quietly"},
                201);
  const RunResult r = Run(dir / "out/DISK1/INSTALL", Drives());
  EXPECT_EQ(r.status, 8) << r.err << LastScreen();
  EXPECT_FALSE(fs::exists(dir / "c/ISFYZQVO.TWJ"));

  // A map of 200 records needs no swap file.
  BuildSeparate({"If FILEEXISTS C:\\ISFYZQVO.TWJ", "[TARVENIXExitCode] := 7", "EndIf", "EndScript Quietly"}, 200);
  EXPECT_EQ(Run(dir / "out/DISK1/INSTALL", Drives()).status, 0);
}

TEST_F(LibraryE2E, EmptyMapStopsTheRunAtItsStart) {
  // A program file without library finds LUMEN.001 beside it.
  ASSERT_EQ(BuildProduct(dir / "src", {"EndScript Quietly"}, ScriptManifest("Lumen Notes"), dir / "disk/INSTALL", "\n")
                .status,
            0);
  // The map tag alone: the map tail at 6 and the map at 0 in the file's tail.
  std::string library = "\x05[PVM]";
  library += std::string("\x06\0\0\0", 4) + std::string(4, '\0') + std::string(4, '\0');
  WriteFile(dir / "disk/LUMEN.001", library);
  const RunResult r = Run(dir / "disk/INSTALL", "A=" + (dir / "disk").string() + ";C=" + (dir / "c").string(), "x");
  EXPECT_EQ(r.status, 31);
  EXPECT_NE(LastScreen().find("Error Code 2049"), std::string::npos) << LastScreen();
}

TEST_F(LibraryE2E, ProgramFileLibraryOnADisketteNeverAsksForADisk) {
  // One tree-packed file at data offset 0, its flags carrying a bit of no
  // meaning besides tree and CRC (0xD0). The script claims disk 2 is in the
  // drive: the program file is the only disk all the same.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " of the text.\r\n";
  WriteFile(dir / "src/files/TEXT.TXT", text);
  WriteFile(dir / "src/install.inf",
            "[InstallationDirectory] := C:\\APP\r\nSetCurrentMediaTo 2\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong\r\n");
  WriteFile(dir / "src/product.toml",
            "[product]\nname = \"Lumen Notes\"\n[script]\nfile = \"install.inf\"\n[library]\n"
            "[[file]]\nsource = \"files/TEXT.TXT\"\nmethod = \"tree\"\ncrc = true\n");
  const fs::path program = dir / "a/INSTALL";
  fs::create_directories(program.parent_path());
  ASSERT_EQ(RunProcess({PackBinary(), "build", (dir / "src/product.toml").string(), "-o", program.string()}).status, 0);
  std::string image = ReadFile(program);
  const size_t record = image.rfind("\x05[PVM]") + 6;
  ASSERT_EQ(image.substr(record + 1, 4), std::string(4, '\0'));   // data offset 0
  image[record + 5] = char(0xD0);
  WriteFile(program, image);
  const std::string drives = "A=" + (dir / "a").string() + ",removable;C=" + (dir / "c").string();

  RunResult r = Run(program, drives);
  EXPECT_EQ(r.status, 0) << r.err << LastScreen();
  EXPECT_TRUE(ReadFile(dir / "c/APP/TEXT.TXT") == text);
  EXPECT_EQ(ReadFile(dir / "screens.log").find("Please insert"), std::string::npos);

  // The expanded data is checked against the record's CRC.
  image[record + 28] ^= 1;
  WriteFile(program, image);
  fs::remove(dir / "screens.log");
  r = Run(program, drives, "Y");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(dir / "screens.log").find("Crc error in extraction of C:\\APP\\TEXT.TXT."), std::string::npos);
}

TEST_F(LibraryE2E, DisketteRecognisedByDiskIdAndVolumeLabel) {
  // Two disks recognised by DISK.ID and an eleven-character volume label;
  // the second file's data runs on from disk 1 into disk 2.
  std::string one(200000, '\0'), two(200000, '\0');
  for (size_t i = 0; i < one.size(); ++i) one[i] = char(i * 7 + i / 251), two[i] = char(i * 13 + i / 241);
  WriteFile(dir / "src/files/ONE.BIN", one);
  WriteFile(dir / "src/files/TWO.BIN", two);
  WriteFile(dir / "src/install.inf", "[InstallationDirectory] := C:\\APP\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong\r\n");
  WriteFile(dir / "src/product.toml",
            "[product]\nname = \"Lumen  Notes\"\nversion = \"1.0\"\nrecognition = \"diskid\"\n[script]\nfile = \"install.inf\"\n"
            "[library]\nplacement = \"separate\"\nname = \"LUMEN\"\ncapacity = 250000\nprogram = \"INSTALL\"\n"
            "[[disk]]\nlabel = \"Program disk 1\"\nvolume = \"LUMENDISK01\"\n"
            "[[disk]]\nlabel = \"Program disk 2\"\nvolume = \"LUMENDISK02\"\n"
            "[[file]]\nsource = \"files/ONE.BIN\"\nmethod = \"stored\"\ncrc = true\n"
            "[[file]]\nsource = \"files/TWO.BIN\"\nmethod = \"stored\"\ncrc = true\n");
  // The disks carry a small stand-in for the installer, so that disk 1 has
  // room; the installer itself comes without a library and finds LUMEN.001.
  WriteFile(dir / "stand-in", "x");
  ASSERT_EQ(RunProcess({PackBinary(), "build", (dir / "src/product.toml").string(), "-o", (dir / "disks").string(),
                        "--runtime", (dir / "stand-in").string()})
                .status,
            0);
  WriteFile(dir / "src/bare.toml", "[product]\nname = \"Lumen Notes\"\n[script]\nfile = \"install.inf\"\n");
  fs::create_directories(dir / "a");
  ASSERT_EQ(RunProcess({PackBinary(), "build", (dir / "src/bare.toml").string(), "-o", (dir / "a/INSTALL").string()}).status, 0);
  for (const char* f : {"DISK1/LUMEN.001", "DISK2/LUMEN.002", "DISK2/DISK.ID"})
    fs::copy_file(dir / "disks" / f, dir / "a" / fs::path(f).filename(), fs::copy_options::overwrite_existing);
  auto asked = [&] {
    int n = 0;
    for (const ScreenDump& d : ParseDumps(ReadFile(dir / "screens.log")))
      for (const std::string& row : d.rows)
        n += d.kind == "key" && row.find("Please insert the Program disk 2") != std::string::npos;
    return n;
  };

  // The drive holds disk 2: asked once, then recognised.
  RunResult r = Run(dir / "a/INSTALL", "A=" + (dir / "a").string() + ",removable,label=lumendisk02;C=" + (dir / "c").string(), "x");
  EXPECT_EQ(r.status, 0) << r.err << LastScreen();
  EXPECT_TRUE(ReadFile(dir / "c/APP/ONE.BIN") == one);
  EXPECT_TRUE(ReadFile(dir / "c/APP/TWO.BIN") == two);
  EXPECT_EQ(asked(), 1);

  // Disk 1's volume label on the drive: the disk is refused and asked for again.
  fs::remove(dir / "screens.log");
  r = Run(dir / "a/INSTALL", "A=" + (dir / "a").string() + ",removable,label=LUMENDISK01;C=" + (dir / "c").string(), "x x");
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(asked(), 3);
}

TEST_F(LibraryE2E, VerifyCorrectMediaAsksUntilADriveHasTheDisk) {
  BuildSeparate({"VerifyCorrectMedia A VOLUMELABEL = LUMEN FileName = SETUP.EXE", "EndScript Quietly"}, 1);
  WriteFile(dir / "b/SETUP.EXE", "x");
  const std::string drives = Drives() + ";B=" + (dir / "b").string() + ",removable,label=lumen2";
  // A lacks the file: the question names drive A; B is typed and passes.
  RunResult r = Run(dir / "out/DISK1/INSTALL", drives, "B Enter");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = ReadFile(dir / "screens.log");
  EXPECT_NE(log.find("into drive A."), std::string::npos);
  EXPECT_NE(log.find("Volume Label: LUMEN"), std::string::npos);
  EXPECT_NE(log.find("With file: SETUP.EXE"), std::string::npos);
}

}  // namespace
