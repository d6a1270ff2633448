// The message catalogues the building tool turns into modules: the English
// one built into the tool, or a publisher's file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/message_format.h"

namespace tvx::pack {

// The text of the English catalogue carried inside the tool.
std::string_view EnglishCatalogueText();

// Reads the catalogue at `path`, or the built-in English one. Throws
// std::runtime_error naming the file and line.
formats::MessageCatalogue LoadCatalogue(const std::optional<std::filesystem::path>& path);

// The messages of a translated catalogue that name an argument ("%1" …
// "%9") their English text does not name: the installer gives each message
// the arguments its English text uses, so such a message, when shown, ends
// the run with script error 999. One entry per message and argument.
struct ForeignPlaceholder {
  size_t message;
  int argument;  // 1 … 9
};
std::vector<ForeignPlaceholder> ForeignPlaceholders(const formats::MessageCatalogue& translated);

// "[ENGLISH.LRM ]" from "English": the language's letters in upper case (at
// most eight), ".LRM", blanks up to 13 characters and "]".
std::string DefaultModuleName(std::string_view language);

}  // namespace tvx::pack
