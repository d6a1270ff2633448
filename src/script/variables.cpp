#include "script/variables.h"

#include <cstdio>

#include "base/text_util.h"
#include "program/console.h"
#include "program/start_state.h"
#include "script/script_state.h"

namespace tvx::script {

namespace {

VariableState& V() { return g_script.variables; }

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = base::AsciiUpper(c);
  return u;
}

struct NumberedKind {
  VariableKind kind;
  std::string_view prefix;      // upper case
  int highest;                  // highest index
  size_t most;                  // most distinct indexes
  const char* oneDigit;         // stored name formats, 11 characters
  const char* twoDigits;
};

// In the order the scan looks for them.
constexpr NumberedKind kNumbered[4] = {
    {VariableKind::Directory, "[DIR", 20, 20, "[Dir%1i]     ", "[Dir%2i]    "},
    {VariableKind::Number, "[NUMBER", 20, 20, "[Number%1i]  ", "[Number%2i] "},
    {VariableKind::Text, "[STRING", 50, 50, "[String%1i]  ", "[String%2i] "},
    {VariableKind::Logical, "[YESORNO", 20, 20, "[YesOrNo%1i] ", "[YesOrNo%2i]"},
};

const NumberedKind& NumberedOf(VariableKind kind) {
  for (const NumberedKind& k : kNumbered)
    if (k.kind == kind) return k;
  return kNumbered[0];
}

std::string NumberedName(VariableKind kind, int index) {
  const NumberedKind& k = NumberedOf(kind);
  char buf[16];
  std::snprintf(buf, sizeof buf, index < 10 ? k.oneDigit : k.twoDigits, index);
  return buf;
}

// The name a scan error is reported with: the text from the prefix up to
// white space, the end of the line, or the first "]".
std::string_view ScanName(std::string_view line, size_t at) {
  size_t end = at;
  while (end < line.size() && !base::IsWhite(line[end])) {
    if (line[end++] == ']') break;
  }
  return line.substr(at, end - at);
}

constexpr std::string_view kReservedPrefixes[] = {
    "[Dir", "[Number", "[String", "[YesOrNo", "[AdditionalSpaceRequired]", "[BootDrive]",
    "[CommandLine", "[InstallationDirectory]", "[TARVENIXExitCode]", "[InstallFromDirectory]",
    "[InstallFromDrive]", "[Point", "[WindowsDirectory]", ":=",
};

void AddName(std::string_view name) { V().upperNames.insert(Upper(name)); }

// Checks a declared name; reports the first failing check and returns
// false, or returns true.
bool CheckDeclaredName(std::string_view name, uint32_t line) {
  if (V().syntaxCheck) {
    if (name.empty() || name.front() != '[') {
      CountedDefinitionError(name, 92, line);
      return false;
    }
    if (name.back() != ']') {
      CountedDefinitionError(name, 93, line);
      return false;
    }
    for (std::string_view reserved : kReservedPrefixes) {
      if (base::StartsWithNoCase(name, reserved)) {
        CountedDefinitionError(reserved, 98, line);
        return false;
      }
    }
  }
  if (AnyVariableNameBeginsWith(name)) {
    CountedDefinitionError(name, 100, line);
    return false;
  }
  return true;
}

// The value text of a declaration: behind the name, past ":=" and white
// space. Returns false (error 83) when text follows the name without ":=".
bool DeclarationValue(std::string_view rest, uint32_t line, std::string_view name,
                      std::string_view& value, bool& hasValue) {
  rest = base::SkipWhite(rest);
  hasValue = false;
  value = {};
  if (rest.empty()) return true;
  const size_t assign = rest.find(":=");
  if (assign == std::string_view::npos) {
    CountedDefinitionError(name, 83, line);
    return false;
  }
  value = base::SkipWhite(rest.substr(assign + 2));
  hasValue = true;
  return true;
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

void Declare(std::string_view text, uint32_t line) {
  struct Keyword {
    std::string_view word;
    VariableKind kind;
  };
  static constexpr Keyword kKeywords[] = {
      {"Number", VariableKind::Number},
      {"Text", VariableKind::Text},
      {"Directory", VariableKind::Directory},
      {"Logical", VariableKind::Logical},
  };
  for (const Keyword& k : kKeywords) {
    if (!base::StartsWithNoCase(text, k.word)) continue;
    const std::string_view afterKeyword = base::SkipWhite(text.substr(k.word.size()));
    const std::string_view name = base::FirstWord(afterKeyword);
    const bool nameOk = CheckDeclaredName(name, line);
    std::string_view value;
    bool hasValue = false;
    const bool valueOk = DeclarationValue(afterKeyword.substr(name.size()), line, name, value, hasValue);
    switch (k.kind) {
      case VariableKind::Number: {
        uint32_t n = 0;
        if (valueOk && hasValue) {
          for (char c : value) {
            if (!base::IsDigit(c)) {
              CountedDefinitionError(name, 84, line);
              break;
            }
            n = n * 10 + uint32_t(c - '0');
          }
        }
        if (nameOk) V().number.push_back({std::string(name), int32_t(n)});
        break;
      }
      case VariableKind::Text:
      case VariableKind::Directory: {
        const std::string_view initial = hasValue ? Unquoted(value) : std::string_view();
        if (k.kind == VariableKind::Directory && valueOk && !DirectoryPathCheck(initial))
          CountedDefinitionError(name, 87, line);
        auto& table = k.kind == VariableKind::Text ? V().text : V().directory;
        if (nameOk) table.push_back({std::string(name), std::string(initial)});
        break;
      }
      case VariableKind::Logical: {
        uint8_t truth = 0;
        if (valueOk && hasValue) {
          const char c = value.empty() ? '\0' : value.front();
          if (c == 'T' || c == 'Y' || c == 't' || c == 'y') truth = 1;
          else if (c == 'F' || c == 'N' || c == 'f' || c == 'n') truth = 0;
          else CountedDefinitionError(name, 88, line);
        }
        if (nameOk) V().logical.push_back({std::string(name), truth});
        break;
      }
      case VariableKind::None:
        break;
    }
    if (nameOk) AddName(name);
    return;
  }
  CountedDefinitionError("*", 85, line);
}

// Fills the tables with the numbered variables the scan met.
void FillNumbered() {
  for (const NumberedKind& k : kNumbered) {
    for (uint8_t index : V().numberedIndexes[int(k.kind) - 1]) {
      std::string name = NumberedName(k.kind, index);
      AddName(name);
      switch (k.kind) {
        case VariableKind::Number: V().number.push_back({std::move(name), 0}); break;
        case VariableKind::Directory: V().directory.push_back({std::move(name), {}}); break;
        case VariableKind::Text: V().text.push_back({std::move(name), {}}); break;
        case VariableKind::Logical: V().logical.push_back({std::move(name), 0}); break;
        case VariableKind::None: break;
      }
    }
  }
}

void StopOnCountedErrors() {
  if (V().definitionErrorCount == 0) return;
  program::Print("\n     " + std::to_string(V().definitionErrorCount) +
               " Variable definition error(s) during compile\n");
  program::FatalStop(31);
}

bool IsComponentValid(std::string_view c) {
  if (c.empty() || c.size() > 12 || c.front() == '.') return false;
  size_t dots = 0, dotAt = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    switch (c[i]) {
      case '*': case '+': case '=': case '[': case ']': case '"': case ':': case ';':
      case '?': case '/': case ',': case '<': case '>': case '|': case ' ':
        return false;
      case '.':
        ++dots;
        dotAt = i;
        break;
      default:
        break;
    }
  }
  if (dots > 1) return false;
  if (dots == 0) return c.size() <= 8;
  return dotAt <= 8 && c.size() - dotAt - 1 <= 3;
}

bool IsRootPath(std::string_view v) {
  return v.size() >= 3 && base::IsAsciiLetter(v[0]) && v[1] == ':' && v[2] == '\\';
}

}  // namespace

