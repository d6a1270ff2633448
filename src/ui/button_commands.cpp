#include "ui/button_commands.h"

#include <string>

#include "base/text_util.h"
#include "program/national.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "ui/keyboard.h"

namespace tvx::ui {

namespace {

using script::Argument;
using script::HasArgument;
using script::ScriptErrorHere;

bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (base::EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

void LetButton() {
  if (!HasArgument(1) || !HasArgument(2) || !HasArgument(3)) ScriptErrorHere(118);
  std::string_view key = Argument(1);
  while (!key.empty() && (key.front() == '<' || key.front() == '>')) key.remove_prefix(1);
  key = key.substr(0, key.find_first_of("<>"));
  const int slot = ButtonSlotOfName(key);
  if (slot < 0) ScriptErrorHere(119);
  if (!base::StartsWithNoCase(Argument(2), "Do")) ScriptErrorHere(118);

  std::string name(Argument(3));
  program::NationalUpperCase(name);
  ButtonSlot& button = g_keyboard.buttons[size_t(slot)];
  if (name == "NOTHING") {
    button.procedure.clear();
    return;
  }
  bool defined = false;
  for (const script::ScriptLine* l = script::g_script.lines.head; l && !defined; l = l->next)
    defined = base::StartsWithNoCase(l->Text(), "Procedure") && ContainsNoCase(l->Text(), name);
  if (!defined) ScriptErrorHere(120);
  if (!button.procedure.empty()) ScriptErrorHere(121);
  button.procedure = name;
}

}  // namespace

void RegisterButtonCommands() {
  script::SetHandler(script::cmd::LetButton, LetButton);
}

}  // namespace tvx::ui
