// The critical-error handler on a removable drive without disk: the silent
// retries, the box and its shadow, the answers, the prompt switch, the
// beta-test line, and the screen put back cell for cell.
#include "script/script_state.h"
#include "ui_entry_fixture.h"

namespace tvx::test {
namespace {

int g_calls = 0;
fs::path g_diskDir;   // made to exist at the 15th call: the disk goes in

dos::CriticalAnswer CountingHandler(const dos::CriticalError& e) {
  ++g_calls;
  return ui::CriticalErrorHandler(e);
}

dos::CriticalAnswer InsertingHandler(const dos::CriticalError& e) {
  const dos::CriticalAnswer a = CountingHandler(e);
  if (g_calls == 15) fs::create_directories(g_diskDir);
  return a;
}

class CriticalErrorTest : public EntryScriptTest {
 protected:
  // The screen taken with the keys, filled with a pattern, the handler in.
  void Prepare(const std::string& keys, const std::string& machineFacts = "") {
    Take(keys, machineFacts);
    InstallTestMessages(EntryTexts());
    ui::PrepareCriticalErrorBox();
    dos::SetCriticalErrorHandler(&CountingHandler);
    g_calls = 0;
    MapDrives("C=" + HostC("").string() + ";A=" + DriveRoot("floppy").string() + ",removable");
    display::Cell* cells = display::Cells();
    for (int i = 0; i < 2000; ++i) cells[i] = {uint8_t('a' + i % 26), uint8_t(i * 7 % 256)};
    pattern_.assign(cells, cells + 2000);
  }
  dos::Error OpenOnA() {
    int handle = -1;
    return dos::Open("A:\\SETUP.INF", dos::Access::Read, handle);
  }
  bool ScreenAsBefore() const {
    const display::Cell* cells = display::Cells();
    for (int i = 0; i < 2000; ++i)
      if (cells[i].ch != pattern_[size_t(i)].ch || cells[i].attr != pattern_[size_t(i)].attr) return false;
    return true;
  }
  int PatternAttr(int column, int row) const { return pattern_[size_t(row * 80 + column)].attr; }

