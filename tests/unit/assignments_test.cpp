// Assignments to system and user variables, the value forms and the counters.

#include <gtest/gtest.h>

#include <regex>

#include "interp_fixture.h"
#include "script/variable_access.h"

using namespace tvx;
using namespace tvx::script;
using tvx::test::InterpTest;
using tvx::test::Outcome;

namespace {

// Short scripts run through the interpreter, and the exit code, script error, stored values and
// screens are compared with what is expected. RunWith puts the tested lines between these
// declarations and a quiet end, and Value then reads a user variable back. Outcome holds the exit
// code and the script error: {0, 0} is a normal end, and a script error ends with exit code 31.
// The table tests call SetUp again for each row, so a row never sees what an earlier one stored.
// Whatever a row needs in g_run, the hooks or the environment has to be set after that call and
// before RunWith.
const std::vector<std::string> kDeclarations = {
    "DefineVariables",   "Number [N] := 5",  "Text [S] := abc", "Directory [D]",
    "Logical [L]",       "Text [Disk] := DISK1",
    "EndDefineVariables",
};

class Assignments : public InterpTest {
 protected:
  // Runs the declarations, the lines and a quiet end.
  Outcome RunWith(const std::vector<std::string>& lines) {
    // The closing line comes last, so a script that reaches it ends without an error screen, while
    // a faulty line stops the run before it.
    std::vector<std::string> all = kDeclarations;
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back("SoLong Quietly");
    return RunLines(all);
  }
  // GetVariable leaves the string alone when the name is unknown, so "<unknown>" shows up in a
  // failed comparison and cannot be mistaken for an empty value.
  std::string Value(const char* name) {
    std::string v = "<unknown>";
    GetVariable(name, v);
    return v;
  }
};

TEST_F(Assignments, ExitCode) {
  struct Case {
    const char* value;
    int exit;
  };
  // The exit code keeps the low eight bits: 300 - 256 = 44, and MAINMEMORY, which expands to 640,
  // gives 640 - 512 = 128. Reading stops at the first character that is no digit, so "2x" is 2 and
  // "abc" is 0.
  const Case cases[] = {{"300", 44}, {"abc", 0}, {" 7 ", 7}, {"[N]", 5}, {"2x", 2}, {"MAINMEMORY", 128}};
  for (const Case& c : cases) {
    SetUp();
    // The parentheses around Outcome are needed: without them the preprocessor takes the comma
    // inside the braces as one between macro arguments.
    EXPECT_EQ(RunWith({std::string("[TARVENIXExitCode] := ") + c.value}), (Outcome{c.exit, 0})) << c.value;
    // The flag must also be set for a value of 0, as in the "abc" row, so a chosen 0 can be told
    // from no choice.
    EXPECT_TRUE(program::g_start.exitCodeSet);
  }
}

// Each system variable's missing ":=" or value, and its bad values.
TEST_F(Assignments, SystemVariableErrors) {
  struct Case {
    const char* line;
    int error;
  };
  // One variable can give different numbers by what is wrong: [InstallFromDirectory] without a
  // value is 80, but with text and no ":=" it is 77. "[BootDrive] :=d" fails because a blank must
  // follow ":=". ABCDEFGHI has nine characters, one more than a DOS name allows, hence 87.
  const Case cases[] = {
      {"[AdditionalSpaceRequired]", 2},          {"[AdditionalSpaceRequired] := ", 2},
      {"[AdditionalSpaceRequired] = 5", 2},      {"[BootDrive] :=", 16},
      {"[BootDrive] := DD", 16},                 {"[BootDrive] := 1", 16},
      {"[BootDrive] :=d", 16},                   {"[COMMANDLINE3]", 198},
      {"[COMMANDLINE3] 5", 198},                 {"[InstallationDirectory]", 77},
      {"[InstallationDirectory] := C:\\BAD*", 87}, {"[InstallationDirectory] := C:\\ABCDEFGHI", 87},
      {"[InstallFromDirectory]", 80},            {"[InstallFromDirectory] :=", 80},
      {"[InstallFromDirectory] C:\\X", 77},      {"[InstallFromDrive] :=", 80},
      {"[InstallFromDrive] := ab", 80},          {"[TARVENIXExitCode]", 78},
      {"[TARVENIXExitCode] 5", 78},              {"[WindowsDirectory]", 223},
      {"[WindowsDirectory] :=", 223},            {"[WindowsDirectory] C:\\WIN", 77},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(RunWith({c.line}), (Outcome{31, c.error})) << c.line;
  }
}

TEST_F(Assignments, SystemVariables) {
  // The queue size must not be 0 here, since only then does the space required count towards it.
  g_run.queueSize = 1000;
  EXPECT_EQ(RunWith({"[BootDrive] := d", "[InstallFromDrive] := b",
                     "[AdditionalSpaceRequired] := 100", "[AdditionalSpaceRequired] := 50 bytes",
                     "[InstallFromDirectory] := A:\\[S]\\", "[WindowsDirectory] :=   C:\\WINDOWS  ",
                     "[COMMANDLINE2] :=   one    two  ", "[COMMANDLINE1] := SubStringOf [COMMANDLINE0] from 1 to 2"}),
            (Outcome{0, 0}));
  EXPECT_EQ(g_run.bootDrive, 'D');
  EXPECT_EQ(program::g_start.installFromDrive, 'B');
  EXPECT_EQ(g_run.additionalSpaceRequired, 50);
  // The second assignment replaces the first and does not add to it: 1000 + 100, then - 100 + 50,
  // makes 1050. The word after the 50 is ignored.
  EXPECT_EQ(g_run.queueSize, 1050u);
  EXPECT_EQ(program::g_start.programDirectory, "A:\\abc\\");
  EXPECT_EQ(g_run.windowsDirectory, "C:\\WINDOWS");
  // Blanks around the value are dropped and runs of blanks inside it become one.
  EXPECT_EQ(program::g_start.commandLineSlots[2], "one two");
  EXPECT_EQ(program::g_start.commandLineSlots[1], "C:");
  // [TARVENIXDIRECTORY] keeps the directory found at start.
  EXPECT_EQ(ExpandText("[TARVENIXDIRECTORY]|[InstallFromDirectory]"), "C:\\|A:\\abc\\");
  // Without queued files the space required leaves QUESIZE alone.
  SetUp();
  EXPECT_EQ(RunWith({"[AdditionalSpaceRequired] := 70"}), (Outcome{0, 0}));
  EXPECT_EQ(g_run.queueSize, 0u);
}

TEST_F(Assignments, InstallationDirectory) {
  struct Case {
    const char* value;
    const char* stored;
    char drive;
  };
  // Doubled backslashes are reduced to one. The path keeps its case while the drive letter is
  // stored as a capital; a path without a drive, or an empty one, stores 0.
  const Case cases[] = {
      {"c:\\APPS\\\\TOOLS", "c:\\APPS\\TOOLS", 'C'},
      {"\\APPS", "\\APPS", 0},
      {"D:\\", "D:\\", 'D'},
      {"BlankString", "", 0},
      {"[D]", "", 0},
  };
  for (const Case& c : cases) {
    SetUp();
    // A drive no row expects, so the rows with 0 prove that the old drive is really cleared.
    g_run.installationDrive = 'Q';
    EXPECT_EQ(RunWith({std::string("[InstallationDirectory] := ") + c.value}), (Outcome{0, 0})) << c.value;
    EXPECT_EQ(g_run.installationDirectory, c.stored) << c.value;
    EXPECT_EQ(g_run.installationDrive, c.drive) << c.value;
  }
  // A failed check keeps the value and the drive chosen before.
  SetUp();
  g_run.installationDrive = 'Q';
  EXPECT_EQ(RunWith({"[InstallationDirectory] := C:\\A B"}), (Outcome{31, 87}));
  // The refused path itself is what remains: it is stored before the check, while the drive is
  // only updated after the check has passed.
  EXPECT_EQ(g_run.installationDirectory, "C:\\A B");
  EXPECT_EQ(g_run.installationDrive, 'Q');
}

// Number values are worked out from left to right, with [N] starting at 5: 10 + 5 - 3 is 12. A
// text that does not start with digits counts as 0. Positions count from 1, ignore case and are 0
// when nothing is found. LengthOf drops only the outer quotes, so say "hi" counts 8 characters.
TEST_F(Assignments, UserVariables) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  };
  // SubStringOf keeps the case of a quoted text but turns an unquoted one into capitals: bcd
  // against BCD. An end past the text is cut to its length, an end of 0 still gives the first
  // character, and a start behind the end gives nothing. With [N] at 5, the part of DISK1 from [N]
  // to the end is "1".
  const Case cases[] = {
      {"[N] := 5-7", "[N]", "-2"},
      {"[N] := 12abc", "[N]", "12"},
      {"[N] := 10 + [N] - 3", "[N]", "12"},
      {"[N] :=    -  4", "[N]", "-4"},
      {"[N] := [S]", "[N]", "0"},
      {"[n] := LengthOf \"a b c\"  ", "[N]", "5"},
      {"[N] := LengthOf \"say \"hi\"\"", "[N]", "8"},
      {"[N] := LengthOf [S]x", "[N]", "4"},
      {"[N] := PositionOf \"C\" in \"abc\"", "[N]", "3"},
      {"[N] := PositionOf b in [S]", "[N]", "2"},
      {"[N] := PositionOf \"z\" in [S]", "[N]", "0"},
      {"[N] := LengthOf", "[N]", "0"},
      {"[S] := \"quoted text\"", "[S]", "quoted text"},
      {"[S] := say \"hi\"", "[S]", "say \"hi\""},
      {"[S] := C:\\\\A\\\\\\B", "[S]", "C:\\A\\B"},
      {"[S] := [Disk] MAINMEMORY", "[S]", "DISK1 640"},
      {"[S] := SubStringOf \"abcdef\" from 2 to 4", "[S]", "bcd"},
      {"[S] := SubStringOf \"abcdef\" from end to 2", "[S]", ""},
      {"[S] := SubStringOf \"abcdef\" from 5 to end", "[S]", "ef"},
      {"[S] := SubStringOf abcdef from 2 to 4", "[S]", "BCD"},
      {"[S] := SubStringOf abcdef FROM end to 2", "[S]", ""},
      {"[S] := SubStringOf abcdef from 5 to end", "[S]", "EF"},
      {"[S] := SubStringOf abcdef from beginning to 0", "[S]", "A"},
      {"[S] := SubStringOf abcdef from 3 to 999", "[S]", "CDEF"},
      {"[S] := SubStringOf [Disk] from [N] to end", "[S]", "1"},
      {"[S] := SubStringOf \"[Disk]\" from 1 to 4", "[S]", "DISK"},
      {"[S] := CurrentDirectory", "[S]", "C:"},
      {"[S] := Line 3", "[S]", ""},
      {"[D] := C:\\\\APPS\\\\X", "[D]", "C:\\APPS\\X"},
      {"[D] := \\TOOLS", "[D]", "\\TOOLS"},
      {"[L] := Yes", "[L]", "Y"},
      {"[L] := no", "[L]", "N"},
      {"[Disk] := [Disk]2", "[Disk]", "DISK12"},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(RunWith({c.line}), (Outcome{0, 0})) << c.line;
    EXPECT_EQ(Value(c.name), c.value) << c.line;
  }
}

