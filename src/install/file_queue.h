// The file queue: which records of the library map are to be installed and
// where. The queue is not a list of its own: it is the QueuedState byte and
// the TargetDirectory field of every record, plus the values held here — the
// AllQueued flag, the table of "to" directories with its next free slot —
// and the two figures the interpreter keeps for everybody (PendingFileCount
// and QueueSize in g_run).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::install {

inline constexpr int kQueueSlots = 512;
// A record's TargetDirectory that names a queue slot: 0x8000 + slot.
inline constexpr uint16_t kQueueSlotBase = 0x8000;
// Sizes count in whole allocation units of this many bytes.
inline constexpr uint32_t kQueueSizeUnit = 2048;

struct FileQueue {
  bool allQueued = false;
  // Slots 1 … 512 hold the unexpanded text of a "to" directory (or nothing);
  // entry 0 is not used.
  std::array<std::string, kQueueSlots + 1> targetTable{};
  uint16_t nextQueueSlot = 1;
};

extern FileQueue g_fileQueue;

// The group number of the current QueFileGroup line (its first word, at
// most 79 characters, expanded) or UnQueFileGroup line (argument 1
// expanded, at most three characters of its first word): the decimal
// number at its start, 1 … 255; script error 11 otherwise.
uint8_t QueGroupArgument();
uint8_t UnQueGroupArgument();

// Values offered to the other commands.
uint32_t QueueSize();          // bytes the queue needs (QUESIZE)
uint32_t PendingFileCount();   // records queued and not yet installed
bool AllQueued();
// The unexpanded directory text of a queue slot (1 … 512); empty otherwise.
std::string_view QueueTargetText(int slot);

// SIZEOFGROUP: the list text is expanded and split at blanks into group
// numbers 1 … 255 (script error 11 otherwise); the result sums, over every
// record, every group slot and every listed number equal to it, the record's
// unpacked size rounded up to 2048 bytes. An empty list gives 0.
uint32_t GroupSize(std::string_view list);

// Queues record r (counted pending when it was not) with its QueueMark, or
// takes it out.
void QueueRecord(uint32_t r);
void UnqueueRecord(uint32_t r);

// QueueSize recomputed over the queued records, plus [AdditionalSpaceRequired]
// when the sum is not 0.
void RecomputeQueueSize();

// Empties the queue when the copying ends: AllQueued cleared, the next slot
// back to 1, every QueuedState 0, every TargetDirectory as loaded,
// QueueSize and PendingFileCount 0.
void ClearQueue();

// Installs QueAllFiles, QueFiles, QueFileGroup, UnQueAllFiles,
// UnQueFileGroup and UnQueFiles with their argument checks.
void RegisterQueueCommands();

// The queue as at start: nothing queued, the slots empty.
void ResetFileQueue();

}  // namespace tvx::install
