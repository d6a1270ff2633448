// The in-memory copy of a text file that a Modify block edits, the reading
// and writing of such a file, and the system-file state the Modify blocks,
// the line operations, the text-file inquiries and the device rejection
// share.
//
// A file is a list of LineRecords, one per line, each text holding its own
// line feed (a last line without one gets one). A line of any length stays
// one record, so that writing the buffer back never breaks a line in two. A
// file that cannot be opened is one record without text, which writes
// nothing.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::sysfiles {

struct LineRecord {
  std::string text;     // ends with '\n' (when hasText)
  bool hasText = true;  // false only for the record of a file that did not exist
};

using LineList = std::list<LineRecord>;
using LineIter = LineList::iterator;

// Splits DOS text (line feeds only, as text-mode reading gives it) into
// records, each ending with a line feed. Empty text gives one record
// holding the empty text.
void SplitIntoRecords(std::string_view text, LineList& out);

// Reads a DOS file in text mode into `out`. False when it cannot be opened:
// `out` is then one record without text.
bool ReadTextLines(std::string_view dosPath, LineList& out);

// Every record's text in order (records without text write nothing).
std::string JoinRecords(const LineList& lines);

// The buffer of the running Modify block: the lines, where the searches of
// the line operations begin, and whether an operation changed anything.
struct TextLineBuffer {
  LineList lines;
  LineIter sectionStart;       // valid while lines is not empty
  bool textChanged = false;

  // Replaces the contents (sectionStart = first record, textChanged clear).
  void Reset(LineList&& newLines);
  void Release();

  // The insertion rule: the new record goes before `at`, except that when
  // `at` is the last record it goes after it. Inserting before sectionStart
  // (or the first record) makes the new record sectionStart. Returns it.
  LineIter InsertBefore(LineIter at, std::string text);
  // After the last record.
  LineIter Append(std::string text);
  // Removes a record; sectionStart moves to the next record. The buffer is
  // never left without a record to search from: removing the last record
  // when it is sectionStart (or the only one) leaves it without text.
  void Remove(LineIter at);

  bool IsLast(LineIter it) const { return it != lines.end() && std::next(it) == lines.end(); }
};

// ---- The state the system-file commands share --------------------------

enum ModifyModeValue : uint8_t { kModeModify = 0, kModeExample = 1, kModeUndecided = 3 };
enum BackupModeValue : uint8_t { kBackupSequential = 0, kBackupBak = 1 };
enum SystemFileChoiceValue : uint8_t { kChoiceModify = 0, kChoiceExample = 1, kChoiceBypass = 2 };

struct SysFileState {
  TextLineBuffer buffer;

  // Block options (set by ParseBlockOptions).
  bool quietlyFlag = false;
  bool backupFlag = true;
  bool noInquiryFlag = false;       // never cleared once set
  bool includeDisabledFlag = false; // read by the line searches

  // Settings.
  uint8_t modifyMode = kModeUndecided;
  uint8_t backupMode = kBackupSequential;
  bool sysFileConfirmation = true;

  // Decision and naming.
  uint8_t systemFileChoice = kChoiceModify;
  bool choiceMade = false;
  bool modifyChosen = false;
  bool bootDrivePending = true;
  char systemFileDrive = 0;         // upper case, once the boot drive is settled
  std::string systemFileNames[3];   // AUTOEXEC, CONFIG, STARTUP paths in use (at most 53 characters)
  std::string textFileTarget;       // the file of ModifyTextFile (at most 79 characters)

  // The active section header ("[windows]") or empty; kept across blocks.
  std::string sectionName;
};

extern SysFileState g_sysFiles;

// Back to the start-of-run values (tests and the start of a run).
void ResetSysFileState();

// ---- Helpers the text-file inquiries and device rejection share ---------

// The block options at the end of a text: clears Quietly and IncludeDisabled,
// sets Backup, expands the text, then takes trailing "Quietly", "NoBackup",
// "NoInquiry" and "IncludeDisabled" (any order, any case) off it, setting
// their flags. Returns what remains.
std::string ParseBlockOptions(std::string_view text);

// The word list of a line search: the text is split at every "(", "," and
// ")" into at most 100 words, each upper-cased (ASCII) and freed of one pair
// of surrounding double quotes. Blanks belong to the words.
std::vector<std::string> SplitWordList(std::string_view text);

// Whether an upper-cased, blank-folded line (leading blanks gone) holds
// every word and, unless includeDisabled, begins with the first.
bool LineHoldsWords(std::string_view foldedUpper, const std::vector<std::string>& words,
                    bool includeDisabled);

// Whether a line is a PATH line: "PATH ", "PATH=", "PATH =", "SET PATH="
// with no further "=", and "SET PATH =" when allowSetPathBlank (only while
// a CONFIG.SYS block runs). A leading "@" is dropped first.
bool IsPathLine(std::string_view text, bool allowSetPathBlank);

// Settles the boot drive once per run: the [BootDrive] letter, confirmed by
// the user while SysFileConfirmation is on. Sets systemFileDrive.
void SettleBootDrive();

}  // namespace tvx::sysfiles