TEST_F(Assignments, UserVariableErrors) {
  struct Case {
    const char* line;
    int error;
  };
  // Blanks are needed on both sides of ":=", so "[N]:= 5" is 86. After an operator a number must
  // follow: "5 - x" is 113, although "12abc" alone is accepted as 12. A start of 32760 is refused,
  // unlike a large end, which is only cut.
  const Case cases[] = {
      {"[Nope] := 1", 99},
      {"[N] :=", 86},
      {"[N]:= 5", 86},
      {"[N] :=   ", 86},
      {"[N] := 5 - x", 113},
      {"[L] := True", 88},
      {"[L] := BlankString", 88},
      {"[D] := C:\\A B", 87},
      {"[S] := SubStringOf abcdef", 116},
      {"[S] := SubStringOf \"abcdef from 1 to 2", 116},
      {"[S] := SubStringOf \"abcdef\" 1 to 2", 116},
      {"[S] := SubStringOf \"abcdef\" from x to 2", 116},
      {"[S] := SubStringOf \"abcdef\" from 32760 to 2", 116},
      {"[S] := SubStringOf \"abcdef\" from 1 2", 116},
      {"[S] := SubStringOf \"abcdef\" from 1 to", 116},
      {"[N] := PositionOf \"C\" \"abc\"", 116},
      {"[N] := PositionOf \"C\" in", 116},
      {"[N] := PositionOf \"C in \"abc\"", 116},
      {"[N] := PositionOf", 116},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(RunWith({c.line}), (Outcome{31, c.error})) << c.line;
  }
  SetUp();
  // The first line, with 300 characters, is accepted; the second would expand to 600 and is
  // refused, so the length is checked after variables are replaced.
  EXPECT_EQ(RunWith({"[S] := " + std::string(300, 'x'), "[S] := [S][S]"}), (Outcome{31, 199}));
  // A failed path check keeps the value.
  SetUp();
  // The outcome is not compared here because the table above has the same line with error 87.
  RunWith({"[D] := C:\\A B"});
  EXPECT_EQ(Value("[D]"), "C:\\A B");
}

