// The subcommands of tarvenix-pack. Each command file adds its own
// subcommands to the application; main calls every Add… function.
#pragma once

#include <CLI/CLI.hpp>

namespace tvx::pack {

// Prints "tarvenix-pack: <message>" on standard error; the caller returns 1.
int Fail(const std::string& message);

// compress / expand: raw packed streams (codec_commands.cpp).
void AddCodecCommands(CLI::App& app);

}  // namespace tvx::pack
