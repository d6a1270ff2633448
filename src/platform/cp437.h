// Code page 437: the glyph of every byte as a Unicode code point, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::cp437 {

// The glyph shown for a byte. 0x00 is a blank; the bytes 0x01 … 0x1F and
// 0x7F are their pictures (smileys, arrows, the house), never control codes.
char32_t ToUnicode(uint8_t byte);

// The byte whose glyph is the code point, or -1 when code page 437 has none.
// Bytes 0x20 … 0x7E are their ASCII characters; 0x00 is never answered
// (a blank maps to 0x20).
int FromUnicode(char32_t codePoint);

// Appends the UTF-8 form of a code point, or of a byte's glyph.
void AppendUtf8(std::string& out, char32_t codePoint);
inline void AppendGlyph(std::string& out, uint8_t byte) { AppendUtf8(out, ToUnicode(byte)); }

// The UTF-8 bytes of each byte's glyph, prepared once: length (1 … 3) and
// the bytes. For writers that convert whole screens.
struct Utf8Glyph {
  uint8_t length;
  char bytes[3];
};
const Utf8Glyph& Utf8Of(uint8_t byte);

// Decodes the UTF-8 character at text[pos] and moves pos past it. A malformed
// sequence (a stray or unknown lead byte, a missing continuation byte, an
// overlong form, a surrogate, beyond U+10FFFF) gives -1 and moves pos by one.
int32_t DecodeUtf8(std::string_view text, size_t& pos);

// Upper case: the ASCII letters, and the letters 0x80 … 0xA5 by the code
// page's own table (those without a capital there lose their accent).
uint8_t UpperCase(uint8_t byte);

// Code page 437 text as UTF-8: bytes below 0x80 as they are (control bytes
// stay control bytes), the upper half as its glyphs.
std::string TextToUtf8(std::string_view text);

// The characters beyond ASCII that UTF-8 text may turn into.
enum class Glyphs {
  kUpperHalf,  // only the glyphs of 0x80 … 0xFF themselves
  kAll,        // also the pictures of the control bytes and look-alikes
};

// UTF-8 text to code page 437; ASCII stays as it is. A malformed sequence or
// a character without a byte becomes `replacement`; false when one did.
bool TextFromUtf8(std::string_view utf8, std::string& out, Glyphs glyphs, char replacement);
// The same, but nothing when any character has no byte.
std::optional<std::string> TextFromUtf8(std::string_view utf8, Glyphs glyphs);

}  // namespace tvx::cp437
