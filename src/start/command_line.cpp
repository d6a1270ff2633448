#include "start/command_line.h"

#include "base/text_util.h"
#include "program/console.h"
#include "program/messages.h"
#include "program/start_state.h"

namespace tvx::start {

namespace {

using base::EqualsNoCase;

bool IsSwitch(std::string_view arg, char letter) {
  return arg.size() == 2 && (arg[0] == '-' || arg[0] == '/') && base::AsciiUpper(arg[1]) == base::AsciiUpper(letter);
}

bool IsHelp(std::string_view arg) { return IsSwitch(arg, 'h') || IsSwitch(arg, '?'); }

}  // namespace

void ScanArgumentsFirst(const std::vector<std::string>& args) {
  program::StartState& s = program::g_start;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsSwitch(arg, 'q')) {
      s.driveReportMode = true;
    } else if (IsSwitch(arg, 'v')) {
      s.versionOnly = true;
    } else if (EqualsNoCase(arg, "ON") && i + 1 < args.size() && EqualsNoCase(args[i + 1], "DRIVE")) {
      // The clause needs its third word; without one the two words do nothing.
      if (i + 2 < args.size()) {
        const std::string& letter = args[i + 2];
        if (!letter.empty() && base::IsAsciiLetter(letter[0])) {
          s.installDriveForced = true;
          s.forcedInstallDrive = base::AsciiUpper(letter[0]);
        } else if (!letter.empty()) {
          s.badDriveLetterSeen = true;
          s.badDriveLetter = letter[0];
        }
      }
      i += 2;
    } else if (!arg.empty() && arg[0] != '/' && arg[0] != '-' && !EqualsNoCase(arg, "ON") &&
               !EqualsNoCase(arg, "DRIVE")) {
      s.scriptNameArgument = arg;
    }
  }
}

void FillCommandLineSlots(const std::vector<std::string>& args) {
  program::StartState& s = program::g_start;
  for (size_t i = 0; i < program::kCommandLineSlots; ++i) {
    std::string value = i == 0 ? s.programPath : (i < args.size() ? args[i] : std::string());
    if (value.size() > program::kSlotCharacters) value.resize(program::kSlotCharacters);
    s.commandLineSlots[i] = std::move(value);
  }
}

std::string ProgramBaseNameOf(std::string_view path) {
  const size_t cut = path.find_last_of("\\:");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.size() > 79) name = name.substr(0, 79);
  std::string upper(name);
  for (char& c : upper) c = base::AsciiUpper(c);
  return upper;
}

std::string ProgramDirectoryOf(std::string_view path) {
  const size_t cut = path.find_last_of("\\:");
  if (cut == std::string_view::npos) return "\\";
  std::string dir(path.substr(0, cut + 1));
  if (path[cut] == ':') dir += '\\';
  return dir;
}

std::string VersionBanner() { return "\nOmnilect Version 2.76c - " + program::g_start.programBaseName + "\n"; }

void ScanArgumentsSecond(const std::vector<std::string>& args, void (*forceMonochrome)()) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsSwitch(arg, 'm')) {
      program::g_start.forcedMonochrome = true;
      if (forceMonochrome) forceMonochrome();
    }
    if (program::g_start.versionOnly) {
      program::Print(VersionBanner());
      program::FatalStop();
    }
    if (IsHelp(arg)) {
      program::Print(VersionBanner());
      for (const std::string& line : program::MessageLines(209)) program::Print("\n" + line);
      program::FatalStop();
    }
  }
}

void ReportBadDriveLetter() {
  if (!program::g_start.badDriveLetterSeen) return;
  const char letter[2] = {program::g_start.badDriveLetter, '\0'};
  program::Print("\n" + program::FormatMessage(15, {letter}) + "\n");
  program::FatalStop();
}

}  // namespace tvx::start
