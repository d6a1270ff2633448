// Scripts as outside input, run the way the program runs them: every command
// set wired by the program's own plan (screen, dialogs and menus, the file
// queue and the copy engine, media, file commands, Modify blocks, machine
// inquiries, external programs), headless, on drives mapped to a scratch
// folder that is laid out afresh for each input: a hard disk C: with the
// system files, a two-disk set of a small product library in the removable
// drive A:, a drive B: without disk and a remote D:. The keys come from the
// input: a first line ";;keys: …" (a comment to the script) holds a key
// script, else a few Yes and Enter keys are pressed.
//
// Nothing outside the scratch folder is touched: no host program is started
// (the platform's launcher answers instead), no delay sleeps, no journal or
// screen file is written. A run may end in any way the program ends (a
// script error, a problem answered No, out of keys, a normal end, past the
// last line, or after a budget of commands, which stops scripts that loop
// for ever) but never crash or touch memory it does not own.
//
// To see what an input does: TARVENIX_FUZZ_SCREEN_LOG=FILE fuzz_script_run INPUT
// writes the screens of the run to FILE.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/exit.h"
#include "formats/codec.h"
#include "formats/library_format.h"
#include "formats/message_format.h"
#include "pack/catalogue.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "program/messages.h"
#include "program/national.h"
#include "program/start_state.h"
#include "program_setup.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/script_text.h"
#include "start/exit_cleanup.h"
#include "system/machine_profile.h"
#include "ui/critical_error.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
using tvx::script::CommandId;

constexpr std::string_view kKeysLine = ";;keys:";
constexpr const char* kDefaultKeys = "Y Enter Y Enter Space Enter Y Enter";
// Commands one input may run; a script that loops for ever ends here.
constexpr size_t kCommandBudget = 20000;

fs::path g_scratch;
tvx::formats::DecodedModule g_english;   // the messages of a program file built with the English catalogue

// ---- the command budget ------------------------------------------------------

constexpr size_t kHandlerSlots = size_t(tvx::script::cmd::AssignmentLine) + 1;
std::array<tvx::script::Handler, kHandlerSlots> g_handlers{};
size_t g_commandsRun = 0;

template <size_t Id>
void Counted() {
  if (++g_commandsRun > kCommandBudget) throw tvx::base::ExitProgram{0};
  g_handlers[Id]();
}

template <size_t... Id>
void CountEveryCommand(std::index_sequence<Id...>) {
  auto wrap = [](CommandId id, tvx::script::Handler counted) {
    g_handlers[id] = tvx::script::GetHandler(id);
    if (g_handlers[id]) tvx::script::SetHandler(id, counted);
  };
  (wrap(CommandId(Id), &Counted<Id>), ...);
}

// ---- the scratch drives -----------------------------------------------------

struct FixtureFile {
  std::string path;   // below the scratch folder
  std::string bytes;
};
std::vector<FixtureFile> g_fixture;
const char* const kFolders[] = {"c/TEMP", "c/DOS", "c/EMPTY", "a1", "a2", "d"};

std::string Text(size_t n, const char* word) {
  std::string s;
  while (s.size() < n) s += std::string(word) + " line " + std::to_string(s.size()) + "\r\n";
  s.resize(n);
  return s;
}

std::string Packed(tvx::codec::PackMethod method, const std::string& data) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  std::vector<uint8_t> p;
  if (method == tvx::codec::PackMethod::Tree) p = tvx::codec::TreeLzEncode(bytes);
  else if (method == tvx::codec::PackMethod::Dictionary) p = tvx::codec::AgingLzwEncode(bytes);
  else p.assign(bytes.begin(), bytes.end());
  return std::string(p.begin(), p.end());
}

