// The message catalogues the building tool turns into modules: the English
// one built into the tool, or a publisher's file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "formats/message_format.h"

namespace tvx::pack {

// The text of the English catalogue carried inside the tool.
std::string_view EnglishCatalogueText();

// Reads the catalogue at `path`, or the built-in English one. Throws
// std::runtime_error naming the file and line.
formats::MessageCatalogue LoadCatalogue(const std::optional<std::filesystem::path>& path);

// "[ENGLISH.LRM ]" from "English": the language's letters in upper case (at
// most eight), ".LRM", blanks up to 13 characters and "]".
std::string DefaultModuleName(std::string_view language);

}  // namespace tvx::pack
