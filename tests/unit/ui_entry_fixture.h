// Scripts of menus, dialogs, scrolling views and traces run in memory on
// the headless display, with the texts those boxes show, a drive C mapped
// to a temporary directory and the critical-error handler installed.
#pragma once

#include <cstdlib>

#include "platform/dos.h"
#include "system/machine_profile.h"
#include "ui/critical_error.h"
#include "ui/text_entry.h"
#include "ui_script_fixture.h"

namespace tvx::test {

inline std::map<int, std::string> EntryTexts() {
  std::map<int, std::string> texts = UiTexts();
  texts[13] = "Drive %1 isn't present.  Try another?";
  texts[34] = "Too many lines in text file.";
  texts[41] = "Please close drive %1's door or check the disk.";
  texts[65] = "Can't display menu properly.";
  texts[67] = "Did you wish to select none of the listed items?";
  texts[88] = "Invalid number.  Please enter again (digits only).";
  texts[98] = "Please remember to reboot your computer.";
  texts[171] = "reading a file %1";
  texts[196] = "Please choose a full path (include \":\\\").";
  texts[206] = "To quit trying, press <Esc>.";
  texts[216] = "Description";
  return texts;
}

class EntryScriptTest : public ScreenScriptTest {
 protected:
  void SetUp() override {
    ScreenScriptTest::SetUp();
    fs::create_directories(drives_ / "c");
    MapDrives("C=" + (drives_ / "c").string());
  }
  void TearDown() override {
    ::unsetenv("TARVENIX_DRIVES");
    ScreenScriptTest::TearDown();
  }
  void MoreSetUp() override {
    InstallTestMessages(EntryTexts());
    ui::InstallCriticalErrorHandler();
    system::BuildDriveTable(false);
  }

  void MapDrives(const std::string& table) {
    ::setenv("TARVENIX_DRIVES", table.c_str(), 1);
    dos::InitDrives("");
    system::BuildDriveTable(false);
  }
  fs::path HostC(const std::string& rel) const { return drives_ / "c" / rel; }
  fs::path DriveRoot(const std::string& rel) const { return drives_ / rel; }

  // The row of a dump whose cell at `column` has the attribute, or -1.
  static int RowWithAttr(const ScreenDump& d, int column, int attr) {
    for (int r = 0; r < 25; ++r)
      if (d.Attr(column, r) == attr) return r;
    return -1;
  }
  // The dump's rows joined, for searching.
  static std::string DumpScreen(const ScreenDump& d) {
    std::string s;
    for (int r = 0; r < 25; ++r) s += DumpText(d, 0, r, 80) + "\n";
    return s;
  }
  static bool Shows(const ScreenDump& d, const std::string& text) {
    return DumpScreen(d).find(text) != std::string::npos;
  }

 private:
  TempDir drives_;
};

}  // namespace tvx::test
