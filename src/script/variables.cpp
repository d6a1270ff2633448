#include "script/variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/text_util.h"
#include "program/console.h"
#include "program/start_state.h"
#include "script/script_state.h"

namespace tvx::script {

namespace {

VariableState& V() { return g_script.variables; }

struct NumberedKind {
  VariableKind kind;
  std::string_view prefix;      // upper case
  int highest;                  // highest index
  size_t most;                  // most distinct indexes
  // The formats pad with blanks: index 5 gives "[Dir5]" and five blanks. A lookup of "[Dir5]"
  // still finds the entry, because NameMatches compares only the beginning.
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

// Names come from script lines, which hold at most 511 characters.
constexpr size_t kMostNameCharacters = 512;

// The entry's search rank: the kind in the top bits, then the index.
constexpr int kRankKindShift = 28;

uint32_t RankOf(VariableRef ref) { return uint32_t(int(ref.kind) - 1) << kRankKindShift | ref.index; }

VariableRef RefOf(uint32_t rank) {
  return {VariableKind(int(rank >> kRankKindShift) + 1), rank & ((1u << kRankKindShift) - 1)};
}

// The hash of a name grows a character at a time (upper-cased), so that
// adding a name hashes each of its prefixes in one pass.
constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;
constexpr uint64_t HashStep(uint64_t hash, char upper) { return (hash ^ uint8_t(upper)) * 0x100000001B3ull; }

// The first slot to probe for a hash: its bits mixed down to the low ones.
constexpr size_t SlotOf(uint64_t hash, size_t mask) {
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return size_t(hash) & mask;
}

// Appends an entry to the table of its kind and to the index.
template <typename Value>
void AddEntry(VariableTable<Value>& table, VariableKind kind, std::string name, Value value) {
  const VariableRef ref{kind, uint32_t(table.size())};
  table.push_back({std::move(name), std::move(value)});
  V().index.Add(ref, table.back().name);
}

size_t EntryCount() {
  return V().number.size() + V().directory.size() + V().text.size() + V().logical.size();
}

// The tables searched in order, entry by entry.
VariableRef FindByScan(std::string_view name) {
  auto scan = [&](const auto& table, VariableKind kind) -> VariableRef {
    for (uint32_t i = 0; i < table.size(); ++i)
      if (base::StartsWithNoCase(table[i].name, name)) return {kind, i};
    return {};
  };
  if (VariableRef r = scan(V().number, VariableKind::Number)) return r;
  if (VariableRef r = scan(V().directory, VariableKind::Directory)) return r;
  if (VariableRef r = scan(V().text, VariableKind::Text)) return r;
  return scan(V().logical, VariableKind::Logical);
}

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
        if (nameOk) AddEntry(V().number, VariableKind::Number, std::string(name), int32_t(n));
        break;
      }
      case VariableKind::Text:
      case VariableKind::Directory: {
        const std::string_view initial = hasValue ? Unquoted(value) : std::string_view();
        if (k.kind == VariableKind::Directory && valueOk && !DirectoryPathCheck(initial))
          CountedDefinitionError(name, 87, line);
        auto& table = k.kind == VariableKind::Text ? V().text : V().directory;
        if (nameOk) AddEntry(table, k.kind, std::string(name), std::string(initial));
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
        if (nameOk) AddEntry(V().logical, VariableKind::Logical, std::string(name), truth);
        break;
      }
      case VariableKind::None:
        break;
    }
    return;
  }
  CountedDefinitionError("*", 85, line);
}

