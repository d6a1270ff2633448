// ExamineTextFile and the inquiries on the examined file: the line count,
// the PATH line, line n, the word searches and the setting values, run as
// script lines in memory against files on drive C.

#include <gtest/gtest.h>

#include "interp_fixture.h"
#include "script/variable_access.h"
#include "sysfiles/text_inquiries.h"

using namespace tvx;
using tvx::test::InterpTest;
using tvx::test::Outcome;

namespace {

// Runs short scripts against files put on drive C, then compares the run's outcome and the script
// variables it leaves behind. Examine puts the ExamineTextFile line ahead of a test's own lines
// and a quiet end behind them, and Value reads a variable back once the run is over. Some tests
// also look straight at the state in sysfiles, which is still there after the script has ended.
// Tests with a table of cases call SetUp themselves for each case, because the framework calls it
// just once per test.
class TextInquiries : public InterpTest {
 protected:

  // Examines C:\<name> and runs the lines, then a quiet end.
  Outcome Examine(const std::string& name, const std::vector<std::string>& lines) {
    std::vector<std::string> all{"ExamineTextFile C:\\" + name};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back("SoLong Quietly");
    return RunLines(all);
  }
  std::string Value(const char* name) {
    // If GetVariable leaves v alone, this text makes the comparison fail, where an empty start
    // value would pass as an empty setting.
    std::string v = "<unknown>";
    script::GetVariable(name, v);
    return v;
  }
};

TEST_F(TextInquiries, SettingForTextAndNumber) {
  // The last match wins in both forms, so the order of these lines matters. The text form ends at
  // the third line and gives 30, with the name in another case and the blanks around "=" dropped;
  // the number form goes on to the REM line and gives 99.
  PutC("CONFIG.SYS", "FILES=20\r\nBUFFERS = 15,0\r\nfiles =  30\r\nREM FILES=99\r\n");
  ASSERT_EQ(Examine("CONFIG.SYS", {"[String1] := SettingFor FILES", "[Number1] := SettingFor FILES",
                                   "[String2] := SettingFor BUFFERS", "[Number2] := SettingFor buffers",
                                   "[String3] := SettingFor STACKS", "[Number3] := SettingFor STACKS"}),
            (Outcome{0, 0}));
  // The text form passes REM lines, the number form does not.
  EXPECT_EQ(Value("[String1]"), "30");
  EXPECT_EQ(Value("[Number1]"), "99");
  // The text form keeps all that follows "=", while the number form stops at the comma: "15,0"
  // gives 15.
  EXPECT_EQ(Value("[String2]"), "15,0");
  EXPECT_EQ(Value("[Number2]"), "15");
  // A setting the file doesn't have is no error: the text is empty and the number 0.
  EXPECT_EQ(Value("[String3]"), "");
  EXPECT_EQ(Value("[Number3]"), "0");
}

TEST_F(TextInquiries, SettingNumberTakesTheLastLineWithDigits) {
  // The name need not open the line nor touch the "=": "X LIMIT Y=" counts for both forms. Nine
  // nines fit below 2147483647 and a tenth would not, so the number stops at 999999999, while the
  // text keeps all eleven.
  PutC("A.INI", "LIMIT=12\r\nLIMIT=none\r\nX LIMIT Y=99999999999\r\n= LIMIT\r\n");
  ASSERT_EQ(Examine("A.INI", {"[Number1] := SettingFor LIMIT", "[String1] := SettingFor LIMIT"}), (Outcome{0, 0}));
  // Digits are read while the value stays within 31 bits; "= LIMIT" has
  // no "=" behind the name.
  EXPECT_EQ(Value("[Number1]"), "999999999");
  EXPECT_EQ(Value("[String1]"), "99999999999");
}

TEST_F(TextInquiries, WordSearches) {
  const struct {
    const char* file;
    const char* form;
    const char* line;
    const char* number;
  } cases[] = {
      {"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n", "(DEVICE,HIMEM.SYS)", "DEVICE=C:\\DOS\\HIMEM.SYS", "2"},
      {"  device = c:\\dos\\himem.sys /x\r\n", "(DEVICE,HIMEM.SYS)", "  device = c:\\dos\\himem.sys /x", "1"},
      {"REM DEVICE=C:\\DOS\\HIMEM.SYS\r\n", "(DEVICE,HIMEM.SYS)", "", "0"},
      {"REM DEVICE=C:\\DOS\\HIMEM.SYS\r\n", "(DEVICE,HIMEM.SYS) IncludeDisabled", "REM DEVICE=C:\\DOS\\HIMEM.SYS", "1"},
      {"REM DEVICE=C:\\DOS\\HIMEM.SYS\r\n", "(DEVICE,HIMEM.SYS)includedisabled", "REM DEVICE=C:\\DOS\\HIMEM.SYS", "1"},
      {"DEVICE=A.SYS\r\nDEVICE=B.SYS\r\nDEVICE=A.SYS /2\r\nX\r\n", "(DEVICE,A.SYS)", "DEVICE=A.SYS /2", "3"},
      {"DEVICE=HIMEM.SYS\r\n", "(\"DEVICE\",HIMEM)", "DEVICE=HIMEM.SYS", "1"},
  };
  for (const auto& c : cases) {
    // The framework has already called SetUp for the first case, so the fixture must bear being
    // set up twice without a TearDown in between.
    SetUp();
    PutC("CONFIG.SYS", c.file);
    ASSERT_EQ(Examine("CONFIG.SYS", {std::string("[String1] := LineWith ") + c.form,
                                     std::string("[Number1] := LineNumberWith ") + c.form}),
              (Outcome{0, 0}))
        << c.form;
    EXPECT_EQ(Value("[String1]"), c.line) << c.file << c.form;
    EXPECT_EQ(Value("[Number1]"), c.number) << c.file << c.form;
  }
}

TEST_F(TextInquiries, PathLineNumber) {
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\nWIN\r\n", "3"},
      {"path=c:\\dos\r\n@PATH = C:\\;C:\\DOS\r\nSET PATH=C:\\X\r\n", "3"},
      {"SET PATH = C:\\X\r\nSET PATH=%PATH%;A=B\r\nPATHS\r\n", "0"},
      {"ECHO ON\r\n", "0"},
  };
  for (const auto& c : cases) {
    SetUp();
    PutC("AUTOEXEC.BAT", c.file);
    ASSERT_EQ(Examine("AUTOEXEC.BAT", {"[Number1] := PATHLINENUMBER"}), (Outcome{0, 0}));
    EXPECT_EQ(Value("[Number1]"), c.expected) << c.file;
    // The stored number must agree with the one the script was given.
    EXPECT_EQ(sysfiles::g_examined.pathLineNumber, uint32_t(std::stoi(c.expected)));
  }
}

