/*
 * Covers the steps around loading a script: cutting its text into lines, looking up and wrapping
 * messages, upper case for national characters, the two scans of the command line, and the cleanup
 * at exit. Much of the code under test works on shared state in g_script, g_start, g_messages and
 * the hook tables, and printed text gathers in the fixture's out. Table tests that use this state
 * therefore call SetUp again before each row. Program ends arrive as base::ExitProgram exceptions
 * whose code is compared.
 */
#include <gtest/gtest.h>

#include "program/national.h"
#include "program/start_hooks.h"
#include "script_fixture.h"
#include "start/command_line.h"
#include "start/exit_cleanup.h"

using namespace tvx;
using namespace tvx::script;
using namespace tvx::program;

namespace {

class Splitting : public tvx::test::ScriptTest {
 protected:
  // Puts "<empty>" in place of a line without text, so a kept empty line differs from a missing
  // one and Text() is called only where HasText() holds.
  std::vector<std::string> LineTexts() {
    std::vector<std::string> v;
    for (const ScriptLine* l : Lines()) v.emplace_back(l->HasText() ? l->Text() : "<empty>");
    return v;
  }
};

using TextList = std::vector<std::string>;

TEST_F(Splitting, LineEndsTrimmingAndComments) {
  struct {
    const char* name;
    std::string text;
    TextList lines;
  } cases[] = {
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"last line without end", "A\r\nB", {"A", "B"}},
      {"Ctrl-Z ends a line", "A\r\nB\x1a", {"A", "B"}},
      {"Ctrl-Z after the last line end", "A\r\nB\r\n\x1a", {"A", "B", "<empty>"}},
      {"bare CR", "A\rB\r", {"A", "B"}},
      {"bare LF, as host editors write", "A\nB\n\nC", {"A", "B", "<empty>", "C"}},
      {"LF CR is two line ends", "A\n\rB", {"A", "<empty>", "B"}},
      {"empty lines", "\r\n\r\nA\r\n", {"<empty>", "<empty>", "A"}},
      {"trim and comment", "  Beep   ;; a comment\r\n", {"Beep"}},
      {"comment only", ";;\r\nBeep", {"<empty>", "Beep"}},
      {"tabs and form feeds", "\t\fPopUp  x \t\r\n", {"PopUp  x"}},
      {"NUL cuts the text", std::string("Be\0ep x\r\nBeep", 13), {"Be", "Beep"}},
      {"no text", "", {}},
  };
  for (auto& c : cases) {
    SetUp();
    EXPECT_EQ(Load(c.text, false), -1) << c.name;
    EXPECT_EQ(LineTexts(), c.lines) << c.name;
    std::vector<uint32_t> numbers;
    for (const ScriptLine* l : Lines()) numbers.push_back(l->lineNumber);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i) << c.name;
  }
}

TEST_F(Splitting, LinesAcrossPieces) {
  // A text of 4095 × 2 bytes whose last line has no terminator, and lines
  // whose CR and LF fall on either side of a piece boundary.
  std::string text;
  int n = 0;
  while (text.size() < 8190 - 20) text += "Line" + std::to_string(n++) + "\r\n";
  // The loop stops at exactly 8170 bytes: 10 lines of 7, 90 of 8 and 820 of 9, so n is 920.
  // Sixteen blanks and "Last" fill up to 8190, and trimming removes the blanks again.
  text += std::string(8190 - text.size() - 4, ' ') + "Last";
  ASSERT_EQ(text.size(), 8190u);
  // 4095 cuts the text into two full pieces, and 1 parts every CR from its LF. A parted pair must
  // still be one line end, or empty lines would raise the count above n + 1 = 921.
  for (size_t piece : {size_t(4095), size_t(7), size_t(1)}) {
    SetUp();
    EXPECT_EQ(Load(text, false, piece), -1);
    std::vector<std::string> got = LineTexts();
    ASSERT_EQ(got.size(), size_t(n + 1)) << piece;
    EXPECT_EQ(got.back(), "Last");
    EXPECT_EQ(got[5], "Line5");
  }
}