// A product of five files on two disks, recognised by DISK.ID and volume
// label, with three directory entries.
void AddLibrary() {
  namespace f = tvx::formats;
  struct File {
    const char* name;
    tvx::codec::PackMethod method;
    std::array<uint8_t, 3> groups;
    std::array<uint8_t, 3> required;
    int16_t directory;
    uint8_t disk;
    uint8_t replace;
    std::string data;
  };
  const File files[] = {
      {"README.TXT", tvx::codec::PackMethod::Stored, {1}, {}, 0, 1, 0, Text(900, "read me")},
      {"PROG.EXE", tvx::codec::PackMethod::Tree, {1}, {}, 1, 1, 0, Text(20000, "program")},
      {"HELP.TXT", tvx::codec::PackMethod::Dictionary, {2}, {}, 2, 1, f::kReplaceOlder | f::kReplaceAsk, Text(5000, "help")},
      {"DATA.DAT", tvx::codec::PackMethod::Tree, {2, 3}, {}, 0, 2, f::kReplaceNever, Text(30000, "data")},
      {"FONT.FON", tvx::codec::PackMethod::Stored, {3}, {1}, 3, 2, 0, Text(3000, "font")},
  };
  f::LibraryMap map;
  std::string part[2];
  for (const File& file : files) {
    f::LibraryRecord r;
    const std::string packed = Packed(file.method, file.data);
    r.dataOffset = uint32_t(part[file.disk - 1].size());
    r.flags = uint8_t(f::MethodFlag(file.method) | f::kFlagCheckCrc);
    r.name = file.name;
    r.attributes = 0x20;
    r.packedSize = uint32_t(packed.size());
    r.unpackedSize = uint32_t(file.data.size());
    r.date = (14 << 9) | (5 << 5) | 1;
    r.time = (12 << 11);
    r.crc = tvx::codec::Crc16Update(reinterpret_cast<const uint8_t*>(file.data.data()), file.data.size(), 0);
    r.disk = file.disk;
    r.groups = file.groups;
    r.requiredGroups = file.required;
    r.targetDirectory = file.directory;
    r.queueMark = uint8_t(f::kReplaceMark | file.replace);
    part[file.disk - 1] += packed;
    map.records.push_back(r);
  }
  map.tail.product.name = "Fuzz Product";
  map.tail.product.version = "1.0";
  map.tail.product.scriptName = "INSTALL.INF";
  map.tail.product.diskCheck = 1;
  map.tail.product.defaultDirectory = "FUZZ";
  map.tail.directories = {"BIN", "\\SHARED", "FONTS"};
  map.tail.storedDiskCount = 2;
  map.tail.disks = {{"Disk 1", "FUZZ1", 0, 0}, {"Disk 2", "FUZZ2", uint32_t(part[0].size()), 0}};
  const std::vector<uint8_t> block = f::SerializeLibraryMap(map);
  f::LibraryFileTail tail;
  tail.mapOffset = uint32_t(part[0].size());
  tail.mapTailOffset = tail.mapOffset + uint32_t(f::MapRecordsEnd(map.records.size()));
  const auto tailBytes = f::SerializeLibraryFileTail(tail);
  std::string first = part[0] + std::string(block.begin(), block.end()) + std::string(tailBytes.begin(), tailBytes.end());
  g_fixture.push_back({"a1/FUZZ.001", first});
  g_fixture.push_back({"a2/FUZZ.002", part[1]});
  for (int d = 0; d < 2; ++d) {
    const std::string n = std::to_string(d + 1);
    g_fixture.push_back({"a" + n + "/DISK.ID", f::DiskIdText("Fuzz Product", "1.0", "Disk " + n)});
    g_fixture.push_back({"a" + n + "/VOLUME.LBL", "FUZZ" + n + "\n"});
  }
}

void BuildFixture() {
  g_fixture = {
      {"c/CONFIG.SYS", "FILES=20\r\nBUFFERS=15\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE=C:\\DOS\\EMM386.EXE NOEMS\r\n"},
      {"c/AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\nSET TEMP=C:\\TEMP\r\n"},
      {"c/COMMAND.COM", "MZ the command interpreter"},
      {"c/DOS/HIMEM.SYS", "MZ himem"},
      {"c/WINDOWS/WIN.INI", "[windows]\r\nload=\r\nrun=\r\n\r\n[Desktop]\r\nWallpaper=(None)\r\n"},
      {"c/WINDOWS/SYSTEM.INI", "[boot]\r\nshell=progman.exe\r\n"},
      {"c/APP/OLD.TXT", "old version\r\n"},
      {"c/APP/SUB/DEEP.DAT", "deep"},
      {"a1/README.TXT", Text(3000, "readme") + "\x1A" "after the end"},
      {"a1/SETUP.INI", "[Setup]\r\nDirectory=C:\\FUZZ\r\n"},
      {"a1/TOOLS/TOOL.EXE", "MZ tool"},
      {"d/SHARED/NOTE.TXT", "a note on the network\r\n"},
  };
  AddLibrary();
}

