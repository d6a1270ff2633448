/*
 * Checks the keyword table and the script loader against short scripts held as vectors of lines.
 * Dos turns such a vector into the text for Load, which returns -1 when the script is accepted and
 * otherwise the exit code named in the case. What the load left behind is then read through
 * LineNo, the compile state in g_script or the screen text collected in out. Tests that load
 * several scripts call SetUp again before the next one, so that output and compile state belong to
 * one script. LineNo counts from 0, while error messages number script lines from 1.
 */
#include <gtest/gtest.h>

#include "script/keywords.h"
#include "script_fixture.h"

using namespace tvx;
using namespace tvx::script;
using tvx::test::Dos;

namespace {

class Compile : public tvx::test::ScriptTest {};

TEST(Keywords, TableOrderAndClasses) {
  EXPECT_EQ(KeywordName(0), ".C");
  EXPECT_EQ(KeywordName(cmd::EndGetMenuChoice), "EndGetMenuChoice");
  EXPECT_EQ(KeywordName(cmd::SetBottomLineAttrTo), "SetBottomLineAttrTo");
  EXPECT_EQ(KeywordName(cmd::WindowsDirectory), "[WindowsDirectory]");
  // The null entry sits one past the last id, and kKeywordCount is also what the look-ups return
  // for an unknown word.
  EXPECT_EQ(kKeywordTable[kKeywordCount], nullptr);
  // Openers and closers pair up by letter.
  const std::pair<CommandId, CommandId> blocks[] = {
      {cmd::AppendFile, cmd::EndAppendFile}, {cmd::CopyFiles, cmd::EndCopyFiles},
      {cmd::DefineVariables, cmd::EndDefineVariables}, {cmd::DeleteFiles, cmd::EndDeleteFiles},
      {cmd::Dialog, cmd::EndDialog}, {cmd::GetMenuChoice, cmd::EndGetMenuChoice},
      {cmd::ModifyAutoexecBat, cmd::EndModifyAutoexecBat}, {cmd::ModifyConfigSys, cmd::EndModifyConfigSys},
      {cmd::ModifyStartupCmd, cmd::EndModifyStartupCmd}, {cmd::ModifyTextFile, cmd::EndModifyTextFile},
      {cmd::QueFiles, cmd::EndQueFiles}, {cmd::RejectActiveDevices, cmd::EndRejectActiveDevices},
      {cmd::SetSupportInformation, cmd::EndSetSupportInformation}, {cmd::TextBox, cmd::EndTextBox},
      {cmd::UnQueFiles, cmd::EndUnQueFiles}};
  // Counting over the whole table catches an opener that is missing from the list above, which the
  // pairwise loop below could not notice.
  int openers = 0;
  for (CommandId id = 0; id < kKeywordCount; ++id)
    if (KeywordBlockClass(id) >= 'A' && KeywordBlockClass(id) <= 'Z') ++openers;
  EXPECT_EQ(openers, 15);
  char letter = 'A';
  // The list must follow the letter order: the first pair is A and a, the fifteenth O and o. A new
  // block in the middle shifts the letters after it.
  for (auto [open, close] : blocks) {
    EXPECT_EQ(KeywordBlockClass(open), letter) << KeywordName(open);
    // Lower case lies 32 above upper case in ASCII, so opener A (65) expects closer a (97).
    EXPECT_EQ(KeywordBlockClass(close), letter + 32) << KeywordName(close);
    ++letter;
  }
  EXPECT_EQ(FindKeyword("Do"), cmd::Do);
  EXPECT_EQ(FindKeyword("do"), kKeywordCount);  // exact look-up
  EXPECT_EQ(FindKeywordNoCase("do"), cmd::Do);
  EXPECT_EQ(FindKeywordNoCase("[point"), cmd::Point);
}

struct LineCase {
  std::vector<std::string> lines;  // the script; the line under test is `at`
  size_t at;
  CommandId id;
  int gate;
};

// Inside a text block each line is body until the block's own closer, in either case, so a nested
// Dialog or a foreign EndDialog changes nothing. Within InCase a label sets the gate for its own
// line and those after it until the next label; EndInCase still carries the last gate, and the
// line after it is back at 0. Function keys count from 245, so F3 gives 248 and F10 gives 255, the
// same gate as a plain =255.
TEST_F(Compile, Classification) {
  const LineCase cases[] = {
      {{".cHello"}, 0, cmd::DotC, 0},
      {{".c Hello"}, 0, cmd::DotC, 0},
      {{".T"}, 0, cmd::DotT, 0},
      {{"beep"}, 0, cmd::Beep, 0},
      {{"  Beep   ;; comment"}, 0, cmd::Beep, 0},
      {{"[Point7]"}, 0, cmd::Point, 0},
      {{"[POINTLESS]"}, 0, cmd::Point, 0},
      {{":again"}, 0, cmd::NotCompiled, 0},
      {{"[InstallationDirectory] := C:\\X"}, 0, cmd::InstallationDirectory, 0},
      {{"[commandline3] := x"}, 0, cmd::CommandLine0 + 3, 0},
      {{"[Number3] := 5"}, 0, cmd::AssignmentLine, 0},
      {{"TextBox", "If [YesOrNo1]", "EndTextBox"}, 1, cmd::BlockBodyLine, 0},
      {{"TextBox", "[Number3] := 5", "endtextbox"}, 1, cmd::BlockBodyLine, 0},
      {{"TextBox", "Beeper", "endtextbox"}, 2, cmd::EndTextBox, 0},
      {{"TextBox", "Dialog", "EndDialog", "EndTextBox"}, 1, cmd::BlockBodyLine, 0},
      {{"TextBox", "Dialog", "EndDialog", "EndTextBox"}, 2, cmd::BlockBodyLine, 0},
      {{"TextBox", "EndDialog", "EndTextBox", "Beep"}, 3, cmd::Beep, 0},
      {{"QueFiles", "EndScriptsAreHere"}, 1, cmd::EndScript, 0},
      {{"InCase", "=2: Beep", "EndInCase"}, 1, cmd::Beep, 2},
      {{"InCase", "=2 : Beep", "Delay 5", "EndInCase"}, 2, cmd::Delay, 2},
      {{"InCase", "=F3:", "EndInCase"}, 1, cmd::BlankLine, 248},
      {{"InCase", "=f10:", "EndInCase"}, 1, cmd::BlankLine, 255},
      {{"InCase", "=F2:Beep", "EndInCase"}, 1, cmd::Beep, 247},
      {{"InCase", "=Esc:", "EndInCase"}, 1, cmd::BlankLine, 246},
      {{"InCase", "=esc0: Beep", "EndInCase"}, 1, cmd::Beep, 246},
      {{"InCase", "=255:", "EndInCase"}, 1, cmd::BlankLine, 255},
      {{"InCase", "=1:", "=2:", "EndInCase"}, 3, cmd::EndInCase, 2},
      {{"InCase", "=1:", "EndInCase", "Beep"}, 3, cmd::Beep, 0},
      {{"InCase", "=1:", "TextBox", "=2: Beep", "EndTextBox", "EndInCase"}, 3, cmd::BlockBodyLine, 2},
  };
  for (const LineCase& c : cases) {
    SetUp();
    std::vector<std::string> lines = c.lines;
    EXPECT_EQ(Load(Dos(lines)), -1) << lines[c.at] << out;
    const ScriptLine* line = LineNo(uint32_t(c.at));
    // The lines below dereference the pointer, so a missing line has to end the test here.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->commandId, c.id) << lines[c.at];
    EXPECT_EQ(line->choiceGate, c.gate) << lines[c.at];
  }
}

// Code 0 means that the text is not a label. Numbers run from 1 to 255, and 256 or a number too
// large for 32 bits must give 0 instead of wrapping into range. Only F2 to F10 count as function
// keys; a leading zero as in F02 is accepted.
TEST_F(Compile, ChoiceLabels) {
  struct {
    const char* text;
    int code;
    const char* rest;
  } cases[] = {
      {"=1:", 1, ""},     {"= 12 : x", 12, " x"}, {"=255:", 255, ""}, {"=256:", 0, ""},
      {"=300:", 0, ""},   {"=0:", 0, ""},         {"=F1:", 0, ""},    {"=F11:", 0, ""},
      {"=F:", 0, ""},     {"=F02:", 247, ""},     {"=ESC:", 246, ""}, {"=Esc1:", 0, ""},
      {"=", 0, ""},       {"=2", 0, ""},          {"=2x:", 0, ""},    {"=x:", 0, ""},
      {"=99999999999:", 0, ""},
  };
  for (auto& c : cases) {
    std::string_view rest;
    EXPECT_EQ(ParseChoiceLabel(c.text, rest), c.code) << c.text;
    // The remainder is compared only for accepted labels; for a refused one its content is left
    // open.
    if (c.code) {
      EXPECT_EQ(rest, c.rest) << c.text;
    }
  }
}

TEST_F(Compile, IfLevels) {
  EXPECT_EQ(Load(Dos({"Beep", "If A", "Beep", "If B", "Beep", "Else", "EndIf", "EndIf", "Beep"})), -1);
  // If and its EndIf both carry the level of the body they enclose; the drop shows on the line
  // after EndIf. Else stays at the level of its If.
  const int levels[] = {0, 1, 1, 2, 2, 2, 2, 1, 0};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(LineNo(i)->ifLevel, levels[i]) << i;
}

TEST_F(Compile, SystemFileBlockMaskAndLinesAfterEndScript) {
  EXPECT_EQ(Load(Dos({"ModifyConfigSys", "x", "EndModifyConfigSys", "ModifyStartupCmd",
                      "EndModifyStartupCmd", "EndScript", "Gibberish", "ModifyAutoexecBat",
                      "EndModifyAutoexecBat"})),
            -1)
      << out;
  // The two blocks before EndScript set one bit each, 2 + 4 = 6. The ModifyAutoexecBat block after
  // EndScript must not add a third.
  EXPECT_EQ(g_script.compile.systemFileBlockMask, 6);
  // After EndScript an unknown word is stored uncompiled instead of raising error 1025.
  EXPECT_EQ(LineNo(6)->commandId, cmd::NotCompiled);
  EXPECT_EQ(out, "\n");
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> lines;
  int exit;
  std::string output;
};

TEST_F(Compile, Errors) {
  const ErrorCase cases[] = {
      {"unrecognized", {"Beep", "Beeper", "Beep"}, 13, "\nError Code 1025 on line 2\n"},
      {"plain equals", {"[Number3] = 5"}, 13, "\nError Code 1025 on line 1\n"},
      {"command before first label", {"InCase", "Beep", "=1:", "EndInCase"}, 13, "\nError Code 1025 on line 2\n"},
      {"EndInCase before any label", {"InCase", "EndInCase"}, 13, "\nError Code 1025 on line 2\n"},
      {"bad labels", {"InCase", "=F1:", "=300: Beep", "=2:", "EndInCase"}, 13,
       "\nError Code 1025 on line 2\nError Code 1025 on line 3\n"},
      {"EndIf without If", {"EndIf", "Beep"}, 13, "\nError Code 1204 on line 1\n"},
      {"EndProcedure without Procedure", {"EndProcedure"}, 13, "\nError Code 1205 on line 1\n"},
      {"Exit outside", {"Exit"}, 13, "\nError Code 1006 on line 1\n"},
      {"several", {"EndIf", "Exit", "Nonsense", "EndProcedure"}, 13,
       "\nError Code 1204 on line 1\nError Code 1006 on line 2\nError Code 1025 on line 3"
       "\nError Code 1205 on line 4\n"},
      {"block left open", {"Beep", "TextBox", "Some text", "More"}, 14, "\nError Code 1219 on line 2"},
      {"block open at EndScript", {"TextBox", "Some text", "EndScript"}, 14, "\nError Code 1219 on line 1"},
      {"InCase left open", {"Beep", "InCase", "=1: Beep"}, 15, "\nError Code 1155 on line 2"},
      {"If left open", {"If A", "Beep"}, 16, "\nError Code 1217 on line 0"},
      {"Procedure left open", {"Procedure P", "Beep"}, 17, "\nError Code 1218 on line 0"},
      {"If checked before Procedure", {"Procedure P", "If A"}, 16, "\nError Code 1217 on line 0"},
  };
  for (const ErrorCase& c : cases) {
    SetUp();
    EXPECT_EQ(Load(Dos(c.lines)), c.exit) << c.name;
    EXPECT_EQ(out, c.output) << c.name;
  }
}

// A missing closer counts only once a body line has been compiled: blank lines and EndScript after
// the opener do not make the block open, whereas a line of text does, as the Errors cases show.
TEST_F(Compile, OpenerAsLastCompiledLineIsNotAnOpenBlock) {
  EXPECT_EQ(Load(Dos({"Beep", "TextBox"})), -1) << out;
  SetUp();
  EXPECT_EQ(Load(Dos({"Beep", "TextBox", "", "EndScript"})), -1) << out;
}

TEST_F(Compile, TwentyOneUnrecognizedLinesStopAtOnce) {
  std::vector<std::string> lines;
  for (int i = 0; i < 25; ++i) lines.push_back("Bad" + std::to_string(i));
  EXPECT_EQ(Load(Dos(lines)), 13);
  std::string expect;
  for (int i = 1; i <= 21; ++i) expect += "\nError Code 1025 on line " + std::to_string(i);
  expect += "\nError Code 1208 on line 0";
  EXPECT_EQ(out, expect);

  SetUp();
  lines.resize(20);
  EXPECT_EQ(Load(Dos(lines)), 13);
  EXPECT_EQ(out.find("1208"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "0\n");
}

TEST_F(Compile, NestingLimits) {
  std::vector<std::string> lines(256, "If A");
  // The 256th If is refused and opens no level, so 255 EndIf lines balance the rest and 1206
  // remains the only error.
  lines.insert(lines.end(), 255, "EndIf");
  EXPECT_EQ(Load(Dos(lines)), 13);
  EXPECT_EQ(out, "\nError Code 1206 on line 256\n");

  SetUp();
  std::vector<std::string> procs(255, "Procedure P");
  procs.insert(procs.end(), 255, "EndProcedure");
  EXPECT_EQ(Load(Dos(procs)), -1) << out;

  SetUp();
  procs.insert(procs.begin(), "Procedure Q");
  procs.push_back("EndProcedure");
  EXPECT_EQ(Load(Dos(procs)), 13);
  EXPECT_EQ(out, "\nError Code 1207 on line 256\nError Code 1205 on line 512\n");
}

TEST_F(Compile, ProgressBarAdvancesAndClears) {
  // The bar is drawn only when the loader started it.
  program::ProgressStart();
  // Drops whatever starting the bar printed, leaving only the output of the load to compare.
  out.clear();
  std::vector<std::string> lines(40, "Beep");
  EXPECT_EQ(Load(Dos(lines)), -1);
  std::string expect;
  // Forty lines fill twenty cells, one cell for two lines. A step goes back over the whole bar and
  // redraws it at full width, so the cursor always ends in the same column.
  for (int cells = 1; cells <= 20; ++cells)
    expect += std::string(20, '\b') + std::string(size_t(cells), '\xFE') + std::string(size_t(20 - cells), ' ');
  expect += std::string(20, '\b') + std::string(20, ' ') + "\n";
  EXPECT_EQ(out, expect);
}

}  // namespace
