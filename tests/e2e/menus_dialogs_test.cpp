// Menus, dialogs, the trace view, BrowseFile and the critical-error box end
// to end: program files built with tarvenix-pack run headless with key
// scripts; the exit status, the logged screens and the last screen tell
// what the user saw and what the script got.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

namespace {

// The code page 437 byte of a dumped character: ASCII, and the frame,
// arrow, check and bullet glyphs these screens use.
char Cp437(char32_t c) {
  // The table is built on the first call and shared by later ones. A new box or arrow glyph in an
  // expected screen must be added here first, or it reads back as a question mark.
  static const std::map<char32_t, char> glyphs = {
      {U'\u250C', '\xDA'}, {U'\u2510', '\xBF'}, {U'\u2514', '\xC0'}, {U'\u2518', '\xD9'}, {U'\u2500', '\xC4'},
      {U'\u2502', '\xB3'}, {U'\u2554', '\xC9'}, {U'\u2557', '\xBB'}, {U'\u255A', '\xC8'}, {U'\u255D', '\xBC'},
      {U'\u2550', '\xCD'}, {U'\u2551', '\xBA'}, {U'\u221A', '\xFB'}, {U'\u2219', '\xF9'}, {U'\u2191', '\x18'},
      {U'\u2193', '\x19'}};
  if (c < 0x80) return char(c);
  const auto it = glyphs.find(c);
  // An unlisted character turns into '?', so an unexpected glyph makes a comparison fail visibly
  // instead of dropping out and shifting the columns after it.
  return it == glyphs.end() ? '?' : it->second;
}

class UiE2E : public ::testing::Test {
 protected:
  TempDir dir;
  // Scripts faulty on purpose (the installer's reports are tested) are built
  // past the tool's check.
  bool faultyOnPurpose = false;

  // log[n] is the screen on which key n was awaited, counted from 0. With the keys "Down Enter",
  // log[0] shows the screen before Down and log[1] the screen that Enter met.
  struct Outcome {
    RunResult run;
    std::vector<ScreenDump> log;   // one per key wait
    ScreenDump last;               // the screen when the program ended
  };

  // The program lies inside the folder that Run maps as drive C by default, so files placed in
  // c/INSTALL are beside it for the script.
  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }

