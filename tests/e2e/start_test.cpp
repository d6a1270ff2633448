// Program start, payload and script loading, compilation: program files
// built with tarvenix-pack (and damaged by hand where a fault is needed),
// run headless on mapped drives inside a temporary directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>

#include "support/harness.h"

using namespace tvx::test;

namespace {

// Reads a little-endian number: the bytes 78 56 34 12 (hex) give 0x12345678. Each char goes
// through uint8_t first, because a signed char such as 0xFF would otherwise spread its sign over
// the higher bytes. The string must hold four bytes from at on.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
// The reverse of Le32. It overwrites four existing bytes and does not lengthen the string, so the
// offsets of everything behind them stay valid.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

const std::string kBanner = "\nOmnilect Version 2.76c - SETUP\n";
// The name is that of the program file. The line opens the output of a normal start, while a run
// that asks for the version prints the banner without it.
const std::string kStart = "\nSETUP\n";
// Printed when the script is not taken from the program file itself, even if no script file is
// then found.
const std::string kUsingFile = "Using the script file beside the installer.";
const std::string kHelp =
    "\nCommand Line Options:"
    "\n-m .............. forces monochrome mode and compatible screen writes"
    "\n-v .............. displays Installer version number"
    "\nON DRIVE D ...... forces installation to drive D";

class Start : public ::testing::Test {
 protected:
  TempDir dir;

  fs::path Program() const { return dir / "A/SETUP"; }

  // Builds A/SETUP with the script inside (nullptr: no script block), with
  // or without a library, with the built-in messages or a catalogue's.
  void Build(const std::optional<std::string>& script, bool library = false, const std::string& catalogue = "") {
    std::string manifest = "[product]\nname = \"Start test\"\n";
    if (!catalogue.empty()) {
      WriteFile(dir / "src/messages.txt", catalogue);
      manifest += "[messages]\ncatalogue = \"messages.txt\"\n";
    }
    if (script) {
      WriteFile(dir / "src/script.inf", *script);
      manifest += "[script]\nfile = \"script.inf\"\n";
    }
    if (library) {
      WriteFile(dir / "src/readme.txt", "Read me.\r\n");
      manifest += "[[file]]\nsource = \"readme.txt\"\n";
    }
    WriteFile(dir / "src/product.toml", manifest);
    // Scripts that do not compile are built on purpose: the start is tested.
    const RunResult b = PackProgram(dir / "src/product.toml", Program(), kPastTheCheck);
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    buildErrors = b.err;
  }
  std::string buildErrors;  // what the last Build said on standard error

