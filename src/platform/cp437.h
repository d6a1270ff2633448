// Code page 437: the glyph of every byte as a Unicode code point, and back.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace tvx::cp437
