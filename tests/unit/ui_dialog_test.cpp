// Dialog run from scripts on the headless display: the field editor's keys,
// each kind with its checks and re-asking messages, the options.
#include "script/variable_access.h"
#include "ui_entry_fixture.h"

namespace tvx::test {
namespace {

class DialogTest : public EntryScriptTest {
 protected:
  // A dialog on a variable declared with an initial value, then the end.
  static std::vector<std::string> Ask(const std::string& declaration, const std::string& dialog,
                                      const std::vector<std::string>& text = {"Your entry?"}) {
    std::vector<std::string> lines = {"DefineVariables", declaration, "EndDefineVariables", "Dialog " + dialog};
    lines.insert(lines.end(), text.begin(), text.end());
    lines.push_back("EndDialog");
    lines.push_back("EndScript");
    return lines;
  }
  static std::string Value(const std::string& name) {
    std::string v;
    script::GetVariable(name, v);
    return v;
  }
};

TEST_F(DialogTest, FieldEditorKeys) {
  struct Case {
    const char* initial;
    int length;
    const char* keys;
    const char* value;
  };
  for (const Case& c : {
           Case{"abc", 5, "\"xy\" Enter", "abcxy"},
           Case{"", 3, "\"abcdef\" Enter", "abf"},                  // the last cell is replaced
           Case{"abc", 5, "Left*5 Backspace Enter", "abc"},         // Backspace at the first cell
           Case{"a b", 5, "Left Left Del Enter", "ab"},             // Delete on a blank pulls the rest left
           Case{"abcd", 6, "Backspace Backspace X Enter", "abX"},
           Case{"hello", 5, "Left*3 J Enter", "hJllo"},              // starts on the last cell, overwrites
           Case{"", 3, "Right*5 z Enter", "z"},
           Case{"ab", 4, "Home End Up Down Esc F1 Tab Ctrl+C PgUp Enter", "ab"},
           Case{"", 10, "\"  a   b  \" Enter", "a b"},
       }) {
    SCOPED_TRACE(std::string(c.initial) + " / " + c.keys);
    ASSERT_EQ(RunScript(Ask(std::string("Text [Name] := \"") + c.initial + "\"", "[Name] " + std::to_string(c.length)),
                        c.keys),
              0);
    EXPECT_EQ(Value("[Name]"), c.value);
  }
}

TEST_F(DialogTest, FieldShowsTheValueAndTheCursor) {
  ASSERT_EQ(RunScript(Ask("Text [Name] := \"abc\"", "[Name] 5"), "x y Enter"), 0);
  const std::vector<ScreenDump> d = Dumps();
  // "Your entry?", an empty line and ".c[     ]": 14 wide at column 33,
  // rows 10 … 14; the field is columns 37 … 41 of row 13.
  EXPECT_EQ(DumpText(d[0], 36, 13, 7), "[abc  ]");
  EXPECT_TRUE(d[0].cursorVisible);
  EXPECT_EQ(d[0].cursorColumn, 40);
  EXPECT_EQ(d[0].cursorRow, 13);
  EXPECT_EQ(d[0].Attr(37, 13), 0x3F);
  EXPECT_EQ(DumpText(d[2], 36, 13, 7), "[abcxy]");
  EXPECT_EQ(d[2].cursorColumn, 41);
  EXPECT_EQ(Value("[Name]"), "abcxy");
  EXPECT_FALSE(display::CursorVisible());
}

TEST_F(DialogTest, UpperCaseAndPasswordMode) {
  ASSERT_EQ(RunScript(Ask("Text [Name] := \"ab\"", "[Name] 6 UpperCase"), "c \xC3\xA4 Enter"), 0);
  EXPECT_EQ(Value("[Name]"), "ABC\x8E");   // national upper case: a-umlaut to A-umlaut
  EXPECT_EQ(DumpText(Dumps()[0], 0, 13, 80).find("[AB    ]"), size_t(35));

  ASSERT_EQ(RunScript(Ask("Text [Secret] := \"ab\"", "[Secret] PasswordMode 6"), "c d Enter"), 0);
  EXPECT_EQ(Value("[Secret]"), "abcd");
  const std::vector<ScreenDump> d = Dumps();
  EXPECT_NE(DumpText(d[0], 0, 13, 80).find("[ab    ]"), std::string::npos);   // the start value in clear
  EXPECT_NE(DumpText(d[2], 0, 13, 80).find("[ab\xF9\xF9  ]"), std::string::npos);
  // The mode lasts for one dialog only.
  ASSERT_EQ(RunScript({"DefineVariables", "Text [A]", "Text [B]", "EndDefineVariables", "Dialog [A] PasswordMode",
                       "EndDialog", "Dialog [B] 4", "EndDialog", "EndScript"},
                      "p Enter q Enter"),
            0);
  EXPECT_TRUE(Shows(Dumps()[3], "[q   ]"));
}

TEST_F(DialogTest, NumbersAreDigitsOnly) {
  ASSERT_EQ(RunScript(Ask("Number [Count] := 5", "[Count] 30"), "Backspace \"12a\" Enter x Backspace Enter"), 0);
  EXPECT_EQ(Value("[Count]"), "12");
  const std::vector<ScreenDump> d = Dumps();
  // A nine-cell field whatever the option says; message 88 in the attention colours.
  EXPECT_NE(DumpText(d[0], 0, 13, 80).find("[5        ]"), std::string::npos);
  EXPECT_TRUE(Shows(d[5], "Invalid number.  Please enter again (digits only)."));
  EXPECT_EQ(d[5].Attr(40, 12) & 0xF0, 0x40);
  EXPECT_NE(DumpText(d[6], 0, 13, 80).find("[12a      ]"), std::string::npos);

  ASSERT_EQ(RunScript(Ask("Number [Count]", "[Count]"), "Backspace \"0012\" Enter"), 0);
  EXPECT_EQ(Value("[Count]"), "12");
  // An empty entry passes the check and fails the assignment.
  EXPECT_EQ(RunScript(Ask("Number [Count]", "[Count]"), "Backspace Enter x"), 31);
  EXPECT_EQ(ShownError(), 84);
}

TEST_F(DialogTest, InstallationDirectory) {
  std::vector<std::string> script = {"Dialog [InstallationDirectory]", "Where to?", "EndDialog", "EndScript"};
  ASSERT_EQ(RunScript(script, "\"c:\\\\\" Enter"), 0);
  EXPECT_EQ(script::g_run.installationDirectory, "C:\\");
  EXPECT_EQ(script::g_run.installationDrive, 'C');
  // Not a full path: message 196 in the attention colours, asked again with
  // the entry kept.
  ASSERT_EQ(RunScript(script, "\"d:app\" Enter x Backspace*3 \"\\\\app\\\\sub\" Enter"), 0);
  EXPECT_EQ(script::g_run.installationDirectory, "D:\\APP\\SUB");
  EXPECT_EQ(script::g_run.installationDrive, 'D');
  const std::vector<ScreenDump> d = Dumps();
  const size_t shown = std::string("d:app").size();
  ASSERT_GT(d.size(), shown + 1);
  EXPECT_TRUE(Shows(d[shown + 1], "Please choose a full path (include \":\\\")."));
  EXPECT_EQ(d[shown + 1].Attr(40, 12) & 0xF0, 0x40);
  EXPECT_TRUE(Shows(d[shown + 2], "[D:APP"));
  // Bad components and an empty entry are asked again; the field is 63 wide.
  ASSERT_EQ(RunScript(script, "\"c:\\\\toolongname\" Enter x Backspace*14 Enter x \"c:\\\\ok\" Enter"), 0);
  EXPECT_EQ(script::g_run.installationDirectory, "C:\\OK");
  EXPECT_TRUE(Shows(Dumps()[15], "full path"));
  EXPECT_TRUE(Shows(Dumps()[31], "full path"));
  EXPECT_NE(DumpText(Dumps()[0], 0, 13, 80).find("[" + std::string(63, ' ') + "]"), std::string::npos);
}

TEST_F(DialogTest, DirectoryTextAndLogicalVariables) {
  ASSERT_EQ(RunScript(Ask("Directory [Target] := \"C:\\OLD\"", "[Target] 20"), "Backspace*3 \"new\" Enter"), 0);
  EXPECT_EQ(Value("[Target]"), "C:\\NEW");
  ASSERT_EQ(RunScript(Ask("Directory [Target]", "[Target]"), "\"c:\\\\a b\" Enter x Left Left Del Enter"), 0);
  EXPECT_EQ(Value("[Target]"), "C:\\AB");
  EXPECT_TRUE(Shows(Dumps()[7], "full path"));
  ASSERT_EQ(RunScript(Ask("Text [Name]", "[Name]"), "Enter"), 0);
  EXPECT_NE(DumpText(Dumps()[0], 0, 13, 80).find("[" + std::string(25, ' ') + "]"), std::string::npos);

  for (const auto& [keys, value] : std::vector<std::pair<std::string, std::string>>{{"x y", "Y"}, {"N", "N"}}) {
    ASSERT_EQ(RunScript(Ask("Logical [Sure]", "[Sure] YellowOnBlue", {"Sure?"}), keys), 0);
    EXPECT_EQ(Value("[Sure]"), value);
    EXPECT_TRUE(Shows(Dumps()[0], "Sure?"));
    EXPECT_EQ(Dumps()[0].Attr(40, 11), 0x1E);
  }
}

TEST_F(DialogTest, DriveLetters) {
  MapDrives("C=" + HostC("").string() + ";D=" + DriveRoot("d").string());
  ASSERT_EQ(RunScript({"Dialog [BootDrive]", "Boot drive?", "EndDialog", "Dialog [InstallFromDrive]", "From?",
                       "EndDialog", "EndScript"},
                      "q Enter x d Enter c Enter"),
            0);
  EXPECT_EQ(script::g_run.bootDrive, 'D');
  EXPECT_EQ(program::g_start.installFromDrive, 'C');
  const std::vector<ScreenDump> d = Dumps();
  EXPECT_NE(DumpText(d[0], 0, 13, 80).find("[C]"), std::string::npos);   // the current letter
  EXPECT_TRUE(Shows(d[2], "Drive Q isn't present.  Try another?"));
  EXPECT_EQ(d[2].Attr(40, 12) & 0xF0, 0x40);
  EXPECT_NE(DumpText(d[3], 0, 13, 80).find("[Q]"), std::string::npos);
}

TEST_F(DialogTest, ShowingKinds) {
  // No argument and PressAKey: centred in PopupAttr, waiting for a key.
  for (const char* dialog : {"Dialog", "Dialog PressAKey", "Dialog pressakey"}) {
    SCOPED_TRACE(dialog);
    ASSERT_EQ(RunScript({dialog, "Hello", "", "\"  quoted  \"", "EndDialog", "EndScript"}, "x"), 0);
    const ScreenDump d = Dumps()[0];
    EXPECT_TRUE(Shows(d, "Hello"));
    EXPECT_TRUE(Shows(d, "  quoted  "));
    EXPECT_TRUE(Shows(d, "Press a key to continue."));
    EXPECT_EQ(d.Attr(40, 12), 0x3F);
  }
  // An unknown first word is an option: a colour word, a position.
  ASSERT_EQ(RunScript({"Dialog WhiteOnRed Nonsense @xy(2,3)", "Hello", "EndDialog", "EndScript"}, "x"), 0);
  EXPECT_EQ(Dumps()[0].Attr(1, 2), 0x4F);
  EXPECT_EQ(DumpText(Dumps()[0], 1, 2, 1), "\xDA");
  // A number shows the text for that time without waiting.
  ASSERT_EQ(RunScript({"Dialog 1500 UseHeader \"Note\"", "Hello", "EndDialog", "EndScript"}), 0);
  // CENTER and WHERENOW are words a Dialog allows from its start.
  ASSERT_EQ(RunScript({"Dialog @xy(CENTER,CENTER)", "Hello", "EndDialog", "EndScript"}, "x"), 0);
}

TEST_F(DialogTest, ScrollingKindAndMaxXY) {
  std::vector<std::string> script = {"Dialog Scrolling MaxXY(30,5)"};
  for (int i = 1; i <= 8; ++i) script.push_back("Line " + std::to_string(i) + " of a text that is long enough");
  script.push_back("EndDialog");
  script.push_back("Dialog Scrolling");
  script.push_back("Short");
  script.push_back("EndDialog");
  script.push_back("EndScript");
  ASSERT_EQ(RunScript(script, "Enter End Esc Esc"), 0);
  const std::vector<ScreenDump> d = Dumps();
  // Lines cut at 30 - 6 back to a blank: 16 wrapped lines, 5 shown.
  const std::string first = DumpScreen(d[0]);
  EXPECT_NE(first.find("\x18 \x19 PgUp PgDn Home End Esc"), std::string::npos);
  EXPECT_NE(first.find("Line 1 of a text that is "), std::string::npos);
  EXPECT_NE(first.find("Line 3 of a text that is "), std::string::npos);
  EXPECT_EQ(first.find("Line 4"), std::string::npos);
  EXPECT_EQ(DumpScreen(d[1]), first);   // Enter does nothing
  EXPECT_NE(DumpScreen(d[2]).find("Line 8 of a text that is "), std::string::npos);
  EXPECT_EQ(DumpScreen(d[2]).find("Line 5"), std::string::npos);
  // MaxVisibleLines stays 5 for the next scrolling window.
  EXPECT_EQ(script::g_run.positionWordsAllowed, true);
  EXPECT_EQ(ui::g_windows.maxVisibleLines, 5);
  // The header is replaced by UseHeader, or left out with BlankString.
  ASSERT_EQ(RunScript({"Dialog Scrolling UseHeader \"BlankString\"", "Text", "EndDialog", "Dialog Scrolling UseHeader "
                       "\"Mine\"", "Text", "EndDialog", "EndScript"},
                      "Esc Esc"),
            0);
  EXPECT_EQ(DumpScreen(Dumps()[0]).find("PgUp"), std::string::npos);
  EXPECT_NE(DumpScreen(Dumps()[1]).find("Mine"), std::string::npos);
}

TEST_F(DialogTest, OptionErrors) {
  EXPECT_EQ(RunScript(Ask("Text [Name]", "[Name] 77"), "x"), 31);
  EXPECT_EQ(ShownError(), 9);
  EXPECT_EQ(RunScript(Ask("Text [Name]", "[Name] UseHeader Name"), "x"), 31);
  EXPECT_EQ(ShownError(), 220);
  ASSERT_EQ(RunScript(Ask("Text [Name]", "[Name] 76 MaxXY(bad) other words"), "Enter"), 0);
}

}  // namespace
}  // namespace tvx::test
