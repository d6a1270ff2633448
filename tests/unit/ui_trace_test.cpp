// The trace view: what it shows for each line, what it leaves out, its
// window and its keys.
#include "ui/trace_view.h"
#include "ui_entry_fixture.h"

namespace tvx::test {
namespace {

class TraceTest : public EntryScriptTest {};

TEST_F(TraceTest, ShowsEachLineWithTheSystemVariables) {
  ASSERT_EQ(RunScript({"SetTraceMode On", "GoToXY @xy(3,20)", ".L after", "EndScript"}, "Down*3 Esc Esc Esc"), 0);
  const std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 6u);
  // A double frame across the screen at the top, five lines, no shadow.
  EXPECT_EQ(DumpText(d[0], 0, 0, 14), "\xC9\xCD ScriptView ");
  EXPECT_EQ(DumpText(d[0], 79, 0, 1), "\xBB");
  EXPECT_NE(DumpText(d[0], 0, 0, 80).find(std::string(30, '\xC4') + " \x18 \x19 PgUp PgDn Home End Esc CtrlX "),
            std::string::npos);
  EXPECT_EQ(DumpText(d[0], 0, 1, 80), "\xBA     2 GoToXY @xy(3,20)" + std::string(55, ' ') + "\xBA");
  EXPECT_EQ(DumpText(d[0], 2, 2, 40), "P [AdditionalSpaceRequire = 0           ");
  EXPECT_EQ(DumpText(d[0], 2, 3, 30), "P [BootDrive]             = C ");
  EXPECT_EQ(DumpText(d[0], 2, 4, 26), "P [InstallationDirectory] ");
  EXPECT_EQ(DumpText(d[0], 0, 6, 1), "\xC8");
  EXPECT_EQ(DumpText(d[0], 73, 6, 4), "  \x19 ");
  EXPECT_EQ(d[0].Attr(0, 7), 0x17);   // no shadow
  // The other two system variables below; the line has not run yet.
  EXPECT_EQ(DumpText(d[3], 2, 4, 29), "P [InstallFromDrive]      =  ");
  EXPECT_EQ(DumpText(d[3], 2, 5, 28), "P [WindowsDirectory]      = ");
  EXPECT_EQ(DumpText(d[3], 73, 6, 4), "  \x18 ");
  EXPECT_EQ(DumpText(d[1], 73, 6, 4), " \x19\x18 ");
  // The next line shows after Escape, and the screen is back under it.
  EXPECT_EQ(DumpText(d[4], 0, 1, 17), "\xBA     3 .L after ");
  EXPECT_EQ(DumpText(d[5], 2, 1, 15), "    4 EndScript");
  EXPECT_EQ(DumpText(d[5], 0, 19, 8), "after   ");
  EXPECT_EQ(Text(0, 1, 20), std::string(20, ' '));
  // The settings are back; MaxVisibleLines stays 5.
  EXPECT_EQ(ui::g_settings.popupBorder, ui::kBorderSingle);
  EXPECT_EQ(ui::g_settings.popupBoxChars, ui::kSingleBoxChars);
  EXPECT_TRUE(ui::g_settings.shadows);
  EXPECT_EQ(ui::g_windows.maxVisibleLines, 5);
}

TEST_F(TraceTest, UserVariablesAndWhatIsNotTraced) {
  ASSERT_EQ(RunScript({"DefineVariables", "Number [Count] := 42", "Directory [Target]", "Text [Name] := \"Ann\"",
                       "Logical [Sure] := yes", "Logical [Not]", "EndDefineVariables", "SetTraceMode On",
                       "[String1] := abc", "Dialog 10", "body", "EndDialog", "EndScript"},
                      "Esc Esc"),
            0);
  // Neither the assignment nor the block body nor its closer is traced.
  const std::vector<ScreenDump> d = Dumps();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(DumpText(d[0], 2, 1, 15), "   10 Dialog 10");
  EXPECT_EQ(DumpText(d[1], 2, 1, 15), "   13 EndScript");
  const program::LineList lines = ui::TraceLines(9, "Dialog 10");
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[7], "N [Count]      = 42          ");
  EXPECT_EQ(lines[8], "D [Target]     = " + std::string(60, ' '));
  EXPECT_EQ(lines[9], "S [String1]    = abc" + std::string(57, ' '));
  EXPECT_EQ(lines[10], "S [Name]       = Ann" + std::string(57, ' '));
  EXPECT_EQ(lines[11], "L [Sure]       = TRUE ");
  EXPECT_EQ(lines[12], "L [Not]        = FALSE");
  EXPECT_EQ(lines[0], "   10 Dialog 10" + std::string(61, ' '));
}

TEST_F(TraceTest, LaterScrollingDialogsShowFiveLines) {
  std::vector<std::string> script = {"SetTraceMode On", "SetTraceMode Off", "Dialog Scrolling"};
  for (int i = 1; i <= 8; ++i) script.push_back("Text " + std::to_string(i));
  script.push_back("EndDialog");
  script.push_back("EndScript");
  ASSERT_EQ(RunScript(script, "Esc Esc"), 0);
  const std::string screen = DumpScreen(Dumps()[1]);
  EXPECT_NE(screen.find("Text 5"), std::string::npos);
  EXPECT_EQ(screen.find("Text 6"), std::string::npos);
}

}  // namespace
}  // namespace tvx::test
