#include "start/loader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "formats/message_format.h"
#include "formats/payload_format.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "program/console.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/script_state.h"
#include "script/script_text.h"
#include "start/command_line.h"

namespace tvx::start {

namespace {

// A DOS file opened for reading, closed when it goes out of scope.
class DosFile : public formats::ProgramFile {
 public:
  // Takes over the handle; copying is deleted because two owners would close the same handle.
  explicit DosFile(int handle) : handle_(handle) {}
  ~DosFile() override { Close(); }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  void Close() {
    if (handle_ >= 0) dos::Close(handle_);
    // The -1 makes a second Close harmless: LoadScript closes the program file early and the
    // destructor runs later.
    handle_ = -1;
  }
  uint64_t Size() override {
    uint32_t size = 0;
    return handle_ >= 0 && dos::FileSize(handle_, size) == dos::kOk ? size : 0;
  }
  size_t ReadAt(uint64_t position, uint8_t* buffer, size_t count) override {
    // DOS file positions are 32 bits wide; a larger one counts as nothing read, as a failed seek
    // or read does.
    if (handle_ < 0 || position > UINT32_MAX) return 0;
    uint32_t at = 0, got = 0;
    if (dos::Seek(handle_, int64_t(position), dos::Whence::Begin, at) != dos::kOk) return 0;
    if (dos::Read(handle_, buffer, uint32_t(count), got) != dos::kOk) return 0;
    return got;
  }

 private:
  int handle_;
};

[[noreturn]] void StartError(int code, int exitCode) {
  program::Print("\nError Code " + std::to_string(code) + "\n");
  program::FatalStop(exitCode);
}

bool ReadTag(formats::ProgramFile& file, uint64_t offset, formats::BlockTag tag) {
  uint8_t bytes[16];
  const size_t size = formats::TagSize(tag);
  return file.ReadAt(offset, bytes, size) == size && formats::HasTag(std::span<const uint8_t>(bytes, size), tag);
}

[[noreturn]] void NoScript() {
  program::Print("\n" + program::FormatMessage(132) + "\n");
  program::FatalStop(1);
}

// The script file when the program file carries no script: the name from
// the command line, or the one "*.inf" file of the program's directory.
std::string ScriptFilePath() {
  const program::StartState& s = program::g_start;
  if (!s.scriptNameArgument.empty()) return s.programDirectory + s.scriptNameArgument;
  dos::FindData found;
  if (dos::FindFirst(s.programDirectory + "*.INF", 0, found) != dos::kOk) NoScript();
  const std::string name = found.name;
  if (dos::FindNext(found) == dos::kOk) {
    program::Print("\n" + program::FormatMessage(30) + "\n");
    program::FatalStop();
  }
  return s.programDirectory + name;
}

}  // namespace

void LoadMessageModule(formats::ProgramFile& file, uint64_t offset) {
  // The header says how much follows; read no more than the index and the
  // largest packed text the loader can decode.
  std::vector<uint8_t> block(formats::kModuleHeaderSize);
  if (file.ReadAt(offset, block.data(), block.size()) != block.size() ||
      !formats::ModuleHeaderTagValid(std::span<const uint8_t, formats::kModuleHeaderSize>(block.data(), formats::kModuleHeaderSize)))
    StartError(formats::kModuleBadTag, 255);
  const formats::ModuleHeader header =
      formats::ParseModuleHeader(std::span<const uint8_t, formats::kModuleHeaderSize>(block.data(), formats::kModuleHeaderSize));
  const size_t rest = size_t(header.indexLength) + std::min<size_t>(header.packedLength, formats::kMaxPackedText + 1);
  block.resize(formats::kModuleHeaderSize + rest);
  const size_t got = file.ReadAt(offset + formats::kModuleHeaderSize, block.data() + formats::kModuleHeaderSize, rest);
  block.resize(formats::kModuleHeaderSize + got);

  formats::DecodedModule module;
  const int status = formats::DecodeModule(block, module);
  if (status != formats::kModuleOk) StartError(status, 255);
  program::InstallMessages(std::move(module.index), std::move(module.text));
}

void LocateBlocks(formats::ProgramFile& file) {
  program::StartState& s = program::g_start;
  const uint64_t size = file.Size();
  std::vector<uint8_t> tail(size_t(std::min<uint64_t>(size, formats::kTrailerReadSize)));
  tail.resize(file.ReadAt(size - tail.size(), tail.data(), tail.size()));
  const std::optional<formats::LocatedTrailer> found = formats::LocateTrailer(tail, size);
  if (!found) {
    s.trailerMissing = true;
    StartError(2229, 31);
  }
  const formats::PayloadTrailer& t = found->trailer;
  if (t.moduleName.compare(0, 4, "[IML") == 0) StartError(2230, 255);

  s.moduleOffset = t.moduleOffset;
  s.moduleName = t.moduleName;
  s.scriptOffset = t.scriptOffset;
  s.mapTailOffset = t.mapTailOffset;
  s.libraryOffset = t.libraryOffset;
  s.mapOffset = t.mapOffset;
  s.markerPosition = uint32_t(found->markerLengthPos);

  LoadMessageModule(file, t.moduleOffset);

  s.fileLibraryInProgram = t.libraryOffset != 0;
  s.scriptInProgram = t.scriptOffset != 0 && ReadTag(file, t.scriptOffset, formats::BlockTag::Script);
  if (s.fileLibraryInProgram && !ReadTag(file, t.libraryOffset, formats::BlockTag::Library)) s.fileLibraryInProgram = false;
  if (s.fileLibraryInProgram && !ReadTag(file, t.mapOffset, formats::BlockTag::Map)) s.fileLibraryInProgram = false;
}

uint64_t ScriptTextStart() { return uint64_t(program::g_start.scriptOffset) + formats::TagSize(formats::BlockTag::Script); }

uint64_t ScriptTextLength() {
  const uint64_t end = program::g_start.fileLibraryInProgram ? program::g_start.libraryOffset : program::g_start.markerPosition;
  const uint64_t start = ScriptTextStart();
  return end > start ? end - start : 0;
}

void LoadScript(bool readScript) {
  program::StartState& s = program::g_start;
  int handle = -1;
  if (dos::Open(s.programPath, dos::Access::Read, handle) != dos::kOk) {
    program::Print("\nError Code 2020, file " + s.programPath + "\n");
    program::FatalStop();
  }
  DosFile program(handle);

  s.programDirectory = ProgramDirectoryOf(s.programPath);
  s.tarvenixDirectory = s.programDirectory;
  s.installFromDrive = machine::Machine().dosMajor >= 3 && !s.programPath.empty()
                           ? base::AsciiUpper(s.programPath[0])
                           : dos::CurrentDrive();

  LocateBlocks(program);
  if (!s.scriptInProgram) program::Print(program::FormatMessage(105));
  if (!readScript) return;

  if (s.scriptInProgram) {
    script::ReadScriptText(program, ScriptTextStart(), ScriptTextLength(), true);
    return;
  }
  const std::string path = ScriptFilePath();
  program.Close();
  int scriptHandle = -1;
  if (dos::Open(path, dos::Access::Read, scriptHandle) != dos::kOk) NoScript();
  DosFile scriptFile(scriptHandle);
  script::ReadScriptText(scriptFile, 0, scriptFile.Size(), false);
}

}  // namespace tvx::start