bool NameMatches(std::string_view entryName, std::string_view name) {
  return base::StartsWithNoCase(entryName, name);
}

bool AnyVariableNameBeginsWith(std::string_view name) {
  const std::string key = Upper(name);
  auto it = V().upperNames.lower_bound(key);
  return it != V().upperNames.end() && it->compare(0, key.size(), key) == 0;
}

void CountedDefinitionError(std::string_view name, int number, uint32_t lineNumber) {
  ++V().definitionErrorCount;
  g_script.reports.push_back({number + 1000, lineNumber, std::string(name)});
  std::string out = "\n(";
  out.append(name);
  out += "): " + std::to_string(number + 1000) + " on line " + std::to_string(lineNumber);
  program::Print(out);
}

void FatalDefinitionError(uint32_t lineNumber, std::string_view name, int number) {
  g_script.reports.push_back({number + 1000, lineNumber, std::string(name)});
  std::string out = "\nError line " + std::to_string(lineNumber) + ": (";
  out.append(name);
  out += "): " + std::to_string(number + 1000);
  program::Print(out);
  program::FatalStop(31);
}

void ScanNumberedVariables(std::string_view line, uint32_t lineNumber) {
  // Nothing to find without a "[".
  if (line.find('[') == std::string_view::npos) return;
  const std::string upper = Upper(line);
  for (const NumberedKind& k : kNumbered) {
    for (size_t at = upper.find(k.prefix); at != std::string::npos; at = upper.find(k.prefix, at + 1)) {
      const size_t p = at + k.prefix.size();
      auto ch = [&](size_t i) { return i < upper.size() ? upper[i] : '\0'; };
      int index = -1;
      if (base::IsDigit(ch(p)) && ch(p + 1) == ']') {
        index = ch(p) - '0';
      } else if (base::IsDigit(ch(p)) && base::IsDigit(ch(p + 1)) && ch(p + 2) == ']') {
        index = (ch(p) - '0') * 10 + (ch(p + 1) - '0');
        if (index > k.highest) index = -1;
      }
      if (index < 0) FatalDefinitionError(lineNumber, ScanName(line, at), 90);
      const int slot = int(k.kind) - 1;
      if (V().numberedSeen[slot][index]) continue;
      if (V().numberedIndexes[slot].size() >= k.most) {
        CountedDefinitionError(ScanName(line, at), 90, lineNumber);
        continue;
      }
      V().numberedSeen[slot][index] = true;
      V().numberedIndexes[slot].push_back(uint8_t(index));
    }
  }
}