TEST_F(Assignments, AssignmentInAnInCaseBranch) {
  // InCase does nothing itself here, and Beep serves as a step that makes the choice while the
  // script is running. Only the lines marked =1 may then take effect, with or without a blank
  // before the colon; if =2 ran as well, [N] would be 1.
  SetHandler(cmd::InCase, [] {});
  SetHandler(cmd::Beep, [] { ChoiceTable[1] = 1; });
  EXPECT_EQ(RunWith({"Beep", "InCase choice is", "=1: [N] := 9", "=1 : [S] := x y", "=2: [N] := 1", "EndInCase"}),
            (Outcome{0, 0}));
  EXPECT_EQ(Value("[N]"), "9");
  EXPECT_EQ(Value("[S]"), "x y");
}

TEST_F(Assignments, AddressOf) {
  // The segment and offset of the value's buffer as it is when asked: a
  // longer value moves to a new buffer.
  auto address = [](const char* name) {
    // Only the low 20 bits of the pointer are used: bits 4 to 19 are the segment and bits 0 to 3
    // the offset, so an address ending in 12345 hex reads 1234:5 with leading zeros, 1234:0005. It
    // must be taken after the run and before [S] changes again.
    const auto linear = reinterpret_cast<uintptr_t>(TextValue(FindVariable(name)).data());
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", unsigned((linear >> 4) & 0xFFFF), unsigned(linear & 0xF));
    return std::string(text);
  };
  EXPECT_EQ(RunWith({"[Disk] := AddressOf [S]"}), (Outcome{0, 0}));
  EXPECT_TRUE(std::regex_match(Value("[Disk]"), std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << Value("[Disk]");
  EXPECT_EQ(Value("[Disk]"), address("[S]"));
  SetUp();
  EXPECT_EQ(RunWith({"[S] := " + std::string(100, 's'), "[Disk] := AddressOf [s]"}), (Outcome{0, 0}));
  EXPECT_EQ(Value("[Disk]"), address("[S]"));
  // Not a Text variable: the run-time definition error, then the end.
  SetUp();
  // An exit code of 0 proves that the second line was not reached.
  EXPECT_EQ(RunWith({"[S] := AddressOf [N]", "[TARVENIXExitCode] := 4"}), (Outcome{0, 0}));
  EXPECT_EQ(Screens().size(), 1u);
  EXPECT_EQ(TimesShown("Error ([N]): 1099"), 1);
  // After [TARVENIXExitCode] it ends with that code, also when answered No.
  SetUp();
  Keys("N");
  EXPECT_EQ(RunWith({"[TARVENIXExitCode] := 4", "[S] := AddressOf [Nope] x"}), (Outcome{4, 0}));
  EXPECT_EQ(TimesShown("Error ([Nope]): 1099"), 1);
}

TEST_F(Assignments, FullPathTo) {
  PutC("HERE.TXT", "x");
  test::fs::create_directories(tmp / "c" / "BIN");
  test::fs::create_directories(tmp / "c" / "APP");
  PutC("BIN/TOOL.EXE", "x");
  PutC("APP/PROG.DAT", "x");
  setenv("TARVENIX_PATH", "c:\\nothing;;C:\\BIN", 1);
  env::InitEnvironment();
  struct Case {
    const char* line;
    const char* value;
  };
  // Without PathOnly the current directory and the program directory are searched too. With it
  // HERE.TXT, which lies in the current directory, is not found, while TOOL.EXE still is. The path
  // has an empty entry and a missing directory, and neither may stop the search. Names come back
  // in capitals, and a file not found gives an empty text.
  const Case cases[] = {
      {"[S] := FullPathTo here.txt", "C:\\HERE.TXT"},
      {"[S] := FullPathTo tool.exe", "C:\\BIN\\TOOL.EXE"},
      {"[S] := FullPathTo here.txt PathOnly", ""},
      {"[S] := FullPathTo  TOOL.EXE   pathonly", "C:\\BIN\\TOOL.EXE"},
      {"[S] := FullPathTo prog.dat", "C:\\APP\\PROG.DAT"},
      {"[S] := FullPathTo none.txt", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    // InitEnvironment follows setenv so that it sees the new path; both come after SetUp.
    setenv("TARVENIX_PATH", "c:\\nothing;;C:\\BIN", 1);
    env::InitEnvironment();
    program::g_start.programDirectory = "C:\\APP";  // a backslash is put between
    EXPECT_EQ(RunWith({c.line}), (Outcome{0, 0})) << c.line;
    EXPECT_EQ(Value("[S]"), c.value) << c.line;
  }
  SetUp();
  setenv("TARVENIX_PATH", "C:\\BIN", 1);
  env::InitEnvironment();
  EXPECT_EQ(RunWith({"[WindowsDirectory] := FullPathTo TOOL.EXE PATHONLY", "[COMMANDLINE4] := FullPathTo here.txt"}),
            (Outcome{0, 0}));
  EXPECT_EQ(g_run.windowsDirectory, "C:\\BIN\\TOOL.EXE");
  EXPECT_EQ(program::g_start.commandLineSlots[4], "C:\\HERE.TXT");
  // The environment belongs to the whole process, so the path is removed for the tests that
  // follow.
  unsetenv("TARVENIX_PATH");
}

TEST_F(Assignments, LineSearchFormsComeFromTheExaminedFile) {
  g_runHooks.examining = [] { return true; };
  g_runHooks.examinedLine = [](uint32_t n) { return "line " + std::to_string(n); };
  // A search hook returns false for text that is not its form, which leaves the value to the other
  // forms. The 11 is the length of "SettingFor " with its blank.
  g_runHooks.textSearch = [](std::string_view text, std::string& value) {
    if (!text.starts_with("SettingFor ")) return false;
    value = "found " + std::string(text.substr(11));
    return true;
  };
  g_runHooks.numberSearch = [](std::string_view text, int32_t& value) {
    if (!text.starts_with("LineNumberWith ")) return false;
    value = 17;
    return true;
  };
  EXPECT_EQ(RunWith({"[S] := Line [N]", "[Disk] := SettingFor FILES"}), (Outcome{0, 0}));
  EXPECT_EQ(Value("[S]"), "line 5");
  EXPECT_EQ(Value("[Disk]"), "found FILES");
  SetUp();
  g_runHooks.examining = [] { return true; };
  g_runHooks.examinedLine = [](uint32_t n) { return "line " + std::to_string(n); };
  g_runHooks.numberSearch = [](std::string_view text, int32_t& value) {
    value = 17;
    return text.starts_with("LineNumberWith ");
  };
  EXPECT_EQ(RunWith({"[S] := Line 05", "[N] := LineNumberWith (PATH)"}), (Outcome{0, 0}));
  EXPECT_EQ(Value("[S]"), "");
  EXPECT_EQ(Value("[N]"), "17");
}

TEST_F(Assignments, Counters) {
  // [D] is a Directory: the run-time definition error, then the end.
  EXPECT_EQ(RunWith({"IncrementString [D]", "[TARVENIXExitCode] := 1"}), (Outcome{0, 0}));
  EXPECT_EQ(TimesShown("Error ([D]): 1099"), 1);
  SetUp();
  // [N] goes 5, 6, 7, 6; text after the name is ignored. IncrementString raises only the last
  // character, so DISK1 becomes DISK2.
  EXPECT_EQ(RunWith({"IncrementNumber [N]", "IncrementNumber [n] extra", "DecrementNumber [N]",
                     "IncrementString [Disk]", "[S] := A", "IncrementString [S]"}),
            (Outcome{0, 0}));
  EXPECT_EQ(Value("[N]"), "6");
  EXPECT_EQ(Value("[Disk]"), "DISK2");
  EXPECT_EQ(Value("[S]"), "B");
  SetUp();
  EXPECT_EQ(RunWith({"[S] := 9", "IncrementString [S]", "[Disk] := BlankString", "IncrementString [Disk]"}),
            (Outcome{0, 0}));
  // The character after 9 in the code table is a colon: nothing is carried, and an empty text
  // stays empty.
  EXPECT_EQ(Value("[S]"), ":");
  EXPECT_EQ(Value("[Disk]"), "");

  struct Case {
    std::vector<std::string> lines;
    int error;
  };
  // Counting down stops at 0 with error 84, although an assignment can store a negative number.
  const Case errors[] = {
      {{"IncrementNumber"}, 163},
      {{"DecrementNumber"}, 163},
      {{"IncrementString"}, 163},
      {{"[N] := 0", "DecrementNumber [N]"}, 84},
  };
  for (const Case& c : errors) {
    SetUp();
    EXPECT_EQ(RunWith(c.lines), (Outcome{31, c.error})) << c.lines.back();
  }
  // The wrong kind is the run-time definition error 99.
  for (const char* line : {"IncrementNumber [S]", "DecrementNumber [Nope]", "IncrementString [N]"}) {
    SetUp();
    EXPECT_EQ(RunWith({line}), (Outcome{0, 0})) << line;
    // Takes everything from the bracket to the end of the line, so the name has to come last in
    // these lines.
    const std::string name = std::string(line).substr(std::string(line).find('['));
    EXPECT_EQ(TimesShown("Error (" + name + "): 1099"), 1) << line;
  }
}

// The variable store, used by dialogs and the counters.
TEST_F(Assignments, SetFromText) {
  // The definition block is empty: names of this form are usable without a declaration.
  ASSERT_EQ(Load(test::Dos({"DefineVariables", "EndDefineVariables", "[YesOrNo3] := Y", "[Number2] := 1"})), -1);
  struct Case {
    const char* name;
    const char* value;
    int error;
    const char* shown;
  };
  // SetVariable differs from an assignment in a script: a number may have blanks before it but not
  // after it, and must not be negative or empty. A Logical takes t and False here, while "[L] :=
  // True" in a script is error 88.
  const Case cases[] = {
      {"[Number2]", "42", 0, "42"},  {"[Number2]", "  42", 0, "42"}, {"[Number2]", "42 ", 84, ""},
      {"[Number2]", "", 84, ""},     {"[Number2]", "-1", 84, ""},    {"[YesOrNo3]", "t", 0, "Y"},
      {"[YesOrNo3]", "False", 0, "N"}, {"[YesOrNo3]", "x", 88, ""},
  };
  for (const Case& c : cases) {
    // Only the screens are cleared, since SetUp would also discard the variables that Load made.
    ClearScreens();
    const Outcome o = Try([&] { SetVariable(c.name, c.value); });
    // An exit code of -1 means that the call returned without ending the program.
    EXPECT_EQ(o, (c.error ? Outcome{31, c.error} : Outcome{-1, 0})) << c.name << "=" << c.value;
    if (!c.error) {
      EXPECT_EQ(Value(c.name), c.shown);
    }
  }
  // Unknown names change nothing and read as nothing.
  ClearScreens();
  EXPECT_EQ(Try([] { SetVariable("[Other]", "1"); }), (Outcome{-1, 0}));
  std::string v = "kept";
  EXPECT_FALSE(GetVariable("[Other]", v));
  EXPECT_EQ(v, "kept");
  // The kind is found past leading blanks, in any case, and with text after the closing bracket.
  EXPECT_EQ(KindOf("  [yesorno3] and more"), VariableKind::Logical);
  EXPECT_EQ(KindOf("[Number2]"), VariableKind::Number);
}

}  // namespace
