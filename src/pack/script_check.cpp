#include "pack/script_check.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "base/exit.h"
#include "base/text_util.h"
#include "formats/message_format.h"
#include "formats/program_file.h"
#include "install/file_queue.h"
#include "install/library.h"
#include "pack/catalogue.h"
#include "platform/cp437.h"
#include "program/console.h"
#include "program/messages.h"
#include "script/compiler.h"
#include "script/error_texts.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/script_text.h"
#include "script/static_check.h"
#include "start/wiring.h"
#include "sysfiles/text_inquiries.h"
#include "ui/browse_commands.h"

namespace tvx::pack {

namespace {

namespace cmd = script::cmd;

constexpr program::MessageId kMsgNoMatch = 80;
constexpr program::MessageId kMsgNoScript = 132;
constexpr program::MessageId kMsgReadingFile = 171;

void InstallCatalogue(const Manifest* product) {
  const formats::MessageCatalogue catalogue = LoadCatalogue(product ? product->catalogue : std::nullopt);
  std::vector<formats::MessageIndexEntry> index;
  std::vector<uint8_t> text = formats::BuildMessageText(catalogue, index);
  program::InstallMessages(std::move(index), std::move(text));
}

Finding LoadFinding(const script::LoadReport& r) {
  Finding f;
  f.line = r.line;
  f.shown = r.shown;
  if (r.shown == 0) {
    f.text = "the line is 512 characters or longer; the installer reads at most 511";
    return f;
  }
  if (!r.name.empty() && r.name != "*") f.text = r.name + ": ";
  f.text.append(script::ErrorMeaning(r.shown));
  return f;
}

// The text, expanded, when the expansion needs nothing of the run.
std::optional<std::string> StaticText(std::string_view text) {
  try {
    return script::ExpandText(text);
  } catch (const script::RunValueNeeded&) {
    return std::nullopt;
  }
}

// Calls a reading of the current line's arguments; nothing when it stops
// with a script error (the line's own check reports that) or needs the run.
template <typename Read>
auto StaticArgument(Read read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const script::StaticFinding&) {
  } catch (const script::RunValueNeeded&) {
  }
  return std::nullopt;
}

// The files of the product the script may name: the library's files by
// their stored names, with their groups, and the plain files of its disks.
class ProductFiles {
 public:
  explicit ProductFiles(const Manifest& m) : manifest_(m) {}

  // A file to open by name: a plain file, or a library file once installed.
  bool Carries(std::string_view name) const {
    const auto named = [&](const auto& f) { return base::EqualsNoCase(f.name, name); };
    return std::any_of(manifest_.files.begin(), manifest_.files.end(), named) ||
           std::any_of(manifest_.plainFiles.begin(), manifest_.plainFiles.end(), named);
  }
  bool Matches(std::string_view pattern) const {
    return std::any_of(manifest_.files.begin(), manifest_.files.end(),
                       [&](const ManifestFile& f) { return install::NameMatch(f.name, pattern); });
  }
  bool HasGroup(uint8_t group) const {
    return std::any_of(manifest_.files.begin(), manifest_.files.end(), [&](const ManifestFile& f) {
      return std::find(f.groups.begin(), f.groups.end(), group) != f.groups.end();
    });
  }