  void Build(const std::vector<std::string>& lines) {
    const RunResult b =
        BuildProduct(dir / "src", lines, ScriptManifest("UI test"), Program(), "\r\n", CheckOptions(faultyOnPurpose));
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  // Empty `drives` maps drive C alone. Entries in `more` are applied last and replace the defaults
  // of the same name.
  Outcome Run(const std::string& keys, const std::string& drives = "",
              const std::map<std::string, std::string>& more = {}) {
    // Old dumps have to go first, because a run that writes none would otherwise be judged by the
    // screens of the run before it.
    fs::remove(dir / "screens.log");
    fs::remove(dir / "screen.dump");
    std::map<std::string, std::string> env = {{"TARVENIX_DRIVES", drives.empty() ? "C=" + (dir / "c").string() : drives},
                                              {"TARVENIX_KEYS", keys},
                                              {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()},
                                              {"TARVENIX_SCREEN_DUMP", (dir / "screen.dump").string()}};
    for (const auto& [k, v] : more) env[k] = v;
    Outcome o;
    o.run = RunProcess({Program().string()}, env);
    // A run that waits for no key may leave no log. That is a valid result with an empty o.log,
    // which the drive-ready test relies on.
    if (fs::exists(dir / "screens.log")) {
      std::vector<ScreenDump> all = ParseDumps(ReadFile(dir / "screens.log"));
      for (const ScreenDump& d : all)
        if (d.kind == "key") o.log.push_back(d);
    }
    if (fs::exists(dir / "screen.dump")) {
      std::vector<ScreenDump> d = ParseDumps(ReadFile(dir / "screen.dump"));
      if (!d.empty()) o.last = d.back();
    }
    return o;
  }

  // The characters of a dumped row from a column, as code page 437 bytes.
  static std::string Text(const ScreenDump& d, int column, int row, int n) {
    // The cut stops at the end of the row, so a request past the edge gives a shorter string and
    // not an access out of range.
    std::string s;
    const std::u32string r = d.Row(row);
    for (int c = column; c < column + n && c < int(r.size()); ++c) s.push_back(Cp437(r[size_t(c)]));
    return s;
  }
  static std::string Screen(const ScreenDump& d) {
    std::string s;
    // The newline after each row keeps a search from matching text that runs from the end of one
    // row into the start of the next.
    for (int r = 0; r < int(d.rows.size()); ++r) s += Text(d, 0, r, 80) + "\n";
    return s;
  }
  static bool Shows(const ScreenDump& d, const std::string& text) { return Screen(d).find(text) != std::string::npos; }

  // A menu whose choice (single) becomes the exit status.
  static std::vector<std::string> ExitWithChoice(const std::string& options, const std::vector<std::string>& items) {
    // `items` are raw body lines and may include descriptions or comments, while the script
    // numbers only real choices. Eight lines with three choices still get cases =1 to =8; the
    // extra cases simply do not match.
    std::vector<std::string> lines = {"GetMenuChoice " + options};
    lines.insert(lines.end(), items.begin(), items.end());
    lines.push_back("EndGetMenuChoice");
    lines.push_back("InCase choice is");
    for (size_t i = 1; i <= items.size(); ++i)
      lines.push_back("=" + std::to_string(i) + ": [TARVENIXExitCode] := " + std::to_string(i));
    lines.push_back("EndInCase");
    lines.push_back("EndScript");
    return lines;
  }
  // A menu whose ticks are listed on row 0 of the last screen.
  static std::vector<std::string> ListTicks(const std::string& options, int count) {
    // Each ticked item appends its number and a comma to [String1], so the result shows both which
    // items were ticked and their order, as in "9,10,".
    std::vector<std::string> lines = {"GetMenuChoice " + options};
    for (int i = 1; i <= count; ++i) lines.push_back("Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    lines.push_back("EndGetMenuChoice");
    lines.push_back("InCase choice is");
    for (int i = 1; i <= count; ++i) lines.push_back("=" + std::to_string(i) + ": [String1] := [String1]" + std::to_string(i) + ",");
    lines.push_back("EndInCase");
    lines.push_back("GoToXY @xy(1,1)");
    // The period marks the end of the list for Ticks, which cuts there.
    lines.push_back(".L Ticks:[String1].");
    lines.push_back("EndScript");
    return lines;
  }
  static std::string Ticks(const Outcome& o) {
    const std::string row = Text(o.last, 0, 0, 80);
    // "Ticks:" fills columns 0 to 5, so the list starts at 6. For "Ticks:9,10,." the period is at
    // 11, which leaves five characters, "9,10,". An empty list gives an empty string.
    return row.substr(6, row.find('.') - 6);
  }
  static std::vector<std::string> Numbered(int n) {
    std::vector<std::string> items;
    // The leading zero gives items 1 to 99 the same length, so the window's width and columns do
    // not depend on which items are on the page.
    for (int i = 1; i <= n; ++i) items.push_back("Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    return items;
  }
};

// ---- Menus ---------------------------------------------------------------

TEST_F(UiE2E, TwelveItemMenuPagesAndWrapsAround) {
  // Twelve items on eight lines give first-line items from 1 to 5, since 12 - 8 + 1 = 5.
  Build(ExitWithChoice("", Numbered(12)));
  struct Case {
    const char* keys;
    int chosen;
    int topItem;   // the item on the first line of the page the Enter met
  };
  // The arrows move the bar and scroll at the edge: eight Downs reach item 9 and push the top to
  // 2. Up from item 1 wraps to item 12 with the top at 5. The page keys keep the bar on its line
  // and wrap too: from item 4, PgUp goes to item 8, which is again the fourth line.
  for (const Case& c : {Case{"Down*7 Enter", 8, 1}, Case{"Down*8 Enter", 9, 2}, Case{"Up Enter", 12, 5},
                        Case{"Down*11 Down Enter", 1, 1}, Case{"PgDn Enter", 5, 5}, Case{"Up PgDn Enter", 8, 1},
                        Case{"Down*3 PgUp Enter", 8, 5}}) {
    SCOPED_TRACE(c.keys);
    const Outcome o = Run(c.keys);
    EXPECT_EQ(o.run.status, c.chosen) << o.run.err;
    // back() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(o.log.empty());
    // The last key wait is the one Enter ended, so this dump still shows the menu just before the
    // choice.
    const ScreenDump& d = o.log.back();
    // 8 lines at rows 8 … 15, the window 12 wide at column 34.
    EXPECT_EQ(Text(d, 34, 7, 1), "\xDA");
    EXPECT_EQ(Text(d, 34, 16, 1), "\xC0");
    // The label begins three columns into the window, after the frame, the check mark and a blank.
    EXPECT_EQ(Text(d, 37, 8, 7), std::string("Item ") + (c.topItem < 10 ? "0" : "") + std::to_string(c.topItem));
    // Item 9 with the top at 2 gives 8 + 9 - 2 = 15, the last menu line; item 5 with the top at 5
    // gives 8, the first.
    const int bar = 8 + c.chosen - c.topItem;
    // Columns 35 and 44 are the two ends of the inside of the window, so the pair shows that the
    // bar fills the whole width between the frames.
    EXPECT_EQ(d.Attr(35, bar), 0xF3);
    EXPECT_EQ(d.Attr(44, bar), 0xF3);
    EXPECT_EQ(d.Attr(45, bar), 0x3F);   // the frame keeps the menu's colours
    EXPECT_EQ(Text(d, 35, bar, 1), "\xFB");
    // The bottom border shows a down arrow when items follow the page, an up arrow when items
    // precede it, and both in between.
    EXPECT_EQ(Text(d, 39, 16, 4), c.topItem == 1 ? "  \x19 " : c.topItem == 5 ? "  \x18 " : " \x19\x18 ");
  }
}

TEST_F(UiE2E, LetterChoosesTheFirstItemWithThatInitial) {
  Build(ExitWithChoice("", {"Install", "install later", "Readme"}));
  // A letter ends the menu without Enter, ignores case and searches from the first item even when
  // the bar is on the third. Keys that match nothing leave the bar where it was: after z and
  // Ctrl+C, one Down still reaches item 2.
  for (const auto& [keys, chosen] : std::vector<std::pair<std::string, int>>{{"i", 1}, {"I", 1}, {"Down*2 i", 1},
                                                                             {"r", 3}, {"z Ctrl+C Down Enter", 2}}) {
    SCOPED_TRACE(keys);
    EXPECT_EQ(Run(keys).run.status, chosen);
  }
}

TEST_F(UiE2E, AllowMultipleWithPreselectAllAndF10) {
  Build(ListTicks("AllowMultiple PreselectAll", 10));
  Outcome o = Run("Enter");
  EXPECT_EQ(Ticks(o), "1,2,3,4,5,6,7,8,9,10,");
  o = Run("F10 Enter");   // clears the eight items on the page
  EXPECT_EQ(Ticks(o), "9,10,");
  for (int r = 8; r <= 15; ++r) {
    // log[0] was taken before F10 and log[1] after it, so the same eight rows lose their marks
    // between the two.
    EXPECT_EQ(Text(o.log[0], 35, r, 1), "\xFB");
    EXPECT_EQ(Text(o.log[1], 35, r, 1), " ");
  }
  // The first F10 clears the page and the second ticks it again. Nine Downs then reach item 10,
  // which Space unticks; item 9 was off the first page and kept its tick throughout.
  o = Run("F10 F10 Down*9 Space Enter");
  EXPECT_EQ(Ticks(o), "1,2,3,4,5,6,7,8,9,");
}

TEST_F(UiE2E, ChoosingNoneAsksTwice) {
  Build(ListTicks("AllowMultiple", 3));
  // Yes to "none?", No to "quit?": the menu comes back with its ticks.
  Outcome o = Run("Space Space Enter Y N Down Space Enter");
  EXPECT_EQ(o.run.status, 0);
  // The first two Spaces tick and untick item 1, so Enter finds nothing chosen. After the refusal
  // to quit, Down and Space tick item 2, the only number expected.
  EXPECT_EQ(Ticks(o), "2,");
  // Keys 3 and 4 are Y and N, so log[3] and log[4] hold the two questions they answer.
  ASSERT_GE(o.log.size(), 5u);
  EXPECT_TRUE(Shows(o.log[3], "Did you wish to select none of the listed items?"));
  EXPECT_TRUE(Shows(o.log[4], "Please confirm that you wish to quit installing."));
  // The high half of an attribute is the background colour, so this checks the box's background
  // and leaves the text colour open.
  EXPECT_EQ(o.log[3].Attr(40, 12) >> 4, 0x4);
  // No to the first question: back as well.
  o = Run("Enter N Space Enter");
  EXPECT_EQ(Ticks(o), "1,");
  // Yes to both ends at once with 0 and shows nothing more.
  o = Run("Enter Y Y");
  EXPECT_EQ(o.run.status, 0);
  // The script prints the list after the menu, so its absence shows that the script did not run
  // on.
  EXPECT_FALSE(Shows(o.last, "Ticks:"));
}

TEST_F(UiE2E, HighlightByAVariableWithIrregularBlanks) {
  // The value differs from the items in case, in outer blanks and in the run of blanks between its
  // words, and still has to match both items 2 and 4.
  std::vector<std::string> script = {"[String2] := \"  full   INSTALL \""};
  for (const std::string& l : ExitWithChoice("highlight [String2]", {"Minimal", "Full install", "Custom", "full install"}))
    script.push_back(l);
  Build(script);
  const Outcome o = Run("Enter");
  EXPECT_EQ(o.run.status, 4);   // the last matching item wins
  // Four items stand on rows 10 to 13, so the bar starts on the fourth one before any key is
  // pressed.
  EXPECT_EQ(o.log[0].Attr(40, 13), 0xF3);
}

TEST_F(UiE2E, CheckMarksFollowTheHighlight) {
  Build(ExitWithChoice("", {"One", "Two", "Three"}));
  Outcome o = Run("Down Enter");
  EXPECT_EQ(o.run.status, 2);
  // Width 5 + 1 + 4 at column 35, rows 11 … 13.
  EXPECT_EQ(Text(o.log[0], 35, 11, 10), "\xB3\xFB One   \xB3");
  EXPECT_EQ(Text(o.log[0], 35, 12, 10), "\xB3  Two   \xB3");
  // In a menu with a single choice the mark is not a stored tick: it leaves the first item and
  // goes to the second with the bar.
  EXPECT_EQ(Text(o.log[1], 35, 11, 10), "\xB3  One   \xB3");
  EXPECT_EQ(Text(o.log[1], 35, 12, 10), "\xB3\xFB Two   \xB3");

  std::vector<std::string> off = {"SetCheckMarks off"};
  for (const std::string& l : ExitWithChoice("", {"One", "Two", "Three"})) off.push_back(l);
  Build(off);
  o = Run("Enter");
  EXPECT_EQ(o.run.status, 1);
  // Without the mark's column the window is 9 cells wide and not 10, and the text moves one cell
  // to the left.
  EXPECT_EQ(Text(o.log[0], 35, 11, 9), "\xB3 One   \xB3");
}

TEST_F(UiE2E, DescriptionBoxes) {
  // The first description stands before any item and so belongs to none, and "!note" is not shown.
  // The two lines after "Program" share one box. "Fonts" has no description, to test that a box
  // goes away.
  Build(ExitWithChoice("UseHeader \"Parts\"", {";ignored", "Program", ";The program itself", ";and its help", "!note",
                                               "Samples", ";" + std::string(50, 's'), "Fonts"}));
  const Outcome o = Run("Down Down Enter");
  EXPECT_EQ(o.run.status, 3);
  ASSERT_EQ(o.log.size(), 3u);
  // Three items and a box of 8 rows: the menu on rows 6 … 10, 12 wide at 34.
  const ScreenDump& first = o.log[0];
  EXPECT_EQ(Text(first, 34, 6, 12), "\xDA\xC4\xC4Parts\xC4\xC4\xC4\xBF");
  // The box below: menu row 7 + 3 + 4 (1-based), 29 wide, moved left by
  // half of 29 - 12.
  EXPECT_EQ(Text(first, 26, 13, 1), "\xDA");
  EXPECT_NE(Text(first, 26, 13, 29).find("Description"), std::string::npos);
  // The text starts two cells inside the box, after the frame and a blank. Comparing all 26 cells
  // up to the right frame also shows that the rest of the line is blank.
  EXPECT_EQ(Text(first, 28, 14, 26), "The program itself        ");
  EXPECT_EQ(Text(first, 28, 15, 13), "and its help ");
  EXPECT_FALSE(Shows(first, "ignored"));
  EXPECT_FALSE(Shows(first, "note"));
  // A box wider than the menu moves left by half the difference: 54 - 12.
  EXPECT_EQ(Text(o.log[1], 34 - 21, 13, 1), "\xDA");
  EXPECT_EQ(Text(o.log[1], 15, 14, 50), std::string(50, 's'));
  // No description, no box; the old one is gone.
  EXPECT_FALSE(Shows(o.log[2], "Description"));
  // This is where the wide box began, so blanks here show that its cells were cleared and not
  // merely that the next box was left out.
  EXPECT_EQ(Text(o.log[2], 13, 13, 40), std::string(40, ' '));
}

TEST_F(UiE2E, AProceduresMenuChoicesDoNotLeakToItsCaller) {
  Build({"Procedure Inner", "GetMenuChoice", "One", "Two", "Three", "EndGetMenuChoice", "InCase choice is",
         "=3: [String1] := [String1]i", "EndInCase", "EndProcedure", "GetMenuChoice", "Alpha", "Beta", "Gamma",
         "EndGetMenuChoice", "Do Inner", "InCase choice is", "=1: [String1] := [String1]A",
         "=2: [String1] := [String1]B", "=3: [String1] := [String1]C", "EndInCase", "GoToXY @xy(1,1)",
         ".L Seen:[String1].", "EndScript"});
  // Down and Enter choose Beta, number 2, in the outer menu; two Downs and Enter choose Three in
  // the procedure's menu.
  const Outcome o = Run("Down Enter Down Down Enter");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  // The "i" comes from the procedure, the "B" from the outer choice. Had the inner choice 3 leaked
  // out, the outer InCase would have added "C".
  EXPECT_EQ(Text(o.last, 0, 0, 9), "Seen:iB. ");
}

TEST_F(UiE2E, MenuWithoutItemsOrTooMany) {
  faultyOnPurpose = true;
  Build({"[TARVENIXExitCode] := 5", "GetMenuChoice", ";only a description", "EndGetMenuChoice", "EndScript"});
  Outcome o = Run("Y");
  EXPECT_EQ(o.run.status, 5);
  EXPECT_TRUE(Shows(o.log[0], "Unable to set up window."));
  std::vector<std::string> many = {"GetMenuChoice"};
  for (int i = 0; i < 256; ++i) many.push_back("Item " + std::to_string(i));
  many.push_back("EndGetMenuChoice");
  many.push_back("EndScript");
  Build(many);
  o = Run("Y");
  EXPECT_EQ(o.run.status, 31);
  EXPECT_TRUE(Shows(o.log[0], "Can't display menu properly."));
  // An empty body is script error 156.
  Build({"GetMenuChoice", "EndGetMenuChoice", "EndScript"});
  o = Run("x");
  EXPECT_EQ(o.run.status, 31);
  EXPECT_TRUE(Shows(o.last, "Error Code 2156"));
}

// ---- Dialogs and the field editor --------------------------------------

TEST_F(UiE2E, FieldEditorKeys) {
  struct Case {
    const char* declaration;
    const char* options;
    const char* keys;
    const char* result;
  };
  // Typing overwrites the cell at the cursor, and in a full field the cursor rests on the last
  // cell: three cells given "abcdef" end as "abf", and three Lefts in "hello" put J on the e. Left
  // stops at the first cell, where Backspace does nothing. UpperCase also changes the start value,
  // while PasswordMode affects only the display.
  for (const Case& c : {
           Case{"Text [Name] := \"abc\"", "5", "x y Enter", "abcxy"},
           Case{"Text [Name]", "3", "\"abcdef\" Enter", "abf"},
           Case{"Text [Name] := \"abc\"", "5", "Left*4 Backspace Enter", "abc"},
           Case{"Text [Name] := \"a  bc\"", "6", "Left*4 Del Enter", "a bc"},
           Case{"Text [Name] := \"hello\"", "5", "Left Left Left J Enter", "hJllo"},
           Case{"Text [Name] := \"ab\"", "4", "Home End Up Down Esc F1 Tab Ctrl+C Enter", "ab"},
           Case{"Text [Name] := \"ab\"", "8 UpperCase", "\"cd e\" Enter", "ABCD E"},
           Case{"Text [Name] := \"pw\"", "8 PasswordMode", "\"xyz\" Enter", "pwxyz"},
       }) {
    SCOPED_TRACE(std::string(c.declaration) + " / " + c.keys);
    // The declaration and the options are part of the script, so each case needs a program of its
    // own.
    Build({"DefineVariables", c.declaration, "EndDefineVariables", std::string("Dialog [Name] ") + c.options,
           "Your name:", "EndDialog", "GoToXY @xy(1,1)", ".L <[Name]>", "EndScript"});
    const Outcome o = Run(c.keys);
    EXPECT_EQ(o.run.status, 0) << o.run.err;
    // The brackets around the value make a stray blank or leftover character at its end visible.
    EXPECT_EQ(Text(o.last, 0, 0, int(std::string(c.result).size()) + 2), std::string("<") + c.result + ">");
  }
}

TEST_F(UiE2E, FieldScreenCursorAndPassword) {
  Build({"DefineVariables", "Text [Name] := \"abc\"", "EndDefineVariables", "Dialog [Name] 5 PasswordMode",
         "Your name:", "EndDialog", "EndScript"});
  const Outcome o = Run("x Enter");
  ASSERT_EQ(o.log.size(), 2u);
  // "Your name:" (10), an empty line, ".c[     ]": 14 wide at 33, rows 10 … 14.
  EXPECT_EQ(Text(o.log[0], 33, 11, 14), "\xB3 Your name: \xB3");
  EXPECT_EQ(Text(o.log[0], 36, 13, 7), "[abc  ]");   // the start value in clear
  EXPECT_TRUE(o.log[0].cursorVisible);
  EXPECT_EQ(o.log[0].cursorColumn, 40);   // on the fourth cell
  EXPECT_EQ(o.log[0].cursorRow, 13);
  // Only the typed character shows as a bullet; the start value beside it stays readable.
  EXPECT_EQ(Text(o.log[1], 36, 13, 7), "[abc\xF9 ]");
  EXPECT_EQ(o.log[1].cursorColumn, 41);
  EXPECT_FALSE(o.last.cursorVisible);
}


// Dialogs a button procedure shows inside a password entry have their own
// mode; afterwards the password still shows as bullets.
TEST_F(UiE2E, PasswordModeSurvivesADialogOfAButtonProcedure) {
  Build({"DefineVariables", "Text [Pass]", "Text [Other]", "EndDefineVariables", "Procedure Help",
         "Dialog PressAKey", "Help text", "EndDialog", "Dialog [Other]", "Other?", "EndDialog", "EndProcedure",
         "LetButton <F1> Do Help", "Dialog [Pass] PasswordMode", "Password?", "EndDialog", "GoToXY @xy(1,1)",
         ".L <[Pass]><[Other]>", "EndScript"});
  // F1 interrupts the entry after "a". The x answers the help text, z and Enter fill [Other], and
  // c and the last Enter finish [Pass], which must still hold its "a".
  const Outcome o = Run("a F1 x z Enter c Enter");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(Text(o.last, 0, 0, 9), "<ac><z>  ");
  ASSERT_EQ(o.log.size(), 7u);
  EXPECT_TRUE(Shows(o.log[4], "[z "));   // the inner entry in clear
  // Both bullets matter: the "a" from before the procedure and the "c" typed after it have to be
  // hidden.
  EXPECT_TRUE(Shows(o.log[6], "[\xF9\xF9 "));
}
TEST_F(UiE2E, NumberEntryAsksAgainWithMessage88) {
  Build({"DefineVariables", "Number [Count]", "EndDefineVariables", "Dialog [Count]", "How many?", "EndDialog",
         "[TARVENIXExitCode] := [Count]", "EndScript"});
  // Backspace removes the initial 0. The rejected "12a" comes back for editing, so Enter alone
  // brings the message again, and one Backspace then turns it into 12.
  Outcome o = Run("Backspace \"12a\" Enter x Enter x Backspace Enter");
  EXPECT_EQ(o.run.status, 12);
  int shown = 0;
  for (const ScreenDump& d : o.log) shown += Shows(d, "Invalid number.  Please enter again (digits only).");
  EXPECT_EQ(shown, 2);   // once per try
  o = Run("Backspace \"0012\" Enter");
  // The leading zeros are read as decimal; as an octal number 0012 would have given 10.
  EXPECT_EQ(o.run.status, 12);
  EXPECT_TRUE(Shows(o.log[0], "[0        ]"));   // nine cells
}

TEST_F(UiE2E, InstallationDirectoryAsksForAFullPath) {
  Build({"Dialog [InstallationDirectory] UseHeader \"Target\"", "Install to:", "EndDialog", "GoToXY @xy(1,1)",
         ".L <[InstallationDirectory]> INSTALLATIONDRIVE", "EndScript"});
  // A bare root is accepted as a full path and comes back in capitals. The two backslashes in the
  // key string arrive as one.
  Outcome o = Run("\"c:\\\\\" Enter");
  EXPECT_EQ(Text(o.last, 0, 0, 6), "<C:\\> ");
  // After "d:app" is refused, three Lefts put the cursor on the "a". The typed backslash and "app"
  // overwrite from there, which gives the path with its backslash.
  o = Run("\"d:app\" Enter x Left Left Left \"\\\\app\" Enter");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(Text(o.last, 0, 0, 10), "<D:\\APP> D");
  bool asked = false;
  for (const ScreenDump& d : o.log)
    if (Shows(d, "Please choose a full path (include \":\\\").")) {
      asked = true;
      EXPECT_EQ(d.Attr(40, 12) >> 4, 0x4);
    }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Shows(o.log[0], "Target"));
  EXPECT_TRUE(Shows(o.log.back(), "Target"));   // the header on every try
}

TEST_F(UiE2E, DriveLetterEntryAsksAgainWithMessage13) {
  Build({"Dialog [InstallFromDrive] UseHeader \"Source\"", "From which drive?", "EndDialog", "GoToXY @xy(1,1)",
         ".L <[InstallFromDrive]>", "EndScript"});
  // Build creates only the folder of drive C, so the one that A is mapped to must be made here.
  fs::create_directories(dir / "a");
  // Q is not among the mapped drives, so it is refused; x answers the question and the second try
  // takes A.
  const Outcome o = Run("q Enter x a Enter", "C=" + (dir / "c").string() + ";A=" + (dir / "a").string() + ",removable");
  EXPECT_EQ(Text(o.last, 0, 0, 3), "<A>");
  bool asked = false;
  for (const ScreenDump& d : o.log) asked = asked || Shows(d, "Drive Q isn't present.  Try another?");
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Shows(o.log[0], "Source"));
  EXPECT_TRUE(Shows(o.log.back(), "Source"));   // the header on every try
}

TEST_F(UiE2E, ShowingKindsAndHeaders) {
  Build({"Dialog", "Plain text", "EndDialog", "Dialog PressAKey", "Press text", "EndDialog",
         "Dialog LightGreenOnBlack UseHeader \"Hello\"", "Coloured", "EndDialog", "Dialog 200", "Timed", "EndDialog",
         "Dialog Scrolling MaxXY(40,6)", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "EndDialog", "EndScript"});
  // The keys a, b and c end the first three dialogs, and the last three go to the scrolling
  // window. The timed dialog in between takes no key, so a seventh log entry would mean that it
  // had waited.
  const Outcome o = Run("a b c Enter End Esc");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_EQ(o.log.size(), 6u);
  EXPECT_TRUE(Shows(o.log[0], "Plain text"));
  EXPECT_TRUE(Shows(o.log[0], "Press a key to continue."));
  EXPECT_EQ(o.log[0].Attr(40, 11), 0x3F);
  EXPECT_TRUE(Shows(o.log[1], "Press text"));
  EXPECT_EQ(o.log[2].Attr(40, 11), 0x0A);
  EXPECT_TRUE(Shows(o.log[2], "\xC4Hello\xC4"));
  // The scrolling window: 6 lines, the key help on the top border, Enter
  // changes nothing, End shows the last page.
  EXPECT_TRUE(Shows(o.log[3], "\x18 \x19 PgUp PgDn Home End Esc"));
  EXPECT_TRUE(Shows(o.log[3], "s6"));
  EXPECT_FALSE(Shows(o.log[3], "s7"));
  EXPECT_EQ(Screen(o.log[4]), Screen(o.log[3]));
  EXPECT_TRUE(Shows(o.log[5], "s8"));
  // With eight lines and six shown, the last page holds s3 to s8.
  EXPECT_FALSE(Shows(o.log[5], "s2"));
  EXPECT_FALSE(Shows(o.log[5], "Timed"));
}

// Without a width the scrolling window is as wide as its longest line as
// written, its ".C" included: 14 + 4 cells at column 31.
TEST_F(UiE2E, ScrollingWindowTakesTheLongestLineAsWritten) {
  // The longest line counts 3 characters for ".C " and 11 for the title, 14 in all.
  Build({"Dialog Scrolling UseHeader \"BlankString\"", ".C Title of it", "ab", "EndDialog", "EndScript"});
  const Outcome o = Run("Esc");
  ASSERT_EQ(o.log.size(), 1u);
  // With this header the top border is a plain line, without the key help that the other scrolling
  // window shows there.
  EXPECT_EQ(Text(o.log[0], 31, 10, 18), "\xDA" + std::string(16, '\xC4') + "\xBF");
  // The title leaves 3 of the 14 text cells free: two go to its left and one to its right, and
  // each side adds a blank margin.
  EXPECT_EQ(Text(o.log[0], 31, 11, 18), "\xB3   Title of it  \xB3");
  EXPECT_EQ(Text(o.log[0], 31, 12, 18), "\xB3 ab             \xB3");
}

TEST_F(UiE2E, LogicalDialogAndErrors) {
  faultyOnPurpose = true;
  Build({"DefineVariables", "Logical [Sure]", "EndDefineVariables", "Dialog [Sure]", "Sure?", "EndDialog",
         "GoToXY @xy(1,1)", ".L <[Sure]>", "EndScript"});
  EXPECT_EQ(Text(Run("x y").last, 0, 0, 3), "<Y>");
  EXPECT_EQ(Text(Run("n").last, 0, 0, 3), "<N>");
  Build({"DefineVariables", "Text [Name]", "EndDefineVariables", "Dialog [Name] 80", "x", "EndDialog", "EndScript"});
  Outcome o = Run("x");
  EXPECT_EQ(o.run.status, 31);
  EXPECT_TRUE(Shows(o.last, "Error Code 2009"));
  Build({"Dialog PressAKey UseHeader Hello", "x", "EndDialog", "EndScript"});
  o = Run("x");
  EXPECT_TRUE(Shows(o.last, "Error Code 2220"));
}

// ---- Trace view ------------------------------------------------------------

TEST_F(UiE2E, TraceViewShowsLinesAndVariablesUntilEscape) {
  Build({"DefineVariables", "Directory [Target]", "Logical [Done] := yes", "EndDefineVariables", "SetTraceMode On",
         "[Target] := C:\\APP", "GoToXY @xy(1,20)", ".L ran", "EndScript"});
  const Outcome o = Run("Enter End Esc Esc Esc");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_EQ(o.log.size(), 5u);
  const ScreenDump& d = o.log[0];
  EXPECT_EQ(Text(d, 0, 0, 14), "\xC9\xCD ScriptView ");
  EXPECT_EQ(Text(d, 0, 1, 24), "\xBA     7 GoToXY @xy(1,20)");   // the assignment was not shown
  EXPECT_EQ(Text(d, 2, 2, 30), "P [AdditionalSpaceRequire = 0 ");
  EXPECT_EQ(Text(d, 0, 6, 1), "\xC8");
  EXPECT_EQ(Text(d, 73, 6, 4), "  \x19 ");
  EXPECT_EQ(Screen(o.log[1]), Screen(d));   // Enter does nothing
  // End: the user variables at the bottom.
  EXPECT_EQ(Text(o.log[2], 2, 4, 30), "D [Target]     = C:\\APP       ");
  // The value was declared as "yes" and the view shows it as TRUE.
  EXPECT_EQ(Text(o.log[2], 2, 5, 22), "L [Done]       = TRUE ");
  EXPECT_EQ(Text(o.log[2], 73, 6, 4), "  \x18 ");
  // Escape ran the line; the next one shows over a screen without the view.
  EXPECT_EQ(Text(o.log[3], 0, 1, 15), "\xBA     8 .L ran ");
  EXPECT_EQ(Text(o.log[4], 2, 1, 15), "    9 EndScript");
  EXPECT_EQ(Text(o.log[4], 0, 19, 4), "ran ");
}

// ---- BrowseFile --------------------------------------------------------------

TEST_F(UiE2E, BrowseFileScrollsAndMarks) {
  std::string text;
  // Lines end in turn with CR LF and with CR alone, so both endings have to count as exactly one
  // line break.
  for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + (i % 2 ? "\r\n" : "\r");
  text += "no carriage return";
  WriteFile(dir / "c/INSTALL/README.TXT", text);
  Build({"BrowseFile [InstallFromDirectory]README.TXT MaxXY(60,10)", "EndScript"});
  struct Case {
    const char* keys;
    int top;
  };
  // The last page of 100 lines starts at 100 - 10 + 1 = 91. Eight PgDns give 1 + 80 = 81 and a
  // ninth gives 91. Right moves one line like Down, so Down, Right and Up end at 2. From 91, Up
  // and PgUp give 90 and then 80.
  for (const Case& c : {Case{"Esc", 1}, Case{"End Esc", 91}, Case{"PgDn*8 PgDn Esc", 91}, Case{"PgDn*8 Esc", 81},
                        Case{"Down Right Up Esc", 2}, Case{"End Up PgUp Esc", 80}, Case{"End Home Esc", 1},
                        Case{"Enter Esc", 1}}) {
    SCOPED_TRACE(c.keys);
    const Outcome o = Run(c.keys);
    EXPECT_EQ(o.run.status, 0) << o.run.err;
    const ScreenDump& d = o.log.back();
    // 10 lines of a 60-wide text at column 8, rows 7 … 16.
    EXPECT_EQ(Text(d, 8, 6, 32), "\xDA \x18 \x19 PgUp PgDn Home End Esc\xC4\xC4\xC4\xC4");
    for (int r = 0; r < 10; ++r) {
      const std::string n = std::to_string(c.top + r);
      EXPECT_EQ(Text(d, 8, 7 + r, 8 + int(n.size())), "\xB3 Line " + n + " ");
    }
    // The window is 60 + 4 cells wide, so from column 8 its right frame falls on 71.
    EXPECT_EQ(Text(d, 71, 7, 1), "\xB3");
    EXPECT_EQ(Text(d, 65, 17, 4), c.top == 1 ? "  \x19 " : c.top == 91 ? "  \x18 " : " \x19\x18 ");
    EXPECT_FALSE(Shows(d, "no carriage return"));
  }
}

// The borders decide the room: a scrolling window shows 21 lines, 2 more
// without a main border and 2 more without a pop-up border; a menu without
// a pop-up border has its description box 2 rows below its last line.
TEST_F(UiE2E, LayoutsFollowTheBorderSettings) {
  // The first case shows the defaults: no main border and a pop-up border. Its 23 lines are
  // therefore the base from which the other cases gain or lose two.
  for (const auto& [settings, page] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{}, 23}, {{"SetMainBorderTo SINGLE"}, 21}, {{"SetPopupBorderTo NONE"}, 25},
           {{"SetMainBorderTo DOUBLE", "SetPopupBorderTo NONE"}, 23}}) {
    SCOPED_TRACE(page);
    std::vector<std::string> script = settings;
    script.push_back("Dialog Scrolling 10");
    // Thirty items are more than the tallest page of 25, so the border settings and not the text
    // decide where the page ends.
    for (const std::string& item : Numbered(30)) script.push_back(item);
    script.push_back("EndDialog");
    script.push_back("EndScript");
    Build(script);
    const Outcome o = Run("Esc");
    ASSERT_EQ(o.log.size(), 1u);
    EXPECT_TRUE(Shows(o.log[0], "Item " + std::to_string(page)));
    // Finding the last line of the page but not the one after it fixes the page height exactly.
    EXPECT_FALSE(Shows(o.log[0], "Item " + std::to_string(page + 1)));
  }

  Build({"SetPopupBorderTo NONE", "GetMenuChoice", "Alpha", ";first desc line", "Beta", "EndGetMenuChoice",
         "EndScript"});
  const Outcome o = Run("Enter");
  ASSERT_EQ(o.log.size(), 1u);
  // Two items and a box of 6 rows: the menu on rows 7 and 8 (1-based 8),
  // 8 wide at column 36; the box on 1-based row 8 + 2 + 2, 27 wide, moved
  // left by half of 27 - 8.
  EXPECT_EQ(Text(o.log[0], 36, 7, 8), "\xFB Alpha ");
  EXPECT_EQ(o.log[0].Attr(36, 7), 0xF3);
  // Columns 36 and 43 are the first and last of the menu's 8 cells: without a frame the bar runs
  // from edge to edge.
  EXPECT_EQ(o.log[0].Attr(43, 7), 0xF3);
  EXPECT_EQ(Text(o.log[0], 36, 8, 8), "  Beta  ");
  EXPECT_EQ(Text(o.log[0], 27, 11, 27), " first desc line           ");
  EXPECT_EQ(o.log[0].Attr(27, 11), 0x3F);
  // The cell just left of the box still has the screen's own colour, which fixes the box's left
  // edge at column 27.
  EXPECT_EQ(o.log[0].Attr(26, 11), 0x17);
}

