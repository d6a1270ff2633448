/*
 * Runs the display on its headless backend, set up purely through environment variables, and
 * checks key delivery, the screen log, the final dump and the exit when the keys run out. Start
 * sets the variables before Init acts on them; most tests then draw into Cells, wait for keys and
 * give the display back. Display and environment are shared by the whole process, so each test
 * starts the display anew and the fixture clears the variables afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include <map>
#include <string>

#include "base/exit.h"
#include "platform/display.h"
#include "support/harness.h"

using namespace tvx::display;
using tvx::test::ParseDumps;
using tvx::test::ReadFile;
using tvx::test::TempDir;

namespace {

// Sets the display's variables for one test and starts the display afresh.
class Headless : public ::testing::Test {
 protected:
  void Start(const std::map<std::string, std::string>& env) {
    for (const char* name : {"TARVENIX_KEYS", "TARVENIX_KEYS_FILE", "TARVENIX_SCREEN_DUMP", "TARVENIX_SCREEN_LOG"})
      unsetenv(name);
    setenv("TARVENIX_DISPLAY", "headless", 1);
    // The map is applied last, so a test can override even TARVENIX_DISPLAY, as the "vga" cases
    // do.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    Init();
  }
  void TearDown() override {
    for (const char* name : {"TARVENIX_DISPLAY", "TARVENIX_KEYS", "TARVENIX_KEYS_FILE", "TARVENIX_SCREEN_DUMP",
                             "TARVENIX_SCREEN_LOG"})
      unsetenv(name);
  }
  // Expects the next wait to find no key: WaitKey then throws ExitProgram, whose code is returned
  // after the message on stderr is checked. A result of -1 means that WaitKey returned a key after
  // all.
  int OutOfKeys() {
    testing::internal::CaptureStderr();
    int code = -1;
    try {
      WaitKey();
    } catch (const tvx::base::ExitProgram& e) {
      code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarvenix: headless: out of keys\n");
    return code;
  }
};

}  // namespace

TEST_F(Headless, TypedAheadKeysAreSeenByPollsAndDroppedByEmptying) {
  Start({{"TARVENIX_KEYS", "~a ~b c ~d e"}});
  EXPECT_TRUE(KeyWaiting());
  DropTypeAhead();                 // a and b were typed ahead: gone
  EXPECT_FALSE(KeyWaiting());      // c is pressed only when the program waits
  DropTypeAhead();                 // and emptying the buffer never drops it
  EXPECT_EQ(WaitKey(), 'c');
  // Reading c brings ~d to the front, so the poll sees a key again although nothing was waiting a
  // moment ago.
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(WaitKey(), 'd');       // a read takes a typed-ahead key
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(WaitKey(), 'e');
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(OutOfKeys(), 124);
}

TEST_F(Headless, RepeatedKeysAndKeyFile) {
  TempDir dir;
  tvx::test::WriteFile(dir / "keys", "Down*2\n\"ok\"\n");
  // With both variables set, the keys of TARVENIX_KEYS come first and the file's follow: F1, then
  // Down twice, then o and k.
  Start({{"TARVENIX_KEYS", "F1"}, {"TARVENIX_KEYS_FILE", (dir / "keys").string()}});
  for (uint16_t want : {uint16_t{kKeyF1}, uint16_t{kKeyDown}, uint16_t{kKeyDown}, uint16_t{'o'}, uint16_t{'k'}})
    EXPECT_EQ(WaitKey(), want);
  EXPECT_EQ(OutOfKeys(), 124);
}

TEST_F(Headless, BadSettingsAreConfigErrors) {
  EXPECT_THROW(Start({{"TARVENIX_KEYS", "Enter Bogus"}}), tvx::base::ConfigError);
  EXPECT_THROW(Start({{"TARVENIX_KEYS_FILE", "/nonexistent/keys"}}), tvx::base::ConfigError);
  EXPECT_THROW(Start({{"TARVENIX_DISPLAY", "vga"}}), tvx::base::ConfigError);
  // Started once more to look at the message, which must quote the rejected value.
  try {
    Start({{"TARVENIX_DISPLAY", "vga"}});
  } catch (const tvx::base::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("\"vga\""), std::string::npos);
  }
}

TEST_F(Headless, LogAndFinalDump) {
  TempDir dir;
  auto log = dir / "log", dump = dir / "dump";
  tvx::test::WriteFile(log, "earlier run\n");
  // Two keys give three log entries: one for each wait and one at the give-back. The dump file
  // gets only the last.
  Start({{"TARVENIX_KEYS", "x y"}, {"TARVENIX_SCREEN_LOG", log.string()}, {"TARVENIX_SCREEN_DUMP", dump.string()}});
  Take();
  Cells()[0] = {'A', 0x1E};
  SetCursor(5, 6);
  EXPECT_EQ(WaitKey(), 'x');
  Cells()[0] = {'B', 0x1E};
  SetCursorShape(0x2000);
  EXPECT_EQ(WaitKey(), 'y');
  Cells()[0] = {'C', 0x4F};
  // Key waits go to the log alone; the dump file appears at the give-back.
  EXPECT_FALSE(std::filesystem::exists(dump));
  GiveBack();
  GiveBack();  // a second give-back writes nothing more

  std::string text = ReadFile(log);
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);  // the log is appended to
  auto entries = ParseDumps(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].number, 1);
  EXPECT_EQ(entries[0].kind, "key");
  EXPECT_EQ(entries[0].Row(0)[0], U'A');
  EXPECT_EQ(entries[0].cursorColumn, 5);
  EXPECT_EQ(entries[0].cursorRow, 6);
  EXPECT_TRUE(entries[0].cursorVisible);
  EXPECT_EQ(entries[1].Row(0)[0], U'B');
  EXPECT_FALSE(entries[1].cursorVisible);
  EXPECT_EQ(entries[2].number, 3);
  EXPECT_EQ(entries[2].kind, "exit");
  EXPECT_EQ(entries[2].Row(0)[0], U'C');
  EXPECT_EQ(entries[2].Attr(0, 0), 0x4F);

  auto final = ParseDumps(ReadFile(dump));
  ASSERT_EQ(final.size(), 1u);
  EXPECT_EQ(final[0].number, 3);
  EXPECT_EQ(final[0].kind, "exit");
  EXPECT_EQ(final[0].rows, entries[2].rows);
}

// The log stays open between key waits; a child program started meanwhile
// must not inherit it.
TEST_F(Headless, OpenLogIsClosedForChildPrograms) {
  TempDir dir;
  auto log = dir / "log";
  Start({{"TARVENIX_KEYS", "x"}, {"TARVENIX_SCREEN_LOG", log.string()}});
  Take();
  EXPECT_EQ(WaitKey(), 'x');
  int found = 0;
  // On Linux this directory holds one link for each open descriptor of the process, which is how
  // the display's own log descriptor is found from outside.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // With an error code, read_symlink returns an empty path on failure instead of throwing, and
    // that never equals the log's path.
    if (std::filesystem::read_symlink(e.path(), ec) != log) continue;
    ++found;
    int fd = std::stoi(e.path().filename().string());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  // Without this count the test would also pass if the loop never met the log.
  EXPECT_EQ(found, 1);
  GiveBack();
}

TEST_F(Headless, OutOfKeysDumpsTheWaitingScreen) {
  TempDir dir;
  auto dump = dir / "dump";
  // No keys are set, so the very first wait runs out.
  Start({{"TARVENIX_SCREEN_DUMP", dump.string()}});
  Take();
  // Cell 81 is row 1, column 1: 1 * 80 + 1.
  Cells()[81] = {0xCD, 0x17};
  EXPECT_EQ(OutOfKeys(), 124);
  auto d = ParseDumps(ReadFile(dump));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Row(1)[1], U'═');
  // The exit cleanup's give-back keeps the dump of the screen that waited.
  Cells()[81] = {' ', 0x07};
  GiveBack();
  EXPECT_EQ(ParseDumps(ReadFile(dump))[0].Row(1)[1], U'═');
}

TEST_F(Headless, NoDumpWithoutScreen) {
  TempDir dir;
  Start({{"TARVENIX_SCREEN_DUMP", (dir / "dump").string()}});
  // The display was never taken, so there is no screen to dump.
  GiveBack();
  EXPECT_FALSE(std::filesystem::exists(dir / "dump"));
  EXPECT_TRUE(tvx::display::Headless());
}
