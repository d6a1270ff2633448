// Expansion over a corpus: every line of tests/data/expansion_golden.txt
// holds an input and what it gave, as a plain argument, as a sum, as the
// value of a Text and of a Number assignment. The inputs are the script lines
// of the end-to-end and unit tests, the demo script, the fuzz seeds and
// generated mixtures of variable names, system variables and value names;
// the answers were recorded from the expansion as first written, so that a
// faster expansion must give the same bytes, errors and questions.
//
// TARVENIX_REWRITE_GOLDEN=1 rewrites the answers from the inputs of the file
// (only when an expansion is meant to change what it gives).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "interp_fixture.h"
#include "script/variable_access.h"

using namespace tvx;
using namespace tvx::script;
using tvx::test::Dos;
using tvx::test::InterpTest;

namespace {

std::string Escape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const auto c = uint8_t(ch);
    if (ch == '\\') out += "\\\\";
    else if (ch == '\t') out += "\\t";
    else if (c < 0x20 || c >= 0x7F) out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    else out += ch;
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[++i];
    if (n == 't') out += '\t';
    else if (n == 'x' && i + 2 < s.size()) out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)), i += 2;
    else out += n;
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    const size_t tab = line.find('\t', at);
    fields.push_back(Unescape(std::string_view(line).substr(at, tab == std::string::npos ? tab : tab - at)));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// What a step gave: the questions it asked ("?text|"), then "=value", or
// "!n" for script error n, or "#code" for another stop.
std::vector<std::string>* g_asked = nullptr;
int g_errorShown = 0;

class ExpansionCorpus : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    test::SetExpansionEnvironment();
    setenv("TVXLIST", "C QUESIZE [Greeting]", 1);
    setenv("TVXDRIVE", "a", 1);
    env::InitEnvironment();
    test::fs::create_directories(tmp / "a");
    SetDrives("C=" + (tmp / "c").string() + ",free=12345,total=99999;A=" + (tmp / "a").string() +
              ",removable,label=disk1,free=777,total=888;B=" + (tmp / "missing").string() + ",removable");
    PutC("DATA/FILE.BIN", std::string(1234, 'x'));
    ASSERT_EQ(Load(Dos(test::ExpansionDeclarations({
                  "Text [Mid] := MEMORY",
                  "Text [Names] := QUESIZE MAINMEMORY DOSVERSION [bootdrive]",
                  "Text [Env] := TVXTEST",
                  "Text [Sizes] := SIZEOFGROUP 3",
                  "Text [A] := text-a",
                  "Number [A]] := 7",
                  "Text [AB] := a[A]b",
                  "Logical [Flag] := yes",
                  "Directory [Where] := C:\\APPS",
                  "Text [Long] := " + std::string(300, 'L'),
                  "EndDefineVariables",
                  "[String1] := [Number2][Dir1][YesOrNo1]",
              }))),
              -1)
        << out;
    SetVariable("[Number1]", "5");
    SetVariable("[Number2]", "42");
    SetVariable("[String1]", "s1 [Greeting] QUESIZE");
    SetVariable("[Dir1]", "C:\\D1");
    SetVariable("[YesOrNo1]", "Y");
    g_run.queueSize = 123456789;
    g_run.dosExitCode = 65535;
    g_run.installationDirectory = "C:\\PRODUCT";
    g_run.installationDrive = 'C';
    program::g_start.commandLineSlots[2] = "second";
    g_runHooks.groupSize = [](std::string_view groups) { return uint32_t(groups.size() * 1000 + 1); };
    g_runHooks.attentionYesNo = [](const program::LineList& lines) {
      g_asked->push_back(lines.size() > 2 ? lines[2] : std::string());
      return true;
    };
    g_runHooks.errorLines = [](const program::LineList& lines) {
      for (const std::string& l : lines)
        if (l.starts_with("Error Code 2")) g_errorShown = std::stoi(l.substr(12));
    };
  }
  void TearDown() override {
    test::UnsetExpansionEnvironment();
    for (const char* name : {"TVXLIST", "TVXDRIVE"}) unsetenv(name);
    InterpTest::TearDown();
  }

  template <typename Step>
  std::string Answer(Step step) {
    std::vector<std::string> asked;
    g_asked = &asked;
    g_errorShown = 0;
    std::string result;
    try {
      result = "=" + step();
    } catch (const base::ExitProgram& e) {
      result = g_errorShown ? "!" + std::to_string(g_errorShown) : "#" + std::to_string(e.code);
    }
    std::string text;
    for (const std::string& a : asked) text += "?" + a + "|";
    return text + result;
  }

  std::vector<std::string> Answers(const std::string& input) {
    return {
        Answer([&] { return ExpandText(input); }),
        Answer([&] {
          FixedText t(input);
          ExpandText(t, true);
          return t.String();
        }),
        Answer([&] { return TextAssignmentValue(input); }),
        Answer([&] { return NumberAssignmentValue(input); }),
    };
  }
};

TEST_F(ExpansionCorpus, GivesWhatItGaveBefore) {
  const std::string path = std::string(TARVENIX_TEST_DATA) + "/expansion_golden.txt";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::vector<std::vector<std::string>> records;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) records.push_back(Fields(line));
  ASSERT_GT(records.size(), 1000u);

  if (const char* rewrite = std::getenv("TARVENIX_REWRITE_GOLDEN"); rewrite && *rewrite == '1') {
    std::ofstream outFile(path, std::ios::binary | std::ios::trunc);
    for (const auto& r : records) {
      std::string line = Escape(r[0]);
      for (const std::string& a : Answers(r[0])) line += "\t" + Escape(a);
      outFile << line << "\n";
    }
    return;
  }

  int differences = 0;
  for (const auto& r : records) {
    ASSERT_EQ(r.size(), 5u) << Escape(r[0]);
    const std::vector<std::string> got = Answers(r[0]);
    static const char* const kModes[] = {"text", "sum", "text value", "number value"};
    for (size_t m = 0; m < got.size(); ++m) {
      if (got[m] == r[m + 1]) continue;
      if (++differences <= 20)
        ADD_FAILURE() << kModes[m] << " of \"" << Escape(r[0]) << "\": got \"" << Escape(got[m])
                      << "\", before \"" << Escape(r[m + 1]) << "\"";
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
