// String expansion, the value names and the argument forms.

#include <gtest/gtest.h>

#include "interp_fixture.h"
#include "script/variable_access.h"

using namespace tvx;
using namespace tvx::script;
using tvx::test::Dos;
using tvx::test::InterpTest;
using tvx::test::Outcome;

namespace {

// Each test starts from the same declared variables, with Long, Flag and Where added to the shared
// ones. Outcomes pair an exit code with a script error: {-1, 0} means the call came back normally,
// {31, n} that it stopped with script error n.
class Expansion : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    test::SetExpansionEnvironment();
    env::InitEnvironment();
    ASSERT_EQ(Load(Dos(test::ExpansionDeclarations({
                  "Text [Long] := " + std::string(300, 'L'),
                  "Logical [Flag] := yes",
                  "Directory [Where] := C:\\APPS",
                  "EndDefineVariables",
                  "[Number1] := 5",
              }))),
              -1)
        << out;
    // Load compiles the script without running it, so the assignment "[Number1] := 5" has not
    // taken effect; the value goes straight into the first number slot, where the cases with
    // [Number1] expect 5.
    g_script.variables.number[0].value = 5;
  }
  void TearDown() override {
    // Environment variables belong to the whole process and would otherwise still be set for the
    // tests that follow.
    test::UnsetExpansionEnvironment();
    InterpTest::TearDown();
  }
};

// The meaning of the two strings depends on the table: in Texts result is the expanded text, in
// Errors the script error number in digits, and in MachineOverrides text holds machine facts
// instead of something to expand.
struct ExpandCase {
  const char* text;
  const char* result;
};

TEST_F(Expansion, Texts) {
  g_run.queueSize = 123456789;
  g_run.dosExitCode = 65535;
  program::g_start.commandLineSlots[2] = "second";
  // Unknown names and unclosed brackets stay as written, and BlankString is empty only when it is
  // the whole text. An operand runs to the next white space and takes punctuation along: in
  // "<ENVIRONMENTSTRINGFOR TVXTEST>" the name looked up is "TVXTEST>", which is not set, so just
  // "<" is left.
  const ExpandCase cases[] = {
      {"BlankString", ""},
      {"blankSTRING", ""},
      {"a BlankString", "a BlankString"},
      {"[Greeting], world", "Hello, world"},
      {"[greeting]", "Hello"},
      {"[Outer]", "<in5side>"},
      {"[Flag]/[Number1]/[Where]", "Y/5/C:\\APPS"},
      {"[Nope] [", "[Nope] ["},
      {"[Greeting", "[Greeting"},
      {"[Number01]", "[Number01]"},
      // System variables.
      {"[COMMANDLINE1]|[commandline2]|[COMMANDLINEX]", "|second|[COMMANDLINEX]"},
      {"[COMMANDLINE0]", "C:\\SETUP.EXE"},
      {"[BootDrive][InstallFromDrive]:[InstallFromDirectory]", "C:C:\\"},
      {"[TARVENIXExitCode] [TARVENIXDIRECTORY]", "31 C:\\"},
      {"[AdditionalSpaceRequired][InstallationDirectory][WindowsDirectory].", "0."},
      // Value names anywhere, in any case.
      {"Mainmemory KB", "640 KB"},
      {"xMAINMEMORYy", "x640y"},
      {"[Memory]", "640"},
      {"QUESIZE bytes and more", "123456789 bytes and more"},
      {"DOSVERSION OSVERSION", "6.22 6.20"},
      {"EMSVERSION", "0"},
      {"DOSEXITCODE/OSEXITCODE/DOSERRORCODE", "65535/65535/0"},
      {"XMSMEMORYAVAILABLE EXTENDEDMEMORYAVAILABLE EXTENDEDMEMORYPRESENT", "65535 65535 65535"},
      {"FREERUNMEMORY FREEENVIRONMENTBYTES EXPANDEDMEMORYPAGESACTIVE", "589824 65535 0"},
      {"INSTALLATIONDRIVE!", "!"},
      // In table order: SIZEOFGROUP (which ends the text) before TEXTLINECOUNT.
      {"PATHLINENUMBER TEXTLINECOUNT sizeofgroup 1 2", "0 0 0"},
      {"CURRENTDIRECTORY", "C:\\"},
      // The operand is the next word, up to white space.
      {"[ENVIRONMENTSTRINGFOR   tvxtest ] ENVIRONMENTSTRINGFOR TVXNONE|", "[Hello env ] "},
      {"<ENVIRONMENTSTRINGFOR TVXTEST>", "<"},
      // Inserted values are taken as they stand.
      {"ENVIRONMENTSTRINGFOR TVXNAMED", "MAINMEMORY"},
      {"ENVIRONMENTSTRINGFOR TVXSELF", "ENVIRONMENTSTRINGFOR TVXSELF"},
      // A variable chain leading back to itself without growing stays as written.
      {"[Loop]", "[Loop]"},
      {"[Ping]", "[Ping]"},
      {"quotes \"[Greeting]\" too", "quotes \"Hello\" too"},
  };
  for (const ExpandCase& c : cases) {
    std::string got;
    EXPECT_EQ(Expand(c.text, got), (Outcome{-1, 0})) << c.text;
    EXPECT_EQ(got, c.result) << c.text;
  }
  // SIZEOFGROUP keeps the text before it in upper case and drops what follows.
  g_runHooks.groupSize = [](std::string_view groups) { return uint32_t(groups == "1 2" ? 4096 : 1); };
  std::string got;
  // The hook gives 4096 for exactly "1 2" and 1 for anything else, so the result also proves that
  // the whole operand arrives as one trimmed string.
  Expand("total: SIZEOFGROUP 1 2", got);
  EXPECT_EQ(got, "TOTAL: 4096");
}

