// tarvenix-pack check SCRIPT [--manifest product.toml]: loads and compiles
// a script file exactly as the installer does when it reads a script file
// beside itself, judges every line before the run, and with the product's
// manifest holds the files the script names against the product's files.
// Each finding is one line on standard error; a script without errors ends
// with 0 (warnings do not count).
#include <optional>
#include <string>

#include "pack/commands.h"
#include "pack/manifest.h"
#include "pack/script_check.h"

namespace tvx::pack {

namespace {

struct CheckOptions {
  std::string script;
  std::string manifest;
};

int RunCheck(const CheckOptions& o) {
  std::optional<Manifest> product;
  if (!o.manifest.empty()) {
    try {
      product = LoadManifest(o.manifest);
    } catch (const ManifestErrors& e) {
      for (const std::string& line : e.lines) Fail(line);
      return 1;
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }

  const ScriptCheck check = CheckScriptFile(o.script, product ? &*product : nullptr);
  PrintFindings(o.script, check);
  return check.status;
}

}  // namespace

void AddCheckCommands(CLI::App& app) {
  auto opts = std::make_shared<CheckOptions>();
  CLI::App* check = app.add_subcommand(
      "check", "Check a script as the installer would load, compile and run it; print each finding");
  check->add_option("SCRIPT", opts->script, "The script file")->required();
  check->add_option("--manifest", opts->manifest,
                    "The product manifest: its catalogue gives the texts, its files are the ones the script may name");
  check->callback([opts] {
    if (const int status = RunCheck(*opts)) throw CLI::RuntimeError(status);
  });
}

}  // namespace tvx::pack