// How lines are cut: at carriage returns, two bytes skipped behind each;
// bare line feeds stay inside a line; 499 characters at most.
TEST_F(TextInquiries, LineCountAndLines) {
  const std::string long499(499, 'x');
  // The limit counts characters before the carriage return, line feeds included: 498 letters and a
  // line feed make 499 and pass, while 600 line feeds are one line that is too long. A last line
  // without a carriage return still counts, but a closing one starts no further line.
  const struct {
    std::string file;
    int count;
    int error;
  } cases[] = {
      {"", 0, 0},
      {"ONE\r\nTWO\r\nTHREE", 3, 0},
      {"ONE\r\nTWO\r\n", 2, 0},
      {"\r\n\r\n", 2, 0},
      {"A\nB\nC\n", 1, 0},
      {long499 + "\r\nB", 2, 0},   // the carriage return as the 500th byte
      {long499 + "B", 0, 123},
      {std::string(498, 'y') + "\n", 1, 0},
      {long499 + "z\r\n", 0, 123},
      {"A\r\n" + std::string(600, 'q'), 0, 123},
      {std::string(600, '\n'), 0, 123},
  };
  for (const auto& c : cases) {
    SetUp();
    PutC("T.TXT", c.file);
    const Outcome o = Examine("T.TXT", {"[Number1] := TEXTLINECOUNT"});
    if (c.error) {
      // The cut keeps a failure message short for the files of 500 characters and more; substr
      // from 0 is valid for the empty file too.
      EXPECT_EQ(o, (Outcome{31, c.error})) << c.file.substr(0, 20);
      continue;
    }
    ASSERT_EQ(o, (Outcome{0, 0})) << c.file.substr(0, 20);
    EXPECT_EQ(Value("[Number1]"), std::to_string(c.count)) << c.file.substr(0, 20);
  }

  SetUp();
  PutC("T.TXT", "ONE\r\nTWO\r\n" + long499 + "\r\nA\nB");
  // The file has four lines, the last without a carriage return. Numbers outside 1 to 4 give empty
  // text and no error, even 99999999999, which does not fit in 32 bits. The number may also come
  // from a variable.
  ASSERT_EQ(Examine("T.TXT", {"[String1] := Line 2", "[String2] := Line 3", "[String3] := Line 4",
                              "[String4] := Line 0", "[String5] := Line 5", "[Number1] := 4",
                              "[String6] := Line [Number1]", "[String7] := Line 99999999999"}),
            (Outcome{0, 0}));
  EXPECT_EQ(Value("[String1]"), "TWO");
  EXPECT_EQ(Value("[String2]"), long499);
  EXPECT_EQ(Value("[String3]"), "A\nB");
  EXPECT_EQ(Value("[String4]"), "");
  EXPECT_EQ(Value("[String5]"), "");
  EXPECT_EQ(Value("[String6]"), "A\nB");
  EXPECT_EQ(Value("[String7]"), "");
}

