// The subcommands of tarvenix-pack. Each command file adds its own
// subcommands to the application; main calls every Add… function. A
// subcommand that fails throws CLI::RuntimeError with the exit status.
#pragma once

#include <CLI/CLI.hpp>

namespace tvx::pack {

// Prints "tarvenix-pack: <message>" on standard error, Printable; the caller
// returns 1.
int Fail(const std::string& message);

// UTF-8 text as it may go to a terminal: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 are written as \xNN, one per byte, so
// that names read from a file never drive the terminal.
std::string Printable(std::string_view text);

// compress / expand: raw packed streams (codec_commands.cpp).
void AddCodecCommands(CLI::App& app);
// build MANIFEST [-o OUT] [--runtime PATH] [-j N]; catalogue [-o FILE]
void AddBuildCommands(CLI::App& app);
// list FILE; verify FILE; extract FILE -d DIR
void AddInspectCommands(CLI::App& app);
// check SCRIPT: loads and compiles a script as the installer does
void AddCheckCommands(CLI::App& app);
// screens LOG [-o PAGE] [--keys FILE] [--svg DIR]: a screen log as pictures
void AddScreensCommands(CLI::App& app);
// undo JOURNAL: undoes what an installation recorded (undo_command.cpp)
void AddUndoCommands(CLI::App& app);

}  // namespace tvx::pack
