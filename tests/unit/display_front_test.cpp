// The display front against a test double of its backend: what reaches the
// backend at flushes and key waits, the dumps, and how the program ends when
// the keys end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/exit.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/display_backend.h"
#include "platform/headless_backend.h"
#include "start/wiring.h"
#include "support/harness.h"

using namespace tvx::display;
using tvx::test::ParseDumps;
using tvx::test::ReadFile;
using tvx::test::TempDir;

namespace {

// What the double was asked to show: the first cell, the cursor, why.
struct Shown {
  std::string why;  // "show", "soon", "wait", "resume"
  Cell first;
  int column, row;
  bool visible, blinking;
};

// A backend that records every call and hands out prepared key events.
class FakeBackend final : public Backend {
 public:
  struct Event {
    Input input = Input::kOpen;
    KeyPress key;
  };

  std::vector<Shown>* shown;
  std::vector<std::string>* calls;
  std::deque<Event> events;            // for WaitKey, in order
  std::deque<uint16_t> typedAhead;     // seen by KeyWaiting, dropped by DropTypeAhead
  Input pollInput = Input::kOpen;

  FakeBackend(std::vector<Shown>* s, std::vector<std::string>* c) : shown(s), calls(c) {}

  void Take() override { calls->push_back("take"); }
  void GiveBack(bool clear) override { calls->push_back(clear ? "give back, clear" : "give back"); }
  ScreenSize Size() const override { return {100, 30}; }
  void Show(const Frame& f) override { Record("show", f); }
  void ShowSoon(const Frame& f) override { Record("soon", f); }
  Input WaitKey(const Frame& f, KeyPress& key) override {
    Record("wait", f);
    if (!typedAhead.empty()) {
      key = {typedAhead.front(), true};
      typedAhead.pop_front();
      return Input::kOpen;
    }
    if (events.empty()) return Input::kLost;
    Event e = events.front();
    events.pop_front();
    key = e.key;
    return e.input;
  }
  Input KeyWaiting(bool& waiting) override {
    waiting = !typedAhead.empty();
    return pollInput;
  }
  Input DropTypeAhead(std::vector<uint16_t>* dropped) override {
    if (dropped) dropped->insert(dropped->end(), typedAhead.begin(), typedAhead.end());
    typedAhead.clear();
    calls->push_back("drop");
    return Input::kOpen;
  }
  void Suspend() override { calls->push_back("suspend"); }
  void Resume(const Frame& f) override { Record("resume", f); }
  void WriteWhileSuspended(std::string_view text) override { calls->push_back("write " + std::string(text)); }
  void Bell() override { calls->push_back("bell"); }
  void SetHostKeyHandler(bool (*take)(uint16_t key)) override { hostKey = take; }
  bool (*hostKey)(uint16_t) = nullptr;

 private:
  void Record(const char* why, const Frame& f) {
    shown->push_back({why, f.cells[0], f.cursorColumn, f.cursorRow, f.cursorVisible, f.blinking});
  }
};

class DisplayFront : public ::testing::Test {
 protected:
  std::vector<Shown> shown;
  std::vector<std::string> calls;
  FakeBackend* fake = nullptr;

  void Start(const std::string& log = "", const std::string& dump = "") {
    unsetenv("TARVENIX_SCREEN_LOG");
    unsetenv("TARVENIX_SCREEN_DUMP");
    if (!log.empty()) setenv("TARVENIX_SCREEN_LOG", log.c_str(), 1);
    if (!dump.empty()) setenv("TARVENIX_SCREEN_DUMP", dump.c_str(), 1);
    auto backend = std::make_unique<FakeBackend>(&shown, &calls);
    fake = backend.get();
    InitWithBackend(std::move(backend));
  }
  void TearDown() override {
    unsetenv("TARVENIX_SCREEN_LOG");
    unsetenv("TARVENIX_SCREEN_DUMP");
    SetFatalExitCodeSource(nullptr);
    InitWithBackend(std::make_unique<HeadlessBackend>(), true);
  }
  void Press(uint16_t code) { fake->events.push_back({Input::kOpen, {code, false}}); }
  int EndCode() {
    try {
      WaitKey();
    } catch (const tvx::base::ExitProgram& e) {
      return e.code;
    }
    return -1;
  }
};

}  // namespace