// A file far larger than one read: every line and the count come out as
// line by line reading gives them.
TEST_F(TextInquiries, LargeFile) {
  std::string file;
  // The 0 to 36 dots vary the line lengths, so line ends don't fall at regular offsets in the
  // file.
  for (int i = 1; i <= 5000; ++i) file += "LINE " + std::to_string(i) + std::string(size_t(i % 37), '.') + "\r\n";
  file += "PATH C:\\END\r\nFILES=77";
  PutC("BIG.TXT", file);
  ASSERT_EQ(Examine("BIG.TXT", {"[Number1] := TEXTLINECOUNT", "[String1] := Line 4999", "[Number2] := PATHLINENUMBER",
                                "[Number3] := SettingFor FILES", "[Number4] := LineNumberWith (LINE 1234.)"}),
            (Outcome{0, 0}));
  EXPECT_EQ(Value("[Number1]"), "5002");
  EXPECT_EQ(Value("[String1]"), "LINE 4999" + std::string(4999 % 37, '.'));
  EXPECT_EQ(Value("[Number2]"), "5001");
  EXPECT_EQ(Value("[Number3]"), "77");
  EXPECT_EQ(Value("[Number4]"), "1234");
  for (uint32_t n : {1u, 400u, 2222u, 5000u})
    EXPECT_EQ(sysfiles::ExaminedLine(n), "LINE " + std::to_string(n) + std::string(n % 37, '.'));
}

