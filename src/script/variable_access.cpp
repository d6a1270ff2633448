/*
 * Looks up script variables and reads or writes their values as text or by type. Names are
 * resolved to a VariableRef by FindVariable; StoreValue then parses a text by the variable's kind
 * and passes the result to the typed stores. Those do nothing during a static check, so a bad
 * value still raises its error while the variables stay unchanged.
 */
#include "script/variable_access.h"

#include <charconv>
#include <cstdio>

#include "base/text_util.h"
#include "script/errors.h"
#include "script/script_state.h"
#include "script/static_check.h"

namespace tvx::script {

namespace {

VariableState& V() { return g_script.variables; }

}  // namespace

VariableRef FindVariable(std::string_view name) {
  const VariableRef ref = FindEntry(base::SkipWhite(name));
  // Each successful look-up of a text variable, even through KindOf, moves this shared pointer,
  // and TextAddress reports the one looked up last.
  if (ref.kind == VariableKind::Text) V().textBuffer = V().text[ref.index].value.data();
  return ref;
}

VariableKind KindOf(std::string_view name) { return FindVariable(name).kind; }

// For a number the view points into digits, so the caller's array must outlive it. For directories
// and texts it points into the variable itself and may go stale with the next store.
std::string_view ValueText(VariableRef ref, char (&digits)[kNumberDigits]) {
  switch (ref.kind) {
    case VariableKind::Number: {
      const auto written = std::to_chars(digits, digits + kNumberDigits, V().number[ref.index].value);
      return {digits, size_t(written.ptr - digits)};
    }
    case VariableKind::Directory: return V().directory[ref.index].value;
    case VariableKind::Text: return V().text[ref.index].value;
    case VariableKind::Logical: return V().logical[ref.index].value ? "Y" : "N";
    case VariableKind::None: break;
  }
  return {};
}

void AppendValue(VariableRef ref, std::string& out) {
  char digits[kNumberDigits];
  out += ValueText(ref, digits);
}

bool GetVariable(std::string_view name, std::string& out) {
  const VariableRef ref = FindVariable(name);
  // An unknown name leaves out untouched.
  if (!ref) return false;
  out.clear();
  AppendValue(ref, out);
  return true;
}

// Before the run (the building tool's check of an assignment) a value is
// judged but not stored: the variables keep their values for the run.
void StoreNumber(VariableRef ref, int32_t value) {
  if (StaticChecking()) return;
  // A reference of another kind is ignored, here and in the other typed stores.
  if (ref.kind == VariableKind::Number) V().number[ref.index].value = value;
}

void StoreText(VariableRef ref, std::string_view value) {
  if (StaticChecking()) return;
  // Assigning keeps the buffer when the new value fits, as the value
  // buffers never shrink.
  if (ref.kind == VariableKind::Directory) V().directory[ref.index].value.assign(value);
  else if (ref.kind == VariableKind::Text) V().text[ref.index].value.assign(value);
}

void StoreLogical(VariableRef ref, bool value) {
  if (StaticChecking()) return;
  if (ref.kind == VariableKind::Logical) V().logical[ref.index].value = value ? 1 : 0;
}

void StoreValue(VariableRef ref, std::string_view value) {
  value = base::SkipWhite(value);
  switch (ref.kind) {
    case VariableKind::Number: {
      if (value.empty()) ScriptErrorHere(84);
      uint32_t n = 0;
      // Only digits pass, so "-5" or a trailing blank raises error 84. The sum is unsigned and
      // wraps at 2^32: "4294967297" stores 1.
      for (char c : value) {
        if (!base::IsDigit(c)) ScriptErrorHere(84);
        n = n * 10 + uint32_t(c - '0');
      }
      StoreNumber(ref, int32_t(n));
      break;
    }
    case VariableKind::Directory:
      // Stored before the path is checked, so during the run the variable already holds the new
      // value when error 87 is raised.
      StoreText(ref, value);
      if (!DirectoryPathCheck(value)) ScriptErrorHere(87);
      break;
    case VariableKind::Text: StoreText(ref, value); break;
    case VariableKind::Logical: {
      // Only the first letter counts: "Yes" and "true" both store true. An empty value becomes
      // NUL, matches neither group and raises error 88.
      const char c = value.empty() ? '\0' : value.front();
      if (c == 'T' || c == 'Y' || c == 't' || c == 'y') StoreLogical(ref, true);
      else if (c == 'F' || c == 'N' || c == 'f' || c == 'n') StoreLogical(ref, false);
      else ScriptErrorHere(88);
      break;
    }
    // Assigning to an unknown name has no effect and raises no error here.
    case VariableKind::None: break;
  }
}

void SetVariable(std::string_view name, std::string_view value) { StoreValue(FindVariable(name), value); }

int32_t NumberValue(VariableRef ref) { return ref.kind == VariableKind::Number ? V().number[ref.index].value : 0; }

const std::string& TextValue(VariableRef ref) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const std::string none;
  if (ref.kind == VariableKind::Directory) return V().directory[ref.index].value;
  if (ref.kind == VariableKind::Text) return V().text[ref.index].value;
  return none;
}

// The address a DOS program would be given for the buffer: segment and
// offset of the value's storage, normalised so that the offset is below 16.
const std::string& TextAddress() {
  VariableState& v = V();
  if (!v.textBuffer) {
    v.textAddress.clear();
    return v.textAddress;
  }
  const auto linear = reinterpret_cast<uintptr_t>(v.textBuffer);
  char text[16];
  // A linear address of 0x12345 gives "1234:0005"; address bits above the lowest 20 are dropped.
  std::snprintf(text, sizeof text, "%04X:%04X", unsigned((linear >> 4) & 0xFFFF), unsigned(linear & 0xF));
  v.textAddress = text;
  return v.textAddress;
}

}  // namespace tvx::script