// [Grow] differs from [Loop] and [Ping] above: a chain that grows stops with 199 instead of
// staying as written. [Long][Long], twice 300 characters, stops with the same error. The
// environment name needs white space after the keyword, hence 51 for
// "ENVIRONMENTSTRINGFORTVXTEST".
TEST_F(Expansion, Errors) {
  const ExpandCase cases[] = {
      {"FREESPACEONDRIVE 1", "5"},       {"FREESPACEONDRIVE", "5"},
      {"VOLUMELABELOF", "5"},            {"ENVIRONMENTSTRINGFORTVXTEST", "51"},
      {"ENVIRONMENTSTRINGFOR", "51"},    {"[Grow]", "199"},
      {"[Long][Long]", "199"},           {"SIZEOFFILE C:\\NONE.TXT", "171"},
  };
  for (const ExpandCase& c : cases) {
    std::string got;
    ClearScreens();
    EXPECT_EQ(Expand(c.text, got), (Outcome{31, std::stoi(c.result)})) << c.text;
  }
}

TEST_F(Expansion, DriveValues) {
  test::fs::create_directories(tmp / "a");
  // B points at a directory that is not created, which makes its label unreadable; Q below is not
  // mapped at all.
  SetDrives("C=" + (tmp / "c").string() + ",free=12345,total=99999;A=" + (tmp / "a").string() +
            ",removable,label=disk1;B=" + (tmp / "missing").string() + ",removable");
  std::string got;
  EXPECT_EQ(Expand("FREESPACEONDRIVE c|TOTALSPACEONDRIVE C:|VOLUMELABELOF a", got), (Outcome{-1, 0}));
  // The drive values consume a single letter and leave what follows it: "TOTALSPACEONDRIVE C:|"
  // becomes "99999:|". The label disk1 comes out in upper case.
  EXPECT_EQ(got, "12345|99999:|DISK1");
  // A label that cannot be read is asked about; after Yes it is empty.
  EXPECT_EQ(Expand("[VOLUMELABELOF B]", got), (Outcome{-1, 0}));
  EXPECT_EQ(got, "[]");
  EXPECT_EQ(TimesShown("Cannot read the volume label of drive B"), 1);
  // An unmapped drive has no space.
  EXPECT_EQ(Expand("FREESPACEONDRIVE Q", got), (Outcome{-1, 0}));
  EXPECT_EQ(got, "0");
}

