#include "start/command_line.h"

#include <optional>

#include "base/text_util.h"
#include "platform/environment.h"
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

constexpr std::string_view kBannerText = "Omnilect Version 2.76c - ";

struct LongOptionName {
  std::string_view name;  // without the leading "--"
  LongOption option;
  bool takesValue;
};

constexpr LongOptionName kLongOptions[] = {
    {"help", LongOption::kHelp, false},
    {"version", LongOption::kVersion, false},
    {"undo", LongOption::kUndo, true},
};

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
  // "C:SETUP.EXE" gives "C:\", the root and not the drive's current directory.
  if (path[cut] == ':') dir += '\\';
  return dir;
}

std::string VersionBanner() { return "\n" + std::string(kBannerText) + program::g_start.programBaseName + "\n"; }

LongOptionScan ScanLongOptions(const std::vector<std::string>& args) {
  LongOptionScan scan;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0 || arg.size() <= 2 || arg.compare(0, 2, "--") != 0) {
      scan.args.push_back(arg);
      continue;
    }
    const std::string_view body = std::string_view(arg).substr(2);
    const size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const LongOptionName* known = nullptr;
    for (const LongOptionName& o : kLongOptions)
      if (o.name == name) known = &o;
    if (!known) {
      scan.args.push_back(arg);
      continue;
    }
    LongOptionUse use{known->option, {}};
    if (equals != std::string_view::npos) {
      if (!known->takesValue) {
        scan.error = "option '--" + std::string(name) + "' takes no value";
        return scan;
      }
      use.value = body.substr(equals + 1);
    } else if (known->takesValue) {
      if (i + 1 == args.size()) {
        scan.error = "option '--" + std::string(name) + "' needs a value";
        return scan;
      }
      use.value = args[++i];
    }
    scan.used.push_back(std::move(use));
  }
  return scan;
}

std::string LongVersionText(std::string_view baseName) {
  return "tarvenix " TARVENIX_VERSION "\n" + std::string(kBannerText) + std::string(baseName) + "\n";
}

std::string LongHelpText(std::string_view program) {
  const std::string p(program);
  return "Usage: " + p + " [-m] [-v] [-h | -?] [-q] [ON DRIVE x] [SCRIPT.INF] [ARGUMENT]...\n"
         "       " + p + " --help | --version | --undo JOURNAL\n"
         "Runs the installation this program file carries: a copy of the Tarvenix\n"
         "installer runtime with the installation appended by tarvenix-pack build.\n"
         "\n"
         "Switches, also written with /, in any case, anywhere:\n"
         "  -m          monochrome screen (also when NO_COLOR is set)\n"
         "  -v          print the version banner and stop\n"
         "  -h, -?      print the version banner and the options and stop\n"
         "  -q          print the drive report and stop\n"
         "  ON DRIVE x  install to drive x\n"
         "  SCRIPT.INF  the script file in the program's folder, used when the\n"
         "              program file carries no script\n"
         "Every argument is also the script's [COMMANDLINE1] ... [COMMANDLINE9].\n"
         "\n"
         "  --help      print this help and exit\n"
         "  --version   print the version and exit\n"
         "  --undo JOURNAL\n"
         "              undo what an installation recorded in JOURNAL (see\n"
         "              TARVENIX_JOURNAL) and exit: 0 when all of it was undone\n"
         "\n"
         "Settings (environment): TARVENIX_DRIVES, TARVENIX_MACHINE, TARVENIX_PATH,\n"
         "TARVENIX_COMSPEC, TARVENIX_TMP, TARVENIX_TEMP, TARVENIX_DISPLAY, TARVENIX_KEYS,\n"
         "TARVENIX_KEYS_FILE, TARVENIX_SCREEN_DUMP, TARVENIX_SCREEN_LOG, TARVENIX_RECORD,\n"
         "TARVENIX_ACCESSIBLE, TARVENIX_JOURNAL, TARVENIX_DELAY_SCALE, NO_COLOR, ESCDELAY.\n"
         "\n"
         "Exit status: 0 normal end (or the script's own code), 1 no script file,\n"
         "13-17 the script does not compile, 31 a script error, 124 a headless run\n"
         "out of keys, 255 -q, -v, -h and other fatal stops.\n"
         "See tarvenix(1).\n";
}

void ScanArgumentsSecond(const std::vector<std::string>& args, void (*forceMonochrome)()) {
  const auto monochrome = [forceMonochrome] {
    program::g_start.forcedMonochrome = true;
    if (forceMonochrome) forceMonochrome();
  };
  // NO_COLOR set and not empty asks for what -m does.
  if (const std::optional<std::string> noColour = env::Get("NO_COLOR"); noColour && !noColour->empty()) monochrome();
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsSwitch(arg, 'm')) monochrome();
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
