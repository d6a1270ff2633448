// BrowseFile and the scrolling view: splitting at carriage returns, the
// page keys and marks, the size option, headers, the file problems.
#include "ui_entry_fixture.h"

namespace tvx::test {
namespace {

// Writes text files to the host directory behind drive C, runs BrowseFile on them from a script
// with a list of keys, and checks the screen images. One image is taken for each key waited for,
// so the index of an image follows from the keys before it, those that answer a problem box
// included. Tests of the final state look at the screen itself through Text.
class BrowseTest : public EntryScriptTest {
 protected:
  // The count sets how many lines are built, numbered from 1 and each ended by a carriage return
  // and a line feed.
  static std::string HundredLines(int count = 100) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return text;
  }
};

TEST_F(BrowseTest, LinesEndAtCarriageReturns) {
  // A lone carriage return also ends a line, and "three" behind it keeps its first letter. The
  // empty line is shown, .C centres its text, and what follows the last carriage return is left
  // out.
  WriteFile(HostC("README.TXT"), "one\r\ntwo\rthree\r\n\r\n.Ccentred\r\nnot shown");
  ASSERT_EQ(RunScript({"BrowseFile C:\\readme.txt", "EndScript"}, "Enter Esc"), 0);
  const std::vector<ScreenDump> d = Dumps();
  // Five lines in a window of 77 + 4 cells (80 at most) from column 0.
  EXPECT_EQ(DumpText(d[0], 0, 9, 29), "\xDA \x18 \x19 PgUp PgDn Home End Esc\xC4");
  EXPECT_EQ(DumpText(d[0], 79, 9, 1), "\xBF");
  EXPECT_EQ(DumpText(d[0], 0, 10, 6), "\xB3 one ");
  EXPECT_EQ(DumpText(d[0], 0, 11, 6), "\xB3 two ");
  EXPECT_EQ(DumpText(d[0], 0, 12, 8), "\xB3 three ");
  EXPECT_EQ(DumpText(d[0], 0, 13, 3), "\xB3  ");
  EXPECT_EQ(DumpText(d[0], 36, 14, 7), "centred");
  EXPECT_EQ(DumpText(d[0], 0, 15, 1), "\xC0");
  EXPECT_EQ(DumpScreen(d[0]).find("not shown"), std::string::npos);
  EXPECT_EQ(DumpScreen(d[1]), DumpScreen(d[0]));   // Enter does nothing
  EXPECT_EQ(Text(0, 9, 80), std::string(80, ' '));   // Escape closed it

  // Without any carriage return the view is empty.
  WriteFile(HostC("FLAT.TXT"), "no line end\nat all");
  ASSERT_EQ(RunScript({"BrowseFile FLAT.TXT", "EndScript"}, "Esc"), 0);
  EXPECT_EQ(DumpScreen(Dumps()[0]).find("line end"), std::string::npos);
}

TEST_F(BrowseTest, HundredLinesInTenLineWindow) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + " " + std::string(50, char('a' + i % 26)) + "\r\n";
  WriteFile(HostC("LONG.TXT"), text);
  struct Case {
    const char* keys;
    int firstLine;   // the line on the first row of the last page shown
  };
  for (const Case& c : {Case{"End Esc", 91}, Case{"PgDn*8 PgDn Esc", 91}, Case{"PgDn*8 Esc", 81},
                        Case{"Down Down Up Esc", 2}, Case{"End Home Esc", 1}, Case{"End PgUp Right Esc", 82},
                        Case{"Up Left PgUp Esc", 1}, Case{"End Down PgDn Esc", 91}}) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(RunScript({"BrowseFile LONG.TXT MaxXY(60,10)", "EndScript"}, c.keys), 0);
    // The last image is taken while the view waits for Esc, so it shows the effect of the keys
    // before it.
    const ScreenDump last = Dumps()[Dumps().size() - 1];
    // A window of 64 cells at column 8, rows 6 … 17, ten lines from row 7.
    EXPECT_EQ(DumpText(last, 8, 6, 1), "\xDA");
    EXPECT_EQ(DumpText(last, 71, 7, 1), "\xB3");
    EXPECT_EQ(DumpText(last, 8, 17, 1), "\xC0");
    for (int r = 0; r < 10; ++r) {
      const std::string number = std::to_string(c.firstLine + r);
      EXPECT_EQ(DumpText(last, 10, 7 + r, 6 + int(number.size())), "Line " + number + " ");
    }
    // The down arrow shows when lines follow below and the up arrow when lines lie above, so the
    // first and the last page have one mark and the pages between have both.
    const std::string mark = DumpText(last, 65, 17, 4);
    EXPECT_EQ(mark, c.firstLine == 1 ? "  \x19 " : c.firstLine == 91 ? "  \x18 " : " \x19\x18 ");
  }
}

TEST_F(BrowseTest, LinesAreCutAtBlanks) {
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  WriteFile(HostC("WORDS.TXT"), words + "\r\n");
  // The cut looks back from position 24 and not from the full width: "epsilon zeta eta theta iota"
  // has 27 characters and would fit into 30, yet iota moves to the next row. The blank at the cut
  // is dropped.
  ASSERT_EQ(RunScript({"BrowseFile WORDS.TXT MaxXY(30,5) UseHeader \"Words [String1]\"", "EndScript"}, "Esc"), 0);
  const std::string screen = DumpScreen(Dumps()[0]);
  // The last blank from position 24 back: "alpha beta gamma delta" (22).
  EXPECT_NE(screen.find("\xB3 alpha beta gamma delta         \xB3"), std::string::npos);
  EXPECT_NE(screen.find("\xB3 epsilon zeta eta theta         \xB3"), std::string::npos);
  EXPECT_NE(screen.find("\xB3 iota kappa "), std::string::npos);
  EXPECT_NE(screen.find("Words "), std::string::npos);
  EXPECT_EQ(ui::g_windows.maxVisibleLines, 5);
}