 private:
  const Manifest& manifest_;
};

// The last component of a path: behind its last backslash or colon (and,
// for a name the run completes, its last "]").
std::string_view LastComponent(std::string_view path, std::string_view separators) {
  const size_t cut = path.find_last_of(separators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// What the script asks of the product's files, line by line.
class ProductCheck {
 public:
  ProductCheck(const Manifest& m, std::vector<Finding>& out) : files_(m), out_(out) {}

  void Visit(const script::ScriptLine& line, script::CommandId opener) {
    const uint32_t at = line.lineNumber + 1;
    if (line.commandId == cmd::BlockBodyLine) {
      if (opener == cmd::QueFiles || opener == cmd::UnQueFiles) Pattern(at, line.Text(), opener == cmd::QueFiles);
      return;
    }
    switch (line.commandId) {
      case cmd::QueFileGroup:
        if (auto group = StaticArgument(install::QueGroupArgument)) Group(at, *group, true);
        break;
      case cmd::UnQueFileGroup:
        if (auto group = StaticArgument(install::UnQueGroupArgument)) Group(at, *group, false);
        break;
      case cmd::BrowseFile:
        if (auto written = StaticArgument(ui::BrowseFileArgument)) OpenedFile(at, "BrowseFile", *written, StaticText(*written));
        break;
      case cmd::ExamineTextFile:
        if (script::HasArgument(1))
          OpenedFile(at, "ExamineTextFile", script::Argument(1), StaticArgument(sysfiles::ExaminedFileName));
        break;
      default:
        break;
    }
  }

 private:
  void Add(uint32_t line, bool warning, std::string text) { out_.push_back({warning, line, 0, std::move(text)}); }

  // A queueing pattern that matches no file: the installer asks message 80
  // and ends the run unless the user goes on. Taking out a pattern that
  // matches nothing does nothing, which is likely a slip too.
  void Pattern(uint32_t line, std::string_view text, bool queue) {
    if (base::SkipWhite(text).empty()) return;
    const std::optional<std::string> pattern = StaticText(text);
    if (!pattern || files_.Matches(*pattern)) return;
    if (queue) Add(line, false, program::FormatMessage(kMsgNoMatch, {*pattern}));
    else Add(line, true, "no file of the product matches " + *pattern);
  }

  void Group(uint32_t line, uint8_t group, bool queue) {
    if (files_.HasGroup(group)) return;
    Add(line, !queue, "no file of the product is in group " + std::to_string(group));
  }

  // A plain file the command opens. One the product does not carry is an
  // error when the name is the product's own (no drive, nothing of the
  // run); with a drive or a variable it may be the user's file: a warning.
  // A name the run completes is judged by its last component alone.
  void OpenedFile(uint32_t line, std::string_view keyword, std::string_view written,
                  const std::optional<std::string>& expanded) {
    std::string name;
    bool own = false;
    if (expanded) {
      name = *expanded;
      own = !(name.size() >= 2 && name[1] == ':');
    } else {
      const std::string_view tail = LastComponent(written, "\\:]");
      if (tail.find('[') != std::string_view::npos) return;
      const std::optional<std::string> known = StaticText(tail);
      if (!known) return;
      name = *known;
    }
    const std::string_view file = LastComponent(name, "\\:");
    if (file.empty() || files_.Carries(file)) return;
    const std::string what = std::string(keyword) + " opens " + name + ", which the product does not carry";
    if (own)
      Add(line, false, what + " (the installer would report \"" + program::FormatMessage(kMsgReadingFile, {name}) + "\")");
    else
      Add(line, true, what + ": it must come from the user's machine");
  }

  ProductFiles files_;
  std::vector<Finding>& out_;
};

}  // namespace

ScriptCheck CheckScript(const std::vector<uint8_t>& text, const Manifest* product) {
  // The program's own plan: its handlers with their argument checks, its
  // hooks, every module as at the start.
  start::WireProgram();
  start::ResetProgramState();
  std::string printed;   // what the installer prints; the findings say it instead
  program::g_console.capture = &printed;
  program::g_console.progressAllowed = false;
  InstallCatalogue(product);

  ScriptCheck result;
  try {
    formats::MemoryFile file(text);
    script::ReadScriptText(file, 0, file.Size(), false);
    script::CompileScript();
  } catch (const base::ExitProgram& e) {
    result.status = e.code;
  }
  program::ResetConsole();
  for (const script::LoadReport& r : script::g_script.reports) result.findings.push_back(LoadFinding(r));
  if (result.status != 0) return result;

  std::vector<Finding> productFindings;
  std::optional<ProductCheck> productCheck;
  script::LineVisit visit;
  if (product) {
    productCheck.emplace(*product, productFindings);
    visit = [&](const script::ScriptLine& line, script::CommandId opener) { productCheck->Visit(line, opener); };
  }
  for (const script::StaticFinding& f : script::CheckScriptLines(visit))
    result.findings.push_back({false, uint32_t(f.line), f.shown, std::string(script::ErrorMeaning(f.shown))});
  result.findings.insert(result.findings.end(), productFindings.begin(), productFindings.end());
  std::stable_sort(result.findings.begin(), result.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  if (std::any_of(result.findings.begin(), result.findings.end(), [](const Finding& f) { return !f.warning; }))
    result.status = 31;
  return result;
}

ScriptCheck CheckScriptFile(const fs::path& path, const Manifest* product) {
  std::error_code ec;
  std::ifstream in;
  if (fs::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open() || !in) {
    InstallCatalogue(product);
    ScriptCheck none;
    none.findings.push_back({false, 0, 0, program::FormatMessage(kMsgNoScript)});
    none.status = 1;
    return none;
  }
  const std::vector<uint8_t> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return CheckScript(text, product);
}

void PrintFindings(std::string_view fileName, const ScriptCheck& check) {
  for (const Finding& f : check.findings) {
    std::string line(fileName);
    line += ':' + std::to_string(f.line) + ": " + (f.warning ? "warning" : "error");
    if (f.shown != 0) line += ' ' + std::to_string(f.shown);
    line += ": " + cp437::TextToUtf8(f.text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace tvx::pack
