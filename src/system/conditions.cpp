/*
 * Decides whether the condition of a script If holds, by matching the line against a table of
 * tests, and supplies the value parsers they share. EvaluateCondition upper-cases the line, picks
 * candidates by first character and runs the matching ones until one yields true. A test fetches
 * its words from the current line, as stored or expanded, checks them, and compares a machine
 * fact, run state or variable on the left with the script's value on the right. Malformed input
 * leaves through ScriptErrorHere, which the code relies on not to return.
 */
#include "system/conditions.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "platform/dos.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "program/national.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/fixed_text.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "script/variable_access.h"
#include "system/directory_tests.h"
#include "system/inquiries.h"
#include "ui/screen.h"

namespace tvx::system {

using program::ProcessorClass;
using program::VideoAdapter;
using program::kAbsent;
using program::kRemote;
using program::kRemovable;
using program::DriveEntry;
using program::g_machine;

// The hook starts out null. FILEISINLIBRARY checks the pointer before the call, so the test is
// false until a subsystem sets it.
ConditionHooks g_conditionHooks;

namespace {

using base::IsDigit;
using base::IsWhite;
using script::ScriptErrorHere;
using script::VariableKind;

// Held in 64 bits so that the readers below can let a value pass the signed 32-bit limit and then
// test for it, instead of overflowing.
constexpr int64_t kMostSigned = 2147483647;
// CompareText tests with >=, so 254 characters is the longest text accepted.
constexpr size_t kMostCompareLength = 255;
constexpr int kMsgUnreadableLabel = 214;

// ---- Argument words ----------------------------------------------------
// Word 0 is the first word behind If; word k is argument k + 1 of the line.

bool Has(int word) { return script::HasArgument(word + 1); }

// The line from word k on, as upper-cased in place (not expanded).
std::string_view Raw(int word) { return script::Argument(word + 1); }

// The argument text of word k: from the word to the end, expanded.
std::string Text(int word) { return script::ExpandText(Raw(word)); }

// Reports the first absent word in list order. It has to come before Raw or Text on the same
// words, which can then be fetched knowing they are there.
void Need(std::initializer_list<int> words, int error) {
  for (int w : words)
    if (!Has(w)) ScriptErrorHere(error);
}

// The two differ at the end of the text: a drive letter may close the line, while an operator must
// have something behind it.
bool BlankOrEnd(std::string_view t, size_t i) { return i >= t.size() || IsWhite(t[i]); }
bool BlankAt(std::string_view t, size_t i) { return i < t.size() && IsWhite(t[i]); }

// ---- Operators -----------------------------------------------------------

enum NumericOp { kNoOp = 0, kEq = 1, kLe = 2, kGe = 3, kLt = 4, kGt = 5, kNe = 6 };

// The operator must stand apart from its value: "<= 5" gives kLe, but "<=5" gives kNoOp, which
// callers turn into a script error. The blank test also keeps "<=" from being read as "<".
NumericOp ReadNumericOperator(std::string_view t) {
  if (t.size() >= 2) {
    if (t[0] == '<' && t[1] == '=' && BlankAt(t, 2)) return kLe;
    if (t[0] == '>' && t[1] == '=' && BlankAt(t, 2)) return kGe;
    if (t[0] == '<' && t[1] == '>' && BlankAt(t, 2)) return kNe;
  }
  if (!t.empty() && BlankAt(t, 1)) {
    if (t[0] == '=') return kEq;
    if (t[0] == '<') return kLt;
    if (t[0] == '>') return kGt;
  }
  return kNoOp;
}

// The system's figure is the left operand and the script's number the right: with 640 in the
// machine, ">= 512" holds. Swapping them would reverse the four ordering operators.
bool Holds(NumericOp op, int64_t system, int64_t script) {
  switch (op) {
    case kEq: return system == script;
    case kLe: return system <= script;
    case kGe: return system >= script;
    case kLt: return system < script;
    case kGt: return system > script;
    case kNe: return system != script;
    case kNoOp: break;
  }
  return false;
}

// System values are compared as signed 32-bit numbers; a platform figure
// above 2,147,483,647 is held there.
int64_t Signed(uint32_t value) { return value > kMostSigned ? kMostSigned : int64_t(value); }

enum StringOp { kNoStringOp = 0, kSame = 1, kDifferent = 2, kContains = 3 };

// The blank after "contains" is looked for at index 8, the word's length, so "containsX" is no
// operator.
StringOp ReadStringOperator(std::string_view t) {
  if (!t.empty() && t[0] == '=' && BlankAt(t, 1)) return kSame;
  if (t.size() >= 2 && t[0] == '<' && t[1] == '>' && BlankAt(t, 2)) return kDifferent;
  if (base::StartsWithNoCase(t, "contains") && BlankAt(t, 8)) return kContains;
  return kNoStringOp;
}

// ---- Value forms ---------------------------------------------------------

// Decimal digits at the start of a value, with the checks of the "digits"
// forms: at most `limit`, at most `maxDigits` digits (0: any number), then
// the end, or with `blankAfter` also a blank.
struct DigitRules {
  int64_t limit = kMostSigned;
  // Counts digits, not value: leading zeros use up the allowance, so with 4 the text "00012" is
  // refused.
  size_t maxDigits = 0;
  bool blankAfter = true;
  int notDigit = 0;   // script error for a value not beginning with a digit
  int bad = 0;        // for a value too large or followed by something else
};

int64_t ReadDigits(std::string_view v, const DigitRules& r) {
  if (v.empty() || !IsDigit(v[0])) ScriptErrorHere(r.notDigit);
  int64_t n = 0;
  size_t i = 0;
  while (i < v.size() && IsDigit(v[i])) {
    // Growth stops once n passes 2147483647, so a long run of digits cannot overflow:
    // "99999999999" ends as 9999999999, still above a 32-bit limit. i goes on counting, which the
    // digit limit and the check of the following character need.
    if (n <= kMostSigned) n = n * 10 + (v[i] - '0');
    ++i;
  }
  if (n > r.limit || (r.maxDigits && i > r.maxDigits)) ScriptErrorHere(r.bad);
  // Without blankAfter even a trailing blank is an error, so the number must be the last thing in
  // the text.
  if (i < v.size() && !(r.blankAfter && IsWhite(v[i]))) ScriptErrorHere(r.bad);
  return n;
}

// The plain form: digits read while the value so far is at most
// 214,748,364, whatever follows ignored; script error 131.
bool CompareNumber(int64_t system, std::string_view operatorText, std::string_view value) {
  constexpr int kError = 131;
  const NumericOp op = ReadNumericOperator(operatorText);
  if (op == kNoOp) ScriptErrorHere(kError);
  if (value.empty() || !IsDigit(value[0])) ScriptErrorHere(kError);
  int64_t n = 0;
  // The bound is tested before each digit. After 214748364 one more is taken, so "2147483648" is
  // read in full and fails the check below, while "12abc" gives 12.
  for (size_t i = 0; i < value.size() && IsDigit(value[i]) && n <= kMostSigned / 10; ++i)
    n = n * 10 + (value[i] - '0');
  if (n > kMostSigned) ScriptErrorHere(kError);
  return Holds(op, system, n);
}

// The code form: a signed number; 0 only when written exactly "0".
int64_t CodeValue(const std::string& v, int error) {
  const int32_t n = script::LeadingNumber(v);
  // A zero result alone does not prove that a zero was written, so the text itself is compared;
  // "00" is refused too.
  if (n == 0 && v != "0") ScriptErrorHere(error);
  return n;
}

// ---- Test families -------------------------------------------------------

// KEYWORD op value, the operator in word 1 and the value in word 2.
NumericOp OperatorOfWord(int word, int error) {
  // Raw, not Text: the operator is read as written in the line, so it cannot come from an expanded
  // variable.
  const NumericOp op = ReadNumericOperator(Raw(word));
  if (op == kNoOp) ScriptErrorHere(error);
  return op;
}

bool CodeTest(uint16_t system, int error) {
  Need({1, 2}, error);
  const NumericOp op = OperatorOfWord(1, error);
  return Holds(op, system, CodeValue(Text(2), error));
}

// The system's figure must be on VersionNumber's scale, where 3.3 is 330. A missing word or bad
// operator gives the caller's error, a malformed number 221.
bool VersionTest(uint32_t system, int error) {
  Need({1, 2}, error);
  const NumericOp op = OperatorOfWord(1, error);
  return Holds(op, Signed(system), VersionNumber(Text(2)));
}

// The system figure is a plain argument, so the inquiry behind it has already run when the words
// are checked. Missing words and a bad operator have separate error numbers; a bad value takes its
// number from the rules.
bool DigitsTest(uint32_t system, int missing, int badOperator, const DigitRules& rules) {
  Need({1, 2}, missing);
  const NumericOp op = OperatorOfWord(1, badOperator);
  return Holds(op, Signed(system), ReadDigits(Text(2), rules));
}

// The two error numbers are adjacent integers that the compiler cannot tell apart;
// EXTENDEDMEMORYAVAILABLE passes 55 and 56, so their order matters.
DigitRules Rules(int64_t limit, bool blankAfter, int notDigit, int bad, size_t maxDigits = 0) {
  DigitRules r;
  r.limit = limit;
  r.blankAfter = blankAfter;
  r.notDigit = notDigit;
  r.bad = bad;
  r.maxDigits = maxDigits;
  return r;
}

// The given error covers absent words only; a bad operator or value is CompareNumber's 131.
bool PlainTest(int64_t system, int missing) {
  Need({1, 2}, missing);
  return CompareNumber(system, Raw(1), Text(2));
}

// The drive of a drive test: a letter, then the end or a blank.
char DriveOf(int error) {
  // The text runs from the drive to the end of the line, so the character behind the letter is
  // what limits the word: "C" and "C X" pass, "C:" is an error.
  const std::string t = Text(1);
  if (t.empty() || !base::IsAsciiLetter(t[0]) || !BlankOrEnd(t, 1)) ScriptErrorHere(error);
  return base::AsciiUpper(t[0]);
}

// The drive table is the user's machine.
const DriveEntry& EntryOf(char drive) {
  // Takes the checked upper-case letter from DriveOf; NeedsTheRun comes before the first look at
  // the table.
  script::NeedsTheRun();
  return *g_machine.drives.Of(drive);
}

// KEYWORD d op value: the drive in word 1, a letter followed by a blank.
bool DriveSpaceTest(uint32_t (*inquire)(char), int error) {
  Need({1, 2, 3}, error);
  const std::string t = Text(1);
  if (t.empty() || !base::IsAsciiLetter(t[0]) || !BlankAt(t, 1)) ScriptErrorHere(error);
  const char drive = base::AsciiUpper(t[0]);
  const NumericOp op = OperatorOfWord(2, error);
  const int64_t value = ReadDigits(Text(3), Rules(kMostSigned, true, error, error));
  // The inquiry is passed as a function so that it runs only after drive, operator and value have
  // been accepted.
  return Holds(op, Signed(inquire(drive)), value);
}

// NAME op text, the operator in word 1 and the text in word 2.
bool TextTest(std::string_view left, int error) {
  // This error is for absent words; a wrong operator or an overlong text is reported by
  // CompareText under its own numbers.
  Need({1, 2}, error);
  return CompareText(left, Raw(1), Text(2));
}

bool CompareYesNo(char value) {
  constexpr int kError = 227;
  Need({1, 2}, kError);
  const std::string_view opText = Raw(1);
  StringOp op = kNoStringOp;
  if (!opText.empty() && opText[0] == '=' && BlankAt(opText, 1)) op = kSame;
  else if (opText.size() >= 2 && opText[0] == '<' && opText[1] == '>' && BlankAt(opText, 2)) op = kDifferent;
  if (op == kNoStringOp) ScriptErrorHere(kError);
  const std::string right = Text(2);
  std::string_view r = right;
  // A leading quote and blanks are dropped and one letter decides, so "yes" and "Y" mean the same.
  // A closing quote needs no handling, because nothing behind that letter is read.
  if (!r.empty() && r.front() == '"') r.remove_prefix(1);
  r = base::SkipWhite(r);
  const char first = r.empty() ? '\0' : program::NationalUpperCase(r.front());
  if (first != 'Y' && first != 'N') ScriptErrorHere(kError);
  const bool same = first == program::NationalUpperCase(value);
  return op == kSame ? same : !same;
}

std::string VariableText(std::string_view word) {
  std::string value;
  script::GetVariable(word, value);
  return value;
}

bool CompletionStatusTest() {
  Need({1, 2}, 33);
  // Equality is the one comparison offered, so the operator is not parsed further; without an '='
  // from here to the end of the line it is error 35.
  if (Raw(1).find('=') == std::string_view::npos) ScriptErrorHere(35);
  const std::string value = Text(2);
  // Set by the three matching branches. The last branch leaves it unset and depends on
  // ScriptErrorHere not returning.
  uint8_t status;
  if (base::EqualsNoCase(value, "DONTCARE")) status = script::kDontCare;
  else if (base::EqualsNoCase(value, "UNFINISHED")) status = script::kUnfinished;
  else if (base::EqualsNoCase(value, "FINISHED")) status = script::kFinished;
  else ScriptErrorHere(33);
  return script::g_run.completionStatus == status;
}

std::string Argument1(int error) {
  Need({1}, error);
  return Text(1);
}

bool DirectoryAllowableTest() {
  const std::string path = Argument1(142);
  // An existing directory passes at once, even with a name that the syntax check in
  // DirectoryAllowable refuses. The second test may make a directory for a moment, so it runs only
  // when the first says no.
  return DirectoryExists(path) || DirectoryAllowable(path);
}

bool VolumeLabelTest() {
  constexpr int kError = script::kErrInvalidValue;
  Need({1, 2, 3}, kError);
  const std::string t = Text(1);
  // Only the first character is checked, so "C:" is accepted here, unlike in DriveOf.
  if (t.empty() || !base::IsAsciiLetter(t[0])) ScriptErrorHere(kError);
  const char drive = base::AsciiUpper(t[0]);
  std::string label;
  if (!ReadVolumeLabel(drive, label)) {
    // An unreadable label is reported with message 214 and then counts as empty, so the comparison
    // still gives an answer: "= BLANKSTRING" is true.
    script::ScriptProblemHere(program::FormatMessage(kMsgUnreadableLabel, {std::string(1, drive)}));
    label.clear();
  }
  return CompareText(label, Raw(2), Text(3));
}

bool CommandLineTest(std::string_view condition) {
  constexpr int kError = 184;
  constexpr size_t kAt = 12;   // behind "[COMMANDLINE"
  // In "[COMMANDLINE3]" the digit is at 12 and the bracket at 13, so 14 characters must exist
  // before both are read. A single digit is allowed, which limits slots to 0 to 9.
  if (condition.size() <= kAt + 1 || !IsDigit(condition[kAt]) || condition[kAt + 1] != ']') ScriptErrorHere(kError);
  Need({1, 2}, kError);
  return CompareText(program::g_start.commandLineSlots[size_t(condition[kAt] - '0')], Raw(1), Text(2));
}

// The variable's number is the left side: with 7 in it, "> 5" holds.
bool NumberVariableTest(std::string_view word) {
  constexpr int kError = 131;
  Need({1, 2}, kError);
  script::FixedText value(Raw(2));
  script::ExpandText(value, true);
  return CompareNumber(script::NumberValue(script::FindVariable(word)), Raw(1), value.View());
}

bool MediaClassTest() {
  constexpr int kError = 125;
  Need({1, 2, 3}, kError);
  const std::string t = Text(1);
  // Works on the expanded text word by word, so drive, '=' and class may all come from expansion.
  // The whole first word is cut off, which lets the drive be "A" or "A:".
  std::string_view s = base::SkipWhite(t);
  if (s.empty() || !base::IsAsciiLetter(s[0])) ScriptErrorHere(kError);
  const char drive = base::AsciiUpper(s[0]);
  s = base::SkipWhite(s.substr(base::FirstWord(s).size()));
  if (s.empty() || s[0] != '=') ScriptErrorHere(kError);
  const std::string_view cls = base::SkipWhite(s.substr(base::FirstWord(s).size()));
  // Taken without Signed, so a total above 2147483647 keeps its size and still counts as FIXED.
  const int64_t total = InquireTotalSpace(drive);
  // The bounds overlap, so one drive can match more than one class: 500000 is both FLOPPY360 and
  // FLOPPY720. A total of 0 matches none of the five sized classes.
  if (base::EqualsNoCase(cls, "FLOPPY360")) return total > 0 && total < 730112;
  if (base::EqualsNoCase(cls, "FLOPPY720")) return total > 362496 && total < 1213952;
  if (base::EqualsNoCase(cls, "FLOPPY120")) return total > 730122 && total < 1457664;
  if (base::EqualsNoCase(cls, "FLOPPY144")) return total == 1457664;
  if (base::EqualsNoCase(cls, "FIXED")) return total > 1457664;
  // UNKNOWN is true whatever the total; any other word is false, not an error.
  return base::EqualsNoCase(cls, "UNKNOWN");
}

// For keywords that are listed but have no test: using one is a script error, where an unlisted
// word would just make the condition false.
bool Reserved() { ScriptErrorHere(script::kErrReservedWord); }

// The bits run from 0 to 7 in the order of the INPROGRESS entries in kTests.
bool Progress(int bit) { return (script::g_run.progressFlags >> bit) & 1; }
bool Processor(ProcessorClass c) { return g_machine.processor == c; }
bool Adapter(VideoAdapter v) { return g_machine.video == v; }

// ---- The list ------------------------------------------------------------

struct ConditionTest {
  // Compared as a prefix with the upper-cased condition, so it must be written in capitals.
  std::string_view keyword;            // empty for a variable test
  VariableKind variable = VariableKind::None;
  // CommandLineTest and the variable tests use the condition text to find their left side; the
  // other entries ignore it.
  bool (*evaluate)(std::string_view condition) = nullptr;
};

using C = std::string_view;

// The order here is the order of trial. Keywords match as prefixes, so the text HGCPLUS meets the
// HGC entry first and reaches its own only when that one is false. A new keyword that begins with
// an existing one is likewise exposed to the older entry's result and script errors.
const ConditionTest kTests[] = {
    {"808X", {}, [](C) { return Processor(ProcessorClass::k808X); }},
    {"8018X", {}, [](C) { return Processor(ProcessorClass::k8018X); }},
    {"80286", {}, [](C) { return Processor(ProcessorClass::k80286); }},
    {"80386", {}, [](C) { return Processor(ProcessorClass::k80386); }},
    {"80486", {}, [](C) { return Processor(ProcessorClass::k80486); }},
    {"CGA", {}, [](C) { return Adapter(VideoAdapter::CGA); }},
    {"COPYFILESINPROGRESS", {}, [](C) { return Progress(0); }},
    {"GETQUEDFILESINPROGRESS", {}, [](C) { return Progress(1); }},
    {"DETERMINEINSTALLATIONDRIVEINPROGRESS", {}, [](C) { return Progress(2); }},
    {"DETERMINEINSTALLATIONDIRECTORYINPROGRESS", {}, [](C) { return Progress(3); }},
    {"MODIFYTEXTFILEINPROGRESS", {}, [](C) { return Progress(4); }},
    {"MODIFYAUTOEXECBATINPROGRESS", {}, [](C) { return Progress(5); }},
    {"MODIFYCONFIGSYSINPROGRESS", {}, [](C) { return Progress(6); }},
    {"MODIFYSTARTUPCMDINPROGRESS", {}, [](C) { return Progress(7); }},
    {"ANSILOADED", {}, [](C) { return ui::g_screen.ansiLoaded; }},
    {"AUTOEXECBATMODIFIED", {}, [](C) { return (script::g_run.systemFilesChanged & 0x01) != 0; }},
    {"BOOTFILESMODIFIED", {}, [](C) { return (script::g_run.systemFilesChanged & 0xFF) != 0; }},
    {"CONFIGSYSMODIFIED", {}, [](C) { return (script::g_run.systemFilesChanged & 0x02) != 0; }},
    {"TEXTFILEMODIFIED", {}, [](C) { return script::g_run.textFileChanged; }},
    {"WININIMODIFIED", {}, [](C) { return (script::g_run.systemFilesChanged & 0x08) != 0; }},
    {"COMPLETIONSTATUS", {}, [](C) { return CompletionStatusTest(); }},
    {"DIRECTORYALLOWABLE", {}, [](C) { return DirectoryAllowableTest(); }},
    {"DIRECTORYEXISTS", {}, [](C) { return DirectoryExists(Argument1(145)); }},
    {"DIRECTORYISEMPTY", {}, [](C) { return DirectoryIsEmptyTest(Argument1(148)); }},
    {"DOSERRORCODE", {}, [](C) { return CodeTest(script::g_run.dosErrorCode, 38); }},
    {"DOSEXITCODE", {}, [](C) { return CodeTest(script::g_run.dosExitCode, 40); }},
    {"DOSVERSION", {}, [](C) { return VersionTest(InquireDosVersion(), 175); }},
    {"DRIVEISBERNOULLI", {}, [](C) { Need({1}, 143); return TestDriveBernoulli(DriveOf(105)); }},
    {"DRIVEISPRESENT", {}, [](C) { Need({1}, 151); return EntryOf(DriveOf(105)).kind != kAbsent; }},
    {"DRIVEISRAM", {}, [](C) { Need({1}, 152); return TestDriveRam(DriveOf(105)); }},
    {"DRIVEISREADY", {}, [](C) {
       Need({1}, 105);
       const char drive = DriveOf(105);
       // An absent drive is a script error here, whereas DRIVEISPRESENT answers false for it.
       if (EntryOf(drive).kind == kAbsent) ScriptErrorHere(105);
       return TestDriveReady(drive);
     }},
    {"DRIVEISREMOTE", {}, [](C) { Need({1}, 153); return EntryOf(DriveOf(105)).kind == kRemote; }},
    {"DRIVEISREMOVEABLE", {}, [](C) { Need({1}, 154); return EntryOf(DriveOf(105)).removability == kRemovable; }},
    {"EGA", {}, [](C) { return Adapter(VideoAdapter::EGA); }},
    {"EMSVERSION", {}, [](C) { return VersionTest(InquireEmsVersion(), 52); }},
    {"EXPANDEDMEMORYPAGESACTIVE", {}, [](C) {
       // Four digits make 9999 the largest number; a fifth, even a leading zero, is error 54.
       return DigitsTest(InquireEmsTotalPages(), 54, 54, Rules(kMostSigned, true, 54, 54, 4));
     }},
    {"EXTENDEDMEMORYAVAILABLE", {}, [](C) {
       // The value must end the line. One not beginning with a digit is error 55; one above 65529
       // or followed by anything is 56.
       return DigitsTest(InquireExtendedMemory(), 55, 55, Rules(65529, false, 55, 56));
     }},
    {"EXTENDEDMEMORYPRESENT", {}, [](C) {
       return DigitsTest(InquireCmosExtendedMemory(), 56, 56, Rules(65529, false, 56, 56));
     }},
    {"ENHANCEDKEYBOARD", {}, [](C) { return g_machine.enhancedKeyboard; }},
    {"FILEEXISTS", {}, [](C) { return FileExistsTest(Argument1(61)); }},
    {"FILEISINLIBRARY", {}, [](C) {
       // The name is demanded before the hook is looked at, so a missing name is error 64 even
       // with no hook set.
       const std::string name = Argument1(64);
       script::NeedsTheRun();
       return g_conditionHooks.fileInSeparateLibrary && g_conditionHooks.fileInSeparateLibrary(name);
     }},
    {"FREEENVIRONMENTBYTES", {}, [](C) {
       return DigitsTest(InquireFreeEnvironmentBytes(), 62, 62, Rules(32759, true, 62, 62));
     }},
    {"FREERUNMEMORY", {}, [](C) {
       // INT64_MAX turns the size check off, as ReadDigits never builds a number that large. "<
       // 9999999999" is accepted and true, because Signed holds the system figure at 2147483647 or
       // less.
       return DigitsTest(InquireFreeRunMemory(), 71, 71, Rules(INT64_MAX, true, 71, 71));
     }},
    {"FREESPACEONDRIVE", {}, [](C) { return DriveSpaceTest(&InquireFreeSpace, 72); }},
    {"HGC", {}, [](C) { return Adapter(VideoAdapter::HGC); }},
    {"HGCPLUS", {}, [](C) { return Adapter(VideoAdapter::HGCPLUS); }},
    {"HERCULESINCOLOR", {}, [](C) { return Adapter(VideoAdapter::HERCULESINCOLOR); }},
    {"MAINMEMORY", {}, [](C) { return DigitsTest(InquireMainMemory(), 128, 128, Rules(640, true, 128, 128)); }},
    {"MATHCOPROCESSORPRESENT", {}, [](C) { return g_machine.coprocessor; }},
    {"MCGA", {}, [](C) { return Adapter(VideoAdapter::MCGA); }},
    {"MDA", {}, [](C) { return Adapter(VideoAdapter::MDA); }},
    {"MEDIACLASSOF", {}, [](C) { return MediaClassTest(); }},
    {"MEDIACOUNT", {}, [](C) { return Reserved(); }},
    {"MEDIAISEMPTY", {}, [](C) { return Reserved(); }},
    {"MEDIAISFORMATTED", {}, [](C) { return Reserved(); }},
    {"MEDIAISWRITEPROTECTED", {}, [](C) { return Reserved(); }},
    {"MICROCHANNEL", {}, [](C) { return TestMicroChannel(); }},
    {"NETWORK", {}, [](C) { return TestNetwork(); }},
    {"NOVELLLOADED", {}, [](C) { return TestNetWareShell(); }},
    {"OS2", {}, [](C) { return false; }},
    {"OSERRORCODE", {}, [](C) { return CodeTest(script::g_run.dosErrorCode, 38); }},
    {"OSEXITCODE", {}, [](C) { return CodeTest(script::g_run.dosExitCode, 40); }},
    {"OSVERSION", {}, [](C) { return VersionTest(InquireDosVersion(), 175); }},
    {"PGA", {}, [](C) { return Adapter(VideoAdapter::PGA); }},
    {"QUESIZE", {}, [](C) { return PlainTest(Signed(script::g_run.queueSize), 178); }},
    {"TOTALSPACEONDRIVE", {}, [](C) { return DriveSpaceTest(&InquireTotalSpace, 214); }},
    {"VGA", {}, [](C) { return Adapter(VideoAdapter::VGA); }},
    {"VOLUMELABELOF", {}, [](C) { return VolumeLabelTest(); }},
    {"XMSMORYAVAILABLE", {}, [](C) { return DigitsTest(InquireXmsFree(), 228, 55, Rules(65529, false, 228, 228)); }},
    {"[ADDITIONALSPACEREQUIRED]", {}, [](C) { return PlainTest(script::g_run.additionalSpaceRequired, 3); }},
    {{}, VariableKind::Directory, [](C c) { return TextTest(VariableText(base::FirstWord(c)), 36); }},
    {"[INSTALLATIONDIRECTORY]", {}, [](C) { return TextTest(script::g_run.installationDirectory, 76); }},
    {{}, VariableKind::Number, [](C c) { return NumberVariableTest(base::FirstWord(c)); }},
    {"[COMMANDLINE", {}, [](C c) { return CommandLineTest(c); }},
    {{}, VariableKind::Text, [](C c) { return TextTest(VariableText(base::FirstWord(c)), 185); }},
    {{}, VariableKind::Logical, [](C c) {
       const std::string value = VariableText(base::FirstWord(c));
       // An empty variable counts as N; otherwise its first character stands for the whole value.
       return CompareYesNo(value.empty() ? 'N' : value.front());
     }},
};

// Must stay at 256 or less, because the lists below keep the indices as uint8_t.
constexpr size_t kTestCount = sizeof kTests / sizeof kTests[0];

// The tests that can apply to a condition beginning with a character: the
// keywords that begin with it and the variable tests, in list order.
struct TestsByFirstCharacter {
  // Variable tests go into all 256 lists, since they have no fixed first character. The index
  // rises while filling, so a list keeps the order of kTests. The lists only save comparisons:
  // EvaluateCondition still checks the full keyword.
  std::vector<uint8_t> tests[256];
  TestsByFirstCharacter() {
    for (int c = 0; c < 256; ++c)
      for (size_t i = 0; i < kTestCount; ++i)
        if (kTests[i].keyword.empty() || uint8_t(kTests[i].keyword.front()) == c) tests[c].push_back(uint8_t(i));
  }
};

const TestsByFirstCharacter& Candidates() {
  // Built at the first condition evaluated and then kept.
  static const TestsByFirstCharacter byFirst;
  return byFirst;
}

}  // namespace

// Returns hundredths. "6.22" reads 6 and 22, cuts the 22 to 20 and gives 620; "5" and "5." both
// give 500. Trailing blanks are dropped, leading ones are an error.
int32_t VersionNumber(std::string_view text) {
  constexpr int kError = 221;
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  size_t i = 0;
  int32_t whole = 0;
  while (i < text.size() && IsDigit(text[i]) && whole < 100) whole = whole * 10 + (text[i++] - '0');
  // The loop stops once the value reaches 100, so a long run of digits cannot overflow; "100"
  // passes and "101" is an error.
  if (whole > 100) ScriptErrorHere(kError);
  if (i == text.size()) return whole * 100;
  if (text[i] != '.') ScriptErrorHere(kError);
  ++i;
  int32_t fraction = 0;
  while (i < text.size() && IsDigit(text[i]) && fraction < 100) fraction = fraction * 10 + (text[i++] - '0');
  // A second dot, a letter or an inner blank leaves i short of the end and is refused here.
  if (fraction > 100 || i < text.size()) ScriptErrorHere(kError);
  fraction = fraction >= 10 ? fraction / 10 * 10 : fraction * 10;
  return whole * 100 + fraction;
}

bool CompareText(std::string_view left, std::string_view operatorText, std::string_view right) {
  const StringOp op = ReadStringOperator(operatorText);
  if (op == kNoStringOp) ScriptErrorHere(185);
  // Lengths are checked before quotes and blanks are removed, so padding counts too.
  if (left.size() >= kMostCompareLength) ScriptErrorHere(script::kErrTextTooLong);
  if (right.size() >= kMostCompareLength) ScriptErrorHere(script::kErrTextTooLong);
  if (!right.empty() && right.front() == '"') {
    right.remove_prefix(1);
    // Without a closing quote find gives npos, and substr then keeps the whole rest.
    right = right.substr(0, right.find('"'));
  }
  // Both sides are normalised here because the upper-casing of the line does not reach text that
  // comes from variables or the machine.
  std::string l = base::FoldWhite(left), r = base::FoldWhite(right);
  program::NationalUpperCase(l);
  program::NationalUpperCase(r);
  // Replaced after folding and upper-casing, so any case and surrounding blanks work. With
  // "contains" the empty text is found in every left side, so the result is true.
  if (r == "BLANKSTRING") r.clear();
  switch (op) {
    case kSame: return l == r;
    case kDifferent: return l != r;
    case kContains: return l.find(r) != std::string::npos;
    case kNoStringOp: break;
  }
  return false;
}

bool FileExistsTest(std::string_view path) {
  dos::FindData found;
  // The directory attribute is not asked for, so by DOS search rules a directory of that name does
  // not count as a file.
  return SearchFirst(path, dos::kAttrHidden | dos::kAttrSystem, found) == dos::kOk;
}

bool DirectoryIsEmptyTest(std::string_view path) {
  // Without this check a missing directory would pass for an empty one, because the search below
  // would find nothing.
  if (!DirectoryExists(path)) ScriptErrorHere(108);
  // A path that already ends in a backslash would otherwise have two in a row before the wildcard.
  const std::string pattern = script::FoldBackslashes(std::string(path) + "\\*.*");
  constexpr uint8_t kEverything = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory |
                                  dos::kAttrArchive;
  dos::FindData found;
  for (int e = SearchFirst(pattern, kEverything, found); e == dos::kOk; e = SearchNext(found))
    if (found.name.empty() || found.name.front() != '.') return false;
  return true;
}

bool EvaluateCondition() {
  // Also guarantees that the condition has a first character, which the candidate lookup below
  // reads.
  if (!script::HasArgument(1)) return false;
  script::ScriptLine& line = *script::CurrentLine;
  char* text = line.WritableText();
  // This changes the stored line itself, so Raw and the keyword match see capitals. It must come
  // before any test runs.
  for (size_t i = script::ArgumentOffsets[0]; i < line.length; ++i) text[i] = base::AsciiUpper(text[i]);
  const std::string_view condition = line.Text().substr(script::ArgumentOffsets[0]);

  VariableKind kind = VariableKind::None;
  bool kindKnown = false;
  // The cast keeps characters above 127 from becoming negative indices.
  for (const uint8_t index : Candidates().tests[uint8_t(condition.front())]) {
    const ConditionTest& test = kTests[index];
    if (test.keyword.empty()) {
      // The kind is looked up when the first variable test is reached and reused for the later
      // ones.
      if (!kindKnown) {
        kind = script::KindOf(base::FirstWord(condition));
        kindKnown = true;
      }
      if (kind != test.variable) continue;
    } else if (!condition.starts_with(test.keyword)) {
      continue;
    }
    if (test.evaluate(condition)) return true;
  }
  return false;
}

}  // namespace tvx::system
