/*
 * Carries out GetMenuChoice: reads its options and the item lines below it, runs the menu and
 * leaves the answer in script::ChoiceTable. ScanOptions goes first, since ReadItems compares each
 * item with the highlight text it stored. MenuArguments does both and shows no menu, which lets it
 * serve as the argument check as well as the first step of the command. The header travels to the
 * menu engine through the shared g_windows.headerText.
 */
#include "ui/menu_commands.h"

#include <optional>
#include <string>

#include "base/text_util.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/static_check.h"
#include "ui/attributes.h"
#include "ui/menu.h"
#include "ui/option_words.h"
#include "ui/windows.h"

namespace tvx::ui {

namespace {

using script::ScriptErrorHere;

constexpr size_t kItemCharacters = 78;
constexpr size_t kCutItemCharacters = 70;
constexpr size_t kHeaderCharacters = 80;
// One more than kMenuItemsMost, so a list that is too long still reaches RunMenu as 256 items and
// is refused there.
constexpr size_t kItemsRead = 256;

// The bracketed names whose value a "highlight" option compares as text:
// the prefix, then one or two digits in the range, then "]".
struct TextHighlight {
  std::string_view prefix;
  int low, high;
};
constexpr TextHighlight kTextHighlights[] = {{"[string", 1, 50}, {"[dir", 1, 9}, {"[commandline", 0, 9}};

// True when the word names a variable whose value is the highlight text;
// a number out of its range is script error 116.
bool IsTextHighlight(std::string_view word) {
  for (const TextHighlight& t : kTextHighlights) {
    if (!base::StartsWithNoCase(word, t.prefix)) continue;
    const std::string_view digits = word.substr(t.prefix.size());
    // Counts the digits in front of the closing bracket: "[string12]" leaves "12]", so n is 2 and
    // the value 12. "[dir0]" is an error, while "[string123]" has three digits, fails the pattern
    // and is read as a number instead.
    const size_t n = digits.size() >= 2 && digits.back() == ']' ? digits.size() - 1 : 0;
    if (n < 1 || n > 2) continue;
    int value = 0;
    bool numeric = true;
    for (size_t i = 0; i < n; ++i) {
      if (!base::IsDigit(digits[i])) numeric = false;
      else value = value * 10 + (digits[i] - '0');
    }
    if (!numeric) continue;
    if (value < t.low || value > t.high) ScriptErrorHere(script::kErrInvalidValue);
    return true;
  }
  return false;
}

struct MenuCommand {
  std::string attrName = "none";
  int row = -1, column = -1;
  int highlight = 1;
  std::optional<std::string> highlightText;
  std::string header;
  MenuOptions options;
  MenuItems items;
};

void ScanOptions(std::string_view text, MenuCommand& m) {
  static constexpr std::string_view kFlags[] = {"SpecialKeys", "AllowMultiple", "ConfirmIfNone",
                                                "DisallowIfNone", "AllowIfNone", "PreselectAll"};
  script::OptionScanner options(text);
  while (options.Next()) {
    if (options.TakeWindowPlace(m.attrName, m.column, m.row)) continue;
    if (options.TakeWord("highlight", true)) {
      options.Next();
      const std::string_view word = options.TakeAnyWord();
      if (IsTextHighlight(word)) {
        m.highlightText = base::FoldWhite(script::ExpandText(word));
      } else {
        const int32_t number = script::LeadingNumber(script::ExpandText(word));
        // Anything below 1 becomes item 1; GetMenuChoice later lowers a number past the last item.
        m.highlight = number > 0 ? int(std::min<int32_t>(number, 256)) : 1;
      }
      continue;
    }
    if (options.TakeWord("UseHeader", true)) {
      m.header = script::ExpandText(options.TakeQuotedText()).substr(0, kHeaderCharacters);
      continue;
    }
    const std::string_view word = options.TakeAnyWord();
    bool known = false;
    // SpecialKeys is accepted without setting an option. Where the words for an empty choice
    // contradict each other, the last one counts.
    for (std::string_view flag : kFlags) {
      if (!base::EqualsNoCase(word, flag)) continue;
      known = true;
      if (flag == "AllowMultiple") m.options.allowMultiple = true;
      else if (flag == "ConfirmIfNone" || flag == "DisallowIfNone") m.options.noneConfirm = true;
      else if (flag == "AllowIfNone") m.options.noneConfirm = false;
      else if (flag == "PreselectAll") m.options.preselectAll = true;
    }
    if (!known) ScriptErrorHere(script::kErrInvalidValue);
  }
}

// The body up to EndGetMenuChoice: items with their description (";") and
// note ("!") lines. Reading stops at the 256th item.
MenuItems ReadItems(MenuCommand& m) {
  MenuItems items;
  for (const script::ScriptLine* l = script::CurrentLine->next; l && l->commandId != script::cmd::EndGetMenuChoice;
       l = l->next) {
    if (!l->HasText()) continue;
    // The outer quotes go before expansion, so quotes out of a variable's value stay. The marks ;
    // and ! are looked for afterwards, so a variable can supply them too.
    std::string text = script::ExpandText(WithoutQuotePair(l->Text()));
    // A text of 78 characters stays whole; one of 79 is cut to 70, the last three being dots.
    if (text.size() > kItemCharacters) text = CutWithDots(text, kCutItemCharacters);
    if (!text.empty() && text[0] == ';') {
      if (!items.empty() && items.back().descriptions.size() < kMenuDescriptionsMost)
        items.back().descriptions.push_back(text.substr(1));
    } else if (!text.empty() && text[0] == '!') {
      if (!items.empty() && items.back().notes.size() < kMenuNotesMost) items.back().notes.push_back(text.substr(1));
    } else {
      // Tested before the item is added, hence the + 1. The last matching item wins, and without a
      // match the earlier number stands.
      if (m.highlightText && base::EqualsNoCase(base::FoldWhite(text), *m.highlightText))
        m.highlight = int(items.size()) + 1;
      items.push_back({std::move(text), {}, {}});
      if (items.size() >= kItemsRead) break;
    }
  }
  return items;
}

// What a GetMenuChoice line asks for: a body (script error 156 without
// one), its options (116, 220 and 13 from the option words) and its items.
MenuCommand MenuArguments() {
  const script::ScriptLine* next = script::CurrentLine->next;
  if (next && next->commandId == script::cmd::EndGetMenuChoice) ScriptErrorHere(156);
  MenuCommand m;
  if (script::HasArgument(1)) ScanOptions(script::Argument(1), m);
  m.items = ReadItems(m);
  return m;
}

void GetMenuChoice() {
  const MenuCommand m = MenuArguments();
  // Comes after the arguments, which are read starting from CurrentLine.
  script::SkipToCloser(script::cmd::EndGetMenuChoice);

  MenuChoices choices{&script::ChoiceTable, m.options};
  // An empty list gives 1 here and is left for RunMenu to report.
  const int highlight = std::min(m.highlight, std::max(int(m.items.size()), 1));
  g_windows.headerText = m.header;
  RunMenu(m.row, m.column, m.attrName, m.items, highlight, &choices);
  // Emptied so that a later window does not take over this header.
  g_windows.headerText.clear();
}

}  // namespace

void RegisterMenuCommands() {
  script::SetHandler(script::cmd::GetMenuChoice, GetMenuChoice);
  script::SetArgumentCheck(script::cmd::GetMenuChoice, script::Checked<MenuArguments>);
}

}  // namespace tvx::ui
