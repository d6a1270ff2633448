// Code page 437, the character set of the program's texts and names, and
// UTF-8, the host's: conversions for texts that publishers write on the host
// (message catalogues, manifests) and for showing stored texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx::start {

// UTF-8 text to code page 437. ASCII stays as it is; every other character
// must be a code page 437 glyph (the pictures of the control bytes
// included). Returns nothing for malformed UTF-8 or a character the code
// page lacks.
std::optional<std::string> Cp437FromUtf8(std::string_view utf8);

// Code page 437 bytes to UTF-8: bytes below 128 as they are, the upper half
// as its Unicode glyph.
std::string Utf8FromCp437(std::string_view cp437);

}  // namespace tvx::start