  RunResult Run(const std::vector<std::string>& args = {}, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv{Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // emplace leaves an entry that is already there, so a test can pass its own drive map; the
    // default is added when there is none.
    env.emplace("TARVENIX_DRIVES", "C=" + (dir / "C").string());
    fs::create_directories(dir / "C");
    return RunProcess(argv, env);
  }

  // Runs a script given as a script file beside a program without one.
  RunResult RunScriptFile(const std::string& text, const std::vector<std::string>& args = {}) {
    // The program is packed once and kept, since just the script file changes between calls. A
    // test that has already called Build with a script would run that script, not the text given
    // here.
    if (!fs::exists(Program())) Build(std::nullopt);
    // The same name is overwritten each time, so there is one script file beside the program and
    // no need to name it on the command line.
    WriteFile(dir / "A/INSTALL.INF", text);
    return Run(args);
  }
};

TEST_F(Start, SwitchesAndBanner) {
  Build(ScriptText({"Beep", "EndScript"}));
  // The version switch wins over help in either order, and even over a drive that is not valid.
  // Help is found behind other arguments and prints the start line, the banner and the options.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"/V"}, 255, "\n" + kBanner + "\n"},
      {{"-v", "-h"}, 255, "\n" + kBanner + "\n"},
      {{"-h", "-v"}, 255, "\n" + kBanner + "\n"},
      {{"-h"}, 255, kStart + "\n" + kBanner + kHelp + "\n"},
      {{"x", "/?"}, 255, kStart + "\n" + kBanner + kHelp + "\n"},
      {{"-m", "/H"}, 255, kStart + "\n" + kBanner + kHelp + "\n"},
      {{"on", "drive", "3"}, 255, kStart + "\n\nDrive 3 is invalid or not present.  Try again.\n\n"},
      {{"ON", "DRIVE", "3", "-v"}, 255, "\n" + kBanner + "\n"},
  };
  for (auto& c : cases) {
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    // All of these answers belong on standard output; the error stream has to stay empty.
    EXPECT_EQ(r.err, "") << c.args[0];
  }
}

TEST_F(Start, CleanScriptPrintsTheStartLine) {
  Build(ScriptText({"Beep", "EndScript"}));
  RunResult r = Run({"-m", "on", "drive", "c"});
  // Just the head of the output is compared, and the search for Error covers the rest. The exit
  // status is left unchecked.
  EXPECT_EQ(r.out.substr(0, kStart.size() + 1), kStart + "\n");
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
}

// The forced drive is asked about once the screen is up, in the attention
// colours; the pop-up colour is back for the script's own boxes.
TEST_F(Start, OnDriveQuestionInTheAttentionColours) {
  Build(ScriptText({"Dialog", "Hello there", "EndDialog", "EndScript"}));
  const fs::path log = dir / "screens.log";
  // The single key y answers the drive question, so the log's first dump shows that question and
  // the second the script's own dialog.
  RunResult r = Run({"on", "drive", "c"}, {{"TARVENIX_KEYS", "y"}, {"TARVENIX_SCREEN_LOG", log.string()}});
  EXPECT_EQ(r.status, 124) << r.err;
  const std::vector<ScreenDump> dumps = ParseDumps(ReadFile(log));
  ASSERT_GE(dumps.size(), 2u);
  // Searches row by row for the first match and hands back its place. The text is UTF-32, so the
  // index found is a screen column that Attr can use. Without a match row is left at 25, past the
  // screen, so callers must check the result first.
  auto find = [](const ScreenDump& d, const std::u32string& text, int& column, int& row) {
    for (row = 0; row < 25; ++row) {
      const size_t at = d.Row(row).find(text);
      if (at != std::u32string::npos) {
        column = int(at);
        return true;
      }
    }
    return false;
  };
  int column = 0, row = 0;
  ASSERT_TRUE(find(dumps[0], U"Is drive C a removeable disk type with a door handle?", column, row));
  EXPECT_EQ(dumps[0].Attr(column, row), 0x4F);
  ASSERT_TRUE(find(dumps[1], U"Hello there", column, row));
  // 0x3F is white on cyan. If the attention colour had been left in force after the question, this
  // would read 0x4F like the box before.
  EXPECT_EQ(dumps[1].Attr(column, row), 0x3F);
}

// A translated catalogue whose messages name an argument the program does not
// give: shown on the screen before the run (the ON DRIVE question), it is
// script error 999 on line 0 in the error box, which waits for a key; shown
// before the screen is taken (a bad ON DRIVE letter), the report goes to
// standard output.
TEST_F(Start, MissingMessageArgumentIsScriptError999) {
  RunResult c = RunProcess({PackBinary(), "catalogue"});
  ASSERT_EQ(c.status, 0);
  std::string catalogue = c.out;
  auto replace = [&](const std::string& number, const std::string& text) {
    const size_t at = catalogue.find("\n" + number + " \"");
    ASSERT_NE(at, std::string::npos) << number;
    catalogue.replace(at + 1, catalogue.find('\n', at + 1) - at - 1, number + " \"" + text + "\"");
  };
  replace("15", "Laufwerk %1 fehlt (%2).");
  replace("56", "Ist Laufwerk %1 ein Wechsellaufwerk (%2)?");
  replace("129", "In Skriptzeile %1 gab es ein Problem:");
  replace("210", "Fehlercode %1");
  Build(ScriptText({"Dialog", "Hello there", "EndDialog", "EndScript"}), false, catalogue);
  // The tool warns of both messages, and of nothing else.
  const std::string warned = "tarvenix-pack: warning: " + (dir / "src/messages.txt").string() + ": message ";
  EXPECT_EQ(buildErrors, warned + "15 names %2, which the English message does not: where the installer gives it "
                                  "no such argument, showing it ends the run with script error 999\n" +
                             warned + "56 names %2, which the English message does not: where the installer gives "
                                      "it no such argument, showing it ends the run with script error 999\n");

  const fs::path log = dir / "screens.log";
  RunResult r = Run({"on", "drive", "c"}, {{"TARVENIX_KEYS", "x"}, {"TARVENIX_SCREEN_LOG", log.string()}});
  EXPECT_EQ(r.status, 31) << r.err;
  const std::vector<ScreenDump> dumps = ParseDumps(ReadFile(log));
  ASSERT_EQ(dumps.size(), 2u);   // the key wait of the error box, then the exit
  EXPECT_EQ(dumps[0].kind, "key");
  EXPECT_EQ(ScreensShowing({dumps[0]}, "In Skriptzeile 0 gab es ein Problem:"), 1);
  EXPECT_EQ(ScreensShowing({dumps[0]}, "Fehlercode 2999"), 1);
  EXPECT_EQ(ScreensShowing(dumps, "Hello there"), 0);

  r = Run({"on", "drive", "3"});
  EXPECT_EQ(r.status, 31);
  EXPECT_EQ(r.out, kStart + "\n\nIn Skriptzeile 1 gab es ein Problem:\n \nFehlercode 2999\n \n\n");
}

// A message line longer than the pop-up width breaks at the last blank from
// position W - 6 back over 16 more, W being 80 less 2 for each border; a line
// without blanks breaks after W - 22 characters. Shown by the quit question.
TEST_F(Start, MessageLinesWrapToTheBorders) {
  // The packer prints the built-in messages; the test changes one line of that text and builds
  // with the result, so all other messages stay as they are.
  RunResult c = RunProcess({PackBinary(), "catalogue"});
  ASSERT_EQ(c.status, 0);
  std::string catalogue = c.out;
  // The blanks lie at positions 60, 70 and 72, counted from 0. With W = 76 the search starts at 70
  // and breaks there, before the z; with W = 78 it starts at 72 and breaks behind the z.
  const std::string spaced = std::string(60, 'x') + " " + std::string(9, 'y') + " z " + std::string(26, 'w');
  // The line break in front ties the match to the start of a line, so a number that merely ends in
  // 44 is not taken.
  const size_t at = catalogue.find("\n44 \"");
  ASSERT_NE(at, std::string::npos);
  // Replaces message 44 up to its line end and leaves the line break itself, so the next message
  // still begins on its own line.
  catalogue.replace(at + 1, catalogue.find('\n', at + 1) - at - 1, "44 \"" + spaced + "\"");
  struct {
    const char* border;
    std::string first, second;
  } cases[] = {
      {"Single", std::string(60, 'x') + " " + std::string(9, 'y'), "z " + std::string(26, 'w')},  // W = 76
      {"None", std::string(60, 'x') + " " + std::string(9, 'y') + " z", std::string(26, 'w')},    // W = 78
  };
  for (auto& k : cases) {
    Build(ScriptText({std::string("SetMainBorderTo ") + k.border, "PopUp Hello", "EndScript"}), false, catalogue);
    const fs::path dump = dir / "screen.txt";
    RunResult r = Run({}, {{"TARVENIX_KEYS", "CtrlX"}, {"TARVENIX_SCREEN_DUMP", dump.string()}});
    EXPECT_EQ(r.status, 124) << r.err;
    const std::vector<ScreenDump> dumps = ParseDumps(ReadFile(dump));
    ASSERT_EQ(dumps.size(), 1u);
    std::string shown;
    // The breaks between rows keep a search from matching across the end of one row and the start
    // of the next.
    for (const std::string& row : dumps[0].rows) shown += row + "\n";
    // The first line is the longer one and sets the width of the box, so the right border follows
    // after one blank. The second is padded, which is why its check ends with a blank and no
    // border.
    EXPECT_NE(shown.find("│ " + k.first + " │"), std::string::npos) << k.border << "\n" << shown;
    EXPECT_NE(shown.find("│ " + k.second + " "), std::string::npos) << k.border << "\n" << shown;
  }
}

TEST_F(Start, ScriptFileBesideTheProgram) {
  Build(std::nullopt);
  const std::string noScript = kStart + kUsingFile + "\nunable to open script\n\n";
  RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, noScript);