// Fills the tables with the numbered variables the scan met.
void FillNumbered() {
  for (const NumberedKind& k : kNumbered) {
    for (uint8_t index : V().numberedIndexes[int(k.kind) - 1]) {
      std::string name = NumberedName(k.kind, index);
      switch (k.kind) {
        case VariableKind::Number: AddEntry(V().number, k.kind, std::move(name), 0); break;
        case VariableKind::Directory: AddEntry(V().directory, k.kind, std::move(name), std::string()); break;
        case VariableKind::Text: AddEntry(V().text, k.kind, std::move(name), std::string()); break;
        case VariableKind::Logical: AddEntry(V().logical, k.kind, std::move(name), uint8_t(0)); break;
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

// Accepts names of the 8.3 form. "ABCDEFGH.TXT" passes with dotAt 8 and 12 - 8 - 1 = 3 characters
// behind the dot; "ABCDEFGHI" is too long without a dot, and ".." fails on its leading dot.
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

void VariableIndex::Add(VariableRef ref, std::string_view name) {
  // Names hold no white space but the padding of the numbered names, and
  // the words looked up hold none at all.
  size_t length = 0;
  while (length < name.size() && !base::IsWhite(name[length])) ++length;
  // At most a quarter of the slots in use keeps the probes short.
  while ((used_ + length + 1) * 4 > slots_.size()) Grow();
  const auto at = uint32_t(names_.size());
  names_ += char(length & 0xFF);
  names_ += char(length >> 8);
  for (size_t i = 0; i < length; ++i) names_ += base::AsciiUpper(name[i]);
  if (length > longest_) longest_ = length;
  const uint32_t rank = RankOf(ref);
  uint64_t hash = kHashStart;
  for (size_t i = 0; i < length; ++i) {
    hash = HashStep(hash, base::AsciiUpper(name[i]));
    Put({hash, rank, at});
  }
}

void VariableIndex::Put(const Slot& entry) {
  const size_t mask = slots_.size() - 1;
  for (size_t at = SlotOf(entry.hash, mask);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.rank == kEmpty) {
      slot = entry;
      ++used_;
      return;
    }
    if (slot.hash == entry.hash) {
      if (entry.rank < slot.rank) slot = entry;
      return;
    }
  }
}

void VariableIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  used_ = 0;
  for (const Slot& slot : old)
    if (slot.rank != kEmpty) Put(slot);
}

// A byte of a name: upper-cased in the low byte, kWhiteBit for white space.
constexpr uint16_t kWhiteBit = 0x100;
struct NameBytes {
  uint16_t of[256] = {};
  constexpr NameBytes() {
    for (int c = 0; c < 256; ++c) of[c] = uint8_t(base::AsciiUpper(char(c))) | (base::IsWhite(char(c)) ? kWhiteBit : 0);
  }
};
constexpr NameBytes kNameBytes;

VariableRef VariableIndex::Find(std::string_view text, bool& certain) const {
  certain = true;
  // The word up to white space, upper-cased and hashed in one pass; a word
  // longer than every name is none.
  char upper[kMostNameCharacters];
  const size_t most = std::min({text.size(), longest_ + 1, sizeof upper});
  uint64_t hash = kHashStart;
  size_t length = 0;
  for (; length < most; ++length) {
    const uint16_t b = kNameBytes.of[uint8_t(text[length])];
    if (b & kWhiteBit) break;
    upper[length] = char(b);
    hash = HashStep(hash, char(b));
  }
  if (length == 0 || length > longest_) return {};
  if (length == sizeof upper) {
    certain = false;
    return {};
  }
  const size_t mask = slots_.size() - 1;
  for (size_t at = SlotOf(hash, mask);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.rank == kEmpty) return {};
    if (slot.hash != hash) continue;
    const char* name = names_.data() + slot.name;
    const size_t stored = uint8_t(name[0]) | size_t(uint8_t(name[1])) << 8;
    if (stored >= length && std::memcmp(name + 2, upper, length) == 0) return RefOf(slot.rank);
    certain = false;
    return {};
  }
}

VariableRef FindEntry(std::string_view text) {
  bool certain = true;
  const VariableRef ref = V().index.Find(text, certain);
  return certain ? ref : FindByScan(base::FirstWord(text));
}

bool AnyVariableNameBeginsWith(std::string_view name) {
  if (name.empty()) return EntryCount() != 0;
  // The padding of a numbered name is not indexed.
  for (char c : name)
    if (base::IsWhite(c)) return bool(FindByScan(name));
  return bool(FindEntry(name));
}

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
  const std::string upper = base::AsciiUpperText(line);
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
  // A word is refused when it equals a variable name or the beginning of one, without regard to
  // case; NoSyntaxCheck lifts the rule.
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
  // The components behind the drive root; a value that is not a full path
  // is taken below a root (a leading backslash dropped first).
  std::string_view rest = value;
  if (IsRootPath(value)) rest.remove_prefix(3);
  else if (value.front() == '\\') rest.remove_prefix(1);
  while (true) {
    const size_t sep = rest.find('\\');
    if (!IsComponentValid(rest.substr(0, sep))) return false;
    if (sep == std::string_view::npos) return true;
    rest.remove_prefix(sep + 1);
  }
}

}  // namespace tvx::script