TEST_F(TextInquiries, SecondFileAndForget) {
  PutC("A.TXT", "1\r\n2\r\n3\r\n");
  PutC("B.TXT", "FILES=5\r\n");
  // The script sees two backslashes in this path and must still reach B.TXT. Examining it replaces
  // A.TXT without a ForgetTextFile in between, and the last ForgetTextFile, with nothing left to
  // forget, must do no harm.
  ASSERT_EQ(Examine("A.TXT", {"[Number1] := TEXTLINECOUNT", "ExamineTextFile C:\\\\B.TXT",
                              "[Number2] := TEXTLINECOUNT", "[String1] := Line 1", "ForgetTextFile",
                              "[Number3] := TEXTLINECOUNT", "[Number4] := PATHLINENUMBER", "[String2] := Line 1",
                              "ForgetTextFile"}),
            (Outcome{0, 0}));
  EXPECT_EQ(Value("[Number1]"), "3");
  EXPECT_EQ(Value("[Number2]"), "1");
  EXPECT_EQ(Value("[String1]"), "FILES=5");
  EXPECT_EQ(Value("[Number3]"), "0");
  EXPECT_EQ(Value("[Number4]"), "0");
  EXPECT_EQ(Value("[String2]"), "");
  EXPECT_FALSE(sysfiles::g_examined.examining);
}

TEST_F(TextInquiries, UnreadableFileIsAProblemAndLeavesNoFileExamined) {
  Keys("Y");
  // The variable is filled in inside the path, giving C:\NONE.TXT. The script then goes on with no
  // file examined, so the count is 0 and not an error.
  EXPECT_EQ(RunLines({"[String1] := C:\\NONE", "ExamineTextFile [String1].TXT", "[Number1] := TEXTLINECOUNT",
                      "SoLong Quietly"}),
            (Outcome{0, 0}));
  EXPECT_EQ(TimesShown("reading a file C:\\NONE.TXT"), 1);
  EXPECT_FALSE(sysfiles::g_examined.examining);
  EXPECT_EQ(Value("[Number1]"), "0");
  SetUp();
  // A search form is stricter than TEXTLINECOUNT: with no file examined it ends the run with error
  // 133.
  EXPECT_EQ(RunLines({"ExamineTextFile C:\\NONE.TXT", "[String1] := SettingFor FILES", "SoLong Quietly"}),
            (Outcome{31, 133}));
}

TEST_F(TextInquiries, ScriptErrors) {
  // Written once, ahead of the loop, so the file has to outlast the SetUp call of each case.
  PutC("CONFIG.SYS", "FILES=20\r\n");
  const struct {
    bool examine;
    const char* before;   // a line run first, or empty
    const char* line;
    int error;
  } cases[] = {
      {false, "", "ExamineTextFile", 11},
      {false, "", "[String1] := LineWith (FILES)", 133},
      {false, "", "[Number1] := LineNumberWith (FILES)", 133},
      {false, "", "[Number1] := SettingFor FILES", 133},
      {false, "", "[String1] := Line 1", 0},   // the assignment's own Line form: empty, no error
      {true, "", "[String1] := LineNumberWith (FILES)", 200},
      {true, "", "[String1] := Lines", 200},
      {true, "", "[String1] := SettingFor FILES=", 200},
      {true, "", "[Number1] := SettingFor =", 200},
      {true, "", "[String1] := LineWith ()", 200},
      {true, "", "[Number1] := LineNumberWith ,", 200},
      {true, "", "[String1] := SettingForFILES", 0},   // not a search form
      // "Line n" reaching the search forms through a variable.
      {true, "[String2] := \"Line x\"", "[String1] := [String2]", 200},
      {true, "[String2] := \"Line 0\"", "[String1] := [String2]", 200},
      {false, "[String2] := \"Line 1\"", "[String1] := [String2]", 133},
  };
  for (const auto& c : cases) {
    SetUp();
    std::vector<std::string> lines;
    if (c.examine) lines.push_back("ExamineTextFile C:\\CONFIG.SYS");
    // An empty text starts with its terminating zero, so no line is added for it.
    if (*c.before) lines.push_back(c.before);
    lines.push_back(c.line);
    lines.push_back("SoLong Quietly");
    EXPECT_EQ(RunLines(lines), (c.error ? Outcome{31, c.error} : Outcome{0, 0})) << c.before << " / " << c.line;
  }
}

}  // namespace
