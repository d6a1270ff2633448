#include "install/file_queue.h"

#include <vector>

#include "base/text_util.h"
#include "platform/journal.h"
#include "install/library.h"
#include "program/messages.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/static_check.h"
#include "ui/boxes.h"

namespace tvx::install {

FileQueue g_fileQueue;

namespace {

using script::g_run;
namespace field = formats::record_field;

uint8_t RecordQueuedState(uint32_t r) { return RecordByte(r, field::kQueuedState); }
void SetRecordQueuedState(uint32_t r, uint8_t v) { SetRecordByte(r, field::kQueuedState, v); }
uint8_t RecordQueueMark(uint32_t r) { return RecordByte(r, field::kQueueMark); }
uint32_t RecordUnpackedSize(uint32_t r) { return RecordLong(r, field::kUnpackedSize); }
void SetRecordTargetDirectory(uint32_t r, uint16_t v) { SetRecordWord(r, field::kTargetDirectory, v); }

// The flags of the groups a command works on, by group number.
using GroupSet = std::array<bool, 256>;

// Rounds up to a whole number of units: 0 stays 0, 1 to kQueueSizeUnit give one unit, and one byte
// more gives two.
uint32_t Rounded(uint32_t size) { return (size + (kQueueSizeUnit - 1)) / kQueueSizeUnit * kQueueSizeUnit; }

[[noreturn]] void Malformed() { script::ScriptErrorHere(script::kErrUnusableArgument); }

// The "to" clause at argument k: absent when there is no argument there;
// otherwise "to", a blank and one more argument whose text, to the end of
// the line, is the directory. Anything else is script error 11.
bool ReadToClause(int k, std::string& directory) {
  directory.clear();
  if (!script::HasArgument(k)) return false;
  const std::string_view word = script::Argument(k);
  if (word.size() < 3 || base::AsciiUpper(word[0]) != 'T' || base::AsciiUpper(word[1]) != 'O' ||
      !base::IsWhite(word[2]) || !script::HasArgument(k + 1))
    Malformed();
  directory = std::string(script::Argument(k + 1));
  return true;
}

// Puts the directory text into the next slot; every queueing command that
// may add a slot needs one free, with or without a "to" clause.
void FillNextSlot(const std::string& directory) {
  // Slots count from 1, so kQueueSlots is the last usable one. The number moves on only after a
  // command with a "to" clause; otherwise the next command overwrites the same slot.
  if (g_fileQueue.nextQueueSlot > kQueueSlots) script::ScriptErrorHere(201);
  g_fileQueue.targetTable[g_fileQueue.nextQueueSlot] = directory;
}

// The value stored in a record's target directory word: slot 3 is kQueueSlotBase + 3. It depends
// on nextQueueSlot, so callers may advance that only after their last record is done.
uint16_t SlotTarget() { return uint16_t(kQueueSlotBase + g_fileQueue.nextQueueSlot); }

void AddRequiredGroups(uint32_t r, GroupSet& set) {
  // A 0 in a record's group lists is an unused place, not a group.
  for (uint8_t g : RecordRequiredGroups(r))
    if (g != 0) set[g] = true;
}

// Queues the records of the flagged groups, and the groups those records
// require in turn, until a pass over the records queues nothing new. A
// record counts as new once per call, so that one whose QueueMark is 0 (it
// stays unqueued in its state byte) does not keep the passes going.
void QueueGroups(GroupSet& set, bool withTarget) {
  // Several passes are needed because a record may require a group whose members came earlier. If
  // record 5 of group 2 requires group 1 and record 0 is in group 1, the first pass queues 5, the
  // second queues 0, and the third finds nothing new and ends the loop.
  const uint32_t n = RecordCount();
  std::vector<bool> queuedHere(n, false);
  for (bool queuedNew = true; queuedNew;) {
    queuedNew = false;
    for (uint32_t r = 0; r < n; ++r) {
      const auto groups = RecordGroups(r);
      bool hit = false;
      for (uint8_t g : groups)
        if (g != 0 && set[g]) hit = true;
      if (!hit) continue;
      AddRequiredGroups(r, set);
      // Done for records that were queued before as well, so the latest "to" clause decides where
      // they go.
      if (withTarget) SetRecordTargetDirectory(r, SlotTarget());
      if (RecordQueuedState(r) == 0 && !queuedHere[r]) {
        QueueRecord(r);
        queuedHere[r] = true;
        queuedNew = true;
      }
    }
  }
}

// Takes out every record that belongs to a listed group.
void UnqueueGroups(const std::vector<uint8_t>& list) {
  // Looks at the listed groups only; the callers add required groups beforehand. A record in two
  // listed groups reaches UnqueueRecord twice, but the second call finds state 0 and does not
  // lower the count again.
  const uint32_t n = RecordCount();
  for (uint32_t r = 0; r < n; ++r) {
    for (uint8_t g : RecordGroups(r)) {
      for (uint8_t listed : list) {
        if (g == listed) {
          UnqueueRecord(r);
          g_fileQueue.allQueued = false;
        }
      }
    }
  }
  RecomputeQueueSize();
}

void AddToList(std::vector<uint8_t>& list, uint8_t g) {
  if (g == 0) return;
  for (uint8_t x : list)
    if (x == g) return;
  list.push_back(g);
}

// A group number as the group commands read it: the decimal number at the
// start of the text, 1 … 255.
uint8_t GroupNumber(std::string_view text) {
  const int32_t n = script::LeadingNumber(text);
  // Keeps the number within a byte and excludes 0, which marks an unused place in the records.
  if (n < 1 || n > 255) Malformed();
  return uint8_t(n);
}

// ---- commands --------------------------------------------------------------

void QueAllFilesCommand() {
  std::string directory;
  const bool to = ReadToClause(1, directory);
  // Comes before RecordCount, since the loop below must run over the records of the loaded map.
  LoadLibraryMap();
  g_fileQueue.nextQueueSlot = 1;
  g_fileQueue.targetTable[1] = directory;
  const uint32_t n = RecordCount();
  uint32_t sum = 0;
  for (uint32_t r = 0; r < n; ++r) {
    QueueRecord(r);
    if (to) SetRecordTargetDirectory(r, uint16_t(kQueueSlotBase + 1));
    sum += Rounded(RecordUnpackedSize(r));
  }
  g_fileQueue.allQueued = true;
  // The additional space is added only when the files need any room; an empty queue has size 0.
  g_run.queueSize = sum == 0 ? 0 : sum + uint32_t(g_run.additionalSpaceRequired);
}

void QueFilesCommand() {
  script::ScriptLine* const first = script::CurrentLine;
  script::SkipToCloser(script::cmd::EndQueFiles);
  script::ScriptLine* const closer = script::CurrentLine;
  if (g_fileQueue.allQueued) return;

  // The body is read with the command line current, so that errors name it.
  script::ScriptLine* const end = closer == first ? nullptr : closer;
  script::CurrentLine = first;
  script::CurrentLineNumber = first->lineNumber;
  if (g_run.pendingFileCount == 0) LoadLibraryMap();
  std::string directory;
  const bool to = ReadToClause(1, directory);
  FillNextSlot(directory);

  GroupSet set{};
  const uint32_t n = RecordCount();
  for (const script::ScriptLine* l = first->next; l && l != end; l = l->next) {
    if (!l->HasText()) continue;
    const std::string pattern = script::ExpandText(l->Text());
    bool matched = false;
    for (uint32_t r = 0; r < n; ++r) {
      if (!NameMatch(RecordName(r), pattern)) continue;
      matched = true;
      QueueRecord(r);
      AddRequiredGroups(r, set);
      if (to) SetRecordTargetDirectory(r, SlotTarget());
    }
    if (!matched && !ui::AttentionYesNoBox(program::MessageLines(80, {pattern}))) {
      journal::SetEnd(journal::EndHow::kQuit);
      script::NormalEnd(false);
    }
  }
  QueueGroups(set, to);
  if (to) ++g_fileQueue.nextQueueSlot;
  RecomputeQueueSize();

  script::CurrentLine = closer;
  script::CurrentLineNumber = closer->lineNumber;
}

void QueFileGroupCommand() {
  if (g_fileQueue.allQueued) return;
  const uint8_t group = QueGroupArgument();
  std::string directory;
  const bool to = ReadToClause(2, directory);
  if (g_run.pendingFileCount == 0) LoadLibraryMap();
  FillNextSlot(directory);
  GroupSet set{};
  set[group] = true;
  QueueGroups(set, to);
  if (to) ++g_fileQueue.nextQueueSlot;
  RecomputeQueueSize();
}

void UnQueAllFilesCommand() {
  if (g_run.pendingFileCount == 0) return;
  const uint32_t n = RecordCount();
  // The states are cleared directly because the count is set to 0 as a whole below. Target
  // directories and slots stay, unlike in ClearQueue.
  for (uint32_t r = 0; r < n; ++r) SetRecordQueuedState(r, 0);
  g_fileQueue.allQueued = false;
  g_run.pendingFileCount = 0;
  g_run.queueSize = 0;
}

void UnQueFileGroupCommand() {
  if (g_run.pendingFileCount == 0) return;
  const uint8_t group = UnQueGroupArgument();

  std::vector<uint8_t> list{group};
  const uint32_t n = RecordCount();
  for (uint32_t r = 0; r < n; ++r) {
    bool member = false;
    for (uint8_t g : RecordGroups(r))
      if (g == group) member = true;
    if (!member) continue;
    for (uint8_t g : RecordRequiredGroups(r)) AddToList(list, g);
  }
  UnqueueGroups(list);
}

void UnQueFilesCommand() {
  script::ScriptLine* const first = script::CurrentLine;
  script::SkipToCloser(script::cmd::EndUnQueFiles);
  script::ScriptLine* const closer = script::CurrentLine;
  if (g_run.pendingFileCount == 0) return;

  script::ScriptLine* const end = closer == first ? nullptr : closer;
  script::CurrentLine = first;
  script::CurrentLineNumber = first->lineNumber;
  std::vector<uint8_t> list;
  const uint32_t n = RecordCount();
  for (const script::ScriptLine* l = first->next; l && l != end; l = l->next) {
    if (!l->HasText()) continue;
    const std::string pattern = script::ExpandText(l->Text());
    for (uint32_t r = 0; r < n; ++r) {
      if (!NameMatch(RecordName(r), pattern)) continue;
      UnqueueRecord(r);
      for (uint8_t g : RecordRequiredGroups(r)) AddToList(list, g);
    }
  }
  // Needed even with an empty list, because it recomputes the size after the records unqueued by
  // name above.
  UnqueueGroups(list);

  script::CurrentLine = closer;
  script::CurrentLineNumber = closer->lineNumber;
}

// The argument checks: the group numbers and "to" clauses as the commands
// read them, whatever the queue holds when the line is reached.
void CheckToClauseFirst() {
  std::string directory;
  ReadToClause(1, directory);
}

void CheckQueFileGroup() {
  QueGroupArgument();
  std::string directory;
  ReadToClause(2, directory);
}

void CheckUnQueFileGroup() { UnQueGroupArgument(); }

}  // namespace

uint8_t QueGroupArgument() {
  const std::string word(base::FirstWord(script::RequiredArgument(1, script::kErrUnusableArgument)).substr(0, 79));
  return GroupNumber(script::ExpandText(word));
}

uint8_t UnQueGroupArgument() {
  const std::string expanded = script::RequiredExpanded(1, script::kErrUnusableArgument);
  const std::string_view word = base::FirstWord(expanded);
  return GroupNumber(word.substr(0, 3));
}

uint32_t QueueSize() { return g_run.queueSize; }
uint32_t PendingFileCount() { return g_run.pendingFileCount; }
bool AllQueued() { return g_fileQueue.allQueued; }

std::string_view QueueTargetText(int slot) {
  // Slot 0 is not used, so it gives an empty text like a number beyond the last slot.
  if (slot < 1 || slot > kQueueSlots) return {};
  return g_fileQueue.targetTable[size_t(slot)];
}

uint32_t GroupSize(std::string_view list) {
  const std::string expanded = script::ExpandText(list);
  std::vector<uint8_t> groups;
  for (std::string_view rest = base::SkipWhite(expanded); !rest.empty();) {
    const std::string_view word = base::FirstWord(rest);
    const uint32_t v = base::AllDigits(word) ? base::DecimalValue(word) : 0;
    if (v < 1 || v > 255) Malformed();
    groups.push_back(uint8_t(v));
    rest = base::SkipWhite(rest.substr(word.size()));
  }
  if (groups.empty()) return 0;
  uint32_t sum = 0;
  const uint32_t n = RecordCount();
  for (uint32_t r = 0; r < n; ++r) {
    const auto slots = RecordGroups(r);
    uint32_t times = 0;
    for (uint8_t g : slots)
      for (uint8_t listed : groups)
        if (g == listed) ++times;
    if (times != 0) sum += times * Rounded(RecordUnpackedSize(r));
  }
  return sum;
}

void QueueRecord(uint32_t r) {
  // Only the step from 0 counts, so queueing an already queued record does not raise the pending
  // count.
  if (RecordQueuedState(r) == 0) ++g_run.pendingFileCount;
  SetRecordQueuedState(r, RecordQueueMark(r));
}

void UnqueueRecord(uint32_t r) {
  // The test also keeps the unsigned count from dropping below 0.
  if (RecordQueuedState(r) != 0) --g_run.pendingFileCount;
  SetRecordQueuedState(r, 0);
}

void RecomputeQueueSize() {
  // Sums over all records instead of adjusting the old value, so the result does not depend on
  // which commands ran before.
  uint32_t sum = 0;
  const uint32_t n = RecordCount();
  for (uint32_t r = 0; r < n; ++r)
    if (RecordQueuedState(r) != 0) sum += Rounded(RecordUnpackedSize(r));
  g_run.queueSize = sum == 0 ? 0 : sum + uint32_t(g_run.additionalSpaceRequired);
}

void ClearQueue() {
  g_fileQueue.allQueued = false;
  g_fileQueue.nextQueueSlot = 1;
  const uint32_t n = RecordCount();
  for (uint32_t r = 0; r < n; ++r) {
    SetRecordQueuedState(r, 0);
    // Undoes the "to" clauses: each record gets back its saved target, so no record refers to a
    // slot that will be filled anew.
    SetRecordTargetDirectory(r, uint16_t(SavedTargetDirectory(r)));
  }
  g_run.queueSize = 0;
  g_run.pendingFileCount = 0;
}

void RegisterQueueCommands() {
  script::SetHandler(script::cmd::QueAllFiles, QueAllFilesCommand);
  script::SetHandler(script::cmd::QueFiles, QueFilesCommand);
  script::SetHandler(script::cmd::QueFileGroup, QueFileGroupCommand);
  script::SetHandler(script::cmd::UnQueAllFiles, UnQueAllFilesCommand);
  script::SetHandler(script::cmd::UnQueFileGroup, UnQueFileGroupCommand);
  script::SetHandler(script::cmd::UnQueFiles, UnQueFilesCommand);
  script::SetArgumentCheck(script::cmd::QueAllFiles, CheckToClauseFirst);
  script::SetArgumentCheck(script::cmd::QueFiles, CheckToClauseFirst);
  script::SetArgumentCheck(script::cmd::QueFileGroup, CheckQueFileGroup);
  script::SetArgumentCheck(script::cmd::UnQueFileGroup, CheckUnQueFileGroup);
}

void ResetFileQueue() { g_fileQueue = FileQueue{}; }

}  // namespace tvx::install
