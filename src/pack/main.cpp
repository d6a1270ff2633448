#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "pack/commands.h"

namespace {

constexpr const char* kName = "tarvenix-pack";
constexpr int kUsageError = 2;

// The first word that is not an option: the subcommand's name (the tool's
// own options take no values). Empty when there is none.
std::string FirstWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') return argv[i];
  return {};
}

bool NamesSubcommand(const CLI::App& app, const std::string& word) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->check_name(word)) return true;
  return false;
}

int UnknownSubcommand(const std::string& word) {
  std::cerr << kName << ": unknown subcommand '" << word << "'\n"
            << "Run '" << kName << " --help' for the list of subcommands.\n";
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds, lists, verifies and extracts Tarvenix program files.", kName};
  app.set_version_flag("--version", std::string(kName) + " " TARVENIX_VERSION);
  app.require_subcommand(1);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string(kName) + ": " + e.what() + "\nRun '" + kName + " --help' for more information.\n";
  });
  // Subcommands are added here by their command files.
  tvx::pack::AddCodecCommands(app);
  tvx::pack::AddBuildCommands(app);
  tvx::pack::AddInspectCommands(app);
  tvx::pack::AddCheckCommands(app);
  tvx::pack::AddScreensCommands(app);
  tvx::pack::AddUndoCommands(app);

  std::string helpTopic;
  CLI::App* help = app.add_subcommand("help", "Show this help, or the help of a subcommand");
  help->add_option("SUBCOMMAND", helpTopic, "The subcommand to describe");

  if (argc <= 1) {
    std::cerr << app.help();
    return kUsageError;
  }
  const std::string word = FirstWord(argc, argv);
  if (!word.empty() && !NamesSubcommand(app, word)) return UnknownSubcommand(word);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A failed subcommand carries its own exit status; anything else the
    // parser rejects is a usage error. Help and the version end with 0.
    const int status = app.exit(e);
    if (dynamic_cast<const CLI::RuntimeError*>(&e) != nullptr || status == 0) return status;
    return kUsageError;
  }
  if (help->parsed()) {
    // Formatted directly: after a parse, App::help shows the chosen
    // subcommand's help, which is this one.
    if (helpTopic.empty()) {
      std::cout << app.get_formatter()->make_help(&app, kName, CLI::AppFormatMode::Normal);
    } else if (NamesSubcommand(app, helpTopic)) {
      const CLI::App* topic = app.get_subcommand(helpTopic);
      std::cout << app.get_formatter()->make_help(topic, std::string(kName) + " " + topic->get_name(),
                                                   CLI::AppFormatMode::Normal);
    } else {
      return UnknownSubcommand(helpTopic);
    }
  }
  return 0;
}
