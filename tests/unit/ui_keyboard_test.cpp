// Reading keys: type-ahead, and button procedures run through the hooks on
// a saved screen that is put back, one level deep.
#include "ui_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::ui;

// Checks how ReadKey treats typed-ahead, ordinary and bound keys, and how a procedure bound to a
// key runs while a message box waits. Each test calls TakeWith to start a display with its key
// script, may Bind a key and set a body, and then reads keys or opens a box. The hooks record
// procedure names in entered and count calls in runs. These are static because the hooks are plain
// function pointers, so TakeWith must clear them for each test.
class KeyboardTest : public UiTest {
 protected:
  static inline std::vector<std::string> entered;
  static inline int runs = 0;
  static inline void (*body)() = nullptr;

  static void Enter(const std::string& name) { entered.push_back(name); }
  static void Run() {
    ++runs;
    if (body) body();
  }
  void TakeWith(const std::string& keys) {
    Take(keys);
    entered.clear();
    runs = 0;
    body = nullptr;
    // The hooks go in after Take, because Start replaces g_uiHooks with an empty set.
    g_uiHooks.enterProcedure = &Enter;
    g_uiHooks.runProcedure = &Run;
  }
  // The key must be a name the button table knows: ButtonSlotOfName answers -1 otherwise, which
  // would become a huge index.
  static void Bind(const char* key, const char* procedure) {
    g_keyboard.buttons[size_t(ButtonSlotOfName(key))].procedure = procedure;
  }
};

// The ~ marks a key as typed ahead. A plain ReadKey drops a and b and returns c, while
// ReadKey(true) keeps d.
TEST_F(KeyboardTest, TypedAheadKeysAreDroppedUnlessKept) {
  TakeWith("~a ~b c ~d e");
  EXPECT_EQ(ReadKey(), 'c');
  EXPECT_EQ(ReadKey(true), 'd');
  EXPECT_EQ(ReadKey(), 'e');
}

TEST_F(KeyboardTest, ButtonTableKeysAndNames) {
  TakeWith("");
  const std::vector<std::pair<const char*, KeyCode>> keys = {
      {"f1", display::kKeyF1}, {"F10", display::kKeyF10}, {"esc", display::kKeyEscape}, {"CTRLX", display::kKeyCtrlX}};
  for (const auto& [name, code] : keys) {
    const int slot = ButtonSlotOfName(name);
    ASSERT_GE(slot, 0) << name;
    EXPECT_EQ(g_keyboard.buttons[size_t(slot)].key, code) << name;
  }
  EXPECT_EQ(ButtonSlotOfName("F11"), -1);
  EXPECT_EQ(ButtonSlotOfName("<F1>"), -1);
}

TEST_F(KeyboardTest, UnboundKeysReachTheCaller) {
  TakeWith("F1 Esc CtrlX");
  EXPECT_EQ(ReadKey(), display::kKeyF1);
  EXPECT_EQ(ReadKey(), display::kKeyEscape);
  EXPECT_EQ(ReadKey(), display::kKeyCtrlX);
  EXPECT_EQ(runs, 0);
}

// The procedure: a pop-up over whatever waits, and settings changed.
void HelpProcedure() {
  // Settings change before the box opens, so the box shows 0x1E and the test can see which values
  // are put back.
  g_settings.popupAttr = 0x1E00;
  g_settings.popupBoxChars = kDoubleBoxChars;
  g_settings.topLineText = "Help";
  g_settings.mainBorder = kBorderDouble;
  MessageBox(-1, -1, "NONE", {"This is the help text of the installation."});
}

TEST_F(KeyboardTest, ButtonProcedurePopsUpOverABoxAndLeavesItExactly) {
  // F1 starts the procedure, z closes its help box and x closes the waiting box. Each awaited key
  // logs one screen, hence three dumps.
  TakeWith("F1 z x");
  Bind("F1", "HELP");
  body = &HelpProcedure;
  MessageBox(5, 3, "NONE", {"Waiting for you"});
  EXPECT_EQ(entered, std::vector<std::string>{"HELP"});
  EXPECT_EQ(runs, 1);
  const auto d = Dumps();
  ASSERT_EQ(d.size(), 3u);
  // The help box over the waiting box, then the waiting box as it was.
  EXPECT_NE(DumpText(d[1], 0, 11, 80).find("This is the help text"), std::string::npos);
  EXPECT_EQ(d[1].Attr(40, 11), 0x1E);
  EXPECT_EQ(d[2].rows, d[0].rows);
  EXPECT_EQ(d[2].attrs, d[0].attrs);
  EXPECT_FALSE(d[2].cursorVisible);
  // The settings are back, except the pop-up box characters.
  EXPECT_EQ(g_settings.popupAttr, 0x3F00);
  EXPECT_EQ(g_settings.mainBorder, kBorderNone);
  EXPECT_TRUE(g_settings.topLineText.empty());
  EXPECT_EQ(g_settings.popupBoxChars, kDoubleBoxChars);
  EXPECT_FALSE(g_keyboard.buttonRunning);
  EXPECT_FALSE(g_keyboard.saved);
}

TEST_F(KeyboardTest, ReadKeyAnswersZeroForAButton) {
  TakeWith("F2 a");
  Bind("F2", "OTHER");
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(entered, std::vector<std::string>{"OTHER"});
}

void InnerReadsF1() { EXPECT_EQ(ReadKey(), display::kKeyF1); }

TEST_F(KeyboardTest, ButtonsDoNotNestAndTheBoundKeyReachesTheProcedure) {
  // The first F1 runs the procedure, whose own ReadKey gets the second F1 as an ordinary key. The
  // third and fourth repeat this, giving two runs from four presses.
  TakeWith("F1 F1 F1 F1 q");
  Bind("F1", "HELP");
  body = &InnerReadsF1;
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ReadKey(), 0);   // bound again once the first has ended
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ReadKey(), 'q');
}

TEST_F(KeyboardTest, BoundCtrlXReplacesTheQuitConfirmation) {
  TakeWith("CtrlX x");
  Bind("CtrlX", "QUITHELP");
  MessageBox(-1, -1, "NONE", {"Hello"});
  EXPECT_EQ(runs, 1);
  const auto d = Dumps();
  // One screen for CtrlX and one for x: a quit confirmation would have changed the second.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].rows, d[0].rows);
}

}  // namespace
}  // namespace tvx::test