  // A name on the command line is taken in the program's directory.
  WriteFile(dir / "A/A.INF", ScriptText({"Beep"}));
  WriteFile(dir / "A/B.INF", ScriptText({"Bogus"}));
  r = Run({"a.inf", "b.inf"});
  EXPECT_EQ(r.status, 13);
  EXPECT_EQ(r.out, kStart + kUsingFile + "\nError Code 1025 on line 1\n\n");
  // A name that does not exist is an error of its own; the program does not turn to the two script
  // files that are there.
  r = Run({"missing.inf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, noScript);

  // Two script files and no name: the user must choose.
  r = Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, kStart + kUsingFile + "\nPlease choose an available script on the command line.\n\n");

  // Exactly one: that file.
  fs::remove(dir / "A/A.INF");
  // B.INF is now alone and is used without being named, with the same output as when it was.
  r = Run();
  EXPECT_EQ(r.status, 13);
  EXPECT_EQ(r.out, kStart + kUsingFile + "\nError Code 1025 on line 1\n\n");
}

TEST_F(Start, ScriptInsideTheProgramFile) {
  // Run with and without a library in the program file, because the script must be found in both
  // layouts.
  for (bool library : {false, true}) {
    Build(ScriptText({"Beep", "If X", "EndIf", "Bogus", "EndScript", "Junk after the end"}), library);
    RunResult r = Run();
    EXPECT_EQ(r.status, 13) << library;
    EXPECT_EQ(r.out, kStart + "\nError Code 1025 on line 4\n\n") << library;
  }
}

TEST_F(Start, LineEndsAndOddBytes) {
  // The line numbers carry the proof. Ctrl-Z ends a line wherever it stands, and comments and
  // empty lines are counted. The literal is split after \x1a because the B of Bogus is a hex digit
  // and would be read into the escape; the NUL row gives a length because the literal would
  // otherwise end at Be.
  struct {
    const char* name;
    std::string text;
    std::string out;
  } cases[] = {
      {"CR LF, last line without end", "Beep\r\nBeep\r\nBogus", "\nError Code 1025 on line 3\n"},
      {"Ctrl-Z ends a line", "Beep\r\nBogus\x1a", "\nError Code 1025 on line 2\n"},
      {"Ctrl-Z inside", "Beep\x1a" "Bogus\r\n", "\nError Code 1025 on line 2\n"},
      {"NUL byte", std::string("Beep\r\nBe\0ep\r\n", 14), "\nError Code 1025 on line 2\n"},
      {"comment and blanks", "  Beep   ;; note\r\n;;\r\n\r\n\tBogus  ;;x\r\n", "\nError Code 1025 on line 4\n"},
  };
  for (auto& c : cases) {
    RunResult r = RunScriptFile(c.text);
    EXPECT_EQ(r.status, 13) << c.name;
    EXPECT_EQ(r.out, kStart + kUsingFile + c.out + "\n") << c.name;
  }
}

TEST_F(Start, LineLengthLimit) {
  // n is the length of the long line without CR and LF: two characters of .C and n - 2 filler.
  for (size_t n : {size_t(511), size_t(512), size_t(5000)}) {
    RunResult r = RunScriptFile("Beep\r\n.C" + std::string(n - 2, 'x') + "\r\nBogus\r\n");
    if (n < 512) {
      EXPECT_EQ(r.status, 13) << n;
      EXPECT_EQ(r.out, kStart + kUsingFile + "\nError Code 1025 on line 3\n\n") << n;
    } else {
      EXPECT_EQ(r.status, 255) << n;
      EXPECT_EQ(r.out, kStart + kUsingFile + "\n") << n;
    }
  }
}

TEST_F(Start, ProgressBarAboveTenThousandBytes) {
  for (size_t size : {size_t(10000), size_t(10001)}) {
    // Comment lines fill the script up to the exact size without adding commands. Each full one
    // has 2 + 96 + 2 = 100 bytes, and the last takes what is left without a line end. At least two
    // bytes must be left for its semicolons, or the unsigned subtraction for the dashes would wrap
    // round.
    std::string text = ScriptText({"Beep", "EndScript"});
    while (text.size() + 100 <= size) text += ";;" + std::string(96, '-') + "\r\n";
    text += ";;" + std::string(size - text.size() - 2, '-');
    ASSERT_EQ(text.size(), size);
    RunResult r = RunScriptFile(text);
    EXPECT_EQ(r.status, 0) << size;
    const std::string head = kStart + kUsingFile;
    ASSERT_EQ(r.out.substr(0, head.size()), head) << size;
    const std::string rest = r.out.substr(head.size());
    // Exactly 10000 bytes still show no bar; one byte more does.
    if (size == 10000) {
      EXPECT_EQ(rest, "\n\n") << size;
      continue;
    }
    // 21 spaces, then a step after each piece of 4095, 4095 and 1811 bytes;
    // the two non-empty lines are too few of the 102 to move the bar while
    // compiling; then the bar is cleared.
    auto bar = [](int cells) {
      // The solid cells are character 254, written to the host as UTF-8.
      auto Repeat = [](const std::string& s, size_t n) { std::string r; while (n--) r += s; return r; };
      // The backspaces return to the start of the bar, and 20 cells are then written anew, so each
      // step replaces the one before whatever its length.
      return std::string(20, '\b') + Repeat("\u25A0", size_t(cells)) + std::string(size_t(20 - cells), ' ');
    };
    // The cells are the share of bytes read, rounded down: 4095 * 20 / 10001 gives 8, 8190 gives
    // 16, and the full size 20.
    const std::string expect = std::string(21, ' ') + bar(8) + bar(16) + bar(20) + std::string(20, '\b') +
                               std::string(20, ' ') + "\n\n";
    EXPECT_EQ(rest, expect);
  }
}

TEST_F(Start, CompileErrorsAndExitCodes) {
  // Errors in single lines end with 13; a block, InCase, If or Procedure still open at the end has
  // its own status from 14 to 17. A status of -1 marks a script that must compile, where just the
  // absence of an error is checked. EndScript ends compiling here too, so Nonsense is not
  // reported.
  struct {
    const char* name;
    std::vector<std::string> lines;
    int status;
    std::string out;
  } cases[] = {
      {"unrecognized", {"Beep", "beeper"}, 13, "\nError Code 1025 on line 2\n"},
      {"EndIf without If", {"EndIf"}, 13, "\nError Code 1204 on line 1\n"},
      {"EndProcedure alone", {"EndProcedure"}, 13, "\nError Code 1205 on line 1\n"},
      {"Exit outside", {"Exit"}, 13, "\nError Code 1006 on line 1\n"},
      {"block left open", {"TextBox", "text"}, 14, "\nError Code 1219 on line 1"},
      {"InCase left open", {"InCase", "=1: Beep"}, 15, "\nError Code 1155 on line 1"},
      {"If left open", {"If A"}, 16, "\nError Code 1217 on line 0"},
      {"Procedure left open", {"Procedure P"}, 17, "\nError Code 1218 on line 0"},
      {"labels and gates", {"InCase", "=2: Beep", "=F3:", "=Esc:", "EndInCase", ":Again", "[Point7]",
                            "[Number3] := 4", "[InstallationDirectory] := C:\\X", "EndScript", "Nonsense"}, -1, ""},
      {"bad labels", {"InCase", "=F1:", "=300: Beep", "=1:", "EndInCase"}, 13,
       "\nError Code 1025 on line 2\nError Code 1025 on line 3\n"},
  };
  for (auto& c : cases) {
    RunResult r = RunScriptFile(ScriptText(c.lines));
    if (c.status < 0) {
      EXPECT_EQ(r.out.find("Error"), std::string::npos) << c.name << r.out;
      continue;
    }
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, kStart + kUsingFile + c.out + "\n") << c.name;
  }