TEST_F(Expansion, SizeOfFile) {
  PutC("DATA/FILE.BIN", std::string(1234, 'x'));
  std::string got;
  EXPECT_EQ(Expand("size sizeoffile c:\\data\\file.bin", got), (Outcome{-1, 0}));
  // As with SIZEOFGROUP, the text before the keyword is turned to upper case, so "size" becomes
  // "SIZE".
  EXPECT_EQ(got, "SIZE 1234");
  EXPECT_TRUE(Screens().empty());
  // A missing file is asked about first, then it cannot be opened.
  EXPECT_EQ(Expand("SIZEOFFILE C:\\DATA\\NONE.BIN", got), (Outcome{31, 171}));
  const std::vector<std::string> screens = Screens();
  // Two screens are the question about the missing file and then error 171; a file that exists
  // shows none.
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("reading a file C:\\DATA\\NONE.BIN"), std::string::npos);
}

TEST_F(Expansion, MachineOverrides) {
  const ExpandCase cases[] = {
      {"dos=3.3;ems=4.0;emspages=64;mainmem=512", "3.30 3.30 4.00 64 512"},
      // Without an expanded-memory manager there are no pages.
      {"dos=3.31;emspages=64", "3.31 3.30 0 0 640"},
  };
  for (const ExpandCase& c : cases) {
    setenv("TARVENIX_MACHINE", c.text, 1);
    // The facts in TARVENIX_MACHINE take effect when the machine is set up again, so this must
    // come after setenv and before the expansion.
    machine::InitMachine();
    std::string got;
    Expand("DOSVERSION OSVERSION EMSVERSION EXPANDEDMEMORYPAGESACTIVE MAINMEMORY", got);
    EXPECT_EQ(got, c.result) << c.text;
  }
  // Clearing the variable is not enough: InitMachine has to run again to drop the facts of the
  // last case.
  unsetenv("TARVENIX_MACHINE");
  machine::InitMachine();
}

TEST_F(Expansion, InstallationDriveFromTheCommandLine) {
  program::g_start.installDriveForced = true;
  program::g_start.forcedInstallDrive = 'D';
  // The forced drive is handed to the run here, so both fields must be set first. Without a forced
  // drive INSTALLATIONDRIVE expands to nothing, as "INSTALLATIONDRIVE!" shows in Texts.
  StartRun();
  std::string got;
  Expand("INSTALLATIONDRIVE:", got);
  EXPECT_EQ(got, "D:");
}

TEST_F(Expansion, BufferInPlace) {
  char buffer[kTextBufferSize] = "[Greeting] MAINMEMORY";
  // This form writes the result back over its input, which is why the array has the full
  // kTextBufferSize and not just the length of the literal.
  ExpandText(buffer);
  EXPECT_STREQ(buffer, "Hello 640");
}

TEST_F(Expansion, Arithmetic) {
  struct Case {
    const char* text;
    const char* result;
    int error;
  };
  // Blanks between digits are dropped, so "1 + 2 3" is 1 + 23 = 24. Sums wrap at 32 bits:
  // 2147483647 + 1 gives -2147483648. Names are expanded before the sum, so [Greeting]+1 becomes
  // Hello+1 and fails with 113 like any other non-number.
  const Case cases[] = {
      {"10 + [Number1] - 3", "12", 0}, {"5-7", "-2", 0},        {"-5", "-5", 0},
      {"+", "0", 0},                   {"1 + 2 3", "24", 0},    {"2147483647+1", "-2147483648", 0},
      {"MAINMEMORY-40", "600", 0},     {"5 - x", "", 113},      {"[Greeting]+1", "", 113},
  };
  for (const Case& c : cases) {
    std::string got;
    ClearScreens();
    const Outcome o = Try([&] {
      FixedText t(c.text);
      // The second argument asks for the text to be worked out as a sum after expansion.
      ExpandText(t, true);
      got = t.String();
    });
    if (c.error) {
      EXPECT_EQ(o, (Outcome{31, c.error})) << c.text;
    } else {
      EXPECT_EQ(o, (Outcome{-1, 0})) << c.text;
      EXPECT_EQ(got, c.result) << c.text;
    }
  }
}

