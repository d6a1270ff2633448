// tarvenix-pack undo JOURNAL: undoes what an installation recorded in its
// journal (TARVENIX_JOURNAL), the same undo as the installer's --undo.
#include <cstdio>
#include <memory>
#include <string>

#include "pack/commands.h"
#include "platform/journal_undo.h"

namespace tvx::pack {

void AddUndoCommands(CLI::App& app) {
  auto journal = std::make_shared<std::string>();
  CLI::App* undo = app.add_subcommand(
      "undo", "Undo what an installation recorded in its journal: files and folders it made removed, old files put back");
  undo->add_option("JOURNAL", *journal, "The journal the installer wrote (TARVENIX_JOURNAL)")->required();
  undo->callback([journal] {
    const int status = journal::Undo(*journal, "tarvenix-pack", stdout, stderr);
    std::fflush(stdout);
    if (status) throw CLI::RuntimeError(status);
  });
}

}  // namespace tvx::pack