  std::vector<std::string> bad(21, "Bad");
  RunResult r = RunScriptFile(ScriptText(bad));
  EXPECT_EQ(r.status, 13);
  std::string expect;
  for (int i = 1; i <= 21; ++i) expect += "\nError Code 1025 on line " + std::to_string(i);
  EXPECT_EQ(r.out, kStart + kUsingFile + expect + "\nError Code 1208 on line 0\n");
}

TEST_F(Start, VariableDefinitions) {
  const std::string one = "\n     1 Variable definition error(s) during compile\n";
  // There are two forms of report. A faulty definition gives the name, the code and the line,
  // followed by the count in one; an open definition block or a wrong use in the script gives
  // "Error line" first and no count.
  struct {
    const char* name;
    std::vector<std::string> lines;
    int status;
    std::string out;
  } cases[] = {
      {"without NoSyntaxCheck", {"DefineVariables", "Number Count", "EndDefineVariables"}, 31,
       "\n(Count): 1092 on line 2" + one},
      {"with NoSyntaxCheck", {"DefineVariables NoSyntaxCheck", "Number Count := 2", "EndDefineVariables", "Beep"},
       -1, ""},
      {"reserved", {"DefineVariables", "Directory [Dir7]", "EndDefineVariables"}, 31, "\n([Dir): 1098 on line 2" + one},
      {"twice", {"DefineVariables", "Text [Counter]", "Number [Counter] := 1", "EndDefineVariables"}, 31,
       "\n([Counter]): 1100 on line 3" + one},
      {"bad number", {"DefineVariables", "Number [N] := 1x", "EndDefineVariables"}, 31, "\n([N]): 1084 on line 2" + one},
      {"bad logical", {"DefineVariables", "Logical [L] := Off", "EndDefineVariables"}, 31,
       "\n([L]): 1088 on line 2" + one},
      {"no end", {"DefineVariables", "Number [N]"}, 31, "\nError line 1: (*): 1094"},
      {"index too high", {"Beep", "PopUp [Number21]"}, 31, "\nError line 2: ([Number21]): 1090"},
      {"label is a variable", {"[String2] := x", ":[String2]"}, 31, "\nError line 2: ([String2]): 1096"},
  };
  for (auto& c : cases) {
    RunResult r = RunScriptFile(ScriptText(c.lines));
    if (c.status < 0) {
      // Leaving out the first letter makes the search catch both "Error line" and the "error(s)"
      // of the summary.
      EXPECT_EQ(r.out.find("rror"), std::string::npos) << c.name << r.out;
      continue;
    }
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, kStart + kUsingFile + c.out + "\n") << c.name;
  }

  std::vector<std::string> many;
  for (int i = 0; i <= 20; ++i) many.push_back("[YesOrNo" + std::to_string(i) + "] := y");
  RunResult r = RunScriptFile(ScriptText(many));
  EXPECT_EQ(r.status, 31);
  EXPECT_EQ(r.out, kStart + kUsingFile + "\n([YesOrNo20]): 1090 on line 21" + one + "\n");
}