TEST_F(Splitting, LineLengthLimit) {
  for (size_t length : {size_t(511), size_t(512), size_t(5000)}) {
    SetUp();
    const std::string text = "Beep\r\n" + std::string(length, 'x') + "\r\nBeep\r\n";
    // Pieces of 100 make the long line span several of them, so its length has to be carried
    // across: 511 characters pass, 512 end with code 255.
    EXPECT_EQ(Load(text, false, 100), length < 512 ? -1 : 255) << length;
    EXPECT_EQ(out, "") << length;
  }
}

TEST_F(Splitting, LoadTimeSwitches) {
  EXPECT_EQ(Load("setbetatestmode on\r\nSetDirectVideo Off\r\n", false), -1);
  EXPECT_TRUE(g_script.betaTestMode);
  EXPECT_FALSE(g_script.directVideo);
  // With two blanks the text is not taken as the switch, so the mode set by the first load stays
  // on; no SetUp runs between these loads. The next load shows that upper case and a trailing
  // comment do not matter.
  EXPECT_EQ(Load("SetBetaTestMode  Off\r\n", false), -1);
  EXPECT_TRUE(g_script.betaTestMode);
  EXPECT_EQ(Load("SETBETATESTMODE OFF ;; off again\r\n", false), -1);
  EXPECT_FALSE(g_script.betaTestMode);
}

class Messages : public tvx::test::ScriptTest {};

TEST_F(Messages, InsertAndFallback) {
  EXPECT_EQ(program::FormatMessage(56, {"C"}), "Is drive C a removeable disk type with a door handle?");
  EXPECT_EQ(program::FormatMessage(500), "Unrecognized error");
  EXPECT_EQ(program::FormatMessage(-1), "Unrecognized error");
  EXPECT_EQ(program::MessageLines(209).size(), 4u);
  EXPECT_EQ(program::g_messages.yesKey, 'Y');
  EXPECT_EQ(program::g_messages.noKey, 'N');
  tvx::test::InstallTestMessages({{1, "%1 and %2, %1%3 100% %x %0 %"}, {2, "Ja"}, {165, "?"}});
  // Inserted text is not scanned again: the "%2" given for %1 stays as it is. A percent sign
  // without a usable number, as in "100% ", "%x", "%0" or at the end, is copied unchanged.
  EXPECT_EQ(program::FormatMessage(1, {"%2", "b", "c"}), "%2 and b, %2c 100% %x %0 %");
  EXPECT_EQ(program::g_messages.yesKey, 'J');
  EXPECT_EQ(program::g_messages.noKey, '\0');
}

TEST_F(Messages, MissingArgumentIsScriptError999) {
  static int calls;
  static bool current;
  calls = 0;
  program::g_messageHooks.missingArgument = [](bool onCurrentLine) {
    ++calls;
    current = onCurrentLine;
  };
  EXPECT_EQ(program::FormatMessage(213, {"1025"}), "Error Code 1025 on line ");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(current);
  // A null pointer counts as a missing argument even though a later one is given; here the
  // reporter gets false.
  program::MessageLines(213, {nullptr, "2"});
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(current);
  // Without a reporter the program stops as a script error would.
  program::g_messageHooks.missingArgument = nullptr;
  try {
    program::FormatMessage(56);
    FAIL();
  } catch (const base::ExitProgram& e) {
    EXPECT_EQ(e.code, 31);
  }
}

TEST_F(Messages, Wrapping) {
  // 100 characters with spaces: the break is at the last space at or
  // before position 70 (width 76).
  std::string line = std::string(60, 'a') + " " + std::string(8, 'b') + " " + std::string(30, 'c');
  ASSERT_EQ(line.size(), 100u);
  // Counted from 0, the blanks lie at 60 and 69, and 69 is the last within 70. The blank at the
  // break is dropped, so 69 + 30 of the 100 characters remain.
  auto pieces = program::WrapLine(line, 76);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string(60, 'a') + " " + std::string(8, 'b'));
  EXPECT_EQ(pieces[1], std::string(30, 'c'));
  // A space at position 71 is too far right; the one at 54 is the last in reach.
  line = std::string(54, 'a') + " " + std::string(16, 'b') + " " + std::string(28, 'c');
  pieces = program::WrapLine(line, 76);
  EXPECT_EQ(pieces[0], std::string(54, 'a'));
  // No space at all: pieces of 54 characters, nothing dropped.
  pieces = program::WrapLine(std::string(100, 'x'), 76);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 54u);
  EXPECT_EQ(pieces[1].size(), 46u);
  // Exactly the width stays one line; the width follows the borders.
  EXPECT_EQ(program::WrapLine(std::string(76, 'x'), 76).size(), 1u);
  EXPECT_EQ(program::WrapLine(std::string(78, 'x'), 78).size(), 1u);

  tvx::test::InstallTestMessages({{7, std::string(100, 'x') + "\n\nshort"}});
  program::g_messageHooks.wrapWidth = [] { return 78; };
  auto lines = program::MessageLines(7);
  ASSERT_EQ(lines.size(), 4u);
  // An unbroken text is cut 22 short of the width: 78 - 22 = 56 here, 76 - 22 = 54 above. The 44
  // characters left over, the empty line and "short" make up the four lines.
  EXPECT_EQ(lines[0].size(), 56u);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "short");
}

