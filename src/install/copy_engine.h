// The copy engine: GetQuedFiles installs the queued records of the library
// map in record order — the right disk in the drive, the target directory
// built and created, the replacement rules applied, the packed data expanded
// in 16 KB chunks while the free space, the keyboard and the CRC are
// watched, and the record's date, time and attributes given to the new file
// — with a status window and progress bars. The queue is empty afterwards.
#pragma once

#include <cstdint>

namespace tvx::install {

// CopyOptions bits, from the words of one GetQuedFiles line.
enum CopyOption : uint8_t {
  kNoThermometer = 0x01,
  kNoInterruption = 0x02,
  kOnePerLine = 0x04,
  kQuietly = 0x08,
  kShowJustOne = 0x10,
};

// Files with fewer packed bytes than this get no file bar.
inline constexpr uint32_t kFileBarThreshold = 10241;

struct CopyEngineState {
  uint8_t options = 0;             // CopyOptions of the running GetQuedFiles
  bool replacementInquiry = true;  // SetReplacementInquiry: off replaces without the record's rules
  bool copyInterrupted = false;    // the user stopped the copying
};

extern CopyEngineState g_copyEngine;

// The options, the switch and the progress display as at start.
void ResetCopyEngineState();

// Installs GetQuedFiles and SetReplacementInquiry.
void RegisterCopyCommands();

}  // namespace tvx::install
