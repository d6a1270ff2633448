// Colour words: parsing, recognising inside option texts, the window
// attribute of a name, and the highlight of a menu line.
#include "ui/attributes.h"
#include "ui_fixture.h"

namespace tvx::test {
namespace {

using namespace tvx::ui;

// Checks how colour words and window names become attribute words and how a menu line's highlight
// is derived from one. The scriptError hook is pointed at Record, which notes the error number and
// throws, and ErrorOf turns that into a plain return value. The tests on names and highlights set
// g_settings and g_screen by hand, first for a colour display and then for a monochrome one.
class AttributeTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_uiHooks.scriptError = &Record;
    errors.clear();
  }
  // Throwing keeps ParseAttribute from running on after it has reported an error.
  static void Record(int number) {
    errors.push_back(number);
    throw base::ExitProgram{31};
  }
  static int ErrorOf(std::string_view text) {
    errors.clear();
    try {
      ParseAttribute(text);
    } catch (const base::ExitProgram&) {
    }
    // 0 stands for no error reported; otherwise the first number counts.
    return errors.empty() ? 0 : errors.front();
  }
  // Static because Record is called through a plain function pointer, so it outlives a test and
  // SetUp has to clear it.
  static inline std::vector<int> errors;
};

TEST_F(AttributeTest, ParseAttributeWords) {
  struct Case {
    const char* text;
    AttributeWord word;
  };
  // The background is the top hex digit and the foreground the next, with the low byte zero:
  // WhiteOnBlue is blue 1 and white F, so 0x1F00.
  for (const Case& c : {Case{"WhiteOnBlue", 0x1F00}, Case{"lightgrayonblack", 0x0700},
                        Case{"YELLOWONRED", 0x4E00}, Case{"BlackOnWhite", 0xF000},
                        Case{"LightMagentaOnDarkGray", 0x8D00}, Case{"BrownOnLightCyan", 0xB600}}) {
    EXPECT_EQ(ParseAttribute(c.text), c.word) << c.text;
  }
}

TEST_F(AttributeTest, MalformedWordsAreScriptError107) {
  for (const char* text : {"White On Blue", "WhiteBlue", "PinkOnBlue", "WhiteOnBlue ", "", "On", "WhiteOn"})
    EXPECT_EQ(ErrorOf(text), 107) << '"' << text << '"';
}

TEST_F(AttributeTest, RecogniseAttributeMeasuresTheWordAtTheStart) {
  struct Case {
    const char* text;
    size_t length;
  };
  // The word must end at a blank, a tab or the end of the text, so "WhiteOnBluex" measures 0.
  // Unlike ParseAttribute, text that is no colour word is an ordinary answer here.
  for (const Case& c : {Case{"WhiteOnBlue", 11}, Case{"whiteonblue @xy(1,1)", 11}, Case{"LightGrayOnBlue\tx", 15},
                        Case{"BlueOnLightRed", 14}, Case{"WhiteOnBluex", 0}, Case{"White On Blue", 0},
                        Case{"UseHeader \"x\"", 0}, Case{"WhiteOn", 0}, Case{"", 0}}) {
    EXPECT_EQ(RecogniseAttribute(c.text), c.length) << c.text;
  }
}

TEST_F(AttributeTest, ResolveAttributeNames) {
  g_settings.popupAttr = 0x3F00;
  g_settings.attentionAttr = 0x4F00;
  EXPECT_EQ(ResolveAttribute("NONE"), 0x3F00);
  EXPECT_EQ(ResolveAttribute("none"), 0x3F00);
  EXPECT_EQ(ResolveAttribute("attn"), 0x4F00);
  EXPECT_EQ(ResolveAttribute("ATTN"), 0x4F00);
  EXPECT_EQ(ResolveAttribute("RedOnGreen"), 0x2400);
  // Without a colour display the name no longer matters: even "nonsense" gives the menu attribute
  // instead of error 107.
  g_screen.colourDisplay = false;
  g_settings.monoMenuAttr = 0x7000;
  EXPECT_EQ(ResolveAttribute("attn"), 0x7000);
  EXPECT_EQ(ResolveAttribute("nonsense"), 0x7000);
}

TEST_F(AttributeTest, HighlightSwapsColoursOrUsesMonochromeRules) {
  EXPECT_EQ(HighlightOf(0x3F00), 0xF300);
  EXPECT_EQ(HighlightOf(0x1E00), 0xE100);
  EXPECT_EQ(HighlightOf(0x0000), 0x0000);
  g_screen.colourDisplay = false;
  struct Case {
    AttributeWord in, out;
  };
  // Colours are not swapped here: 0x7000 turns into 0x0700, the other non-zero values become
  // 0x7000, and zero stays zero.
  for (const Case& c : {Case{0x0700, 0x7000}, Case{0x0F00, 0x7000}, Case{0x7000, 0x0700}, Case{0x7100, 0x7000},
                        Case{0x0000, 0x0000}}) {
    EXPECT_EQ(HighlightOf(c.in), c.out) << std::hex << c.in;
  }
}

}  // namespace
}  // namespace tvx::test
