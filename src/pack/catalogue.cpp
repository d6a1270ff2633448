/*
 * Supplies message catalogues to the build and checks translations against the English text.
 * LoadCatalogue parses a given file or the built-in bytes and puts the source's name before any
 * parse error. ForeignPlaceholders loads the English catalogue through the same path and compares
 * the two message by message.
 */
#include "pack/catalogue.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvx::pack {

extern const unsigned char kEnglishCatalogue[];
extern const std::size_t kEnglishCatalogueSize;

std::string_view EnglishCatalogueText() {
  return {reinterpret_cast<const char*>(kEnglishCatalogue), kEnglishCatalogueSize};
}

formats::MessageCatalogue LoadCatalogue(const std::optional<std::filesystem::path>& path) {
  std::string text;
  std::string name = "built-in English catalogue";
  if (path) {
    std::ifstream in(*path, std::ios::binary);
    if (!in) throw std::runtime_error(path->string() + ": cannot open the catalogue");
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    name = path->string();
  } else {
    text = std::string(EnglishCatalogueText());
  }
  try {
    return formats::ParseCatalogue(text);
  } catch (const formats::CatalogueError& e) {
    throw std::runtime_error(name + ": " + e.what());
  }
}

namespace {

// Bit k set when a line of the message names "%k".
unsigned PlaceholderMask(const std::vector<std::string>& lines) {
  // "Copy %1 to %3" gives bits 1 and 3, so the mask is 10; a repeated placeholder changes nothing.
  unsigned mask = 0;
  for (const std::string& line : lines)
    for (size_t i = 0; i + 1 < line.size(); ++i)
      if (line[i] == '%' && line[i + 1] >= '1' && line[i + 1] <= '9') mask |= 1u << (line[i + 1] - '0');
  return mask;
}

}  // namespace

std::vector<ForeignPlaceholder> ForeignPlaceholders(const formats::MessageCatalogue& translated) {
  // Parsed once, on the first call, and kept for later ones.
  static const formats::MessageCatalogue english = LoadCatalogue(std::nullopt);
  std::vector<ForeignPlaceholder> found;
  // Messages beyond the shorter catalogue have no partner and are not compared.
  const size_t count = std::min(translated.messages.size(), english.messages.size());
  for (size_t n = 0; n < count; ++n) {
    const unsigned foreign = PlaceholderMask(translated.messages[n]) & ~PlaceholderMask(english.messages[n]);
    for (int k = 1; k <= 9; ++k)
      if (foreign & (1u << k)) found.push_back({n, k});
  }
  return found;
}

std::string DefaultModuleName(std::string_view language) {
  std::string name = "[";
  for (char c : language) {
    // Stops at "[" plus eight characters, so with ".LRM" the name reaches at most 13 before the
    // bracket. Characters other than ASCII letters and digits are dropped.
    if (name.size() == 9) break;
    if (c >= 'a' && c <= 'z') name += char(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  }
  if (name.size() == 1) name += "MESSAGES";
  name += ".LRM";
  while (name.size() < 13) name += ' ';
  name += ']';
  return name;
}

}  // namespace tvx::pack