void LayOutScratch() {
  for (const char* top : {"c", "a1", "a2", "d"}) {
    std::error_code ec;
    fs::remove_all(g_scratch / top, ec);
  }
  for (const char* folder : kFolders) fs::create_directories(g_scratch / folder);
  for (const FixtureFile& f : g_fixture) {
    const fs::path p = g_scratch / f.path;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(f.bytes.data(), std::streamsize(f.bytes.size()));
  }
}

bool SetUpOnce() {
  // In memory where there is such a folder: the drives are laid out afresh
  // for every input.
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  g_scratch = base / ("tarvenix-fuzz-script-" + std::to_string(getpid()));
  fs::create_directories(g_scratch);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(g_scratch, ignored);
  });
  BuildFixture();
  const std::string s = g_scratch.string();
  const std::string drives = "C=" + s + "/c;A=" + s + "/a1|" + s + "/a2,removable;B=" + s +
                             "/nodisk,removable;D=" + s + "/d,remote";
  setenv("TARVENIX_DRIVES", drives.c_str(), 1);
  setenv("TARVENIX_DISPLAY", "headless", 1);
  setenv("TARVENIX_DELAY_SCALE", "0", 1);
  for (const char* v : {"TARVENIX_SCREEN_LOG", "TARVENIX_SCREEN_DUMP", "TARVENIX_JOURNAL", "TARVENIX_RECORD",
                        "TARVENIX_KEYS_FILE", "TARVENIX_MACHINE", "TARVENIX_PATH", "TARVENIX_COMSPEC", "TARVENIX_TMP",
                        "TARVENIX_TEMP"})
    unsetenv(v);
  // To look at what one input does: its screens go to this file.
  if (const char* log = std::getenv("TARVENIX_FUZZ_SCREEN_LOG")) setenv("TARVENIX_SCREEN_LOG", log, 1);
  const std::vector<uint8_t> module = tvx::formats::BuildModule(tvx::pack::LoadCatalogue(std::nullopt), "Fuzz Product");
  if (tvx::formats::DecodeModule(module, g_english) != tvx::formats::kModuleOk) std::abort();
  tvx::machine::InitMachine();
  tvx::clock::DelayScale();
  tvx::env::InitEnvironment();
  fuzz::WireProgram();
  CountEveryCommand(std::make_index_sequence<kHandlerSlots>());
  return true;
}

// The key script of the input's first line, else the default.
void UseKeys(std::string_view input) {
  std::string keys = kDefaultKeys;
  if (input.substr(0, kKeysLine.size()) == kKeysLine) {
    const size_t end = input.find_first_of("\r\n");
    keys = std::string(input.substr(kKeysLine.size(), end == std::string_view::npos ? end : end - kKeysLine.size()));
  }
  setenv("TARVENIX_KEYS", keys.c_str(), 1);
  try {
    tvx::display::Init();
  } catch (const tvx::base::ConfigError&) {
    setenv("TARVENIX_KEYS", kDefaultKeys, 1);
    tvx::display::Init();
  }
}

// The program as a program file in A:\ starts it: the start state of its
// path, the machine facts, the handlers.
void StartAsProgramFile() {
  tvx::program::StartState& s = tvx::program::g_start;
  tvx::program::InstallMessages(g_english.index, g_english.text);
  tvx::dos::SetCurrentDrive('A');
  s.programPath = "A:\\SETUP.EXE";
  s.programBaseName = "SETUP";
  s.commandLineSlots[0] = s.programPath;
  s.programDirectory = "A:\\";
  s.tarvenixDirectory = "A:\\";
  s.installFromDrive = 'A';
  tvx::system::GatherMachineProfile(false);
  tvx::ui::InstallCriticalErrorHandler();
  tvx::program::SetUpNationalUpperCase();
  tvx::start::RegisterExitCleanup();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpOnce();
  (void)ready;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  LayOutScratch();
  tvx::dos::InitDrives("");
  UseKeys(input);
  std::string sink;
  fuzz::FreshProgram(sink);
  g_commandsRun = 0;
  try {
    StartAsProgramFile();
    tvx::script::ScriptTextSplitter splitter(tvx::script::g_script.lines);
    splitter.Feed(data, size);
    splitter.Finish();
    tvx::script::CompileScript();
    tvx::ui::TakeScreen();
    tvx::script::Run();
  } catch (const tvx::base::ExitProgram&) {
  }
  try {
    tvx::start::RunExitCleanup();
  } catch (const tvx::base::ExitProgram&) {
  }
  return 0;
}
