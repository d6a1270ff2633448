// The demonstration product end to end, as scripts/demo packs and runs it
// headless: the set of two disks, the files installed with their dates, the
// system files changed byte for byte with their backups, the program run at
// the end, the screens a user sees, and the exit status of a finished and of
// a cancelled installation.
#include <gtest/gtest.h>

#include <ctime>

#include "support/harness.h"

using namespace tvx::test;

namespace {

const fs::path kSource = fs::path(TARVENIX_README).parent_path();

class DemoE2E : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path demo = dir / "build/demo";
  fs::path c = demo / "c";

  // scripts/demo with the programs under test and the key script `keys`.
  RunResult RunDemo(const std::string& keys) {
    fs::create_directories(dir / "build/bin");
    for (const std::string& program : {RuntimeBinary(), PackBinary()})
      fs::create_symlink(program, dir / "build/bin" / fs::path(program).filename());
    return RunProcess({"/bin/bash", (kSource / "scripts/demo").string()},
                      {{"TARVENIX_BUILD_DIR", (dir / "build").string()},
                       {"TARVENIX_KEYS_FILE", (kSource / "demo" / keys).string()}},
                      "", "", 300);
  }

  std::vector<ScreenDump> Screens() const { return ReadDumps(demo / "screens.log"); }

  static std::string Text(const ScreenDump& d) {
    std::string all;
    for (const std::string& row : d.rows) all += row + "\n";
    return all;
  }

  // The screens that show `text`.
  static std::vector<const ScreenDump*> Showing(const std::vector<ScreenDump>& screens, const std::string& text) {
    std::vector<const ScreenDump*> out;
    for (const ScreenDump& d : screens)
      if (Text(d).find(text) != std::string::npos) out.push_back(&d);
    return out;
  }
};

// The local date and time of a file's modification time, "1994-05-01 12:00:00".
std::string Stamp(const fs::path& p) {
  const auto when = std::chrono::file_clock::to_sys(fs::last_write_time(p));
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(when));
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string DosLines(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return out;
}