// ---- Position and count arguments ------------------------------------------

TEST_F(Expansion, PositionArgument) {
  struct Case {
    const char* text;
    bool words;
    int column, row, error;
  };
  // Columns run from 1 to 80 and rows from 1 to 25; anything outside is error 13, not clamped.
  // With words allowed, CENTER is returned as -1 and WHERENOW as -2, but WHERENOW is accepted for
  // the row and refused for the column.
  const Case cases[] = {
      {"@xy(10,5)", false, 10, 5, 0},
      {"@XY( 1 , 25 ) rest", false, 1, 25, 0},
      {"@xy(80,1)", false, 80, 1, 0},
      {"@xy(81,5)", false, 0, 0, 13},
      {"@xy(10,26)", false, 0, 0, 13},
      {"@xy(0,5)", false, 0, 0, 13},
      {"@xy(10 5)", false, 0, 0, 13},
      {"@xy(10,5", false, 0, 0, 13},
      {"@xy(100,5)", false, 0, 0, 13},
      {"@xy(CENTER,WHERENOW)", false, 0, 0, 13},
      {"@xy(CENTER,WHERENOW)", true, -1, -2, 0},
      {"@xy(center , center)", true, -1, -1, 0},
      {"@xy(WHERENOW,3)", true, 0, 0, 13},
      {"@xy(CENTERED,3)", true, 0, 0, 13},
  };
  for (const Case& c : cases) {
    g_run.positionWordsAllowed = c.words;
    ClearScreens();
    Position p;
    const Outcome o = Try([&] { p = PositionArgument(c.text); });
    if (c.error) {
      EXPECT_EQ(o, (Outcome{31, c.error})) << c.text;
      continue;
    }
    EXPECT_EQ(o, (Outcome{-1, 0})) << c.text;
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.column, c.column) << c.text;
    EXPECT_EQ(p.row, c.row) << c.text;
  }
  // Text that does not begin with @xy is no error; the position is just marked absent.
  EXPECT_FALSE(PositionArgument("10,5").present);
  // The length covers "@xy(1,2)" up to its closing parenthesis, 8 characters, and leaves out the
  // blank and the rest.
  EXPECT_EQ(PositionArgument("@xy(1,2) x").length, 8u);
}

// A leading run is folded too, so a double backslash at the start does not survive. The copying
// and the in-place form must agree on every case.
TEST(FoldBackslashes, EveryRunBecomesOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"C:\\A", "C:\\A"},      {"\\\\A\\\\\\B\\\\", "\\A\\B\\"},
      {"\\\\\\", "\\"}, {"a\\\\b\\c", "a\\b\\c"},
  };
  for (const auto& [text, folded] : cases) {
    EXPECT_EQ(FoldBackslashes(text), folded) << text;
    std::string inPlace = text;
    FoldBackslashesInPlace(inPlace);
    EXPECT_EQ(inPlace, folded) << text;
  }
}

// The first word counts, after expansion, and must be all digits. The largest value taken is
// 32759; from 32760 on, as for empty or malformed text, the answer is 0 without an error, so a
// caller cannot tell these apart from a count of zero.
TEST_F(Expansion, CountArgument) {
  EXPECT_EQ(CountArgument("12 more"), 12);
  EXPECT_EQ(CountArgument("32759"), 32759);
  EXPECT_EQ(CountArgument("32760"), 0);
  EXPECT_EQ(CountArgument("1x"), 0);
  EXPECT_EQ(CountArgument("x1"), 0);
  EXPECT_EQ(CountArgument("[Number1]"), 5);
  EXPECT_EQ(CountArgument(""), 0);
}

}  // namespace
