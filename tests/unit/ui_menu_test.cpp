// GetMenuChoice run from scripts on the headless display: paging and
// wrap-around, letters, ticks, the none-selected questions, highlights,
// check marks, description boxes and the option errors.
#include "ui_entry_fixture.h"

namespace tvx::test {
namespace {

class MenuTest : public EntryScriptTest {
 protected:
  static std::vector<std::string> Menu(const std::string& options, const std::vector<std::string>& items) {
    std::vector<std::string> lines = {"GetMenuChoice " + options};
    lines.insert(lines.end(), items.begin(), items.end());
    lines.push_back("EndGetMenuChoice");
    lines.push_back("EndScript");
    return lines;
  }
  static std::vector<std::string> Numbered(int n) {
    std::vector<std::string> items;
    for (int i = 1; i <= n; ++i) items.push_back((i < 10 ? "Item 0" : "Item ") + std::to_string(i));
    return items;
  }
  static std::vector<int> Chosen() {
    std::vector<int> chosen;
    for (int i = 0; i < 256; ++i)
      if (script::ChoiceTable[size_t(i)]) chosen.push_back(i);
    return chosen;
  }
};

// Twelve items in a single-choice menu: 8 lines at column 34 (width 12,
// check column), rows 8 … 15 below the top border on row 7.
TEST_F(MenuTest, TwelveItemsPageAndWrapAround) {
  struct Case {
    const char* keys;
    int chosen;
    int topItem;   // the item on the first line of the last page shown
  };
  for (const Case& c : {Case{"Down*7 Enter", 8, 1}, Case{"Down*8 Enter", 9, 2}, Case{"Up Enter", 12, 5},
                        Case{"Up Down Enter", 1, 1}, Case{"Right Left Left Enter", 12, 5},
                        Case{"PgDn Enter", 5, 5}, Case{"PgDn PgDn Enter", 1, 1}, Case{"PgUp Enter", 5, 5},
                        Case{"Down*3 PgDn Enter", 8, 5}, Case{"Up PgUp Enter", 8, 1}}) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(RunScript(Menu("", Numbered(12)), c.keys), 0);
    EXPECT_EQ(Chosen(), std::vector<int>{c.chosen});
    const ScreenDump last = Dumps().back();
    const std::string top = c.topItem < 10 ? "Item 0" + std::to_string(c.topItem) : "Item " + std::to_string(c.topItem);
    EXPECT_EQ(DumpText(last, 37, 8, 7), top);
    EXPECT_EQ(RowWithAttr(last, 36, 0xF3), 8 + c.chosen - c.topItem);
    // The check mark stands on the highlighted line only.
    for (int r = 8; r <= 15; ++r) EXPECT_EQ(DumpText(last, 35, r, 1), r == 8 + c.chosen - c.topItem ? "\xFB" : " ");
    const std::string mark = DumpText(last, 39, 16, 4);
    EXPECT_EQ(mark, c.topItem == 1 ? "  \x19 " : c.topItem == 5 ? "  \x18 " : " \x19\x18 ");
  }
  // The menu window is gone afterwards.
  EXPECT_EQ(Text(34, 7, 12), std::string(12, ' '));
}

TEST_F(MenuTest, LettersChooseTheFirstItemWithThatInitial) {
  const std::vector<std::string> items = {"Install", "install later", "Quit"};
  for (const auto& [keys, chosen] : std::vector<std::pair<std::string, int>>{
           {"i", 1}, {"I", 1}, {"Down q", 3}, {"x Down Enter", 2}, {"Ctrl+C 3 Enter", 1}}) {
    SCOPED_TRACE(keys);
    ASSERT_EQ(RunScript(Menu("", items), keys), 0);
    EXPECT_EQ(Chosen(), std::vector<int>{chosen});
  }
}

TEST_F(MenuTest, AllowMultiplePreselectAllAndF10) {
  // All 256 flags start set; F10 clears the eight items on the page.
  ASSERT_EQ(RunScript(Menu("AllowMultiple PreselectAll", Numbered(12)), "F10 Enter"), 0);
  std::vector<int> expected = {0};
  for (int i = 9; i < 256; ++i) expected.push_back(i);
  EXPECT_EQ(Chosen(), expected);
  const std::vector<ScreenDump> d = Dumps();
  // Ticks in the first cell inside the frame: all at first, none after F10.
  for (int r = 8; r <= 15; ++r) {
    EXPECT_EQ(DumpText(d[0], 35, r, 1), "\xFB");
    EXPECT_EQ(DumpText(d[1], 35, r, 1), " ");
  }
  // F10 alternates between ticking and clearing the page it is pressed on;
  // Space toggles the highlighted item.
  ASSERT_EQ(RunScript(Menu("AllowMultiple", Numbered(12)), "F10 Up F10 F10 Space Enter"), 0);
  EXPECT_EQ(Chosen(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_EQ(RunScript(Menu("AllowMultiple", Numbered(12)), "F10 Up F10 Enter"), 0);
  EXPECT_EQ(Chosen(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MenuTest, ChoosingNoneAsksTwice) {
  const auto menu = Menu("AllowMultiple", Numbered(3));
  // Yes, then No to the confirmation: back in the menu with the ticks kept.
  ASSERT_EQ(RunScript(menu, "Enter Y N Down Space Enter"), 0);
  EXPECT_EQ(Chosen(), std::vector<int>{2});
  std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 6u);
  EXPECT_TRUE(Shows(d[1], "Did you wish to select none of the listed items?"));
  EXPECT_TRUE(Shows(d[2], "Please confirm that you wish to quit installing."));
  EXPECT_EQ(d[1].Attr(40, 12) & 0xF0, 0x40);   // in the attention colours
  EXPECT_TRUE(Shows(d[3], "Item 01"));
  // No to the first question shows the menu again.
  ASSERT_EQ(RunScript(menu, "Enter n Space Enter"), 0);
  EXPECT_EQ(Chosen(), std::vector<int>{1});
  // Yes twice ends the program: 0, or the script's own exit code.
  EXPECT_EQ(RunScript(menu, "Enter y y"), 0);
  auto coded = menu;
  coded.insert(coded.begin(), "[TARVENIXExitCode] := 7");
  EXPECT_EQ(RunScript(coded, "Enter Y Y"), 7);
  // AllowIfNone asks nothing.
  ASSERT_EQ(RunScript(Menu("AllowMultiple AllowIfNone", Numbered(3)), "Enter"), 0);
  EXPECT_EQ(Chosen(), std::vector<int>{});
  // A letter in a multiple choice ends the menu without ticking.
  ASSERT_EQ(RunScript(Menu("AllowMultiple", Numbered(3)), "Space I"), 0);
  EXPECT_EQ(Chosen(), std::vector<int>{1});
}

TEST_F(MenuTest, HighlightByNumberAndByText) {
  const std::vector<std::string> items = {"Minimal", "Full install", "Custom"};
  struct Case {
    std::vector<std::string> before;
    const char* option;
    int chosen;
  };
  for (const Case& c : {Case{{"[String1] := \"  Full   install \t \""}, "highlight [String1]", 2},
                        Case{{"[Number1] := 3"}, "highlight [Number1]", 3},
                        Case{{}, "highlight 0", 1}, Case{{}, "HIGHLIGHT 9", 3},
                        Case{{"[String2] := custom"}, "highlight [string2] UseHeader \"Pick\"", 3}}) {
    SCOPED_TRACE(c.option);
    std::vector<std::string> script = c.before;
    for (const std::string& l : Menu(c.option, items)) script.push_back(l);
    ASSERT_EQ(RunScript(script, "Enter"), 0);
    EXPECT_EQ(Chosen(), std::vector<int>{c.chosen});
  }
  // The header of the last case stands on the top border.
  EXPECT_NE(Dumps()[0].Row(10).find(U"Pick"), std::u32string::npos);
}

TEST_F(MenuTest, CheckMarksOffAndOtherCallers) {
  ASSERT_EQ(RunScript({"SetCheckMarks off", "GetMenuChoice", "Alpha", "Beta", "EndGetMenuChoice", "EndScript"},
                      "Down Enter"),
            0);
  EXPECT_EQ(Chosen(), std::vector<int>{2});
  // No check column: width 5 + 4, text from column 2 inside the window.
  const ScreenDump d = Dumps()[1];
  const int left = (80 - 9) / 2;
  EXPECT_EQ(DumpText(d, left, 12, 9), "\xB3 Beta  \xB3");
  EXPECT_EQ(d.Attr(left + 1, 12), 0xF3);
  EXPECT_EQ(d.Attr(left + 7, 12), 0xF3);
  EXPECT_EQ(d.Attr(left + 8, 12), 0x3F);
}

TEST_F(MenuTest, DescriptionBoxUnderTheMenu) {
  const std::vector<std::string> items = {";before any item", "Typical", ";All the usual parts", ";for most",
                                          "!a note", "Compact", "Everything and more than you need"};
  ASSERT_EQ(RunScript(Menu("", items), "Down Enter"), 0);
  EXPECT_EQ(Chosen(), std::vector<int>{2});
  const std::vector<ScreenDump> d = Dumps();
  // Three items, a box of 8 rows below: the menu row is (25 - 3 - 8) / 2 = 7
  // (1-based), the box starts on row 7 + 3 + 4 = 14 (1-based), screen row 13.
  EXPECT_EQ(DumpText(d[0], 0, 6, 80).find("\xDA"), size_t(21));   // menu 33 + 1 + 4 wide, centred
  const std::string boxTop = DumpText(d[0], 0, 13, 80);
  EXPECT_NE(boxTop.find("Description"), std::string::npos);
  EXPECT_NE(DumpText(d[0], 0, 14, 80).find("All the usual parts      "), std::string::npos);
  EXPECT_NE(DumpText(d[0], 0, 15, 80).find("for most"), std::string::npos);
  EXPECT_EQ(DumpScreen(d[0]).find("before any item"), std::string::npos);
  // The box is narrower than the menu: same column. Compact has none.
  EXPECT_EQ(boxTop.find("\xDA"), size_t(21));
  EXPECT_EQ(DumpScreen(d[1]).find("Description"), std::string::npos);
  EXPECT_EQ(DumpScreen(d[1]).find("a note"), std::string::npos);
}

TEST_F(MenuTest, WideDescriptionBoxMovesLeft) {
  const std::string wide(60, 'w');
  ASSERT_EQ(RunScript(Menu("", {"Short", ";" + wide}), "Enter"), 0);
  const ScreenDump d = Dumps()[0];
  // Menu: 6 + 4 = 10 wide at column 35; box 64 wide moved left by 27.
  EXPECT_EQ(DumpText(d, 35, 7, 1), "\xDA");
  EXPECT_EQ(DumpText(d, 8, 12, 1), "\xDA");
  EXPECT_EQ(DumpText(d, 10, 13, 60), wide);
}

TEST_F(MenuTest, ItemsAreExpandedUnquotedAndCut) {
  const std::string longItem(90, 'L');
  ASSERT_EQ(RunScript({"[String1] := Deluxe", "GetMenuChoice", "\"  [String1] edition\"", longItem,
                       "EndGetMenuChoice", "EndScript"},
                      "Enter"),
            0);
  const std::string screen = DumpScreen(Dumps()[0]);
  EXPECT_NE(screen.find("   Deluxe edition"), std::string::npos);
  EXPECT_NE(screen.find(std::string(67, 'L') + "... "), std::string::npos);
}

TEST_F(MenuTest, OptionErrors) {
  struct Case {
    std::vector<std::string> script;
    int error;
  };
  for (const Case& c : {Case{{"GetMenuChoice", "EndGetMenuChoice"}, 156},
                        Case{{"GetMenuChoice Sideways", "A", "EndGetMenuChoice"}, 116},
                        Case{{"GetMenuChoice highlight", "A", "EndGetMenuChoice"}, 116},
                        Case{{"GetMenuChoice highlight [String0]", "A", "EndGetMenuChoice"}, 116},
                        Case{{"GetMenuChoice highlight [Dir10]", "A", "EndGetMenuChoice"}, 116},
                        Case{{"GetMenuChoice UseHeader Menu", "A", "EndGetMenuChoice"}, 220},
                        Case{{"GetMenuChoice UseHeader \"Menu", "A", "EndGetMenuChoice"}, 220},
                        Case{{"GetMenuChoice AllowMultipleX", "A", "EndGetMenuChoice"}, 116}}) {
    SCOPED_TRACE(c.script[0]);
    EXPECT_EQ(RunScript(c.script, "x"), 31);
    EXPECT_EQ(ShownError(), c.error);
  }
  // Every option word in any case, the attribute and the position.
  ASSERT_EQ(RunScript(Menu("specialkeys YellowOnBlue @xy(3,4) confirmifnone DisallowIfNone", {"Only"}), "Enter"), 0);
  const ScreenDump d = Dumps()[0];
  EXPECT_EQ(DumpText(d, 2, 3, 1), "\xDA");
  EXPECT_EQ(d.Attr(2, 3), 0x1E);
}

TEST_F(MenuTest, AMenuWithoutItemsEndsTheProgram) {
  // Only description lines: message 152 as a problem, then the exit code.
  EXPECT_EQ(RunScript({"[TARVENIXExitCode] := 9", "GetMenuChoice", ";nothing", "EndGetMenuChoice", "EndScript"}, "Y"),
            9);
  EXPECT_TRUE(Shows(Dumps()[0], "Unable to set up window."));
}

}  // namespace
}  // namespace tvx::test