TEST_F(DemoE2E, AFinishedInstallation) {
  const RunResult r = RunDemo("keys.txt");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("The installation ended with exit status 0 (finished)."), std::string::npos) << r.out;
  // The program the product installs ran at the end, in the installation directory.
  EXPECT_NE(r.out.find("Lumen Notes 2.0 is installed. Start it with LUMEN.\n"), std::string::npos) << r.out;

  // A set of two disks, each with its identification and volume label.
  for (const char* f : {"DISK1/INSTALL", "DISK1/LUMEN.001", "DISK2/LUMEN.002"})
    EXPECT_TRUE(fs::exists(demo / "disks" / f)) << f;
  EXPECT_FALSE(fs::exists(demo / "disks/DISK3"));
  EXPECT_EQ(ReadFile(demo / "disks/DISK1/DISK.ID"), "Lumen Notes\r\n2.0\r\nLumen Notes 1\r\n");
  EXPECT_EQ(ReadFile(demo / "disks/DISK2/DISK.ID"), "Lumen Notes\r\n2.0\r\nLumen Notes 2\r\n");
  EXPECT_EQ(ReadFile(demo / "disks/DISK1/VOLUME.LBL"), "LUMEN1\n");
  EXPECT_EQ(ReadFile(demo / "disks/DISK2/VOLUME.LBL"), "LUMEN2\n");
  EXPECT_EQ(ReadFile(demo / "disks/DISK1/README.TXT"), DosLines(ReadFile(kSource / "demo/README.TXT")));

  // The ticked parts, with the dates the manifest gives the program files;
  // the fonts were not ticked.
  const fs::path lumen = c / "LUMEN";
  EXPECT_EQ(ReadFile(lumen / "LUMEN.INI"), ReadFile(kSource / "demo/files/lumen.ini"));
  EXPECT_EQ(ReadFile(lumen / "WELCOME.BAT"), ReadFile(kSource / "demo/files/welcome.bat"));
  EXPECT_EQ(ReadFile(lumen / "DICT/LUMEN.AFF"), ReadFile(kSource / "demo/files/dict/lumen.aff"));
  const std::string dictionary = ReadFile(lumen / "DICT/LUMEN.DIC");
  EXPECT_EQ(dictionary, ReadFile(demo / "product/files/dict/lumen.dic"));
  EXPECT_GT(dictionary.size(), fs::file_size(demo / "disks/DISK1/LUMEN.001"));  // it runs on into disk 2
  for (const char* f : {"LUMEN.INI", "WELCOME.BAT", "DICT/LUMEN.AFF", "DICT/LUMEN.DIC"})
    EXPECT_EQ(Stamp(lumen / f), "1994-05-01 12:00:00") << f;
  EXPECT_EQ(ReadFile(lumen / "SAMPLES/TOUR.NTE"), ReadFile(kSource / "demo/files/samples/tour.nte"));
  EXPECT_EQ(ReadFile(lumen / "SAMPLES/WELCOME.NTE"), ReadFile(kSource / "demo/files/samples/welcome.nte"));
  EXPECT_FALSE(fs::exists(lumen / "FONTS"));

  // The system files, changed in place with DOS line ends; the old ones kept.
  EXPECT_EQ(ReadFile(c / "CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES= 30\r\nBUFFERS= 20\r\n");
  EXPECT_EQ(ReadFile(c / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\LUMEN\r\nSET LUMEN=C:\\LUMEN\r\n");
  EXPECT_EQ(ReadFile(c / "CONFIG.01"), DosLines(ReadFile(kSource / "demo/c/CONFIG.SYS")));
  EXPECT_EQ(ReadFile(c / "AUTOEXEC.01"), DosLines(ReadFile(kSource / "demo/c/AUTOEXEC.BAT")));

  const std::vector<ScreenDump> screens = Screens();
  ASSERT_FALSE(screens.empty());
  // The parts menu and its description box leave the step's heading alone.
  const auto menus = Showing(screens, "Parts to install");
  ASSERT_FALSE(menus.empty());
  for (const ScreenDump* d : menus) EXPECT_EQ(LastScreenRow({*d}, 2), std::string(29, ' ') + "Step 1 of 4: the parts");
  // The help tells what the keys do in a field: no "type over" claim.
  ASSERT_FALSE(Showing(screens, " Help ").empty());
  EXPECT_EQ(Text(*Showing(screens, " Help ").front()).find("type over"), std::string::npos);
  // The drive list offers the fixed drive C only, with its room; the
  // directory dialog proposes the product's directory there.
  const auto drives = Showing(screens, "SELECT A DRIVE FOR INSTALLATION");
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_NE(Text(*drives[0]).find("C:  a local fixed drive"), std::string::npos);
  EXPECT_EQ(Text(*drives[0]).find("A:  "), std::string::npos);
  EXPECT_FALSE(Showing(screens, "[C:\\LUMEN ").empty());
  // The prompt for the second disk stands over the copy's windows, with the
  // dictionary's bar and the queue's bar part of the way.
  const auto prompt = Showing(screens, "Please insert the Lumen Notes 2");
  ASSERT_EQ(prompt.size(), 1u);
  const std::u32string fileBar = prompt[0]->Row(19), queueBar = prompt[0]->Row(20);
  const auto cells = [](const std::u32string& row) { return std::count(row.begin(), row.end(), U'\u2584'); };
  EXPECT_GT(cells(fileBar), 10);
  EXPECT_LT(cells(fileBar), 60);
  EXPECT_GT(cells(queueBar), 0);
  EXPECT_LT(cells(queueBar), 60);
  EXPECT_NE(Text(*prompt[0]).find("PROGRESS INDICATOR"), std::string::npos);
  // Both backups were named to the user.
  EXPECT_EQ(Showing(screens, "C:\\CONFIG.01.").size(), 1u);
  EXPECT_EQ(Showing(screens, "C:\\AUTOEXEC.01.").size(), 1u);
  // The closing notice leaves the summary readable.
  const auto notice = Showing(screens, "Please remember to reboot your computer.");
  ASSERT_EQ(notice.size(), 1u);
  for (const char* line : {"Installation for:  Ada Lovelace", "Directory:         C:\\LUMEN",
                           "Program files:     installed", "Sample notebooks:  installed",
                           "Screen fonts:      not installed"})
    EXPECT_NE(Text(*notice[0]).find(line), std::string::npos) << line << "\n" << Text(*notice[0]);
  EXPECT_EQ(screens.back().kind, "exit");
}

TEST_F(DemoE2E, ACancelledInstallation) {
  const RunResult r = RunDemo("keys-cancel.txt");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("The installation ended with exit status 3 (not finished)."), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(c / "LUMEN"));
  EXPECT_EQ(ReadFile(c / "CONFIG.SYS"), DosLines(ReadFile(kSource / "demo/c/CONFIG.SYS")));
  EXPECT_EQ(ReadFile(c / "AUTOEXEC.BAT"), DosLines(ReadFile(kSource / "demo/c/AUTOEXEC.BAT")));
  EXPECT_FALSE(fs::exists(c / "CONFIG.01"));
  EXPECT_FALSE(fs::exists(c / "AUTOEXEC.01"));
  const std::vector<ScreenDump> screens = Screens();
  EXPECT_EQ(Showing(screens, "Please confirm that you wish to quit installing.").size(), 1u);
  EXPECT_EQ(Showing(screens, "The installation process is not complete.").size(), 1u);
}

}  // namespace