TEST_F(UiE2E, BrowseFileProblems) {
  Build({"BrowseFile C:\\MISSING.TXT", "GoToXY @xy(1,1)", ".L went on", "EndScript"});
  Outcome o = Run("Y");
  // Y carries on after the failed read, while N ends the run with status 0 before the next text is
  // printed.
  EXPECT_TRUE(Shows(o.log[0], "reading a file C:\\MISSING.TXT"));
  EXPECT_EQ(Text(o.last, 0, 0, 7), "went on");
  o = Run("N");
  EXPECT_EQ(o.run.status, 0);
  EXPECT_FALSE(Shows(o.last, "went on"));
}

// ---- Critical errors ---------------------------------------------------------

class CriticalE2E : public UiE2E {
 protected:
  // The folder for drive A is deliberately not created; a removable drive mapped to a missing
  // folder acts as a drive without a disk.
  std::string Drives() const { return "C=" + (dir / "c").string() + ";A=" + (dir / "nodisk").string() + ",removable"; }
  // A screen full of text, a wait, the read that fails, a wait.
  void BuildProbe(const std::vector<std::string>& before = {}) {
    std::vector<std::string> script = before;
    script.push_back("TextBox");
    // Every row has a letter of its own, so a piece of the screen restored on the wrong row would
    // show.
    for (int i = 0; i < 15; ++i) script.push_back(std::string(70, char('a' + i)));
    script.push_back("EndTextBox");
    // The prompt goes to the bottom row, clear of the box. The same position and prompt are used
    // after the read, so the two dumps can be compared in full.
    script.push_back("GoToXY @xy(1,25)");
    script.push_back("PressAnyKey");
    script.push_back("If FILEEXISTS A:\\SETUP.INF");
    // Status 9 means that the file was found; a read given up with Escape makes the condition
    // false and leaves 0.
    script.push_back("[TARVENIXExitCode] := 9");
    script.push_back("EndIf");
    script.push_back("GoToXY @xy(1,25)");
    script.push_back("PressAnyKey");
    script.push_back("EndScript");
    Build(script);
  }
};