TEST_F(Start, DamagedProgramFiles) {
  // Packed with both a script and a library, so the damage is done to a file that has all its
  // parts.
  Build(ScriptText({"Beep", "EndScript"}), true);
  const std::string good = ReadFile(Program());
  // The last 48 bytes form a trailer. It holds the offset of the module at its start, that of the
  // script at 32 and that of the library at 40, which is how the rows below find the bytes they
  // change.
  const size_t t = good.size() - 48;
  const uint32_t module = Le32(good, t), script = Le32(good, t + 32), library = Le32(good, t + 40);

  // Each row changes a copy of the good file. Damage to the trailer's marker or to the module
  // stops the start with an error code, while a script that cannot be reached sends the program to
  // look for a script file. The row that shortens the file puts the trailer back at the end, since
  // the module could not be found without it.
  struct {
    const char* name;
    std::string bytes;
    int status;
    std::string out;
  } cases[] = {
      {"no marker", good.substr(0, t + 20) + "9347304348X5" + good.substr(t + 32), 31, kStart + "\nError Code 2229\n\n"},
      {"truncated", good.substr(0, good.size() - 30), 31, kStart + "\nError Code 2229\n\n"},
      {"refused module", [&] { std::string s = good; s.replace(t + 5, 4, "[IML"); return s; }(), 255,
       kStart + "\nError Code 2230\n\n"},
      {"module tag", [&] { std::string s = good; s[module + 2] = 'X'; return s; }(), 255,
       kStart + "\nError Code 2231\n\n"},
      {"module offset outside", [&] { std::string s = good; Put32(s, t, uint32_t(good.size() + 100)); return s; }(),
       255, kStart + "\nError Code 2231\n\n"},
      {"index longer than the file", [&] { std::string s = good; s[module + 92] = char(0xFF); s[module + 93] = char(0xFF);
                                           s.resize(module + 107 + 1000); s += good.substr(t); return s; }(),
       255, kStart + "\nError Code 2232\n\n"},
      {"module CRC", [&] { std::string s = good; s[module + 102] ^= 0x5A; return s; }(), 255,
       kStart + "\nError Code 2233\n\n"},
      {"packed text damaged", [&] { std::string s = good; s[module + 107 + 888 + 40] ^= 0x77; return s; }(), 255,
       kStart + "\nError Code 2233\n\n"},
      {"script tag", [&] { std::string s = good; s[script + 1] = 's'; return s; }(), 1,
       kStart + kUsingFile + "\nunable to open script\n\n"},
      {"script offset outside", [&] { std::string s = good; Put32(s, t + 32, 0x7FFFFFF0); return s; }(), 1,
       kStart + kUsingFile + "\nunable to open script\n\n"},
  };
  (void)library;
  for (auto& c : cases) {
    WriteFile(Program(), c.bytes);
    // The rewritten program must be executable, or Run could not start it.
    fs::permissions(Program(), fs::perms::owner_all);
    RunResult r = Run();
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST_F(Start, UnderDos2TheProgramIsNamedByItsFixedName) {
  Build(ScriptText({"Beep", "EndScript"}));
  // DOS versions before 3.0 do not tell a program its own path. The start line and the error
  // therefore name TARVENIX and TARVENIX.EXE, although the file is called SETUP.
  RunResult r = Run({}, {{"TARVENIX_MACHINE", "dos=2.11"}});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "\nTARVENIX\n\nError Code 2020, file TARVENIX.EXE\n\n");
}

TEST_F(Start, BadSettingStopsFirst) {
  Build(ScriptText({"Beep"}));
  RunResult r = Run({}, {{"TARVENIX_MACHINE", "cpu=Z80"}});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 tests for a prefix: the complaint goes to the error stream and begins
  // with the program's name, and not even the start line has been printed by then.
  EXPECT_EQ(r.err.rfind("tarvenix: ", 0), 0u) << r.err;
}

}  // namespace

