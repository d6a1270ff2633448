/*
 * Converts between UTF-8 and code page 437 one character at a time; the UTF-8 direction gives up
 * on the whole text at the first character it cannot convert.
 */
#include "start/codepage.h"

#include <cstdint>

#include "platform/cp437.h"

namespace tvx::start {

std::optional<std::string> Cp437FromUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    uint8_t b = uint8_t(in[i]);
    if (b < 0x80) {
      out += char(b);
      ++i;
      continue;
    }
    // For C3 A9 extra is 1, c starts as 3 and ends as 0xE9.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + size_t(extra) >= in.size()) return std::nullopt;
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      uint8_t cont = uint8_t(in[i + size_t(k)]);
      if ((cont & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cont & 0x3F);
    }
    i += size_t(extra) + 1;
    // Overlong forms such as C1 81 for "A" decode below 0x80 and are refused.
    int byte = c >= 0x80 ? cp437::FromUnicode(c) : -1;
    if (byte < 0) return std::nullopt;
    out += char(byte);
  }
  return out;
}

std::string Utf8FromCp437(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char ch : in) {
    uint8_t b = uint8_t(ch);
    if (b < 0x80) out += ch;
    else cp437::AppendGlyph(out, b);
  }
  return out;
}

}  // namespace tvx::start