TEST_F(CriticalE2E, BoxAfterFourteenSilentRetriesAndTheScreenComesBack) {
  BuildProbe();
  const Outcome o = Run("x Esc x", Drives());
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  // The three waits are the two prompts and the box. The silent retries take no key and so add no
  // entry.
  ASSERT_EQ(o.log.size(), 3u);
  const ScreenDump& box = o.log[1];
  EXPECT_EQ(Text(box, 16, 10, 48), "\xDA" + std::string(46, '\xC4') + "\xBF");
  EXPECT_EQ(Text(box, 16, 11, 48), "\xB3Please close drive A's door or check the disk.\xB3");
  EXPECT_EQ(Text(box, 16, 12, 48), "\xB3         To quit trying, press <Esc>.         \xB3");
  EXPECT_EQ(Text(box, 16, 13, 48), "\xC0" + std::string(46, '\xC4') + "\xD9");
  EXPECT_EQ(box.Attr(20, 11), 0x4F);
  // The box covers columns 16 to 63 and rows 10 to 13. Its shadow lies one cell to the right and
  // one row down, which makes it column 64 here and row 14 below.
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(box.Attr(64, r), 0x07);
  for (int c = 17; c <= 64; ++c) EXPECT_EQ(box.Attr(c, 14), 0x07);
  // The characters under the shadow stay; the box leaves nothing behind.
  EXPECT_EQ(Text(box, 64, 11, 1), Text(o.log[0], 64, 11, 1));
  EXPECT_EQ(Screen(o.log[2]), Screen(o.log[0]));
  // The characters alone would not reveal a shadow left behind, because it changes only the
  // attributes.
  EXPECT_EQ(o.log[2].attrs, o.log[0].attrs);
}