  std::vector<display::Cell> pattern_;
};

TEST_F(CriticalErrorTest, FourteenSilentRetriesThenTheBox) {
  Prepare("x Esc");
  EXPECT_EQ(OpenOnA(), dos::kNotReady);
  // Another key retried: fourteen more silent calls, then the box again.
  EXPECT_EQ(g_calls, 30);
  EXPECT_TRUE(ui::g_criticalError.seen);   // Escape leaves it set
  EXPECT_TRUE(ScreenAsBefore());

  const std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 2u);
  // Message 41 is 46 long: the box is 48 wide at column 16, rows 10 … 13.
  EXPECT_EQ(DumpText(d[0], 16, 10, 48), "\xDA" + std::string(46, '\xC4') + "\xBF");
  EXPECT_EQ(DumpText(d[0], 16, 11, 48), "\xB3Please close drive A's door or check the disk.\xB3");
  EXPECT_EQ(DumpText(d[0], 16, 12, 48), "\xB3         To quit trying, press <Esc>.         \xB3");
  EXPECT_EQ(DumpText(d[0], 16, 13, 48), "\xC0" + std::string(46, '\xC4') + "\xD9");
  EXPECT_EQ(d[0].Attr(16, 10), 0x4F);
  EXPECT_EQ(d[0].Attr(40, 12), 0x4F);
  // The shadow: attributes only, right of the box and under it.
  for (int r = 11; r <= 13; ++r) {
    EXPECT_EQ(d[0].Attr(64, r), 0x07);
    EXPECT_EQ(DumpText(d[0], 64, r, 1), std::string(1, char('a' + (r * 80 + 64) % 26)));
  }
  for (int c = 17; c <= 64; ++c) EXPECT_EQ(d[0].Attr(c, 14), 0x07);
  EXPECT_EQ(d[0].Attr(16, 14), PatternAttr(16, 14));
  EXPECT_EQ(d[0].Attr(64, 10), PatternAttr(64, 10));
  EXPECT_EQ(d[0].Attr(65, 11), PatternAttr(65, 11));
}

TEST_F(CriticalErrorTest, AnotherKeyRetriesAndClearsTheFlag) {
  Prepare("Enter");
  // The retry after the box meets a disk: the operation then succeeds.
  g_diskDir = DriveRoot("floppy");
  dos::SetCriticalErrorHandler(&InsertingHandler);
  WriteFile(DriveRoot("floppy") / "SETUP.INF", "x");
  fs::remove_all(DriveRoot("floppy"));
  int handle = -1;
  EXPECT_EQ(dos::Open("A:\\SETUP.INF", dos::Access::Read, handle), dos::kFileNotFound);
  EXPECT_EQ(g_calls, 15);
  EXPECT_FALSE(ui::g_criticalError.seen);
  EXPECT_EQ(Dumps().size(), 1u);
  EXPECT_TRUE(ScreenAsBefore());
  // The counter is not reset by success: the next error is retried 14 times.
  EXPECT_EQ(ui::g_criticalError.silentRetries, 0);
}

TEST_F(CriticalErrorTest, PromptOffAnswersFailSilently) {
  Prepare("");
  ui::SetCriticalErrorPrompt(false);
  EXPECT_EQ(OpenOnA(), dos::kNotReady);
  EXPECT_EQ(g_calls, 15);
  EXPECT_TRUE(ui::g_criticalError.seen);
  EXPECT_TRUE(Dumps().empty());
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(CriticalErrorTest, DoubleFrameWithoutShadow) {
  Prepare("Esc");
  ui::g_settings.popupBorder = ui::kBorderDouble;
  ui::g_settings.shadows = false;
  ui::g_settings.attentionAttr = 0x1E00;
  EXPECT_EQ(OpenOnA(), dos::kNotReady);
  const ScreenDump d = Dumps()[0];
  EXPECT_EQ(DumpText(d, 16, 10, 2), "\xC9\xCD");
  EXPECT_EQ(DumpText(d, 63, 13, 1), "\xBC");
  EXPECT_EQ(d.Attr(17, 11), 0x1E);
  EXPECT_EQ(d.Attr(64, 11), PatternAttr(64, 11));
  EXPECT_EQ(d.Attr(30, 14), PatternAttr(30, 14));
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(CriticalErrorTest, BetaTestLineFirst) {
  Prepare("x Esc");
  script::g_script.betaTestMode = true;
  EXPECT_EQ(OpenOnA(), dos::kNotReady);
  script::g_script.betaTestMode = false;
  const std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 2u);
  // Not ready: code 0x15, media class 0x0B, retry after intervention, block device.
  EXPECT_EQ(DumpText(d[0], 17, 11, 58), "     Code: 15h   Class: 0Bh  Action: 07h  Locus: 02h      ");
  EXPECT_EQ(DumpText(d[0], 17, 12, 58), "     Diagnostic for beta testers only, Press any key      ");
  // Then the usual texts, with the cells past the box put back.
  EXPECT_EQ(DumpText(d[1], 17, 11, 46), "Please close drive A's door or check the disk.");
  std::string under;
  for (int c = 65; c < 75; ++c) under.push_back(char('a' + (11 * 80 + c) % 26));
  EXPECT_EQ(DumpText(d[1], 65, 11, 10), under);
  EXPECT_EQ(d[1].Attr(64, 11), 0x07);
  EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(CriticalErrorTest, ExtendedErrorMapping) {
  struct Case {
    dos::Error error;
    ui::ExtendedError expected;
  };
  for (const Case& c : {Case{dos::kNotReady, {0x15, 0x0B, 0x07, 0x02}}, Case{dos::kWriteProtected, {0x13, 0x0B, 0x07, 0x02}},
                        Case{dos::kReadFault, {0x1E, 0x05, 0x04, 0x02}}, Case{dos::kWriteFault, {0x1D, 0x05, 0x04, 0x02}},
                        Case{dos::kGeneralFailure, {0x1F, 0x0D, 0x04, 0x02}}}) {
    const ui::ExtendedError x = ui::ExtendedErrorOf({'A', false, false, c.error});
    EXPECT_EQ(x.code, c.expected.code);
    EXPECT_EQ(x.errorClass, c.expected.errorClass);
    EXPECT_EQ(x.action, c.expected.action);
    EXPECT_EQ(x.locus, c.expected.locus);
  }
}

TEST_F(CriticalErrorTest, NotADiskErrorAndOldDos) {
  Prepare("Esc");
  ui::g_criticalError.silentRetries = 14;
  EXPECT_EQ(ui::CriticalErrorHandler({'A', true, false, dos::kGeneralFailure}), dos::CriticalAnswer::Fail);
  EXPECT_EQ(DumpText(Dumps()[0], 17, 11, 58), "             A DOS critical error has occured             ");
  EXPECT_TRUE(ScreenAsBefore());

  // Under DOS 3.0 there is no fail: Escape aborts the program.
  Prepare("Esc", "dos=3.0");
  EXPECT_EQ(ExitCodeOf([&] { OpenOnA(); }), 255);
}

TEST_F(CriticalErrorTest, ScriptReadingAFileOnTheEmptyDrive) {
  MapDrives("C=" + HostC("").string() + ";A=" + DriveRoot("floppy").string() + ",removable");
  ASSERT_EQ(RunScript({".L before", "BrowseFile A:\\README.TXT", ".L went on", "EndScript"}, "Esc Y"), 0);
  const std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(DumpText(d[0], 17, 11, 46), "Please close drive A's door or check the disk.");
  EXPECT_TRUE(Shows(d[1], "reading a file A:\\README.TXT"));
  EXPECT_FALSE(Shows(d[1], "close drive"));   // the box is gone
  EXPECT_EQ(Text(0, 0, 8), "went on ");
}

}  // namespace
}  // namespace tvx::test