// Each flush hands the backend the whole frame: the cells as they are, the
// cursor (hidden by its shape) and the blinking in force.
TEST_F(DisplayFront, FlushesHandTheWholeFrame) {
  Start();
  Take();
  Cells()[0] = {'A', 0x1F};
  SetCursor(7, 3);
  Flush();
  SetCursorShape(0x2000);
  SetBlinking(false);
  Cells()[0] = {'B', 0x70};
  FlushSoon();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].why, "show");
  EXPECT_EQ(shown[0].first.ch, 'A');
  EXPECT_EQ(shown[0].first.attr, 0x1F);
  EXPECT_EQ(shown[0].column, 7);
  EXPECT_EQ(shown[0].row, 3);
  EXPECT_TRUE(shown[0].visible);
  EXPECT_TRUE(shown[0].blinking);
  EXPECT_EQ(shown[1].why, "soon");
  EXPECT_EQ(shown[1].first.ch, 'B');
  EXPECT_FALSE(shown[1].visible);
  EXPECT_FALSE(shown[1].blinking);
  EXPECT_EQ(calls, std::vector<std::string>{"take"});
}

// The program's wiring installs the display's hooks once: every later
// backend gets the media key, and a delay shows what was drawn first.
TEST_F(DisplayFront, WiredHooksServeEveryBackend) {
  tvx::start::WireProgram();
  for (int run = 0; run < 2; ++run) {
    shown.clear();
    Start();
    EXPECT_EQ(fake->hostKey, &TakeMediaKey);
    Cells()[0] = {'D', 0x1F};
    tvx::clock::DelayMilliseconds(0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].why, "show");
    EXPECT_EQ(shown[0].first.ch, 'D');
  }
}

// A key wait shows the screen that waits, logs it, and returns the key; the
// give-back writes the final dump before the backend gives the terminal back.
TEST_F(DisplayFront, KeyWaitsAreShownAndLogged) {
  TempDir dir;
  Start((dir / "log").string(), (dir / "dump").string());
  Take();
  Press('x');
  Press(kKeyF1);
  Cells()[0] = {'1', 0x07};
  EXPECT_EQ(WaitKey(), 'x');
  Cells()[0] = {'2', 0x07};
  EXPECT_EQ(WaitKey(), kKeyF1);
  Cells()[0] = {'3', 0x07};
  GiveBack(true);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].why, "wait");
  EXPECT_EQ(shown[0].first.ch, '1');
  EXPECT_EQ(shown[1].first.ch, '2');
  EXPECT_EQ(calls, (std::vector<std::string>{"take", "give back, clear"}));
  auto log = ParseDumps(ReadFile(dir / "log"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].Row(0)[0], U'1');
  EXPECT_EQ(log[1].Row(0)[0], U'2');
  EXPECT_EQ(log[2].kind, "exit");
  EXPECT_EQ(log[2].Row(0)[0], U'3');
  EXPECT_EQ(ParseDumps(ReadFile(dir / "dump"))[0].number, 3);
}

// Polls and emptying the buffer go to the backend; a child program suspends
// it and the resume repaints the frame; text for the child's screen goes out
// as host text.
TEST_F(DisplayFront, TypeAheadAndChildProgram) {
  Start();
  Take();
  EXPECT_FALSE(KeyWaiting());
  fake->typedAhead = {'a', 'b'};
  EXPECT_TRUE(KeyWaiting());
  DropTypeAhead();
  EXPECT_FALSE(KeyWaiting());
  SuspendForChild();
  WriteOnChildScreen("\x82t\x82");  // é t é in code page 437
  ResumeAfterChild();
  Bell();
  EXPECT_EQ(calls, (std::vector<std::string>{"take", "drop", "suspend", "write \xC3\xA9t\xC3\xA9", "bell"}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].why, "resume");
}

