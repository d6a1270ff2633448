// tarvenix-pack check SCRIPT: loads and compiles a script file exactly as
// the installer does when it reads a script file beside itself, and prints
// what the installer would print for it (the compile and variable definition
// errors) with the installer's exit code. A clean script prints nothing and
// ends with 0.
#include <filesystem>
#include <fstream>
#include <string>

#include "base/exit.h"
#include "formats/message_format.h"
#include "formats/program_file.h"
#include "pack/catalogue.h"
#include "pack/commands.h"
#include "program/console.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/compiler.h"
#include "script/script_state.h"
#include "script/script_text.h"

namespace tvx::pack {

namespace {

// A host file read through the loader's interface.
class HostFile : public formats::ProgramFile {
 public:
  explicit HostFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    in_.open(path, std::ios::binary);
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    if (!in_ || end < 0) {
      in_.close();
      return;
    }
    size_ = uint64_t(end);
    open_ = true;
  }
  bool IsOpen() const { return open_; }
  uint64_t Size() override { return size_; }
  size_t ReadAt(uint64_t position, uint8_t* buffer, size_t count) override {
    if (position >= size_) return 0;
    in_.clear();
    in_.seekg(std::streamoff(position));
    in_.read(reinterpret_cast<char*>(buffer), std::streamsize(count));
    return size_t(in_.gcount());
  }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
  bool open_ = false;
};

void InstallEnglishMessages() {
  const formats::MessageCatalogue catalogue = LoadCatalogue(std::nullopt);
  std::vector<formats::MessageIndexEntry> index;
  std::vector<uint8_t> text = formats::BuildMessageText(catalogue, index);
  program::InstallMessages(std::move(index), std::move(text));
}

int CheckScript(const std::string& path) {
  script::g_script = script::ScriptState{};
  program::g_start = program::StartState{};
  std::string output;
  program::g_console = program::ConsoleState{};
  program::g_console.capture = &output;
  program::g_console.progressAllowed = false;
  InstallEnglishMessages();

  int code = 0;
  try {
    HostFile file(path);
    if (!file.IsOpen()) {
      program::Print("\n" + program::FormatMessage(132) + "\n");
      program::FatalStop(1);
    }
    script::ReadScriptText(file, 0, file.Size(), false);
    script::CompileScript();
  } catch (const base::ExitProgram& e) {
    code = e.code;
  }
  program::g_console = program::ConsoleState{};
  if (code != 0) {
    program::Print(output);
    program::FlushConsole();
  }
  return code;
}

}  // namespace

void AddCheckCommands(CLI::App& app) {
  CLI::App* check = app.add_subcommand(
      "check", "Load and compile a script as the installer does; print its compile and definition errors");
  auto path = std::make_shared<std::string>();
  check->add_option("SCRIPT", *path, "The script file")->required();
  check->callback([path] {
    const int code = CheckScript(*path);
    if (code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace tvx::pack
