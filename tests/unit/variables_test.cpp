/*
 * Loads short scripts through the fixture and looks at what the compiler made of their variables:
 * the tables in g_script.variables, the text printed, and the result of Load, which is -1 for a
 * script that compiled and otherwise the exit code. Variables come from a DefineVariables block at
 * the start or from numbered names such as [Number3] used anywhere in the script. The lookup tests
 * then check how a name finds its entry across the four tables, first with chosen overlaps and
 * then against a plain search. The check of directory values needs no script and is tested by
 * itself.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "base/text_util.h"

#include "script/variable_access.h"
#include "script/variables.h"
#include "script_fixture.h"

using namespace tvx;
using namespace tvx::script;
using tvx::test::Dos;

namespace {

class Variables : public tvx::test::ScriptTest {
 protected:
  // This is the live state of the loaded script, not a copy, so a second Load in the same test
  // changes what it shows.
  VariableState& vars() { return g_script.variables; }
};

// Follows the single messages of a definition block once all its lines have been read, with the
// count set right in six columns. Errors that stop the compilation at once come as "Error line n"
// and have no such line.
const std::string kOneError = "\n     1 Variable definition error(s) during compile\n";

// Quotes around a whole text value are removed, while quotes inside one stay. A number or logical
// without a value starts as 0, and the kind and the logical value may be written in either case.
TEST_F(Variables, DeclarationsAndInitialValues) {
  EXPECT_EQ(Load(Dos({"", "DefineVariables", "Number [Count] := 12", "Number [Zero]",
                      "Text [Greeting] := \"Hello there\"", "Text [Raw] := say \"hi\"",
                      "Directory [Target] := C:\\APPS\\TOOL.X", "Logical [Yes] := yes",
                      "Logical [No] := No", "logical [Unset]", "", ";; comment only",
                      "EndDefineVariables", "Beep"})),
            -1)
      << out;
  ASSERT_EQ(vars().number.size(), 2u);
  EXPECT_EQ(vars().number[0].name, "[Count]");
  EXPECT_EQ(vars().number[0].value, 12);
  EXPECT_EQ(vars().number[1].value, 0);
  ASSERT_EQ(vars().text.size(), 2u);
  EXPECT_EQ(vars().text[0].value, "Hello there");
  EXPECT_EQ(vars().text[1].value, "say \"hi\"");
  ASSERT_EQ(vars().directory.size(), 1u);
  EXPECT_EQ(vars().directory[0].value, "C:\\APPS\\TOOL.X");
  ASSERT_EQ(vars().logical.size(), 3u);
  EXPECT_EQ(vars().logical[0].value, 1);
  EXPECT_EQ(vars().logical[1].value, 0);
  EXPECT_EQ(vars().logical[2].value, 0);
  // The block and everything before it are gone from the list.
  ASSERT_NE(g_script.lines.head, nullptr);
  EXPECT_EQ(g_script.lines.head->Text(), "Beep");
  // Beep is the fourteenth line given, so line numbers count from 0 here, with blank and comment
  // lines included. Taking the block out of the list does not number the remaining lines anew.
  EXPECT_EQ(g_script.lines.head->lineNumber, 13u);
  EXPECT_EQ(out, "\n");
}

// The option lifts more than the brackets: the label and the procedure share their name with the
// variable, which with the check on ends in 1096 and 1097.
TEST_F(Variables, NoSyntaxCheckAcceptsBareNames) {
  EXPECT_EQ(Load(Dos({"DefineVariables NoSyntaxCheck", "Number Count := 3", "EndDefineVariables",
                      ":Count", "Procedure Count", "EndProcedure"})),
            -1)
      << out;
  EXPECT_FALSE(vars().syntaxCheck);
  EXPECT_EQ(vars().number[0].name, "Count");
  EXPECT_EQ(vars().number[0].value, 3);
}

// One script and what loading it must give. Used for the definition errors and for the limits of
// the numbered names.
struct DefinitionCase {
  const char* name;
  std::vector<std::string> lines;
  // What Load returns, -1 for a script that compiles.
  int exit;
  // The whole printed text, compared exactly, so that a second message or a missing summary fails
  // the case too.
  std::string output;
};

// Errors inside the block are collected: "several" gets a message for each bad line and one
// summary with the count. A missing end of block and a label or procedure named like a variable
// stop at the first error instead. A name is also refused with 1100 when it is the beginning of an
// earlier one, as Count is after Counter, since a search for it would match both.
TEST_F(Variables, DefinitionErrors) {
  const DefinitionCase cases[] = {
      {"reserved prefix", {"DefineVariables", "Directory [Dir7]", "EndDefineVariables"}, 31,
       "\n([Dir): 1098 on line 2" + kOneError},
      {"reserved system name", {"DefineVariables", "Text [bootdrive]", "EndDefineVariables"}, 31,
       "\n([BootDrive]): 1098 on line 2" + kOneError},
      {"declared twice", {"DefineVariables", "Number [Counter]", "Text [Counter]", "EndDefineVariables"}, 31,
       "\n([Counter]): 1100 on line 3" + kOneError},
      {"prefix of an earlier name", {"DefineVariables NoSyntaxCheck", "Number Counter", "Number Count",
                                     "EndDefineVariables"}, 31, "\n(Count): 1100 on line 3" + kOneError},
      {"numbered name declared", {"DefineVariables NoSyntaxCheck", "Number [Number1]", "EndDefineVariables"},
       31, "\n([Number1]): 1100 on line 2" + kOneError},
      {"non-digit number", {"DefineVariables", "Number [N] := 1x2y", "EndDefineVariables"}, 31,
       "\n([N]): 1084 on line 2" + kOneError},
      {"logical off", {"DefineVariables", "Logical [L] := Off", "EndDefineVariables"}, 31,
       "\n([L]): 1088 on line 2" + kOneError},
      {"logical empty value", {"DefineVariables", "Logical [L] :=", "EndDefineVariables"}, 31,
       "\n([L]): 1088 on line 2" + kOneError},
      {"no assignment", {"DefineVariables", "Text [T] hello", "EndDefineVariables"}, 31,
       "\n([T]): 1083 on line 2" + kOneError},
      {"declares nothing", {"DefineVariables", "Beep", "EndDefineVariables"}, 31,
       "\n(*): 1085 on line 2" + kOneError},
      {"bad directory", {"DefineVariables", "Directory [D] := C:\\TOOLONGNAME.TXT", "EndDefineVariables"}, 31,
       "\n([D]): 1087 on line 2" + kOneError},
      {"no opening bracket", {"DefineVariables", "Number Count]", "EndDefineVariables"}, 31,
       "\n(Count]): 1092 on line 2" + kOneError},
      {"no closing bracket", {"DefineVariables", "Number [Count", "EndDefineVariables"}, 31,
       "\n([Count): 1093 on line 2" + kOneError},
      {"several", {"DefineVariables", "Number Count", "Number [A] := x", "EndDefineVariables"}, 31,
       "\n(Count): 1092 on line 2\n([A]): 1084 on line 3\n     2 Variable definition error(s) during compile\n"},
      {"later block left open", {"Beep", "DefineVariables", "Number [A]"}, 14, "\nError Code 1219 on line 2"},
      {"no end of block at start", {"", "DefineVariables", "Number [A]"}, 31, "\nError line 2: (*): 1094"},
      {"label equals a variable", {"DefineVariables", "Number [Count]", "EndDefineVariables", "Beep",
                                   ":[count]"}, 31, "\nError line 5: ([count]): 1096"},
      {"label equals a numbered variable", {"Beep [Number2]", ":[Number2]"}, 31,
       "\nError line 2: ([Number2]): 1096"},
      {"procedure equals a variable", {"DefineVariables", "Text [Name]", "EndDefineVariables",
                                       "Procedure [Name]", "EndProcedure"}, 31,
       "\nError line 4: ([Name]): 1097"},
      {"procedure in a branch", {"[String4] := x", "InCase", "=1: Procedure [String4]", "EndProcedure",
                                 "EndInCase"}, 31, "\nError line 3: ([String4]): 1097"},
  };
  for (const DefinitionCase& c : cases) {
    // The test framework calls SetUp once for the whole test, so each case calls it again to start
    // from the fixture's state and not from the script of the case before.
    SetUp();
    EXPECT_EQ(Load(Dos(c.lines)), c.exit) << c.name;
    EXPECT_EQ(out, c.output) << c.name;
  }
}

// Only a block with nothing but blank lines before it defines variables. After another command its
// lines stay in the list as a block with a body, and the tables remain empty.
TEST_F(Variables, DefineVariablesLaterIsAnOrdinaryBlock) {
  EXPECT_EQ(Load(Dos({"Beep", "DefineVariables", "Number [A] := 4", "EndDefineVariables"})), -1) << out;
  EXPECT_TRUE(vars().number.empty());
  // LineNo counts from 0, so 1 is the second line of the script.
  EXPECT_EQ(LineNo(1)->commandId, cmd::DefineVariables);
  EXPECT_EQ(LineNo(2)->commandId, cmd::BlockBodyLine);
  EXPECT_EQ(LineNo(3)->commandId, cmd::EndDefineVariables);
}

// A numbered name needs no declaration: being used is enough, even inside quotes. The stored name
// is brought to one spelling, [YESORNO0] to [YesOrNo0] and [Dir05] to [Dir5], and padded with
// blanks to 11 characters, the length of [YesOrNo20].
TEST_F(Variables, NumberedScanOrderAndNames) {
  EXPECT_EQ(Load(Dos({"PopUp \"[string12] [Number3]\"", "[YESORNO0] := t", "[Dir05] := C:\\",
                      "[Number3] := 1", "[Number20] := 2", "[String50] := x"})),
            -1)
      << out;
  ASSERT_EQ(vars().number.size(), 2u);
  EXPECT_EQ(vars().number[0].name, "[Number3]  ");
  EXPECT_EQ(vars().number[1].name, "[Number20] ");
  ASSERT_EQ(vars().text.size(), 2u);
  EXPECT_EQ(vars().text[0].name, "[String12] ");
  EXPECT_EQ(vars().text[1].name, "[String50] ");
  ASSERT_EQ(vars().directory.size(), 1u);
  EXPECT_EQ(vars().directory[0].name, "[Dir5]     ");
  ASSERT_EQ(vars().logical.size(), 1u);
  EXPECT_EQ(vars().logical[0].name, "[YesOrNo0] ");
  for (const auto& t : {vars().number[0].name, vars().directory[0].name, vars().logical[0].name})
    EXPECT_EQ(t.size(), 11u);
}

// An index has one or two digits and goes up to 20 for Number and 50 for String. The message shows
// the name as the script wrote it. Comments are removed before the names are collected, so the
// [Number99] behind ;; does no harm.
TEST_F(Variables, NumberedLimits) {
  const DefinitionCase cases[] = {
      {"index above 20", {"Beep", "[Number21] := 1"}, 31, "\nError line 2: ([Number21]): 1090"},
      {"bad index", {"PopUp [Numbers]"}, 31, "\nError line 1: ([Numbers]): 1090"},
      {"three digits", {"PopUp [dir123]"}, 31, "\nError line 1: ([dir123]): 1090"},
      {"string 51", {"PopUp [String51]"}, 31, "\nError line 1: ([String51]): 1090"},
      {"no bracket", {"PopUp [YesOrNo1"}, 31, "\nError line 1: ([YesOrNo1): 1090"},
      {"inside quotes after a comment is gone", {"Beep ;; [Number99]"}, -1, "\n"},
  };
  for (const DefinitionCase& c : cases) {
    // Starts each case afresh, as the numbered variables of the previous one would otherwise count
    // too.
    SetUp();
    EXPECT_EQ(Load(Dos(c.lines)), c.exit) << c.name;
    EXPECT_EQ(out, c.output) << c.name;
  }
}

TEST_F(Variables, TooManyDistinctIndexes) {
  std::vector<std::string> lines;
  for (int i = 0; i <= 20; ++i) lines.push_back("[Number" + std::to_string(i) + "] := 1");
  EXPECT_EQ(Load(Dos(lines)), 31);
  EXPECT_EQ(out, "\n([Number20]): 1090 on line 21" + kOneError);

  SetUp();
  lines.clear();
  for (int i = 0; i <= 50; ++i) lines.push_back("[String" + std::to_string(i) + "] := x");
  lines.pop_back();  // 50 distinct Text variables are allowed
  // The leading zero does not make a new name: this is [String5] again, so the full table still
  // holds 50 entries and the script compiles.
  lines.push_back("[String05] := same as 5");
  EXPECT_EQ(Load(Dos(lines)), -1) << out;
  EXPECT_EQ(vars().text.size(), 50u);
}

// A name matches every entry whose name begins with it; the first in the
// order Number, Directory, Text, Logical, and then by place in its table,
// is the one found.
TEST_F(Variables, OverlappingNamesAreFoundInTableOrder) {
  // The overlapping names are declared shortest first, since a name that is the beginning of an
  // earlier one would be a definition error: [A], then [A]], then [A]]].
  ASSERT_EQ(Load(Dos({"DefineVariables", "Text [A] := t", "Logical [A]]", "Number [A]]]", "Directory [AB]",
                      "Text [AB]]", "Number [X]", "Text [X]Y]", "EndDefineVariables",
                      "[Number1] := [Number10] [String1] [Dir1] [YesOrNo1]"})),
            -1)
      << out;
  struct Case {
    const char* name;
    VariableKind kind;
    const char* found;
  };
  // Table order wins over an exact match: "[A]" finds the Number [A]]] although a Text [A] exists.
  // "[" finds [Number1], so the numbered names stand before the declared ones in their table. Only
  // the first word is looked up, without the blanks before it, which is why "  [yesorno1] more" is
  // found. The match is made from the first character of the name, so "A]" finds nothing.
  const Case cases[] = {
      {"[A]", VariableKind::Number, "[A]]]"},         {"[a]]", VariableKind::Number, "[A]]]"},
      {"[ab", VariableKind::Directory, "[AB]"},       {"[Ab]]", VariableKind::Text, "[AB]]"},
      {"[X]", VariableKind::Number, "[X]"},           {"[x]y", VariableKind::Text, "[X]Y]"},
      {"[", VariableKind::Number, "[Number1]  "},     {"[Number1", VariableKind::Number, "[Number1]  "},
      {"[number10]", VariableKind::Number, "[Number10] "}, {"[Number1] ", VariableKind::Number, "[Number1]  "},
      {"[D", VariableKind::Directory, "[Dir1]     "}, {"[S", VariableKind::Text, "[String1]  "},
      {"[Y", VariableKind::Logical, "[YesOrNo1] "},   {"  [yesorno1] more", VariableKind::Logical, "[YesOrNo1] "},
      {"[Number1]]", VariableKind::None, ""},         {"[AC", VariableKind::None, ""},
      {"", VariableKind::None, ""},                   {"A]", VariableKind::None, ""},
  };
  for (const Case& c : cases) {
    const VariableRef ref = FindVariable(c.name);
    EXPECT_EQ(ref.kind, c.kind) << c.name;
    EXPECT_EQ(VariableName(ref), c.found) << c.name;
  }
  EXPECT_TRUE(AnyVariableNameBeginsWith("[n"));
  // Unlike FindVariable, this one takes the text as it is, blanks included. The stored name ends
  // in two blanks to make 11 characters, so two still match and a third does not.
  EXPECT_TRUE(AnyVariableNameBeginsWith("[Number1]  "));
  EXPECT_FALSE(AnyVariableNameBeginsWith("[Number1]   "));
  EXPECT_FALSE(AnyVariableNameBeginsWith("[Q"));
}

// The index gives what a search of the tables in order gives, for every
// prefix of every name in mixed case and for names that are not there, with
// many variables of every kind.
TEST_F(Variables, LookupAgreesWithASearchOfTheTables) {
  // A fixed seed, and the remainder in place of a library distribution, give the same names on
  // each run, so a failure can be repeated.
  std::mt19937 random(19);
  // Few letters, in both cases and with brackets among them, make names that often begin alike or
  // differ only in case, where an index could go wrong.
  const std::string letters = "[]ABab1_";
  std::vector<std::string> lines = {"DefineVariables"};
  const char* const kinds[] = {"Number", "Text", "Directory", "Logical"};
  for (int n = 0; n < 400; ++n) {
    std::string name = "[";
    for (size_t k = 1 + random() % 6; k > 0; --k) name += letters[random() % letters.size()];
    lines.push_back(std::string(kinds[random() % 4]) + " " + name + "]");
  }
  lines.push_back("EndDefineVariables");
  // Adds a numbered, blank-padded name to each of the four tables.
  lines.push_back("[Number3] := [String12] [Dir4] [YesOrNo5]");
  // Names declared twice or inside another are definition errors; the
  // others are in the tables.
  Load(Dos(lines));
  const VariableState& v = vars();
  // Guards the comparison itself: with nearly empty tables it would pass without having tried
  // much.
  ASSERT_GT(v.number.size() + v.text.size() + v.directory.size() + v.logical.size(), 200u);

  // The plain search that the index is measured against: table by table in the fixed order, and
  // the first entry that begins with the name, in either case, is the result.
  auto scan = [&](std::string_view name) -> VariableRef {
    // An empty name has to be turned away here, because each entry begins with it and the search
    // would return the first one.
    if (name.empty()) return {};
    auto in = [&](const auto& table, VariableKind kind) -> VariableRef {
      for (uint32_t i = 0; i < table.size(); ++i)
        if (base::StartsWithNoCase(table[i].name, name)) return {kind, i};
      return {};
    };
    if (VariableRef r = in(v.number, VariableKind::Number)) return r;
    if (VariableRef r = in(v.directory, VariableKind::Directory)) return r;
    if (VariableRef r = in(v.text, VariableKind::Text)) return r;
    return in(v.logical, VariableKind::Logical);
  };
  std::vector<std::string> queries;
  auto prefixes = [&](const auto& table) {
    for (const auto& e : table)
      for (size_t k = 0; k <= e.name.size(); ++k) {
        // k runs from 0 to the full length, so the empty text and the name with its padding blanks
        // are asked for as well.
        std::string q = e.name.substr(0, k);
        queries.push_back(q);
        for (char& c : q) c = char(random() % 2 ? std::tolower(c) : std::toupper(c));
        queries.push_back(q);
        // One letter more than a real beginning: sometimes it leads to another entry, often to
        // none, which covers names that are not there.
        queries.push_back(q + letters[random() % letters.size()]);
      }
  };
  prefixes(v.number);
  prefixes(v.directory);
  prefixes(v.text);
  prefixes(v.logical);
  for (const std::string& q : queries) {
    // FindVariable skips leading white space and takes the first word, so the search gets the
    // query cut the same way. The second check passes it uncut and expects true for an empty
    // query, where the search itself finds nothing.
    EXPECT_EQ(FindVariable(q), scan(base::FirstWord(base::SkipWhite(q)))) << q;
    EXPECT_EQ(AnyVariableNameBeginsWith(q), bool(scan(q)) || q.empty()) << q;
  }
}

// Each part is at most 8 characters with an extension of at most 3 and a single dot that may not
// come first: ABCDEFGH.EXT passes, while ABCDEFGHI and ABCD.EXTN do not. A drive must be followed
// by a backslash, and only the root may end in one. Paths without a drive and the empty value are
// accepted.
TEST(DirectoryPathCheck, Rules) {
  struct {
    const char* value;
    bool ok;
  } cases[] = {
      {"", true},
      {"C:\\", true},
      {"c:\\apps", true},
      {"C:\\APPS\\TOOLS\\BIN", true},
      {"\\APPS", true},
      {"APPS\\SUB", true},
      {"C:\\ABCDEFGH.EXT", true},
      {"C:\\ABCDEFGHI", false},
      {"C:\\ABCD.EXTN", false},
      {"C:\\A.B.C", false},
      {"C:\\.HIDDEN", false},
      {"C:\\APPS\\", false},
      {"C:APPS", false},
      {"C:\\A B", false},
      {"C:\\A*", false},
      {"C:\\A|B", false},
      {"\\\\SERVER", false},
  };
  for (auto& c : cases) EXPECT_EQ(DirectoryPathCheck(c.value), c.ok) << c.value;
}

}  // namespace
