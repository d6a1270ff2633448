#include "script/variable_access.h"

#include <cstdio>

#include "base/text_util.h"
#include "script/errors.h"
#include "script/script_state.h"
#include "script/static_check.h"

namespace tvx::script {

namespace {

VariableState& V() { return g_script.variables; }

template <typename Value>
bool FindIn(const VariableTable<Value>& table, std::string_view name, uint32_t& index) {
  for (uint32_t i = 0; i < table.size(); ++i) {
    if (NameMatches(table[i].name, name)) {
      index = i;
      return true;
    }
  }
  return false;
}

// The address a DOS program would be given for the buffer: segment and
// offset of the value's storage, normalised so that the offset is below 16.
void RecordAddress(const std::string& value) {
  const auto linear = reinterpret_cast<uintptr_t>(value.data());
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", unsigned((linear >> 4) & 0xFFFF), unsigned(linear & 0xF));
  V().textAddress = text;
}

}  // namespace

VariableRef FindVariable(std::string_view name) {
  name = base::FirstWord(base::SkipWhite(name));
  if (name.empty()) return {};
  uint32_t index = 0;
  if (FindIn(V().number, name, index)) return {VariableKind::Number, index};
  if (FindIn(V().directory, name, index)) return {VariableKind::Directory, index};
  if (FindIn(V().text, name, index)) {
    RecordAddress(V().text[index].value);
    return {VariableKind::Text, index};
  }
  if (FindIn(V().logical, name, index)) return {VariableKind::Logical, index};
  return {};
}

VariableKind KindOf(std::string_view name) { return FindVariable(name).kind; }

void AppendValue(VariableRef ref, std::string& out) {
  switch (ref.kind) {
    case VariableKind::Number: out += std::to_string(V().number[ref.index].value); break;
    case VariableKind::Directory: out += V().directory[ref.index].value; break;
    case VariableKind::Text: out += V().text[ref.index].value; break;
    case VariableKind::Logical: out += V().logical[ref.index].value ? 'Y' : 'N'; break;
    case VariableKind::None: break;
  }
}

size_t ValueLength(VariableRef ref) {
  switch (ref.kind) {
    case VariableKind::Number: {
      char digits[16];
      return size_t(std::snprintf(digits, sizeof digits, "%d", int(V().number[ref.index].value)));
    }
    case VariableKind::Directory: return V().directory[ref.index].value.size();
    case VariableKind::Text: return V().text[ref.index].value.size();
    case VariableKind::Logical: return 1;
    case VariableKind::None: break;
  }
  return 0;
}

bool GetVariable(std::string_view name, std::string& out) {
  const VariableRef ref = FindVariable(name);
  if (!ref) return false;
  out.clear();
  AppendValue(ref, out);
  return true;
}

// Before the run (the building tool's check of an assignment) a value is
// judged but not stored: the variables keep their values for the run.
void StoreNumber(VariableRef ref, int32_t value) {
  if (StaticChecking()) return;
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
      for (char c : value) {
        if (!base::IsDigit(c)) ScriptErrorHere(84);
        n = n * 10 + uint32_t(c - '0');
      }
      StoreNumber(ref, int32_t(n));
      break;
    }
    case VariableKind::Directory:
      StoreText(ref, value);
      if (!DirectoryPathCheck(value)) ScriptErrorHere(87);
      break;
    case VariableKind::Text: StoreText(ref, value); break;
    case VariableKind::Logical: {
      const char c = value.empty() ? '\0' : value.front();
      if (c == 'T' || c == 'Y' || c == 't' || c == 'y') StoreLogical(ref, true);
      else if (c == 'F' || c == 'N' || c == 'f' || c == 'n') StoreLogical(ref, false);
      else ScriptErrorHere(88);
      break;
    }
    case VariableKind::None: break;
  }
}

void SetVariable(std::string_view name, std::string_view value) { StoreValue(FindVariable(name), value); }

const std::string& VariableName(VariableRef ref) {
  static const std::string none;
  switch (ref.kind) {
    case VariableKind::Number: return V().number[ref.index].name;
    case VariableKind::Directory: return V().directory[ref.index].name;
    case VariableKind::Text: return V().text[ref.index].name;
    case VariableKind::Logical: return V().logical[ref.index].name;
    case VariableKind::None: break;
  }
  return none;
}

int32_t NumberValue(VariableRef ref) { return ref.kind == VariableKind::Number ? V().number[ref.index].value : 0; }

const std::string& TextValue(VariableRef ref) {
  static const std::string none;
  if (ref.kind == VariableKind::Directory) return V().directory[ref.index].value;
  if (ref.kind == VariableKind::Text) return V().text[ref.index].value;
  return none;
}

const std::string& TextAddress() { return V().textAddress; }

}  // namespace tvx::script
