#include "script/expand.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <vector>

#include "base/text_util.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/run_hooks.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "script/variable_access.h"

namespace tvx::script {

namespace {

std::string Unsigned(uint32_t n) { return std::to_string(n); }

// "622" as "6.22": a point before the last two digits.
std::string VersionText(uint32_t n) {
  // The last two digits are written one by one so that zeros stay: 500 gives "5.00".
  std::string s = std::to_string(n / 100) + '.';
  s += char('0' + n / 10 % 10);
  s += char('0' + n % 10);
  return s;
}

// ---- Variables ----------------------------------------------------------

// Names in brackets become their values; the scan goes on at the start of
// each inserted value. A value that leads back to a variable whose value is
// being scanned (a chain such as [A] holding "[B]" and [B] holding "[A]")
// would be rescanned without end: when the chain makes the text grow, the
// limit of 499 characters would end it, so that is script error 199 at
// once; when it does not, the name is left as written.
struct ChainLink {
  size_t end;        // end of the inserted value in the text
  VariableRef ref;
  long growth;       // value length minus name length
};

// `open` is the first "[" of the text. Returns whether a "[" is left in it.
bool ExpandVariables(FixedText& t, size_t open) {
  static std::vector<ChainLink> chain;   // no callbacks run during this step
  chain.clear();
  char digits[kNumberDigits];
  bool left = false;  // a "[" passed over stays before `open`
  size_t close = 0;   // the first "]" behind the last "[", while the text is unchanged
  while (true) {
    const std::string_view v = t.View();
    if (close <= open) close = v.find(']', open);
    if (close == std::string_view::npos) return true;
    while (!chain.empty() && chain.back().end <= open) chain.pop_back();

    const VariableRef ref = FindVariable(v.substr(open, close + 1 - open));
    if (!ref) {
      left = true;
      open = v.find('[', open + 1);
      if (open == std::string_view::npos) return left;
      continue;
    }
    NeedsTheRun();
    const size_t nameLength = close + 1 - open;
    auto loop = std::find_if(chain.begin(), chain.end(), [&](const ChainLink& l) { return l.ref == ref; });
    if (loop != chain.end()) {
      long growth = 0;
      for (auto it = loop; it != chain.end(); ++it) growth += it->growth;
      if (growth > 0) ScriptErrorHere(kErrTextTooLong);
      left = true;
      open = v.find('[', open + 1);
      if (open == std::string_view::npos) return left;
      continue;
    }
    const std::string_view value = ValueText(ref, digits);
    t.Replace(open, nameLength, value);
    const long delta = long(value.size()) - long(nameLength);
    for (ChainLink& l : chain) l.end = l.end > close ? size_t(long(l.end) + delta) : open + value.size();
    chain.push_back({open + value.size(), ref, delta});
    // Names inside the value are expanded as well.
    open = t.View().find('[', open);
    if (open == std::string_view::npos) return left;
    close = 0;
  }
}

// ---- System variables ---------------------------------------------------

void AppendLetter(FixedText& out, char c) {
  // A zero letter means no drive is set and adds nothing, which keeps a zero byte out of the text.
  if (c) out.Append(c);
}

// Appends the value of the system variable whose name begins the text and
// returns the name's length, or 0 when none does.
size_t AppendSystemVariable(std::string_view text, FixedText& out) {
  const program::StartState& s = program::g_start;
  if (base::StartsWithNoCase(text, "[AdditionalSpaceRequired]")) {
    out.Append(std::to_string(g_run.additionalSpaceRequired));
    return 25;
  }
  if (base::StartsWithNoCase(text, "[BootDrive]")) {
    AppendLetter(out, g_run.bootDrive);
    return 11;
  }
  if (base::StartsWithNoCase(text, "[COMMANDLINE") && text.size() >= 14 && base::IsDigit(text[12]) && text[13] == ']') {
    out.Append(s.commandLineSlots[size_t(text[12] - '0')]);
    return 14;
  }
  if (base::StartsWithNoCase(text, "[InstallationDirectory]")) {
    out.Append(g_run.installationDirectory);
    return 23;
  }
  if (base::StartsWithNoCase(text, "[InstallFromDirectory]")) {
    out.Append(s.programDirectory);
    return 22;
  }
  if (base::StartsWithNoCase(text, "[TARVENIXDIRECTORY]")) {
    out.Append(s.tarvenixDirectory);
    return 19;
  }
  if (base::StartsWithNoCase(text, "[InstallFromDrive]")) {
    AppendLetter(out, s.installFromDrive);
    return 18;
  }
  if (base::StartsWithNoCase(text, "[TARVENIXExitCode]")) {
    out.Append(std::to_string(unsigned(s.scriptExitCode)));
    return 18;
  }
  if (base::StartsWithNoCase(text, "[WindowsDirectory]")) {
    out.Append(g_run.windowsDirectory);
    return 18;
  }
  return 0;
}

void ExpandSystemVariables(FixedText& t) {
  const std::string_view v = t.View();
  if (v.find('[') == std::string_view::npos) return;
  FixedText out;
  size_t at = 0;
  while (at < v.size()) {
    const size_t open = v.find('[', at);
    if (open == std::string_view::npos) {
      out.Append(v.substr(at));
      break;
    }
    out.Append(v.substr(at, open - at));
    const size_t used = AppendSystemVariable(v.substr(open), out);
    if (used) NeedsTheRun();
    if (used) {
      at = open + used;
    } else {
      out.Append('[');
      at = open + 1;
    }
  }
  t.Assign(out.View());
}

// ---- Value names --------------------------------------------------------

enum class Operand : uint8_t { None, Drive, Word, Rest };

// What MeasuredValue can look up. Two spellings may lead to one entry, as DOSERRORCODE and
// OSERRORCODE do.
enum class Value : uint8_t {
  DosErrorCode, DosExitCode, DosVersion, EmsVersion, EnvironmentString, EmsPages,
  ExtendedAvailable, ExtendedPresent, FreeEnvironment, FreeRunMemory, InstallationDrive,
  FreeSpace, MainMemory, OsVersion, PathLineNumber, QueueSize, SizeOfFile, SizeOfGroup,
  TextLineCount, TotalSpace, VolumeLabel, CurrentDirectory, XmsAvailable,
};

// Names are in upper case because they are sought in an upper-case copy of the text. Where one
// name contains another, the longer must stand first in the table: OSVERSION occurs inside
// DOSVERSION, and the other order would leave a "D" in front of the number.
struct ValueName {
  std::string_view name;
  Value value;
  // Tells how much text behind the name is used up with it: nothing, a drive letter, one word, or
  // all that is left.
  Operand operand;
};

// Searched in this order: the first name of the table that occurs anywhere
// in the text is replaced first.
constexpr ValueName kValueNames[] = {
    {"DOSERRORCODE", Value::DosErrorCode, Operand::None},
    {"OSERRORCODE", Value::DosErrorCode, Operand::None},
    {"DOSEXITCODE", Value::DosExitCode, Operand::None},
    {"OSEXITCODE", Value::DosExitCode, Operand::None},
    {"DOSVERSION", Value::DosVersion, Operand::None},
    {"EMSVERSION", Value::EmsVersion, Operand::None},
    {"ENVIRONMENTSTRINGFOR", Value::EnvironmentString, Operand::Word},
    {"EXPANDEDMEMORYPAGESACTIVE", Value::EmsPages, Operand::None},
    {"EXTENDEDMEMORYAVAILABLE", Value::ExtendedAvailable, Operand::None},
    {"EXTENDEDMEMORYPRESENT", Value::ExtendedPresent, Operand::None},
    {"FREEENVIRONMENTBYTES", Value::FreeEnvironment, Operand::None},
    {"FREERUNMEMORY", Value::FreeRunMemory, Operand::None},
    {"INSTALLATIONDRIVE", Value::InstallationDrive, Operand::None},
    {"FREESPACEONDRIVE", Value::FreeSpace, Operand::Drive},
    {"MAINMEMORY", Value::MainMemory, Operand::None},
    {"OSVERSION", Value::OsVersion, Operand::None},
    {"PATHLINENUMBER", Value::PathLineNumber, Operand::None},
    {"QUESIZE", Value::QueueSize, Operand::None},
    {"SIZEOFFILE", Value::SizeOfFile, Operand::Rest},
    {"SIZEOFGROUP", Value::SizeOfGroup, Operand::Rest},
    {"TEXTLINECOUNT", Value::TextLineCount, Operand::None},
    {"TOTALSPACEONDRIVE", Value::TotalSpace, Operand::Drive},
    {"VOLUMELABELOF", Value::VolumeLabel, Operand::Drive},
    {"CURRENTDIRECTORY", Value::CurrentDirectory, Operand::None},
    {"XMSMEMORYAVAILABLE", Value::XmsAvailable, Operand::None},
};

// The current directory of the current drive with a trailing backslash.
std::string CurrentDirectoryWithBackslash() {
  NeedsTheRun();
  std::string dir;
  if (dos::GetCurrentDirectory(0, dir) != dos::kOk) return {};
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

std::string FileSizeText(std::string_view name) {
  uint8_t attr = 0;
  if (dos::GetAttributes(name, attr) != dos::kOk)
    ScriptProblemHere(program::FormatMessage(171, {name}));
  int handle = -1;
  if (dos::Open(name, dos::Access::Read, handle) != dos::kOk) ScriptErrorHere(171);
  uint32_t size = 0;
  const dos::Error e = dos::FileSize(handle, size);
  dos::Close(handle);
  if (e != dos::kOk) ScriptErrorHere(171);
  return Unsigned(size);
}

std::string MeasuredValue(Value value, char drive, std::string_view operand) {
  NeedsTheRun();
  const machine::MachineFacts& m = machine::Machine();
  switch (value) {
    case Value::DosErrorCode: return Unsigned(g_run.dosErrorCode);
    case Value::DosExitCode: return Unsigned(g_run.dosExitCode);
    case Value::DosVersion: return VersionText(uint32_t(m.dosMajor * 100 + m.dosMinor));
    case Value::EmsVersion: {
      if (m.emsVersion == 0) return "0";
      std::string s = Unsigned(m.emsVersion);
      s.insert(1, 1, '.');
      return s;
    }
    case Value::EnvironmentString: {
      std::string name(operand);
      name = base::AsciiUpperText(name);
      return env::LookupPrefix(name + '=');
    }
    // Pages are counted only when a manager answers.
    case Value::EmsPages: return Unsigned(m.emsVersion ? m.emsTotalPages : 0);
    case Value::ExtendedAvailable: return Unsigned(m.extendedMemoryKb);
    case Value::ExtendedPresent: return Unsigned(m.cmosExtendedMemoryKb);
    case Value::FreeEnvironment: return Unsigned(env::FreeEnvironmentBytes());
    case Value::FreeRunMemory: return Unsigned(m.freeRunBytes);
    case Value::InstallationDrive:
      return g_run.installationDrive ? std::string(1, g_run.installationDrive) : std::string();
    case Value::FreeSpace: return Unsigned(dos::FreeSpace(drive));
    case Value::MainMemory: return Unsigned(m.mainMemoryKb);
    case Value::OsVersion: return VersionText(m.DosVersionNumber());
    case Value::PathLineNumber: return Unsigned(g_runHooks.pathLineNumber ? g_runHooks.pathLineNumber() : 0);
    case Value::QueueSize: return Unsigned(g_run.queueSize);
    case Value::SizeOfFile: return FileSizeText(operand);
    case Value::SizeOfGroup: return Unsigned(g_runHooks.groupSize ? g_runHooks.groupSize(operand) : 0);
    case Value::TextLineCount: return Unsigned(g_runHooks.textLineCount ? g_runHooks.textLineCount() : 0);
    case Value::TotalSpace: return Unsigned(dos::TotalSpace(drive));
    case Value::VolumeLabel: {
      std::string label;
      // Read as the disk's sector is: an unreadable disk fails at once,
      // without the critical-error box.
      if (dos::ProbeDisk(drive) != dos::kOk || dos::ReadVolumeLabel(drive, label) != dos::kOk) {
        ScriptProblemHere(program::FormatMessage(214, {std::string(1, drive)}));
        label.clear();
      }
      return label;
    }
    case Value::CurrentDirectory: return CurrentDirectoryWithBackslash();
    case Value::XmsAvailable: return Unsigned(m.xmsFreeKb);
  }
  return {};
}

// Inserted values are not searched again: a value read from outside (an
// environment string, a volume label, a directory name) is taken as it
// stands, so a value name inside it cannot swallow the rest of the text or
// repeat without end. A name that overlaps an inserted value (or stands
// across the place of an empty one) is not found either.
struct Span {
  // Offsets into the current text, with the end one past the last character; ExpandValueNames must
  // move or drop them at each replacement.
  size_t start, end;
};

bool Overlaps(size_t at, size_t end, const std::vector<Span>& inserted) {
  for (const Span& s : inserted)
    if (at < s.end && end > s.start) return true;
  return false;
}

constexpr size_t kShortestValueName = [] {
  size_t n = kTextBufferSize;
  for (const ValueName& vn : kValueNames) n = std::min(n, vn.name.size());
  return n;
}();

// No name begins another, so at most one name begins at each place of a
// text.
constexpr bool NoNameBeginsAnother() {
  for (const ValueName& a : kValueNames)
    for (const ValueName& b : kValueNames)
      if (&a != &b && b.name.starts_with(a.name)) return false;
  return true;
}
static_assert(NoNameBeginsAnother());
static_assert(std::size(kValueNames) <= 32);

// The names are found by looking at two characters at a time (a letter in
// either case, or anything else): a pair that no name holds among its
// first kShortestValueName characters lets the search move on by that many
// characters less one, and a pair that ends them names the few names to
// compare.
constexpr uint8_t LetterClass(char c) {
  const char u = base::AsciiUpper(c);
  return u >= 'A' && u <= 'Z' ? uint8_t(u - 'A' + 1) : 0;
}

struct PairTable {
  static constexpr size_t kPairs = 27 * 27;
  static constexpr size_t Pair(char a, char b) { return size_t(LetterClass(a)) * 27 + LetterClass(b); }

  uint8_t shift[kPairs] = {};
  uint32_t names[kPairs] = {};   // bit k: kValueNames[k] has the pair at its characters m-2, m-1
  constexpr PairTable() {
    constexpr size_t m = kShortestValueName;
    for (uint8_t& s : shift) s = uint8_t(m - 1);
    for (size_t k = 0; k < std::size(kValueNames); ++k) {
      const std::string_view name = kValueNames[k].name;
      for (size_t q = 1; q < m; ++q) {
        const size_t pair = Pair(name[q - 1], name[q]);
        shift[pair] = std::min(shift[pair], uint8_t(m - 1 - q));
      }
      names[Pair(name[m - 2], name[m - 1])] |= 1u << k;
    }
  }
};
constexpr PairTable kPairTable;

// A value name found in the text: where, and which one (index in
// kValueNames).
struct Occurrence {
  uint16_t at;
  uint8_t name;
};

// Every place of the text where a value name begins, without regard to
// case and outside the inserted values, in the order of the text, in one
// pass.
size_t FindValueNames(std::string_view v, const std::vector<Span>& inserted, Occurrence* found) {
  constexpr size_t m = kShortestValueName;
  size_t count = 0;
  for (size_t j = m - 1; j < v.size();) {
    const size_t pair = PairTable::Pair(v[j - 1], v[j]);
    if (const uint8_t shift = kPairTable.shift[pair]) {
      j += shift;
      continue;
    }
    const size_t at = j - (m - 1);
    for (uint32_t names = kPairTable.names[pair]; names; names &= names - 1) {
      const int k = std::countr_zero(names);
      const std::string_view name = kValueNames[k].name;
      if (name.size() > v.size() - at) continue;
      size_t i = 0;
      while (i < name.size() && base::AsciiUpper(v[at + i]) == name[i]) ++i;
      if (i < name.size()) continue;
      if (!Overlaps(at, at + name.size(), inserted)) found[count++] = {uint16_t(at), uint8_t(k)};
      break;
    }
    ++j;
  }
  return count;
}

// Value names are replaced one at a time, the first name of the table that
// occurs taking its first place; what each replacement changes is carried
// into the places found in the one pass over the text, which is repeated only
// when an operand took part of an inserted value (the rest of that value is
// then searched as well).
void ExpandValueNames(FixedText& t) {
  if (t.Size() < kShortestValueName) return;
  Occurrence found[kTextBufferSize];
  std::vector<Span> inserted;
  size_t count = FindValueNames(t.View(), inserted, found);
  while (count) {
    size_t best = 0;
    for (size_t n = 1; n < count; ++n)
      if (found[n].name < found[best].name) best = n;   // the first place of each name comes first
    const ValueName& vn = kValueNames[found[best].name];
    const size_t at = found[best].at;

    const std::string_view v = t.View();
    size_t end = at + vn.name.size();
    char drive = 0;
    std::string operand;
    switch (vn.operand) {
      case Operand::None: break;
      case Operand::Drive: {
        while (end < v.size() && base::IsWhite(v[end])) ++end;
        if (end >= v.size() || !base::IsAsciiLetter(v[end])) ScriptErrorHere(5);
        drive = base::AsciiUpper(v[end++]);
        break;
      }
      case Operand::Word: {
        if (end >= v.size() || !base::IsWhite(v[end])) ScriptErrorHere(51);
        while (end < v.size() && base::IsWhite(v[end])) ++end;
        const std::string_view word = base::FirstWord(v.substr(end));
        operand.assign(word);
        end += word.size();
        break;
      }
      case Operand::Rest: {
        const size_t from = std::min(end + 1, v.size());
        operand.assign(base::SkipWhite(v.substr(from)));
        while (!operand.empty() && base::IsWhite(operand.back())) operand.pop_back();
        break;
      }
    }

    const std::string value = MeasuredValue(vn.value, drive, operand);
    if (vn.operand == Operand::Rest) {
      // The text before the name, in upper case, then the value; nothing
      // follows it.
      FixedText result(base::AsciiUpperText(t.View().substr(0, at)));
      result.Append(value);
      t.Assign(result.View());
      std::erase_if(inserted, [&](const Span& s) { return s.end > at; });
      inserted.push_back({at, at + value.size()});
      size_t kept = 0;
      for (size_t n = 0; n < count; ++n)
        if (found[n].at + kValueNames[found[n].name].name.size() <= at) found[kept++] = found[n];
      count = kept;
      continue;
    }
    t.Replace(at, end - at, value);
    const long delta = long(value.size()) - long(end - at);
    const size_t spans = inserted.size();
    std::erase_if(inserted, [&](const Span& s) { return s.start < end && s.end > at; });
    const bool uncovered = inserted.size() != spans;
    for (Span& s : inserted)
      if (s.start >= end) s.start = size_t(long(s.start) + delta), s.end = size_t(long(s.end) + delta);
    inserted.push_back({at, at + value.size()});
    if (uncovered) {
      count = FindValueNames(t.View(), inserted, found);
      continue;
    }
    size_t kept = 0;
    for (size_t n = 0; n < count; ++n) {
      Occurrence o = found[n];
      const size_t oEnd = o.at + kValueNames[o.name].name.size();
      if (o.at < end && oEnd > at) continue;
      if (o.at >= end) o.at = uint16_t(long(o.at) + delta);
      found[kept++] = o;
    }
    count = kept;
  }
}

// ---- Arithmetic ---------------------------------------------------------

void EvaluateArithmetic(FixedText& t) {
  uint32_t total = 0, term = 0;
  bool negative = false;
  for (char c : t.View()) {
    if (c == ' ') continue;
    if (base::IsDigit(c)) {
      term = term * 10 + uint32_t(c - '0');
    } else if (c == '+' || c == '-') {
      total = negative ? total - term : total + term;
      negative = c == '-';
      term = 0;
    } else {
      ScriptErrorHere(113);
    }
  }
  total = negative ? total - term : total + term;
  t.Assign(std::to_string(int32_t(total)));
}

// ---- Helpers of the value forms -----------------------------------------

std::string Expanded(std::string_view text) {
  FixedText t(text);
  ExpandText(t);
  return t.String();
}

// A start or end of SubStringOf.
int SubStringBound(std::string_view word) {
  const std::string w = Expanded(word);
  if (base::StartsWithNoCase(w, "beginning")) return 1;
  if (base::StartsWithNoCase(w, "end")) return 500;
  if (w.empty()) ScriptErrorHere(kErrInvalidValue);
  int n = 0;
  for (char c : w) {
    if (!base::IsDigit(c)) ScriptErrorHere(kErrInvalidValue);
    n = n * 10 + (c - '0');
    if (n > 32759) ScriptErrorHere(kErrInvalidValue);
  }
  if (n == 0) return 1;
  return n > 500 ? 500 : n;
}

// An operand of PositionOf: a text in quotes as written, or a word expanded.
std::string PositionOperand(std::string_view& rest) {
  rest = base::SkipWhite(rest);
  if (rest.empty()) ScriptErrorHere(kErrInvalidValue);
  if (rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) ScriptErrorHere(kErrInvalidValue);
    std::string operand(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    return operand;
  }
  const std::string_view word = base::FirstWord(rest);
  rest.remove_prefix(word.size());
  return Expanded(word);
}

std::string PositionOf(std::string_view text) {
  std::string_view rest = text;
  std::string a = PositionOperand(rest);
  rest = base::SkipWhite(rest);
  if (!base::StartsWithNoCase(rest, "in") || rest.size() <= 2 || !base::IsWhite(rest[2])) ScriptErrorHere(kErrInvalidValue);
  rest.remove_prefix(2);
  std::string b = PositionOperand(rest);
  a = base::AsciiUpperText(a);
  b = base::AsciiUpperText(b);
  const size_t at = b.find(a);
  return std::to_string(at == std::string::npos ? 0 : at + 1);
}

std::string LengthOf(std::string_view text) {
  if (!text.empty() && text.front() == '"') {
    const size_t last = text.rfind('"');
    return std::to_string(last > 0 ? last - 1 : 0);
  }
  FixedText t(text);
  ExpandText(t);
  return std::to_string(t.Size());
}

bool FileFound(const std::string& path) {
  dos::FindData found;
  // The attributes let hidden and system files be found as well as ordinary ones.
  return dos::FindFirst(path, dos::kAttrHidden | dos::kAttrSystem, found) == dos::kOk;
}

}  // namespace

// ---- Expansion ----------------------------------------------------------

void ExpandText(FixedText& t, bool arithmetic) {
  if (base::EqualsNoCase(t.View(), "BlankString")) {
    t.Clear();
    return;
  }
  // Both bracket steps work only where a "[" stands.
  if (const size_t open = t.View().find('['); open != std::string_view::npos && ExpandVariables(t, open))
    ExpandSystemVariables(t);
  ExpandValueNames(t);
  // A letter left, in either case, is script error 113.
  if (arithmetic) EvaluateArithmetic(t);
}

void ExpandText(char* buffer) {
  FixedText t(std::string_view(buffer, strnlen(buffer, kMostTextCharacters)));
  ExpandText(t);
  // The result can be longer than what came in, so the caller's buffer needs room for the expanded
  // text and its final zero.
  std::memcpy(buffer, t.CString(), t.Size() + 1);
}

std::string ExpandText(std::string_view text) { return Expanded(text); }

// ---- Value forms --------------------------------------------------------

std::string SubStringOf(std::string_view text) {
  text = base::SkipWhite(text);
  FixedText source;
  std::string_view rest;
  if (!text.empty() && text.front() == '"') {
    const size_t close = text.find('"', 1);
    if (close == std::string_view::npos) ScriptErrorHere(kErrInvalidValue);
    source.Assign(text.substr(1, close - 1));
    rest = text.substr(close + 1);
  } else {
    std::string upper(text);
    upper = base::AsciiUpperText(upper);
    const size_t from = upper.find("FROM");
    if (from == std::string::npos) ScriptErrorHere(kErrInvalidValue);
    size_t end = from;
    while (end > 0 && base::IsWhite(upper[end - 1])) --end;
    source.Assign(std::string_view(upper).substr(0, end));
    rest = text.substr(from);
  }
  ExpandText(source);

  rest = base::SkipWhite(rest);
  if (!FormWord(rest, "from", rest)) ScriptErrorHere(kErrInvalidValue);
  const std::string_view startWord = base::FirstWord(rest);
  int start = SubStringBound(startWord);
  rest = base::SkipWhite(rest.substr(startWord.size()));
  if (!FormWord(rest, "to", rest)) ScriptErrorHere(kErrInvalidValue);
  int end = SubStringBound(base::FirstWord(rest));

  const int length = int(source.Size());
  start = std::min(start, length);
  end = std::min(end, length);
  if (start < 1 || end < start) return {};
  return std::string(source.View().substr(size_t(start - 1), size_t(end - start + 1)));
}

std::string FullPathTo(std::string_view text) {
  FixedText t(text);
  ExpandText(t);
  t.SetSize(base::FoldWhiteInPlace(t.Data(), t.Size()));
  std::string name(t.View());
  name = base::AsciiUpperText(name);
  bool pathOnly = false;
  constexpr std::string_view kPathOnly = " PATHONLY";
  if (name.size() > kPathOnly.size() && name.ends_with(kPathOnly)) {
    name.resize(name.size() - kPathOnly.size());
    pathOnly = true;
  }
  NeedsTheRun();   // the directories searched are the user's
  if (!pathOnly) {
    std::string here = CurrentDirectoryWithBackslash() + name;
    if (FileFound(here)) return here;
    std::string from = program::g_start.programDirectory;
    if (!from.empty() && from.back() != '\\') from += '\\';
    from += name;
    if (FileFound(from)) return from;
  }
  const std::string path = env::LookupPrefix("PATH=");
  size_t at = 0;
  while (at <= path.size()) {
    size_t semi = path.find(';', at);
    if (semi == std::string::npos) semi = path.size();
    std::string dir = path.substr(at, semi - at);
    at = semi + 1;
    if (dir.empty()) continue;
    if (dir.back() != '\\') dir += '\\';
    dir = base::AsciiUpperText(dir);
    dir += name;
    if (FileFound(dir)) return dir;
  }
  return {};
}

namespace {

// True when the text begins (in either case) with one of the upper-case
// letters: the value forms are looked for only then.
constexpr bool BeginsWithOneOf(std::string_view text, std::string_view initials) {
  if (text.empty()) return false;
  const char first = base::AsciiUpper(text.front());
  for (char c : initials)
    if (c == first) return true;
  return false;
}

// The value forms of a Text assignment that stand before the expanded
// text, first matching form; false when the text is none of them.
bool TextValueForm(std::string_view text, std::string& value) {
  if (!BeginsWithOneOf(text, "SFALC")) return false;
  std::string_view rest;
  if (FormWord(text, "SubStringOf", rest)) {
    value = SubStringOf(rest);
  } else if (FormWord(text, "FullPathTo", rest)) {
    value = FullPathTo(rest);
  } else if (base::StartsWithNoCase(text, "AddressOf")) {
    const std::string_view name = base::FirstWord(base::SkipWhite(text.substr(9)));
    if (KindOf(name) != VariableKind::Text) RuntimeDefinitionError(name, 99);
    value = TextAddress();
  } else if (FormWord(text, "Line", rest)) {
    value.clear();
    if (!g_runHooks.examining || !g_runHooks.examining()) return true;
    const std::string n = Expanded(rest);
    if (!n.empty() && n.front() == '0') return true;
    const int32_t line = LeadingNumber(n);
    if (g_runHooks.examinedLine && line > 0) value = g_runHooks.examinedLine(uint32_t(line));
  } else if (base::StartsWithNoCase(text, "CurrentDirectory")) {
    value = CurrentDirectoryWithBackslash();
    if (!value.empty()) value.pop_back();
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string TextAssignmentValue(std::string_view text) {
  text = base::SkipWhite(text);
  if (std::string form; TextValueForm(text, form)) return form;
  FixedText t(text);
  ExpandText(t);
  t.Cut(254);
  std::string_view value = t.View();
  if (g_runHooks.textSearch) {
    std::string found;
    if (g_runHooks.textSearch(value, found)) return found;
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string NumberAssignmentValue(std::string_view text) {
  text = base::SkipWhite(text);
  std::string_view rest;
  if (BeginsWithOneOf(text, "PL")) {
    if (base::StartsWithNoCase(text, "PositionOf") && (text.size() == 10 || base::IsWhite(text[10])))
      return PositionOf(text.substr(10));
    if (FormWord(text, "LengthOf", rest)) return LengthOf(rest);
  }
  FixedText t(text);
  ExpandText(t, std::any_of(text.begin(), text.end(), [](char c) { return c == '+' || c == '-'; }));
  t.SetSize(base::FoldWhiteInPlace(t.Data(), t.Size()));
  t.Cut(254);
  if (g_runHooks.numberSearch) {
    int32_t found = 0;
    if (g_runHooks.numberSearch(t.View(), found)) return std::to_string(found);
  }
  return t.String();
}

Position PositionArgument(std::string_view text) {
  Position p;
  if (!base::StartsWithNoCase(text, "@xy(")) return p;
  p.present = true;
  std::string_view rest = text.substr(4);
  if (rest.find(',') == std::string_view::npos) ScriptErrorHere(kErrInvalidPosition);

  auto coordinate = [&](bool isRow) {
    size_t i = 0;
    while (i < rest.size() && base::IsWhite(rest[i])) ++i;
    const char delimiter = isRow ? ')' : ',';
    int value;
    auto wordEnds = [&](size_t at) { return at < rest.size() && (rest[at] == delimiter || base::IsWhite(rest[at])); };
    if (i < rest.size() && base::IsDigit(rest[i])) {
      value = rest[i++] - '0';
      if (i < rest.size() && base::IsDigit(rest[i])) value = value * 10 + (rest[i++] - '0');
    } else if (g_run.positionWordsAllowed && base::StartsWithNoCase(rest.substr(i), "CENTER") && wordEnds(i + 6)) {
      value = -1;
      i += 6;
    } else if (g_run.positionWordsAllowed && isRow && base::StartsWithNoCase(rest.substr(i), "WHERENOW") &&
               wordEnds(i + 8)) {
      value = -2;
      i += 8;
    } else {
      ScriptErrorHere(kErrInvalidPosition);
    }
    while (i < rest.size() && base::IsWhite(rest[i])) ++i;
    if (i >= rest.size() || rest[i] != delimiter) ScriptErrorHere(kErrInvalidPosition);
    rest.remove_prefix(i + 1);
    return value;
  };
  p.column = coordinate(false);
  p.row = coordinate(true);
  if ((p.column != -1 && (p.column < 1 || p.column > 80)) || (p.row >= 0 && (p.row < 1 || p.row > 25)))
    ScriptErrorHere(kErrInvalidPosition);
  p.length = text.size() - rest.size();
  return p;
}

int CountArgument(std::string_view text) {
  const std::string word = Expanded(base::FirstWord(base::SkipWhite(text)));
  if (word.empty() || !base::IsDigit(word.front())) return 0;
  int n = 0;
  for (char c : word) {
    if (base::IsWhite(c)) break;
    if (!base::IsDigit(c)) return 0;
    n = n * 10 + (c - '0');
    if (n > 32759) return 0;
  }
  return n;
}

void FoldBackslashesInPlace(std::string& text) {
  const size_t first = text.find("\\\\");
  if (first == std::string::npos) return;
  size_t out = first + 1;
  for (size_t i = first + 2; i < text.size(); ++i)
    if (text[i] != '\\' || text[out - 1] != '\\') text[out++] = text[i];
  text.resize(out);
}

std::string FoldBackslashes(std::string_view text) {
  std::string out(text);
  FoldBackslashesInPlace(out);
  return out;
}

bool FormWord(std::string_view text, std::string_view word, std::string_view& rest) {
  if (!base::StartsWithNoCase(text, word) || text.size() <= word.size() || !base::IsWhite(text[word.size()])) return false;
  rest = base::SkipWhite(text.substr(word.size()));
  return true;
}

int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && base::IsWhite(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t n = 0;
  while (i < text.size() && base::IsDigit(text[i])) n = n * 10 + uint32_t(text[i++] - '0');
  return int32_t(negative ? 0u - n : n);
}

}  // namespace tvx::script