void ProcessDefineVariables() {
  ScriptLines& lines = g_script.lines;
  ScriptLine* first = lines.head;
  while (first && !first->HasText()) first = first->next;

  if (!first || !base::StartsWithNoCase(first->Text(), "DefineVariables")) {
    FillNumbered();
    StopOnCountedErrors();
    return;
  }

  const std::string_view option = base::SkipWhite(first->Text().substr(15));
  if (base::StartsWithNoCase(option, "NoSyntaxCheck")) V().syntaxCheck = false;

  ScriptLine* closing = first->next;
  while (closing && !(closing->HasText() && base::StartsWithNoCase(closing->Text(), "EndDefineVariables")))
    closing = closing->next;
  if (!closing) FatalDefinitionError(first->lineNumber + 1, "*", 94);

  lines.head = closing->next;

  FillNumbered();
  for (ScriptLine* line = first->next; line != closing; line = line->next)
    if (line->HasText()) Declare(line->Text(), line->lineNumber + 1);
  StopOnCountedErrors();
}

void CheckLabelName(std::string_view word, uint32_t lineNumber) {
  if (V().syntaxCheck && !word.empty() && AnyVariableNameBeginsWith(word))
    FatalDefinitionError(lineNumber, word, 96);
}

void CheckProcedureName(std::string_view word, uint32_t lineNumber) {
  if (V().syntaxCheck && !word.empty() && AnyVariableNameBeginsWith(word))
    FatalDefinitionError(lineNumber, word, 97);
}

bool DirectoryPathCheck(std::string_view value) {
  if (value.empty()) return true;
  if (value.size() == 3 && IsRootPath(value)) return true;
  std::string full;
  if (IsRootPath(value)) {
    full.assign(value);
  } else {
    if (value.front() == '\\') value.remove_prefix(1);
    full = "C:\\";
    full.append(value);
  }
  std::string_view rest = std::string_view(full).substr(3);
  while (true) {
    const size_t sep = rest.find('\\');
    if (!IsComponentValid(rest.substr(0, sep))) return false;
    if (sep == std::string_view::npos) return true;
    rest.remove_prefix(sep + 1);
  }
}

}  // namespace tvx::script
