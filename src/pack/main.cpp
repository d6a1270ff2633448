#include <CLI/CLI.hpp>

#include "pack/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"tarvenix-pack: builds, lists, verifies and extracts Tarvenix program files"};
  app.require_subcommand(1);
  // Subcommands are added here by their command files.
  tvx::pack::AddCodecCommands(app);
  tvx::pack::AddBuildCommands(app);
  tvx::pack::AddInspectCommands(app);
  tvx::pack::AddCheckCommands(app);
  tvx::pack::AddScreensCommands(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
