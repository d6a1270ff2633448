#include "ui/button_commands.h"

#include <string>

#include "base/text_util.h"
#include "program/national.h"
#include "script/control_flow.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/static_check.h"
#include "ui/keyboard.h"

namespace tvx::ui {

namespace {

using script::Argument;
using script::HasArgument;
using script::ScriptErrorHere;

struct Binding {
  int slot = 0;
  std::string name;   // upper case; "NOTHING" frees the key
};

// The key and the procedure of a LetButton line: script errors 118 (a part
// missing, no "Do"), 119 (no key name) and 120 (no Procedure line holds the
// name).
Binding LetButtonArguments() {
  if (!HasArgument(1) || !HasArgument(2) || !HasArgument(3)) ScriptErrorHere(118);
  std::string_view key = Argument(1);
  while (!key.empty() && (key.front() == '<' || key.front() == '>')) key.remove_prefix(1);
  key = key.substr(0, key.find_first_of("<>"));
  Binding b;
  b.slot = ButtonSlotOfName(key);
  if (b.slot < 0) ScriptErrorHere(119);
  if (!base::StartsWithNoCase(Argument(2), "Do")) ScriptErrorHere(118);

  b.name = std::string(Argument(3));
  program::NationalUpperCase(b.name);
  if (b.name == "NOTHING") return b;
  bool defined = false;
  for (const script::ScriptLine* l = script::g_script.lines.head; l && !defined; l = l->next)
    defined = base::StartsWithNoCase(l->Text(), "Procedure") && base::ContainsNoCase(l->Text(), b.name);
  if (!defined) ScriptErrorHere(120);
  return b;
}

void LetButton() {
  const Binding b = LetButtonArguments();
  ButtonSlot& button = g_keyboard.buttons[size_t(b.slot)];
  if (b.name == "NOTHING") {
    button.procedure.clear();
    return;
  }
  if (!button.procedure.empty()) ScriptErrorHere(121);
  button.procedure = b.name;
}

// Besides the binding, the procedure the key runs when it is pressed
// (script errors 164 and 165 then).
void CheckLetButton() {
  const Binding b = LetButtonArguments();
  if (b.name != "NOTHING") script::ButtonProcedure(b.name);
}

}  // namespace

void RegisterButtonCommands() {
  script::SetHandler(script::cmd::LetButton, LetButton);
  script::SetArgumentCheck(script::cmd::LetButton, CheckLetButton);
}

}  // namespace tvx::ui