namespace {

// tarvenix-pack check ends as the installer does when it loads and
// compiles the same script, and names each error the installer prints with
// its number and line, in the form FILE:LINE: error NUMBER: text.
TEST_F(Start, CheckCommandAgreesWithTheInstaller) {
  std::string big = ScriptText({"Beep", "Bogus"});
  while (big.size() < 12000) big += ";;" + std::string(90, '.') + "\r\n";
  const std::vector<std::string> scripts = {
      ScriptText({"Beep", "EndScript"}),
      ScriptText({"Beep", "Bogus", "EndIf"}),
      ScriptText({"TextBox", "x"}),
      ScriptText({"If A"}),
      ScriptText({"DefineVariables", "Number Count", "Logical [L] := q", "EndDefineVariables"}),
      ScriptText({"DefineVariables"}),
      ScriptText({"PopUp [String51]"}),
      "Beep\r\n" + std::string(600, 'x'),
      big,
  };
  // "Error Code N on line L", "(name): N on line L", "Error line L: (name): N".
  const std::regex compile(R"(Error Code (\d+) on line (\d+))"), counted(R"(\(([^)]*)\): (\d+) on line (\d+))"),
      fatal(R"(Error line (\d+): \(([^)]*)\): (\d+))");
  for (const std::string& text : scripts) {
    SCOPED_TRACE(text.substr(0, 40));
    RunResult installer = RunScriptFile(text);
    WriteFile(dir / "check.inf", text);
    RunResult check = RunProcess({PackBinary(), "check", (dir / "check.inf").string()});
    EXPECT_EQ(check.status, installer.status);
    EXPECT_EQ(check.out, "");
    std::vector<std::string> expected;
    for (std::sregex_iterator m(installer.out.begin(), installer.out.end(), compile), end; m != end; ++m)
      expected.push_back(":" + (*m)[2].str() + ": error " + (*m)[1].str() + ": ");
    // A definition error names its variable first ("*", no name, is left out).
    const auto named = [](const std::string& name) { return name == "*" ? std::string() : name + ": "; };
    for (std::sregex_iterator m(installer.out.begin(), installer.out.end(), counted), end; m != end; ++m)
      expected.push_back(":" + (*m)[3].str() + ": error " + (*m)[2].str() + ": " + named((*m)[1].str()));
    for (std::sregex_iterator m(installer.out.begin(), installer.out.end(), fatal), end; m != end; ++m)
      expected.push_back(":" + (*m)[1].str() + ": error " + (*m)[3].str() + ": " + named((*m)[2].str()));
    if (installer.status == 255) expected.push_back(":2: error: the line is 512 characters or longer");
    size_t lines = 0;
    for (char c : check.err) lines += c == '\n';
    EXPECT_EQ(lines, expected.size()) << check.err;
    for (const std::string& e : expected) EXPECT_NE(check.err.find("check.inf" + e), std::string::npos) << e << "\n" << check.err;
  }
  for (const fs::path& bad : {dir / "none.inf", dir.path()}) {
    RunResult missing = RunProcess({PackBinary(), "check", bad.string()});
    EXPECT_EQ(missing.status, 1) << bad;
    EXPECT_EQ(missing.err, bad.string() + ":0: error: unable to open script\n") << bad;
  }
}

}  // namespace
