// docs/errors.md against the installer's table of error meanings: every
// number the table explains has its row in the page with the same sentence,
// and every number the page lists under the compile, definition and run-time
// errors is one the table knows.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "script/error_texts.h"

namespace {

struct Row {
  std::string meaning;
  std::string section;
};

// The rows "| NNNN | meaning | …" of the page, by number, with the section
// ("## …") they stand in.
std::map<int, Row> PageRows() {
  std::ifstream in(std::string(TARVENIX_SOURCE_DIR) + "/docs/errors.md");
  std::map<int, Row> rows;
  std::string line, section;
  static const std::regex row(R"(^\| (\d{4}) \| ((?:[^|\\]|\\.)*) \|)");
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) section = line.substr(3);
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    std::string meaning = m[2];
    for (size_t at; (at = meaning.find("\\|")) != std::string::npos;) meaning.replace(at, 2, "|");
    rows[std::stoi(m[1])] = {meaning, section};
  }
  return rows;
}

TEST(ErrorTableDoc, EveryMeaningHasItsRow) {
  const std::map<int, Row> rows = PageRows();
  ASSERT_FALSE(rows.empty()) << "docs/errors.md has no error rows";
  for (const tvx::script::ErrorText& e : tvx::script::ErrorTexts()) {
    SCOPED_TRACE(e.shown);
    const auto it = rows.find(e.shown);
    ASSERT_NE(it, rows.end()) << "docs/errors.md lacks " << e.shown << ": " << e.text;
    EXPECT_EQ(it->second.meaning, e.text);
  }
}

TEST(ErrorTableDoc, EveryRowIsAnErrorTheInstallerExplains) {
  for (const auto& [shown, row] : PageRows()) {
    if (row.section == "Start errors") continue;  // printed before the script runs, with no sentence
    EXPECT_FALSE(tvx::script::ErrorMeaning(shown).empty())
        << "docs/errors.md lists " << shown << " under " << row.section << ", which the installer never shows";
  }
}

}  // namespace
