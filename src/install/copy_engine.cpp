#include "install/copy_engine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "formats/codec.h"
#include "formats/codec_stream.h"
#include "install/file_queue.h"
#include "install/install_location.h"
#include "install/library.h"
#include "install/media.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/journal.h"
#include "program/messages.h"
#include "program/national.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "ui/boxes.h"
#include "ui/critical_error.h"
#include "ui/screen.h"
#include "ui/setting_commands.h"
#include "ui/windows.h"

namespace tvx::install {

CopyEngineState g_copyEngine;

namespace {

using script::g_run;
namespace field = formats::record_field;

constexpr int kStatusRow = 7, kStatusColumn = 4;
constexpr int kStatusTextWidth = 71;
constexpr ui::CellIndex kShowJustOneNameCell = 565;
constexpr int kShowJustOneBarRow = 9;
constexpr int kWideBar = 60, kNarrowBar = 40;
constexpr uint8_t kBarFull = 0xDC, kBarShade = 0xB0, kBarBlock = 0xDB;
constexpr size_t kQueueDirectoryMax = 66;

bool Option(uint8_t bit) { return (g_copyEngine.options & bit) != 0; }
bool Bordered() { return ui::g_settings.popupBorder != ui::kBorderNone; }
ui::AttributeWord Popup() { return ui::g_settings.popupAttr; }

// ---- options ------------------------------------------------------------------

// The option words of a GetQuedFiles line, matched by their leading
// characters (script error 134 for the ones this installer does not offer,
// 116 for any other word).
uint8_t CopyOptions() {
  uint8_t options = 0;
  static constexpr struct {
    std::string_view word;
    uint8_t bit;
  } kWords[] = {
      {"NoThermometer", kNoThermometer}, {"NoInterruption", kNoInterruption}, {"OnePerLine", kOnePerLine},
      {"Quietly", kQuietly},             {"ShowJustOne", kShowJustOne},
  };
  static constexpr std::string_view kRefused[] = {"NoInsertionPrompt", "RequireEmpty", "ForMedia"};
  std::string_view rest = script::HasArgument(1) ? script::Argument(1) : std::string_view();
  while (!rest.empty()) {
    size_t length = 0;
    for (const auto& w : kWords) {
      if (base::StartsWithNoCase(rest, w.word)) {
        options |= w.bit;
        length = w.word.size();
        break;
      }
    }
    if (length == 0) {
      for (std::string_view w : kRefused)
        if (base::StartsWithNoCase(rest, w)) script::ScriptErrorHere(script::kErrReservedWord);
      script::ScriptErrorHere(script::kErrInvalidValue);
    }
    rest = base::SkipWhite(rest.substr(length));
  }
  return options;
}

// ---- progress display ---------------------------------------------------------

struct Display {
  // An index of -1 means the window is not open. The drawing helpers test it instead of looking at
  // the options again.
  int statusIndex = -1;         // window stack index of the status window
  int statusWidth = 0;
  int thermometerIndex = -1;    // of the progress window
  int thermometerRow = 0;       // its 1-based window row
  uint32_t totalFiles = 0, filesDone = 0;
};

Display g_display;

void Header(uint16_t message) {
  std::string text = program::FormatMessage(message);
  ui::DrawHeader(text);
}

// Row and column count from 0 and are turned into one cell index across the screen. Zero cells
// draw nothing, which is how an empty bar comes about.
void DrawBar(int row, int column, int cells, uint8_t ch) {
  if (cells <= 0) return;
  ui::WriteText(row * ui::kScreenColumns + column, cells, std::string(size_t(cells), char(ch)), Popup());
}

// done × cells / total, never beyond the bar.
int Proportion(uint32_t done, uint32_t total, int cells) {
  if (total == 0) return 0;
  // The product is taken in 64 bits because 60 cells times more than about 71 million bytes would
  // overflow 32. Example: 5120 of 20480 bytes on 60 cells gives 15.
  return int(std::min<uint64_t>(uint64_t(done) * uint64_t(cells) / total, uint64_t(cells)));
}

// Repaints the shaded background before the blocks, so this bar can also shrink; 0 of 1 draws it
// empty. The wide bars only add cells and need blanking between files.
void DrawNarrowBar(int row, int column, uint32_t done, uint32_t total) {
  DrawBar(row, column, kNarrowBar, kBarShade);
  DrawBar(row, column, Proportion(done, total, kNarrowBar), kBarBlock);
}

// Centres the 40 cells in a window of the given width, then adds a left offset of 4: a width of 73
// gives 33 / 2 + 4 = 20.
int ShowJustOneBarColumn(int width) { return (width - kNarrowBar) / 2 + 4; }

void OpenProgressDisplay() {
  const bool border = Bordered();
  const bool justOne = Option(kShowJustOne);
  ui::LineList lines{std::string(kStatusTextWidth, ' ')};
  const int blankLines = justOne ? (border ? 2 : 5) : 6;
  for (int i = 0; i < blankLines; ++i) lines.push_back(" ");
  ui::ShowLines(kStatusRow, kStatusColumn, lines, Popup());
  g_display.statusIndex = ui::g_windows.depth;
  g_display.statusWidth = ui::InnermostWindow()->width;
  Header(Option(kNoInterruption) ? 118 : 117);
  if (Option(kNoThermometer)) return;
  if (justOne) DrawNarrowBar(kShowJustOneBarRow, ShowJustOneBarColumn(g_display.statusWidth), 0, 1);

  g_display.thermometerRow = border ? 18 : 19;
  if (justOne) {
    lines = program::MessageLines(217);
    const std::string bar(kNarrowBar, char(kBarShade));
    if (border) {
      lines.push_back(bar);
    } else {
      lines.insert(lines.end(), {" ", bar, " ", " "});
    }
    ui::ShowLines(g_display.thermometerRow, border ? 19 : 20, lines, Popup());
  } else {
    lines = program::MessageLines(75);
    lines.insert(lines.end(), {std::string(kWideBar, ' '), " ", " "});
    ui::ShowLines(g_display.thermometerRow, border ? 9 : 10, lines, Popup());
  }
  g_display.thermometerIndex = ui::g_windows.depth;
  Header(74);
}

// Windows close from the top, so the progress window goes first. After Quietly both indexes are
// still -1 and nothing is closed.
void CloseProgressDisplay() {
  if (g_display.thermometerIndex >= 0) ui::CloseWindow();
  if (g_display.statusIndex >= 0) ui::CloseWindow();
  g_display = Display{};
}

// Drawing and clearing both ask here with the same packed size, so a file that got no bar gets no
// clearing either. With ShowJustOne the file bar lies in the status window, hence the different
// index.
bool FileBarShown(uint32_t packedSize) {
  if (Option(kQuietly) || packedSize < kFileBarThreshold) return false;
  if (Option(kShowJustOne)) return g_display.statusIndex >= 0;
  return g_display.thermometerIndex >= 0;
}

int WideBarColumn() { return Bordered() ? 10 : 11; }

void DrawFileBar(uint32_t done, uint32_t total) {
  if (!FileBarShown(total)) return;
  if (Option(kShowJustOne)) {
    DrawNarrowBar(kShowJustOneBarRow, ShowJustOneBarColumn(ui::g_windows.stack[0].width), done, total);
  } else {
    // Only the filled cells are written; the rest of the row stays as ClearFileBar or the window
    // text left it.
    DrawBar(19, WideBarColumn(), Proportion(done, total, kWideBar), kBarFull);
  }
  display::FlushSoon();
}

void ClearFileBar(uint32_t total) {
  if (!FileBarShown(total)) return;
  if (Option(kShowJustOne)) {
    DrawNarrowBar(kShowJustOneBarRow, ShowJustOneBarColumn(ui::g_windows.stack[0].width), 0, 1);
  } else {
    DrawBar(19, WideBarColumn(), kWideBar, ' ');
  }
}

void DrawQueueBar() {
  if (g_display.thermometerIndex < 0) return;
  if (Option(kShowJustOne)) {
    DrawNarrowBar(g_display.thermometerRow + 1, 20, g_display.filesDone, g_display.totalFiles);
  } else {
    DrawBar(20, WideBarColumn(), Proportion(g_display.filesDone, g_display.totalFiles, kWideBar), kBarFull);
  }
  display::FlushSoon();
}

// The file's name: centred on the first line of the status window with
// ShowJustOne, else written on at the status window's running position.
void ShowFileName(const std::string& path) {
  // With Quietly there is no status window, and the name is dropped.
  if (g_display.statusIndex < 0) return;
  if (Option(kShowJustOne) && g_display.thermometerIndex >= 0) {
    const int width = g_display.statusWidth - (Bordered() ? 4 : 2);
    // The whole line is blanked first, or a short name would leave the ends of a longer one
    // standing.
    ui::WriteText(kShowJustOneNameCell, width, std::string(size_t(width), ' '), Popup());
    const std::string shown = path.substr(0, size_t(width));
    // A path longer than the line has been cut on the right, so the margin is never negative. With
    // 71 cells and a 21 character path the text starts 25 cells in.
    const int at = kShowJustOneNameCell + (width - int(shown.size())) / 2;
    ui::WriteText(at, int(shown.size()), shown, Popup());
  } else {
    // The progress window may lie above the status window: the running
    // position is the status window's own.
    const int depth = ui::g_windows.depth;
    ui::g_windows.depth = g_display.statusIndex;
    ui::TeletypeWrite("  " + path + (Option(kOnePerLine) ? "\n" : ""));
    // The real depth must come back before anything opens or closes a window.
    ui::g_windows.depth = depth;
  }
  display::FlushSoon();
}

// ---- target directory -----------------------------------------------------------

std::string BuildTargetDirectory(int16_t target) {
  std::string dir;
  if (target < 0) {
    dir = script::ExpandText(QueueTargetText(int(uint16_t(target) - kQueueSlotBase)));
    if (dir.size() > kQueueDirectoryMax) script::ProblemThenNormalEnd(program::FormatMessage(52));
  } else if (target > 0) {
    // An entry number the map does not have reads as an empty entry: the
    // installation directory itself.
    const auto& entries = g_library.directories;
    dir = script::ExpandText(size_t(target) <= entries.size() ? entries[size_t(target) - 1] : std::string());
    if (dir.size() < 2 || dir[1] != ':') {
      if (!dir.empty() && dir[0] == '\\') {
        char drive = g_run.installationDrive;
        if (drive == 0) drive = g_run.installationDirectory.empty() ? dos::CurrentDrive() : g_run.installationDirectory[0];
        dir = std::string(1, drive) + ":" + dir;
      } else {
        dir = g_run.installationDirectory + "\\" + dir;
      }
    }
    dir = script::FoldBackslashes(script::ExpandText(dir));
  } else {
    dir = g_run.installationDirectory;
  }
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return script::ExpandText(dir);
}

// ---- replacement rules ----------------------------------------------------------

// The replace question; No takes the file off the pending count.
bool ReplaceQuestion(const std::string& path) {
  if (!ui::g_scriptSettings.readOnlyInquiry) return true;
  program::LineList lines = program::MessageLines(116, {path});
  program::JoinLines(lines, program::MessageLines(111));
  if (ui::AttentionYesNoBox(lines)) return true;
  if (g_run.pendingFileCount != 0) --g_run.pendingFileCount;
  return false;
}

bool MayInstall(const std::string& path, uint8_t options, uint16_t date, uint16_t time) {
  uint8_t attr = 0;
  if (dos::GetAttributes(path, attr) != dos::kOk) return true;
  bool answeredYes = false;
  if (attr & dos::kAttrReadOnly) {
    if (!ReplaceQuestion(path)) return false;
    answeredYes = true;
  }
  if (g_copyEngine.replacementInquiry) {
    if (options & formats::kReplaceNever) return false;
    int handle = -1;
    if (dos::Open(path, dos::Access::Read, handle) != dos::kOk)
      script::ProblemThenNormalEnd(program::FormatMessage(164, {path}));
    bool older = true;
    if (options & formats::kReplaceOlder) {
      uint16_t existingDate = 0, existingTime = 0;
      dos::GetFileDateTime(handle, existingDate, existingTime);
      if (date < existingDate || (date == existingDate && !(existingTime < time))) older = false;
    }
    dos::Close(handle);
    if (!older) return false;
    if ((options & formats::kReplaceAsk) && !answeredYes && !ReplaceQuestion(path)) return false;
  }
  // The existing file keeps its attributes until the new one takes its place.
  return true;
}

// ---- expansion --------------------------------------------------------------------

enum class CopyResult { Done, Interrupted, ReadError };

struct FileCopy {
  int output = -1;
  uint32_t packedSize = 0;
  codec::PackMethod method = codec::PackMethod::Stored;
  bool checkCrc = false;
  uint32_t freeBytes = 0;
  char drive = 0;
  uint16_t crc = 0;              // of the bytes the file took
  bool spaceReported = false;    // the disk-full question was asked for this file
  bool writeFailed = false;      // a write fell short: the file cannot be completed
};

// Writes what one hand-over produced: the free space counted down (the user
// is told when it runs out), the running CRC of what the file took, the file
// bar.
void Emit(FileCopy& f, std::span<const uint8_t> data, uint64_t packedRead) {
  const uint32_t count = uint32_t(data.size());
  // Once the user chose to go on with a full disk, the rest of the file is
  // written without asking again.
  if (!f.spaceReported && f.freeBytes < count) {
    script::ScriptProblemHere(program::FormatMessage(156, {std::string(1, f.drive)}));
    f.spaceReported = true;
  }
  f.freeBytes = f.freeBytes >= count ? f.freeBytes - count : 0;
  if (count != 0 && !f.writeFailed) {
    uint32_t written = 0;
    const dos::Error e = dos::Write(f.output, data.data(), count, written);
    // The CRC is the one of what the file holds.
    if (f.checkCrc) f.crc = codec::Crc16Update(data.data(), written, f.crc);
    // A write that fails is the disk being full after all: the file is
    // given up, and said so once.
    if (e != dos::kOk || written != count) {
      f.writeFailed = true;
      script::ScriptProblemHere(program::FormatMessage(156, {std::string(1, f.drive)}));
    }
  }
  DrawFileBar(uint32_t(packedRead), f.packedSize);
}

// Expands the record's packed data into the new file, a chunk at a time,
// through the stream driver; the keyboard is polled before each chunk.
CopyResult CopyOneFile(FileCopy& f, codec::CodecStream& stream) {
  const program::LineList stopQuestion = program::MessageLines(40);
  f.crc = 0;
  // The CRC checked is the one of the bytes the file took (Emit), not the stream's.
  stream.Start(f.method, f.packedSize, codec::StreamCrc::Off);
  while (!stream.Ended()) {
    if (display::KeyWaiting() && ui::g_switches.allowExit && !Option(kNoInterruption) &&
        ui::AttentionYesNoBox(stopQuestion)) {
      g_copyEngine.copyInterrupted = true;
      return CopyResult::Done;
    }
    const std::span<uint8_t> chunk = stream.ChunkBuffer();
    const int32_t got = LibraryRead(chunk.data(), uint32_t(chunk.size()));
    if (got < 0) return CopyResult::ReadError;
    // A library file that ends early cannot give the rest: it is the last chunk.
    stream.TakeChunk(size_t(got));
    while (stream.HandOverDue()) {
      const std::span<const uint8_t> out = stream.HandOver();
      Emit(f, out, stream.PackedTaken());
    }
  }
  ClearFileBar(f.packedSize);
  return stream.SourceShort() ? CopyResult::ReadError : CopyResult::Done;
}

// ---- the command --------------------------------------------------------------------

// Before the first file that goes to the installation directory while none
// is chosen: the drive choice, then the directory choice, once.
void ChooseLocationFirst() {
  const uint32_t n = RecordCount();
  uint32_t r = 0;
  while (r < n && int16_t(RecordWord(r, field::kTargetDirectory)) != 0) ++r;
  // With no record aimed at the installation directory, r equals n and nothing is asked.
  if (r < n) {
    g_run.progressFlags |= script::progress::kDriveChoice;
    if (g_library.product.mediaClass == 3) g_location.driveOptions |= kRequireFixed;
    ChooseDrive(QueueSize());
    // A drive forced on the command line is taken without a choice: the
    // proposal starts at its root all the same.
    if (g_run.installationDirectory.empty() && g_run.installationDrive != 0)
      g_run.installationDirectory = std::string(1, g_run.installationDrive) + ":\\";
    // The product's directory is added to what the drive choice left, for example "C:\" and "APP"
    // giving "C:\APP". It is only the proposal that ChooseDirectory starts from.
    g_run.installationDirectory += g_library.product.defaultDirectory;
    g_location.driveOptions |= kNoRightsCheck;
    g_run.progressFlags &= uint8_t(~script::progress::kDriveChoice);
    g_run.progressFlags |= script::progress::kDirectoryChoice;
    ChooseDirectory(g_run.installationDirectory, QueueSize());
    g_run.progressFlags &= uint8_t(~script::progress::kDirectoryChoice);
  }
}

char DriveOfPath(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return base::AsciiUpper(path[0]);
  return dos::CurrentDrive();
}

// Drives that got files in this GetQuedFiles: flushed to their disks at its end.
uint32_t g_drivesWritten = 0;

// Opens the new file of the target. It is written beside an existing file
// and takes its place once complete, wherever the disk holds both; where it
// does not, the existing file goes first. Either way the free bytes counted
// down are those the drive has with the existing file deleted.
bool OpenTarget(const std::string& path, const formats::LibraryRecord& rec, FileCopy& f) {
  const dos::ReplacementSpace space = dos::SpaceToReplace(path, rec.unpackedSize);
  if (space.roomForBoth) {
    f.freeBytes = space.freeAfterDelete;
  } else {
    dos::SetAttributes(path, 0);
    dos::Delete(path);
    f.freeBytes = dos::FreeSpace(f.drive);
  }
  // Bits no file can carry leave it the archive bit a new file has.
  const uint8_t attr = (rec.attributes & (dos::kAttrVolume | dos::kAttrDirectory)) ? uint8_t(dos::kAttrArchive)
                                                                                    : rec.attributes;
  return dos::CreateReplacement(path, attr, f.output) == dos::kOk;
}

// A complete file with the right CRC takes its name, with the record's
// date, time and attributes; any other is given up, and whatever stood
// under the name stays.
void FinishTarget(FileCopy& f, const formats::LibraryRecord& rec, bool complete) {
  if (!complete || f.writeFailed) {
    dos::Abandon(f.output);
    return;
  }
  dos::SetFileDateTime(f.output, rec.date, rec.time);
  if (dos::Commit(f.output, false) != dos::kOk) {
    script::ScriptProblemHere(program::FormatMessage(156, {std::string(1, f.drive)}));
    return;
  }
  if (f.drive >= 'A' && f.drive <= 'Z') g_drivesWritten |= 1u << (f.drive - 'A');
}

void InstallRecord(uint32_t r, codec::CodecStream& stream, int32_t& lastTarget, std::string& targetDirectory) {
  // The target's folders are resolved once for all that is done with it.
  dos::FolderScope scope;
  const formats::LibraryRecord rec = ReadRecord(r);
  if (rec.signature != formats::kRecordSignature) script::ScriptErrorHere(82);
  const bool positioned = SelectDisk(rec.disk) && SeekToRecordData(rec.dataOffset);
  const codec::PackMethod method = formats::MethodOfFlags(rec.flags);

  if (int32_t(rec.targetDirectory) != lastTarget) {
    targetDirectory = BuildTargetDirectory(rec.targetDirectory);
    lastTarget = rec.targetDirectory;
    system::CreatePath(targetDirectory);
  }
  std::string path = targetDirectory + '\\' + rec.name;
  program::NationalUpperCase(path);

  if (method == codec::PackMethod::None) {
    script::ScriptProblemHere(program::FormatMessage(147));
    return;
  }
  // The data of a disk the map does not know, or a position the library
  // file does not have, cannot be read: the existing file is left alone.
  if (!positioned) {
    script::ScriptProblemHere(program::FormatMessage(114, {path}));
    return;
  }
  if (!MayInstall(path, rec.queuedState, rec.date, rec.time)) return;

  FileCopy f;
  f.drive = DriveOfPath(path);
  if (!OpenTarget(path, rec, f)) {
    script::ProblemThenNormalEnd(program::FormatMessage(181));
  }
  if (!Option(kQuietly)) ShowFileName(path);
  f.packedSize = rec.packedSize;
  f.method = method;
  f.checkCrc = (rec.flags & formats::kFlagCheckCrc) != 0;

  const CopyResult result = CopyOneFile(f, stream);
  const bool readError = result == CopyResult::ReadError;
  if (!readError && g_run.pendingFileCount != 0) --g_run.pendingFileCount;
  if (g_copyEngine.copyInterrupted) {
    dos::Abandon(f.output);
    return;
  }
  if (readError) script::ScriptProblemHere(program::FormatMessage(114, {path}));
  const bool crcWrong = f.checkCrc && f.crc != rec.crc && rec.packedSize != 0 && !f.writeFailed;
  if (crcWrong) {
    program::LineList lines = program::MessageLines(128);
    program::JoinLines(lines, program::MessageLines(115, {path}));
    if (!ui::AttentionYesNoBox(lines)) {
      dos::Abandon(f.output);
      journal::SetEnd(journal::EndHow::kQuit);
      script::NormalEnd(false);
    }
  }
  ++g_display.filesDone;
  if (!Option(kQuietly)) DrawQueueBar();
  FinishTarget(f, rec, !readError && !crcWrong);
}

void GetQuedFilesCommand() {
  g_run.progressFlags |= script::progress::kGetQuedFiles;
  g_copyEngine.options = CopyOptions();
  if (g_run.pendingFileCount != 0) {
    g_copyEngine.copyInterrupted = false;
    codec::CodecStream stream;  // the decoder state block and both chunk buffers

    if (g_run.installationDirectory.empty()) ChooseLocationFirst();
    g_display = Display{};
    if (!Option(kQuietly)) OpenProgressDisplay();

    const uint32_t n = RecordCount();
    for (uint32_t r = 0; r < n; ++r)
      if (RecordByte(r, field::kQueuedState) != 0) ++g_display.totalFiles;

    int32_t lastTarget = -1;
    std::string targetDirectory;
    g_drivesWritten = 0;
    for (uint32_t r = 0; r < n && !g_copyEngine.copyInterrupted; ++r) {
      if (RecordByte(r, field::kQueuedState) == 0) continue;
      InstallRecord(r, stream, lastTarget, targetDirectory);
      ui::g_criticalError.seen = false;
    }
    // One flush for all the files, not one per file.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      if (g_drivesWritten & (1u << (letter - 'A'))) dos::SyncDrive(letter);

    ClearQueue();
    CloseProgressDisplay();
  }
  g_copyEngine.options = 0;
  g_run.progressFlags &= uint8_t(~script::progress::kGetQuedFiles);
}

bool ReplacementInquiryArgument() { return script::OnOffArgument(script::kErrInvalidValue); }

void SetReplacementInquiryCommand() { g_copyEngine.replacementInquiry = ReplacementInquiryArgument(); }

}  // namespace

void ResetCopyEngineState() {
  g_copyEngine = CopyEngineState{};
  g_display = Display{};
}

void RegisterCopyCommands() {
  script::SetHandler(script::cmd::GetQuedFiles, GetQuedFilesCommand);
  script::SetHandler(script::cmd::SetReplacementInquiry, SetReplacementInquiryCommand);
  script::SetArgumentCheck(script::cmd::GetQuedFiles, script::Checked<CopyOptions>);
  script::SetArgumentCheck(script::cmd::SetReplacementInquiry, script::Checked<ReplacementInquiryArgument>);
}

}  // namespace tvx::install