TEST_F(Messages, LimitsAndCorruptIndex) {
  // Arguments make a line of at most 499 characters, a message at most 27 lines.
  tvx::test::InstallTestMessages({{1, "%1%1%1"}, {2, std::string(30, '\n')}});
  EXPECT_EQ(program::FormatMessage(1, {std::string(200, 'a')}).size(), 499u);
  EXPECT_EQ(program::MessageLines(2).size(), 27u);
  // An index entry pointing past the text yields nothing rather than a read past it.
  std::vector<formats::MessageIndexEntry> index = {{0xFFF0, 5}, {0, 9}};
  // The second length byte claims 200 characters with a single byte behind it, so message 1 ends
  // after "abc".
  std::vector<uint8_t> text = {3, 'a', 'b', 'c', 200, 'x'};
  program::InstallMessages(index, text);
  EXPECT_TRUE(program::MessageLines(0).empty());
  EXPECT_EQ(program::RawMessageLines(1), (program::LineList{"abc"}));
  EXPECT_TRUE(program::MessageLines(165).empty());  // fewer than 166 messages
}

TEST(NationalUpperCase, BuiltInTable) {
  SetUpNationalUpperCase();
  EXPECT_EQ(NationalUpperCase(uint8_t(0x81)), 0x9A);  // u diaeresis
  EXPECT_EQ(NationalUpperCase(uint8_t(0x82)), 'E');   // e acute
  EXPECT_EQ(NationalUpperCase(uint8_t(0xA0)), 'A');
  EXPECT_EQ(NationalUpperCase(uint8_t(0xA4)), 0xA5);
  EXPECT_EQ(NationalUpperCase(uint8_t(0x80)), 0x80);
  for (int c = 0xA6; c < 256; ++c) EXPECT_EQ(NationalUpperCase(uint8_t(c)), c);
  EXPECT_EQ(NationalUpperCase('q'), 'Q');
  EXPECT_EQ(NationalUpperCase('{'), '{');
  // The literal is split because a hex escape takes every hex digit that follows: in "\x84e" the e
  // would become part of the number.
  std::string s = "stra\x84" "e";
  NationalUpperCase(s);
  EXPECT_EQ(s, "STRA\x8E" "E");

  uint8_t country[128];
  // Entry i belongs to character 0x80 + i and holds 255 - i, so 0x81 gives 254 and 0xFF gives 128.
  // 0x80 itself is expected unchanged although entry 0 holds 255.
  for (int i = 0; i < 128; ++i) country[i] = uint8_t(255 - i);
  SetUpNationalUpperCase(country);
  EXPECT_TRUE(NationalUpperCaseFromCountry());
  EXPECT_EQ(NationalUpperCase(uint8_t(0x80)), 0x80);
  EXPECT_EQ(NationalUpperCase(uint8_t(0x81)), 254);
  EXPECT_EQ(NationalUpperCase(uint8_t(0xFF)), 128);
  // Puts the built-in table back; the reversed one would otherwise stay in force for later tests
  // in this process.
  SetUpNationalUpperCase();
  EXPECT_FALSE(NationalUpperCaseFromCountry());
}

