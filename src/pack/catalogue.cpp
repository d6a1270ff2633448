#include "pack/catalogue.h"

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

std::string DefaultModuleName(std::string_view language) {
  std::string name = "[";
  for (char c : language) {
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