TEST_F(BrowseTest, HeaderOptions) {
  WriteFile(HostC("A.TXT"), "text\r\n");
  // UseHeader BlankString leaves the standard header with the key names. The options are taken in
  // either case and need not come in a fixed order.
  ASSERT_EQ(RunScript({"BrowseFile A.TXT UseHeader BlankString", "BrowseFile A.TXT usehEADER \"Licence\" WhiteOnBlue "
                       "@xy(5,3) maxxy(40,5)",
                       "EndScript"},
                      "Esc Esc"),
            0);
  const std::vector<ScreenDump> d = Dumps();
  EXPECT_NE(DumpScreen(d[0]).find("\xDA \x18 \x19 PgUp PgDn"), std::string::npos);
  // Script coordinates count from 1 and the screen images from 0, so @xy(5,3) is column 4, row 2.
  EXPECT_EQ(DumpText(d[1], 4, 2, 1), "\xDA");
  EXPECT_EQ(d[1].Attr(4, 2), 0x1F);
  EXPECT_NE(DumpText(d[1], 0, 2, 80).find("Licence"), std::string::npos);
}

TEST_F(BrowseTest, FileProblemsAndOptionErrors) {
  WriteFile(HostC("EMPTY.TXT"), "");
  // One byte too many: 65513 bytes are a problem, while the 65510 and the line end in FITS.TXT
  // make 65512 and are shown. An empty file is a problem as well.
  WriteFile(HostC("BIG.TXT"), std::string(65513, 'x'));
  WriteFile(HostC("FITS.TXT"), std::string(65510, 'x') + "\r\n");
  for (const char* name : {"NOPE.TXT", "EMPTY.TXT", "BIG.TXT"}) {
    SCOPED_TRACE(name);
    // Yes goes on with the next line; No ends the run normally.
    ASSERT_EQ(RunScript({std::string("BrowseFile ") + name, ".L went on", "EndScript"}, "Y"), 0);
    EXPECT_TRUE(Shows(Dumps()[0], std::string("reading a file ") + name));
    EXPECT_EQ(Text(0, 0, 8), "went on ");
    ASSERT_EQ(RunScript({std::string("BrowseFile ") + name, ".L went on", "EndScript"}, "N"), 0);
    EXPECT_EQ(Text(0, 0, 8), "        ");
  }
  ASSERT_EQ(RunScript({"BrowseFile FITS.TXT", "EndScript"}, "Esc"), 0);
  // The size option allows no blank inside its brackets, and a header must be quoted at both ends.
  // This test writes no A.TXT, and the option errors are expected all the same.
  for (const auto& [line, error] : std::vector<std::pair<std::string, int>>{
           {"BrowseFile", 11}, {"BrowseFile A.TXT Sideways", 116}, {"BrowseFile A.TXT MaxXY(60, 10)", 116},
           {"BrowseFile A.TXT UseHeader", 220}, {"BrowseFile A.TXT UseHeader Title", 220},
           {"BrowseFile A.TXT UseHeader \"Title", 220}}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RunScript({line, "EndScript"}, "x"), 31);
    EXPECT_EQ(ShownError(), error);
  }
}

TEST_F(BrowseTest, MoreThan2000Lines) {
  WriteFile(HostC("MANY.TXT"), HundredLines(2001));
  // Y accepts the problem and the view opens with the first 2000 lines. The images are the problem
  // box, the first page and the last page.
  ASSERT_EQ(RunScript({"BrowseFile MANY.TXT", "EndScript"}, "Y End Esc"), 0);
  const std::vector<ScreenDump> d = Dumps();
  EXPECT_TRUE(Shows(d[0], "Too many lines in text file."));
  EXPECT_TRUE(Shows(d[2], "Line 2000 "));
  EXPECT_FALSE(Shows(d[2], "Line 2001"));
  // Exactly 2000 lines are no problem.
  WriteFile(HostC("MANY.TXT"), HundredLines(2000));
  // No problem box comes first here, so the page after End is image 1 and not 2.
  ASSERT_EQ(RunScript({"BrowseFile MANY.TXT", "EndScript"}, "End Esc"), 0);
  EXPECT_TRUE(Shows(Dumps()[1], "Line 2000 "));
}

TEST_F(BrowseTest, CtrlXOffersToQuit) {
  WriteFile(HostC("A.TXT"), "text\r\n");
  ASSERT_EQ(RunScript({"BrowseFile A.TXT", "EndScript"}, "Ctrl+X N Esc"), 0);
  EXPECT_TRUE(Shows(Dumps()[1], "Please confirm that you wish to quit installing."));
  // With exit switched off, Ctrl+X does nothing: two keys give two images, with no confirmation
  // between.
  EXPECT_EQ(RunScript({"SetAllowExit off", "BrowseFile A.TXT", "EndScript"}, "Ctrl+X Esc"), 0);
  EXPECT_EQ(Dumps().size(), 2u);
}

}  // namespace
}  // namespace tvx::test