TEST_F(CriticalE2E, AnotherKeyRetriesEscapeFails) {
  BuildProbe();
  // Two keys that retry: the box comes back after 14 more silent tries.
  const Outcome o = Run("x Enter Space Esc x", Drives());
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  // One wait at each prompt and three at the box: Enter and Space retry, and Escape gives up.
  ASSERT_EQ(o.log.size(), 5u);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Shows(o.log[size_t(i)], "Please close drive A's door or check the disk."));
  EXPECT_FALSE(Shows(o.log[4], "close drive"));

  // A drive that is ready after the retry: the file is found.
  BuildProbe();
  // The folder exists before the run starts, so the two keys serve the script's own two prompts
  // and none is needed for a box.
  WriteFile(dir / "disk/SETUP.INF", "x");
  const std::string drives = "C=" + (dir / "c").string() + ";A=" + (dir / "disk").string() + ",removable";
  EXPECT_EQ(Run("x x", drives).run.status, 9);
}

TEST_F(CriticalE2E, BetaTestModeShowsTheExtendedError) {
  BuildProbe({"SetBetaTestMode On"});
  // Enter closes the diagnostic box, which takes any key. The usual box follows and needs its own
  // Escape.
  const Outcome o = Run("x Enter Esc x", Drives());
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_EQ(o.log.size(), 4u);
  EXPECT_EQ(Text(o.log[1], 17, 11, 58), "     Code: 15h   Class: 0Bh  Action: 07h  Locus: 02h      ");
  EXPECT_EQ(Text(o.log[1], 17, 12, 58), "     Diagnostic for beta testers only, Press any key      ");
  EXPECT_EQ(Text(o.log[2], 17, 11, 46), "Please close drive A's door or check the disk.");
  // The diagnostic box reaches further right than the usual one and its shadow. These cells must
  // already show the old text again while the second box is up.
  EXPECT_EQ(Text(o.log[2], 65, 11, 10), Text(o.log[0], 65, 11, 10));
  EXPECT_EQ(Screen(o.log[3]), Screen(o.log[0]));
  EXPECT_EQ(o.log[3].attrs, o.log[0].attrs);
}

TEST_F(CriticalE2E, DriveReadyProbeStaysSilent) {
  Build({"If DRIVEISREADY A", "[TARVENIXExitCode] := 4", "EndIf", "EndScript"});
  const Outcome o = Run("", Drives());
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  // A box would have waited for a key and been logged, so the empty log shows that the probe
  // failed silently.
  EXPECT_TRUE(o.log.empty());
}

}  // namespace