// The keys' end decides the exit: a key script out of keys is 124 with its
// line and the waiting screen dumped; a terminal gone asks the fatal-exit
// source (255 without one).
TEST_F(DisplayFront, KeysEndTheProgramAsTheyEnd) {
  TempDir dir;
  Start("", (dir / "dump").string());
  Take();
  fake->events.push_back({Input::kOutOfKeys, {}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(EndCode(), 124);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarvenix: headless: out of keys\n");
  EXPECT_EQ(ParseDumps(ReadFile(dir / "dump")).size(), 1u);

  Start();
  EXPECT_EQ(EndCode(), 255);  // the double's end of events is a lost terminal
  SetFatalExitCodeSource([] { return 7; });
  Start();
  EXPECT_EQ(EndCode(), 7);
  fake->pollInput = Input::kLost;
  EXPECT_THROW(KeyWaiting(), tvx::base::ExitProgram);
}

// Leaving from the request to enlarge ends with 255 whatever the script set,
// and says so once the terminal is given back.
TEST_F(DisplayFront, LeavingTheSizeRequestEndsWith255) {
  Start();
  SetFatalExitCodeSource([] { return 0; });
  Take();
  fake->events.push_back({Input::kLeave, {}});
  EXPECT_EQ(EndCode(), kLeftExitCode);
  EXPECT_EQ(kLeftExitCode, 255);
  testing::internal::CaptureStderr();
  GiveBack();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarvenix: left at the request to enlarge the terminal to 80 x 25\n");
}

// Made accessible, the cursor the backend gets is visible: on the focus, or
// where the program shows its own; the dumps keep the program's cursor.
TEST_F(DisplayFront, AccessibleCursorSitsOnTheFocus) {
  TempDir dir;
  setenv("TARVENIX_ACCESSIBLE", "1", 1);
  Start((dir / "log").string());
  unsetenv("TARVENIX_ACCESSIBLE");
  Take();
  SetCursor(2, 3);
  SetCursorShape(0x2000);
  Flush();                      // no focus: the program's position, shown
  HintFocus(30, 10, 20, 5);
  Flush();                      // on the focus
  SetCursorShape(0x0607);
  Flush();                      // the program shows a cursor: that one
  HintFocus(0, 0, 0, 0);
  SetCursorShape(0x2000);
  Press('x');
  WaitKey();
  ASSERT_EQ(shown.size(), 4u);
  const int want[][2] = {{2, 3}, {30, 10}, {2, 3}, {2, 3}};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(shown[i].visible) << i;
    EXPECT_EQ(shown[i].column, want[i][0]) << i;
    EXPECT_EQ(shown[i].row, want[i][1]) << i;
  }
  auto log = ParseDumps(ReadFile(dir / "log"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].cursorVisible);

  Start();  // not accessible: the program's cursor as it is
  Take();
  HintFocus(30, 10, 20, 5);
  SetCursorShape(0x2000);
  Flush();
  EXPECT_FALSE(shown.back().visible);
}

// The recording: one line a wait with the focus's (or the screen's) first
// words; typed-ahead keys read or emptied from the buffer carry ~; keys
// emptied after the last wait get a line at the give-back. Replayed through
// the headless backend, the same calls give the same answers.
TEST_F(DisplayFront, RecordedKeysReplayHeadless) {
  TempDir dir;
  const std::string file = (dir / "keys").string();
  tvx::test::WriteFile(dir / "keys", "an earlier recording\n");
  std::filesystem::permissions(dir / "keys", std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  setenv("TARVENIX_RECORD", file.c_str(), 1);
  Start();
  unsetenv("TARVENIX_RECORD");
  Take();
  const char* title = "Setup  \xC9\xCD\xCD Welcome";  // frame glyphs separate words
  for (int i = 0; title[i]; ++i) Cells()[i] = {uint8_t(title[i]), 0x1F};
  for (int i = 0; i < 5; ++i) Cells()[10 * kColumns + 40 + i] = {uint8_t("Yes #"[i]), 0x70};

  // Wait 1 on the screen; a poll then sees a key typed ahead, which the
  // next read empties; wait 2 in the box; wait 3 takes a typed-ahead key.
  Press(kKeyEnter);
  EXPECT_EQ(WaitKey(), kKeyEnter);
  fake->typedAhead = {'#', kKeyEscape};
  EXPECT_TRUE(KeyWaiting());
  DropTypeAhead();
  HintFocus(40, 10, 5, 1);
  Press(kKeyF1);
  EXPECT_EQ(WaitKey(), kKeyF1);
  fake->typedAhead = {'y'};
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(WaitKey(), 'y');
  fake->typedAhead = {kKeyDown};
  DropTypeAhead();
  GiveBack();

  // Only its owner may read what was typed.
  EXPECT_EQ(std::filesystem::status(dir / "keys").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string text = ReadFile(dir / "keys");
  EXPECT_EQ(text,
            "# tarvenix: keys recorded from the terminal; replay with TARVENIX_KEYS_FILE\n"
            "Enter           # Setup Welcome Yes #\n"
            "~\"#\" ~Esc F1    # Yes #\n"
            "~y              # Yes #\n"
            "~Down\n");

  // The same calls on the headless display with the recording as its keys.
  setenv("TARVENIX_DISPLAY", "headless", 1);
  setenv("TARVENIX_KEYS_FILE", file.c_str(), 1);
  Init();
  unsetenv("TARVENIX_DISPLAY");
  unsetenv("TARVENIX_KEYS_FILE");
  Take();
  EXPECT_EQ(WaitKey(), kKeyEnter);
  EXPECT_TRUE(KeyWaiting());
  DropTypeAhead();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(WaitKey(), kKeyF1);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(WaitKey(), 'y');
  EXPECT_TRUE(KeyWaiting());
  DropTypeAhead();
  EXPECT_FALSE(KeyWaiting());
  GiveBack();
}

// A recording file that cannot be made stops the start.
TEST_F(DisplayFront, UnwritableRecordingIsAConfigError) {
  setenv("TARVENIX_RECORD", "/nonexistent/dir/keys", 1);
  EXPECT_THROW(Start(), tvx::base::ConfigError);
  unsetenv("TARVENIX_RECORD");
}