TEST(CommandLine, BaseNameAndDirectory) {
  // The name starts behind the last backslash or colon and ends at its first dot, so "B:C.D.E"
  // leaves just C. The directory keeps its separator and gains a backslash when that is a colon or
  // there is none, as the "A:NAME.EXE" and "NAME.EXE" rows show.
  struct {
    const char* path;
    const char* base;
    const char* dir;
  } cases[] = {
      {"A:\\INSTALL\\SETUP.EXE", "SETUP", "A:\\INSTALL\\"},
      {"A:\\setup.exe", "SETUP", "A:\\"},
      {"A:NAME.EXE", "NAME", "A:\\"},
      {"NAME.EXE", "NAME", "\\"},
      {"TARVENIX.EXE", "TARVENIX", "\\"},
      {"C:\\DIR.X\\PROG", "PROG", "C:\\DIR.X\\"},
      {"C:\\A\\B:C.D.E", "C", "C:\\A\\B:\\"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(start::ProgramBaseNameOf(c.path), c.base) << c.path;
    EXPECT_EQ(start::ProgramDirectoryOf(c.path), c.dir) << c.path;
  }
  EXPECT_EQ(start::ProgramBaseNameOf(std::string(100, 'n')).size(), 79u);
}

class Arguments : public tvx::test::ScriptTest {};

TEST_F(Arguments, FirstScan) {
  // ON DRIVE uses the first character of the argument after it: "d.inf" there forces drive D and
  // is no script name, 3 is noted as bad, and an empty argument is ignored. Of several plain names
  // the last wins, and a bare "on" or "drive" is not taken as one.
  struct {
    std::vector<std::string> args;
    bool q, v, forced;
    char drive;
    bool bad;
    char badLetter;
    const char* script;
  } cases[] = {
      {{"p"}, false, false, false, 0, false, 0, ""},
      {{"p", "/Q"}, true, false, false, 0, false, 0, ""},
      {{"p", "-V", "-q"}, true, true, false, 0, false, 0, ""},
      {{"p", "on", "drive", "c"}, false, false, true, 'C', false, 0, ""},
      {{"p", "ON", "DRIVE", "3"}, false, false, false, 0, true, '3', ""},
      {{"p", "ON", "DRIVE", ""}, false, false, false, 0, false, 0, ""},
      {{"p", "on", "drive"}, false, false, false, 0, false, 0, ""},
      {{"p", "a.inf", "b.inf"}, false, false, false, 0, false, 0, "b.inf"},
      {{"p", "on", "x.inf"}, false, false, false, 0, false, 0, "x.inf"},
      {{"p", "ON", "DRIVE", "d.inf"}, false, false, true, 'D', false, 0, ""},
      {{"p", "-m", "/x", "-qq", "drive"}, false, false, false, 0, false, 0, ""},
  };
  for (auto& c : cases) {
    SetUp();
    start::ScanArgumentsFirst(c.args);
    const auto& s = program::g_start;
    const std::string what = c.args.size() > 1 ? c.args[1] : "none";
    EXPECT_EQ(s.driveReportMode, c.q) << what;
    EXPECT_EQ(s.versionOnly, c.v) << what;
    EXPECT_EQ(s.installDriveForced, c.forced) << what;
    EXPECT_EQ(s.forcedInstallDrive, c.drive) << what;
    EXPECT_EQ(s.badDriveLetterSeen, c.bad) << what;
    EXPECT_EQ(s.badDriveLetter, c.badLetter) << what;
    EXPECT_EQ(s.scriptNameArgument, c.script) << what;
  }
}

TEST_F(Arguments, SlotsAndSecondScan) {
  program::g_start.programPath = "A:\\SETUP.EXE";
  program::g_start.programBaseName = "SETUP";
  std::vector<std::string> args = {"host", "-m", "x", "y"};
  for (int i = 0; i < 10; ++i) args.push_back(std::string(300, char('a' + i)));
  start::FillCommandLineSlots(args);
  const auto& slots = program::g_start.commandLineSlots;
  EXPECT_EQ(slots[0], "A:\\SETUP.EXE");
  EXPECT_EQ(slots[1], "-m");
  EXPECT_EQ(slots[3], "y");
  EXPECT_EQ(slots[4].size(), 254u);

  static int mono;
  mono = 0;
  auto second = [&](std::vector<std::string> a) {
    try {
      start::ScanArgumentsSecond(a, [] { ++mono; });
    } catch (const base::ExitProgram& e) {
      return e.code;
    }
    return -1;
  };
  EXPECT_EQ(second({"p", "-m", "/M"}), -1);
  EXPECT_EQ(mono, 2);
  EXPECT_TRUE(program::g_start.forcedMonochrome);
  EXPECT_EQ(out, "");

  EXPECT_EQ(second({"p", "/?"}), 255);
  EXPECT_EQ(out, "\nOmnilect Version 2.76c - SETUP\n\nCommand Line Options:"
                 "\n-m .............. forces monochrome mode and compatible screen writes"
                 "\n-v .............. displays Installer version number"
                 "\nON DRIVE D ...... forces installation to drive D");
  out.clear();
  // Set by hand, since the flag comes from ScanArgumentsFirst, which this test does not run. With
  // it the output stops after the version line, even with -h given.
  program::g_start.versionOnly = true;
  EXPECT_EQ(second({"p", "-h", "-v"}), 255);
  EXPECT_EQ(out, "\nOmnilect Version 2.76c - SETUP\n");
}

TEST_F(Arguments, BadDriveLetter) {
  // The first scan merely records a bad letter; this call prints it and exits with 255, and does
  // nothing while the flag is unset.
  start::ReportBadDriveLetter();
  EXPECT_EQ(out, "");
  program::g_start.badDriveLetterSeen = true;
  program::g_start.badDriveLetter = '3';
  try {
    start::ReportBadDriveLetter();
    FAIL();
  } catch (const base::ExitProgram& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_EQ(out, "\nDrive 3 is invalid or not present.  Try again.\n");
}

}  // namespace

namespace {

// The exit cleanup: nothing before it is registered; afterwards the screen
// first (only when it was taken), then message 78 after a memory failure or
// a window overflow, the exit message, the final line break, and last the
// break vector and the swap file. The steps of other subsystems print a
// marker into the same output, so the order shows.
class ExitCleanup : public tvx::test::ScriptTest {
 protected:
  // Each hook prints its own marker, and the one for restoreScreen also shows the clear flag it
  // was given. StepsInOrder calls this again for each row.
  void SetUp() override {
    ScriptTest::SetUp();
    program::g_startHooks.restoreScreen = [](bool clear) { program::Print(clear ? "[screen cleared]" : "[screen]"); };
    program::g_startHooks.restoreBlinkingAndCursor = [] { program::Print("[blink]"); };
    program::g_startHooks.restoreBreakVector = [] { program::Print("[break]"); };
    program::g_startHooks.removeSwapFile = [] { program::Print("[swap]"); };
    tvx::test::InstallTestMessages(
        {{78, "Sorry, but not enough memory is available.  Temporary\n"
              "unloading of any memory resident programs may help."}});
  }
};

TEST_F(ExitCleanup, StepsInOrder) {
  // Not registered yet (the -q exit): nothing at all.
  start::RunExitCleanup();
  EXPECT_EQ(out, "");

  start::RegisterExitCleanup();
  start::RunExitCleanup();
  EXPECT_EQ(out, "[blink]\n[break][swap]");
  // It runs once.
  out.clear();
  start::RunExitCleanup();
  EXPECT_EQ(out, "");

  const std::string memory =
      "\nSorry, but not enough memory is available.  Temporary"
      "\nunloading of any memory resident programs may help.\n";
  // Row three asks for clearing without a taken screen, so no screen marker appears. Row four
  // shows that a window overflow brings the same text as a memory failure, ahead of the exit
  // message. An exit message has a line break on either side and the final break follows, hence
  // "\nSee you\n\n".
  struct {
    bool screenTaken, clear, outOfMemory, windowOverflow;
    const char* exitMessage;
    std::string printed;
  } cases[] = {
      {true, false, false, false, "", "[screen][blink]\n[break][swap]"},
      {true, true, false, false, "Bye", "[screen cleared][blink]\nBye\n\n[break][swap]"},
      {false, true, true, false, "", "[blink]" + memory + "\n[break][swap]"},
      {true, false, false, true, "See you", "[screen][blink]" + memory + "\nSee you\n\n[break][swap]"},
  };
  for (auto& c : cases) {
    SetUp();
    program::g_start.screenTaken = c.screenTaken;
    program::g_start.clearScreenOnExit = c.clear;
    program::g_start.outOfMemory = c.outOfMemory;
    program::g_start.windowOverflow = c.windowOverflow;
    program::g_start.exitMessage = c.exitMessage;
    start::RegisterExitCleanup();
    start::RunExitCleanup();
    EXPECT_EQ(out, c.printed) << c.exitMessage;
  }
}

}  // namespace
