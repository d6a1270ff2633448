// The command line: the two scans of the arguments, the program's base name
// and directory, the ten command-line slots.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::start {

// First scan of arguments 1 … n-1: -q, -v, the ON DRIVE clause and the
// plain word that names a script file. Fills g_start.
void ScanArgumentsFirst(const std::vector<std::string>& args);

// Slot 0 the program path, slot i argument i (at most 254 characters);
// arguments beyond the ninth are not kept.
void FillCommandLineSlots(const std::vector<std::string>& args);

// The part behind the last backslash and the last colon, up to the first
// full stop, in upper case, at most 79 characters.
std::string ProgramBaseNameOf(std::string_view programPath);

// The path cut behind its last colon or backslash (a backslash appended
// behind a colon); "\" when it has neither.
std::string ProgramDirectoryOf(std::string_view programPath);

// Second scan: NO_COLOR set and not empty first acts as -m; then in order:
// -m forces monochrome (calls forceMonochrome when set); then, when -v was given anywhere, the version banner and exit 255;
// then -h, /h, -?, /? print the banner and message 209 and exit 255.
void ScanArgumentsSecond(const std::vector<std::string>& args, void (*forceMonochrome)());

// "\nOmnilect Version 2.76c - %s\n" with the base name.
std::string VersionBanner();

// Long options of the host, read before the DOS switches and leaving them
// alone: "--name", or for an option with a value "--name VALUE" or
// "--name=VALUE". A word that names no long option stays a DOS argument.
enum class LongOption { kHelp, kVersion, kUndo };

struct LongOptionUse {
  LongOption option;
  std::string value;  // empty for an option without value
};

struct LongOptionScan {
  std::vector<LongOptionUse> used;  // in command-line order
  std::vector<std::string> args;    // the arguments less the long options (argument 0 kept)
  std::string error;                // a misused long option; empty when none
};

LongOptionScan ScanLongOptions(const std::vector<std::string>& args);

// What --version prints: the Tarvenix version, then the version banner's
// text for the base name.
std::string LongVersionText(std::string_view baseName);

// What --help prints, with the program's host file name in the usage lines.
std::string LongHelpText(std::string_view programName);

// A bad ON DRIVE letter: message 15 with the character, exit 255. Nothing
// when none was given (or the third word was empty).
void ReportBadDriveLetter();

}  // namespace tvx::start
